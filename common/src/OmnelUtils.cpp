// Folders, family codes, version texts, serial numbers and the system information block.
#include "common/OmnelUtils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "common/EventLogger.h"
#include "common/VersionRecord.h"
#include "platform/folders.h"
#include "platform/module.h"

namespace {

// Copies the whole path, only when it is shorter than the capacity.
int CopyPath(const std::string& path, char* out, uint32_t capacity) {
    // The terminator needs a byte too, so 260 characters don't fit a capacity of 260. On refusal
    // out is not touched.
    if (!out || capacity == 0 || path.size() >= capacity) return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

// Clears the buffer, then copies at most capacity - 1 characters.
void CopyCut(const std::string& text, char* out, uint32_t capacity) {
    // capacity must be at least 1, or capacity - 1 wraps round; the callers refuse 0 before they
    // get here. The cleared buffer supplies the terminator.
    std::memset(out, 0, capacity);
    std::memcpy(out, text.c_str(), std::min<size_t>(text.size(), capacity - 1));
}

// Makes just the last folder of the path, so its parent must exist. EEXIST counts as success,
// which lets the callers ask for the same folder again.
bool CreateFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// Admits letters, digits, '-' and '_': without '/' and '.' a name can't lead to another folder.
// Null is refused, but an empty text passes, so CreateDeviceFolder accepts an empty suffix.
bool SafeFolderName(const char* text, size_t maxLength) {
    if (!text) return false;
    const size_t length = std::strlen(text);
    if (length > maxLength) return false;
    for (size_t i = 0; i < length; ++i) {
        // isalnum is undefined for a negative char, which a byte above 127 can be.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    }
    return true;
}

std::string VersionParts(const VersionRecord& record) {
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", record.fileVersionMS >> 16, record.fileVersionMS & 0xFFFF,
                  record.fileVersionLS >> 16, record.fileVersionLS & 0xFFFF);
    return text;
}

// key: value lines of /proc/cpuinfo, first processor only.
std::map<std::string, std::string> CpuInfo() {
    std::map<std::string, std::string> info;
    std::ifstream in("/proc/cpuinfo");
    // A blank line closes the block of the first processor and with it the loop.
    for (std::string line; std::getline(in, line) && !line.empty();) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The names are padded with tabs before the colon; untrimmed, a lookup of "model name"
        // would miss.
        std::string key = line.substr(0, colon);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        info[key] = value;
    }
    return info;
}

// Values of /proc/meminfo in bytes.
std::map<std::string, unsigned long long> MemInfo() {
    std::map<std::string, unsigned long long> info;
    std::ifstream in("/proc/meminfo");
    std::string key;
    unsigned long long kb;
    std::string unit;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        // A line counts only if a number follows the name, and the unit behind it isn't read.
        // "MemFree: 2 kB" is stored as MemFree with 2048.
        if (fields >> key >> kb) {
            if (!key.empty() && key.back() == ':') key.pop_back();
            info[key] = kb * 1024;
        }
    }
    return info;
}

// A total of 0, as on a machine without swap, gives 0 instead of a division by zero.
double Percent(unsigned long long part, unsigned long long total) {
    return total ? static_cast<double>(part) * 100.0 / static_cast<double>(total) : 0.0;
}

// Takes bytes and shows whole megabytes, rounded down: 1572864 bytes show as 1.
void LogMemoryLine(const char* label, unsigned long long total, unsigned long long free) {
    LOG_LINE(0, LOG_MESS, "%s: Total %5lld MB, Free %5lld MB  (%2.0f%%)", label,
             static_cast<long long>(total / 1048576), static_cast<long long>(free / 1048576), Percent(free, total));
}

}  // namespace

// A result of 0 doesn't mean that nothing was made: when the path is too long for out, the folder
// exists by then.
int COmnelUtils::CreateAppDataFolder(const char* subFolder, char* out, uint32_t capacity) {
    if (!SafeFolderName(subFolder, 200)) return 0;
    const std::string path = platform::JoinPath(platform::CommonAppDataFolder(), subFolder);
    if (!CreateFolder(path)) return 0;
    return CopyPath(path, out, capacity);
}

// Needs the application folder first, as CreateFolder makes one level at a time. Family and suffix
// are joined without a separator and the path handed back ends in '/': code 2 with suffix "-7"
// gives a folder PB-7/.
int COmnelUtils::CreateDeviceFolder(const char* subFolder, uint32_t deviceCode, const char* suffix, char* out,
                                    uint32_t capacity) {
    char folder[260];
    if (!CreateAppDataFolder(subFolder, folder, sizeof folder)) return 0;
    const char* family = nullptr;
    if (!GetDeviceFamilyCode(deviceCode, &family) || !family) return 0;
    if (!SafeFolderName(suffix, 64)) {
        LOG_LINE(0, LOG_ERROR, "CreateDeviceFolder: refused folder name suffix");
        return 0;
    }
    const std::string path = std::string(folder) + "/" + family + suffix;
    if (!CreateFolder(path)) return 0;
    return CopyPath(path + "/", out, capacity);
}

// Codes 0 and 1 share a family. The text is static, so the caller must not free it, and out may be
// null to ask only whether the code is known.
int COmnelUtils::GetDeviceFamilyCode(uint32_t deviceCode, const char** out) {
    static const char* const codes[] = {"LX", "LX", "PB", "HV", "TK", "LX-A4Pg", "HVJR", "QE"};
    // 7 is the last index of codes and has to change with the table.
    if (deviceCode > 7) return 0;
    if (out) *out = codes[deviceCode];
    return 1;
}

int COmnelUtils::GetUsbDriverVersion(char* out, uint32_t capacity, const char* name) {
    if (!out || capacity == 0) return 0;
    // Cleared before the steps that can fail, so the caller finds an empty text after a 0.
    std::memset(out, 0, capacity);
    // The address of a function in this file serves to find the module it is linked into, and the
    // library is looked for in that module's folder.
    const std::string kit =
        platform::JoinPath(platform::ModuleFolderOf(reinterpret_cast<const void*>(&CopyPath)), "libwd_utils.so");
    VersionRecord record;
    if (!ReadVersionRecord(kit, record)) return 0;
    char text[250];
    std::snprintf(text, sizeof text, "%s USB Driver Ver. %s", name ? name : "", VersionParts(record).c_str());
    CopyCut(text, out, capacity);
    return 1;
}

// Text and number both come from the version record. packed may be null and is written only once
// the record has been read. A nonzero numeric asks for the four numbers even if the record has a
// text of its own.
int COmnelUtils::GetFileVersionString(char* out, uint32_t capacity, uint32_t* packed, const char* modulePath,
                                      const char* name, int numeric) {
    if (!out || capacity == 0 || !modulePath) return 0;
    std::memset(out, 0, capacity);
    // The library of a program: the same folder and base name, extension "so". A library's
    // own file, versioned ("libX.so.4.7.1.0") or not, is read as it is.
    std::string path = modulePath;
    const size_t slash = path.rfind('/');
    // Only the file name is searched, so a folder called "x.so.d" doesn't make a program look like
    // a library.
    const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const bool library =
        file.find(".so.") != std::string::npos || (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0);
    if (!library) {
        // "/opt/app/reader.bin" becomes "/opt/app/reader.so". A dot before the last slash belongs
        // to a folder and has to stay, so "/opt/app.d/reader" just gets ".so" added.
        const size_t dot = path.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
        path += ".so";
    }
    VersionRecord record;
    if (!ReadVersionRecord(path, record)) return 0;
    const uint32_t ms = record.fileVersionMS, ls = record.fileVersionLS;
    if (packed) *packed = ((((ms & 0xFF) * 256) | ms) & ~0xFFu) * 256 | (ls & 0xFF) | (ls >> 8);
    char text[250];
    const bool hasText = record.fileVersion[0] != '\0';
    // The temporary string from VersionParts lives until the end of this statement, so its c_str()
    // must not be kept for later.
    std::snprintf(text, sizeof text, "%s Ver. %s", name ? name : "",
                  hasText && !numeric ? record.fileVersion : VersionParts(record).c_str());
    CopyCut(text, out, capacity);
    return 1;
}

// A letter in second place is replaced by its position in the alphabet, in two digits and whatever
// its case: "1B23456" becomes "1", "02" and "23456", so 10223456. Null, or a text that doesn't
// start with a digit, gives 0.
uint32_t COmnelUtils::SerialNumberToNumber(const char* serial) {
    if (!serial) return 0;
    std::string digits = serial;
    if (digits.size() >= 2 && std::isalpha(static_cast<unsigned char>(digits[1]))) {
        char position[4];
        std::snprintf(position, sizeof position, "%02d",
                      (std::toupper(static_cast<unsigned char>(digits[1])) - 64) % 100);
        // At most five characters after the letter are taken over; the rest is dropped.
        digits = std::string(1, serial[0]) + position + (digits.size() > 2 ? digits.substr(2, 5) : "");
    }
    // Read as an unsigned decimal up to the first non-digit, saturating like strtoul.
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Tested after each digit, so value stays far below the limit of 64 bits however long the
        // text is.
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

void COmnelUtils::GetOsName(char* out, uint32_t capacity) {
    if (!out || capacity == 0) return;
    std::string text;
    std::ifstream release("/etc/os-release");
    for (std::string line; std::getline(release, line);) {
        if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
        text = line.substr(12);
        // The quotes around the value are not part of the name; they are removed only as a pair.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    }
    utsname names{};
    if (uname(&names) == 0) {
        // Without a PRETTY_NAME the system name of the kernel stands in, so release and build have
        // something to follow.
        if (text.empty()) text = names.sysname;
        text += std::string(" (") + names.release + ")";
        text += std::string(" (Build ") + names.version + ")";
    }
    CopyCut(text, out, capacity);
}

void COmnelUtils::LogSystemInfo() {
    LOG_LINE(0, LOG_MESS, "SYSTEM INFO");
    char os[250];
    GetOsName(os, sizeof os);
    LOG_LINE(0, LOG_MESS, "OS %s", os);

    // Zeroed first, so a failing uname leaves an empty machine text, and the architecture stays
    // 0xFFFF and is logged as Unknown.
    utsname names{};
    uname(&names);
    const std::string machine = names.machine;
    unsigned architecture = 0xFFFF;
    unsigned type = 0;
    // The comma joins both assignments into the one statement that belongs to the if.
    if (machine == "x86_64") architecture = 9, type = 8664;
    else if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0) architecture = 0, type = 586;
    else if (machine.compare(0, 3, "arm") == 0) architecture = 5;
    else if (machine == "aarch64") architecture = 12;
    else if (machine == "ia64") architecture = 6;
    char arch[64];
    // A code without a case of its own, such as 12 for aarch64, is logged as "---" with its
    // number.
    switch (architecture) {
        case 0: std::snprintf(arch, sizeof arch, "x86 Intel (%u)", architecture); break;
        case 5: std::snprintf(arch, sizeof arch, "ARM (%u)", architecture); break;
        case 6: std::snprintf(arch, sizeof arch, "IA64 Intel Itanium (%u)", architecture); break;
        case 9: std::snprintf(arch, sizeof arch, "x64 AMD or Intel (%u)", architecture); break;
        case 10: std::snprintf(arch, sizeof arch, "IA32 on IA64 Intel Itanium (%u)", architecture); break;
        case 0xFFFF: std::snprintf(arch, sizeof arch, "Unknown (%u)", architecture); break;
        default: std::snprintf(arch, sizeof arch, "--- (%u)", architecture); break;
    }
    LOG_LINE(0, LOG_MESS, "Architecture %s", arch);

    // Indexing the map with a missing key adds an empty text, which strtoul reads as 0. The texts
    // further down are therefore asked for with count first, so a processor without them gets no
    // empty line.
    auto cpu = CpuInfo();
    const unsigned model = static_cast<unsigned>(std::strtoul(cpu["model"].c_str(), nullptr, 10));
    const unsigned stepping = static_cast<unsigned>(std::strtoul(cpu["stepping"].c_str(), nullptr, 10));
    // Rev carries the stepping in the low byte and the model above it: model 158 and stepping 10
    // give 158 * 256 + 10 = 40458.
    LOG_LINE(0, LOG_MESS, "Processors %u, Type %u, Rev %u", static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)), type,
             (model << 8) | stepping);
    if (cpu.count("cpu family")) {
        LOG_LINE(0, LOG_MESS, "%s Family %s Model %u Stepping %u", machine.c_str(), cpu["cpu family"].c_str(), model,
                 stepping);
    }
    if (cpu.count("model name")) LOG_LINE(0, LOG_MESS, "%s", cpu["model name"].c_str());
    if (cpu.count("vendor_id")) LOG_LINE(0, LOG_MESS, "%s", cpu["vendor_id"].c_str());

    struct sysinfo system {};
    if (sysinfo(&system) == 0) {
        // sysinfo counts in units of mem_unit bytes. A 0 is taken as 1, or all the products would
        // be 0.
        const unsigned long long unit = system.mem_unit ? system.mem_unit : 1;
        LogMemoryLine("Physical Memory ", system.totalram * unit, (system.freeram + system.bufferram) * unit);
        LogMemoryLine("Page File       ", system.totalswap * unit, system.freeswap * unit);
    }
    auto memory = MemInfo();
    if (memory.count("CommitLimit") && memory.count("Committed_AS")) {
        // With overcommit more memory can be promised than the limit, and the unsigned difference
        // would wrap to a huge number; 0 is shown as free instead.
        const unsigned long long limit = memory["CommitLimit"], used = memory["Committed_AS"];
        LogMemoryLine("Virtual Memory  ", limit, used < limit ? limit - used : 0);
    }

    // Fixed disks: file systems on block devices, each device once.
    std::ifstream mounts("/proc/mounts");
    std::set<std::string> seen;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        if (!(fields >> device >> mountPoint)) continue;
        // The first test leaves out virtual file systems such as proc; a loop device shows an
        // image file and not a disk.
        if (device.compare(0, 5, "/dev/") != 0 || device.compare(0, 9, "/dev/loop") == 0) continue;
        // A device mounted in several places is tried at its first mount point only.
        if (!seen.insert(device).second) continue;
        struct statvfs fs {};
        if (statvfs(mountPoint.c_str(), &fs) != 0) continue;
        // Widened before the multiplication, so the product can't overflow a narrower block count.
        // The free figure uses f_bavail, the blocks open to ordinary users, and can be lower than
        // what the file system has left.
        const unsigned long long total = static_cast<unsigned long long>(fs.f_blocks) * fs.f_frsize;
        const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
        LOG_LINE(0, LOG_MESS, "Disk (%s) : Total % 6lld MB, Free % 6lld MB (%2.0f%%)", mountPoint.c_str(),
                 static_cast<long long>(total / 1048576), static_cast<long long>(free / 1048576), Percent(free, total));
    }
}
