// Locations of the common data, user configuration and runtime folders.
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::string HomeFolder() { return EnvOr("HOME", "/tmp"); }

}  // namespace

std::string CommonAppDataFolder() {
    std::string folder = EnvOr("SORVEL_DATA_DIR", "");
    if (folder.empty()) {
        folder = "/var/lib/sorvel";
        if (!(MakeFolders(folder) && access(folder.c_str(), W_OK) == 0))
            folder = JoinPath(EnvOr("XDG_DATA_HOME", JoinPath(HomeFolder(), ".local/share")), "sorvel");
    }
    MakeFolders(folder);
    return folder;
}

std::string UserConfigFolder() {
    return JoinPath(EnvOr("XDG_CONFIG_HOME", JoinPath(HomeFolder(), ".config")), "sorvel");
}

std::string RuntimeFolder() {
    std::string folder = EnvOr("SORVEL_RUNTIME_DIR", "");
    if (folder.empty()) {
        const std::string xdg = EnvOr("XDG_RUNTIME_DIR", "");
        folder = xdg.empty() ? "/tmp/sorvel-" + std::to_string(getuid()) : JoinPath(xdg, "sorvel");
    }
    MakeFolders(folder, 0700);
    return folder;
}

}  // namespace platform
