// Helpers of the settings tests: log capture through the host callback, REGEDIT4 fixtures.
#include "SettingsTestSupport.h"

#include <cstdio>
#include <mutex>

#include "common/EventLogger.h"

namespace sorvel::test {

namespace {

std::mutex g_linesMutex;
std::vector<LogCapture::Line> g_lines;

// "[serial] 0xthread (Source Ln n) -> KIND   : text", with '%' doubled.
void Record(const char* raw) {
    std::string line = raw;
    for (size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1)) line.erase(at, 1);
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) return;
    const size_t colon = line.find(" : ", arrow);
    std::string kind = line.substr(arrow + 4, colon - arrow - 4);
    kind.erase(kind.find_last_not_of(' ') + 1);
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back({kind, line.substr(colon + 3)});
}

void WriteHive(const TestFolders& folders, const char* file, const char* root, std::initializer_list<RegKey> keys) {
    std::string text = "REGEDIT4\r\n\r\n";
    for (const RegKey& key : keys) {
        text += "[" + std::string(root) + "\\" + key.path + "]\r\n";
        for (const RegValue& v : key.values) {
            text += "\"" + v.name + "\"=";
            if (const auto* number = std::get_if<uint32_t>(&v.value)) {
                char dword[32];
                std::snprintf(dword, sizeof dword, "dword:%08x", *number);
                text += dword;
            } else {
                text += "\"" + std::get<std::string>(v.value) + "\"";
            }
            text += "\r\n";
        }
        text += "\r\n";
    }
    WriteFile(folders.Registry() + "/" + file, text);
}

}  // namespace

LogCapture::LogCapture() {
    Clear();
    EventLogger::Create(EventLogger::DefaultLogPath().c_str(), EventLogger::kOutputDebugger);
    EventLogger::SetLogCallback(Record);
}

LogCapture::~LogCapture() { EventLogger::Destroy(); }

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    return g_lines;
}

std::vector<LogCapture::Line> LogCapture::Matching(const std::string& part, const std::string& kind) const {
    std::vector<Line> found;
    for (const Line& line : Lines())
        if (line.text.find(part) != std::string::npos && (kind.empty() || line.kind == kind)) found.push_back(line);
    return found;
}

bool LogCapture::Has(const std::string& kind, const std::string& text) const {
    for (const Line& line : Lines())
        if (line.kind == kind && line.text == text) return true;
    return false;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.clear();
}

void WriteMachineHive(const TestFolders& folders, std::initializer_list<RegKey> keys) {
    WriteHive(folders, "machine.reg", "HKEY_LOCAL_MACHINE", keys);
}

void WriteUserHive(const TestFolders& folders, std::initializer_list<RegKey> keys) {
    WriteHive(folders, "user.reg", "HKEY_CURRENT_USER", keys);
}

}  // namespace sorvel::test
