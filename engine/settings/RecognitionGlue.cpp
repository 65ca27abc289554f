// The recognition library folder, library file names and the front end's log forwarding.
#include "settings/RecognitionGlue.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "platform/module.h"

namespace {

std::mutex g_pathMutex;
std::string g_libraryPath;
std::atomic<FrontEndLogEntry> g_frontEndLogEntry{nullptr};

bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

}  // namespace

bool OCRSetLibraryPath(const char* path) {
    if (!path) return true;
    if (std::strlen(path) >= MAX_PATH) return false;
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_libraryPath = path;
    return true;
}

std::string OCRGetLibraryFolder() {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    const size_t slash = g_libraryPath.rfind('/');
    return slash == std::string::npos ? std::string() : g_libraryPath.substr(0, slash == 0 ? 1 : slash);
}

std::string RecognitionLibraryFile(const char* name) {
    std::string file = name ? name : "";
    if (file.empty() || file.find_first_of("/\\") != std::string::npos || file == "." || file == "..") return "";
    if (EndsWith(file, ".so")) return file;
    if (EndsWith(file, ".dll")) file.erase(file.size() - 4);
    return "lib" + file + ".so";
}

HMODULE OCRLoadLibrary(const char* name) {
    const std::string file = RecognitionLibraryFile(name);
    std::string folder = OCRGetLibraryFolder();
    if (folder.empty()) folder = platform::ModuleFolderOf(reinterpret_cast<const void*>(&OCRLoadLibrary));
    if (file.empty() || folder.empty()) return nullptr;
    return platform::LoadLibraryFromFolder(folder, file);
}

void OCRSetFrontEndLogEntry(FrontEndLogEntry entry) { g_frontEndLogEntry = entry; }

int OCRSetLogCallback(EventLogger::LogCallback callback) {
    if (FrontEndLogEntry entry = g_frontEndLogEntry.load()) entry(callback);
    return 1;
}
