// The shared log of a test, captured through the host callback.
#include "support/LogCapture.h"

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

}  // namespace sorvel::test
