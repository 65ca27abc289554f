// A fuzz target's folder of seeds.
#include "seeds/SeedFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

SeedFolder::SeedFolder(const std::string& root, const std::string& target)
    : path_((std::filesystem::path(root) / target).string()) {
    std::filesystem::create_directories(path_);
}

void SeedFolder::Add(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string file = (std::filesystem::path(path_) / name).string();
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) ||
        std::fclose(out) != 0) {
        std::perror(file.c_str());
        std::exit(1);
    }
}

void SeedFolder::Add(const std::string& name, const std::string& text) const {
    Add(name, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace fuzz
