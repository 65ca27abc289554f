// Reading and writing profile-style INI files.
#include "platform/ini_file.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/atomic_file.h"

namespace {

std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The section name of a header line, if it is one.
std::optional<std::string> SectionOf(const std::string& line) {
    const std::string text = Trim(line);
    if (text.size() < 2 || text.front() != '[') return std::nullopt;
    const size_t close = text.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(text.substr(1, close - 1));
}

// The key and raw value of a key line, if it is one.
bool SplitKey(const std::string& line, std::string& key, std::string& value) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') return false;
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(text.substr(0, eq));
    value = Trim(text.substr(eq + 1));
    return true;
}

// Copies a double-NUL list into `out`, cut so that both terminators fit.
DWORD CopyList(const std::vector<std::string>& names, char* out, DWORD size) {
    if (size < 2) {
        if (size == 1) out[0] = '\0';
        return 0;
    }
    DWORD used = 0;
    for (const std::string& name : names) {
        if (used + name.size() + 2 > size) {
            out[used] = out[used + 1] = '\0';
            return size - 2;
        }
        std::memcpy(out + used, name.c_str(), name.size() + 1);
        used += static_cast<DWORD>(name.size() + 1);
    }
    out[used] = '\0';
    return used;
}

}  // namespace

namespace platform {

ProfileFile ProfileFile::Read(const std::string& path) {
    ProfileFile profile;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        profile.lines_.push_back(line);
    }
    return profile;
}

std::optional<std::string> ProfileFile::Find(const char* section, const char* key) const {
    bool inSection = false;
    for (const std::string& line : lines_) {
        if (auto name = SectionOf(line)) {
            inSection = SameName(*name, section);
            continue;
        }
        std::string k, v;
        if (inSection && SplitKey(line, k, v) && SameName(k, key)) {
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ProfileFile::Sections() const {
    std::vector<std::string> names;
    for (const std::string& line : lines_)
        if (auto name = SectionOf(line)) names.push_back(*name);
    return names;
}

std::vector<std::string> ProfileFile::Keys(const char* section) const {
    std::vector<std::string> names;
    bool inSection = false;
    for (const std::string& line : lines_) {
        if (auto name = SectionOf(line)) {
            inSection = SameName(*name, section);
            continue;
        }
        std::string k, v;
        if (inSection && SplitKey(line, k, v)) names.push_back(k);
    }
    return names;
}

void ProfileFile::Set(const char* section, const char* key, const char* value) {
    std::vector<std::string> result;
    bool inSection = false, sectionSeen = false, written = false;
    auto addValue = [&] {
        if (!written && key && value) result.push_back(std::string(key) + "=" + value);
        written = true;
    };
    for (const std::string& line : lines_) {
        if (auto name = SectionOf(line)) {
            if (inSection) addValue();
            inSection = SameName(*name, section);
            sectionSeen = sectionSeen || inSection;
            if (inSection && !key) continue;  // the section goes
            result.push_back(line);
            continue;
        }
        if (inSection) {
            if (!key) continue;
            std::string k, v;
            if (SplitKey(line, k, v) && SameName(k, key)) {
                addValue();
                continue;
            }
        }
        result.push_back(line);
    }
    if (inSection) addValue();
    if (!sectionSeen && key && value) {
        result.push_back(std::string("[") + section + "]");
        result.push_back(std::string(key) + "=" + value);
    }
    lines_ = std::move(result);
}

bool ProfileFile::Write(const std::string& path) const {
    std::ostringstream text;
    for (const std::string& line : lines_) text << line << "\r\n";
    return WriteFileAtomically(path, text.str());
}

}  // namespace platform

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
    const auto value = platform::ProfileFile::Read(fileName).Find(section, key);
    if (!value) return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(std::strtol(value->c_str(), nullptr, 10));
}

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size, LPCSTR fileName) {
    if (!out || size == 0) return 0;
    const platform::ProfileFile profile = fileName ? platform::ProfileFile::Read(fileName) : platform::ProfileFile();
    if (!section) return CopyList(profile.Sections(), out, size);
    if (!key) return CopyList(profile.Keys(section), out, size);
    const auto value = profile.Find(section, key);
    const std::string text = value ? *value : Trim(defaultValue ? defaultValue : "");
    const size_t n = std::min<size_t>(text.size(), size - 1);
    text.copy(out, n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!section || !fileName) return FALSE;
    platform::ProfileFile profile = platform::ProfileFile::Read(fileName);
    profile.Set(section, key, value);
    return profile.Write(fileName) ? TRUE : FALSE;
}
