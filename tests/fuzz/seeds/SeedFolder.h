// Where the seed writers put the first inputs of each fuzz target: <root>/<target>/<name>.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

class SeedFolder {
public:
    SeedFolder(const std::string& root, const std::string& target);
    // Writes one seed; stops the program when it cannot.
    void Add(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void Add(const std::string& name, const std::string& text) const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace fuzz
