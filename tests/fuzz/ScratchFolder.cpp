// The scratch folder of a fuzz target.
#include "ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fuzz {

namespace {

struct Folder {
    std::string path;
    Folder() {
        // Memory-backed where there is such a folder: the writers' flushes to disk would slow
        // every run.
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "sorvel-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& ScratchFolder::Path() {
    static Folder folder;
    return folder.path;
}

std::string ScratchFolder::Write(const std::string& name, const uint8_t* data, size_t size) {
    const std::filesystem::path file = std::filesystem::path(Path()) / name;
    std::filesystem::create_directories(file.parent_path());
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out || (size && std::fwrite(data, 1, size, out) != size) || std::fclose(out) != 0) {
        std::perror(file.c_str());
        std::abort();
    }
    return file.string();
}

}  // namespace fuzz
