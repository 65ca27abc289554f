#include "support/api/EngineFolderCopy.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace sorvel::test {

std::string EngineFolderCopy(const std::string& root, const std::string& built, const std::vector<std::string>& copied,
                             const std::vector<std::string>& leftOut) {
    const std::string folder = root + "/engine";
    fs::create_directories(folder);
    const auto named = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
        const std::string name = entry.path().filename().string();
        const bool library = name.rfind("lib", 0) == 0 && entry.path().extension() == ".so";
        if (named(leftOut, name) || !(library || name == "CorvanOCRParms" || name == "fonts")) continue;
        if (named(copied, name)) fs::copy_file(entry.path(), folder + "/" + name);
        else fs::create_symlink(entry.path(), folder + "/" + name);
    }
    return folder;
}

}  // namespace sorvel::test
