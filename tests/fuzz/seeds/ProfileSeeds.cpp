// Seeds of the registry and INI readers: hives and profiles as the platform's own writers
// (RegSetValueEx, WritePrivateProfileString) leave them.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ini_file.h"
#include "platform/registry.h"
#include "seeds/Seeds.h"

namespace fuzz {

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SetValue(const char* keyPath, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
}

}  // namespace

void WriteRegistrySeeds(const SeedFolder& folder) {
    const std::string hives = folder.Path() + "/.hives";
    std::filesystem::create_directories(hives);
    setenv("SORVEL_REGISTRY_DIR", hives.c_str(), 1);
    const DWORD number = 30000;
    const char text[] = "udp:192.0.2.10:162, \"quoted\" \\ back";
    const BYTE binary[] = {0x00, 0x7f, 0x80, 0xff, 0x0a, 0x0d};
    const char multi[] = "one\0two\0";
    SetValue("Software\\Corvan\\SorvelAPI", "WaitPocketLimit", REG_DWORD, &number, sizeof number);
    SetValue("Software\\Corvan\\SorvelAPI", "EngineFolder", REG_SZ, "/opt/sorvel/lib", 16);
    SetValue("SOFTWARE\\Corvan\\SNMP", "TrapReceivers", REG_SZ, text, sizeof text);
    SetValue("SOFTWARE\\Corvan\\SNMP", "", REG_SZ, "default", 8);
    SetValue("Software\\Corvan\\SorvelAPI\\Overrides\\Extended", "MicrMinLength", REG_DWORD, &number, sizeof number);
    SetValue("Software\\Corvan\\SorvelAPI\\Overrides\\Device", "Blob", REG_BINARY, binary, sizeof binary);
    SetValue("Software\\Corvan\\SorvelAPI\\Overrides\\Device", "List", REG_MULTI_SZ, multi, sizeof multi);
    folder.Add("machine.reg", FileBytes(platform::HivePath(HKEY_LOCAL_MACHINE)));
    std::filesystem::remove_all(hives);
}

void WriteIniSeeds(const SeedFolder& folder) {
    const std::string path = folder.Path() + "/.profile.ini";
    WritePrivateProfileString("Scanner", "Serial", "123456789", path.c_str());
    WritePrivateProfileString("Scanner", "Speed", "-250", path.c_str());
    WritePrivateProfileString("Scanner", "Name", "\"Front desk\"", path.c_str());
    WritePrivateProfileString("Log", "Folder", "/var/log/sorvel", path.c_str());
    folder.Add("profile.ini", FileBytes(path));
    std::filesystem::remove(path);
}

}  // namespace fuzz
