// Debugger output to standard error, and detection of a debug viewer.
#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>

namespace platform {

bool IsDebugViewerPresent(DWORD mode) {
    if (mode != 1) {
        const char* debug = std::getenv("SORVEL_DEBUG");
        return debug && *debug && std::strcmp(debug, "0") != 0;
    }
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name.compare(0, 7, "Dbgview") == 0) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

}  // namespace platform

void OutputDebugString(LPCSTR text) {
    if (!text || !platform::IsDebugViewerPresent(0)) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}
