// Per-test folders behind SORVEL_DATA_DIR, SORVEL_REGISTRY_DIR and SORVEL_RUNTIME_DIR.
#include "support/TestFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sorvel::test {

namespace {

constexpr const char* kDataVariable = "SORVEL_DATA_DIR";
constexpr const char* kRegistryVariable = "SORVEL_REGISTRY_DIR";
constexpr const char* kRuntimeVariable = "SORVEL_RUNTIME_DIR";

}  // namespace

void TestFolders::ReserveVariables() {
    for (const char* name : {kDataVariable, kRegistryVariable, kRuntimeVariable}) setenv(name, "", 0);
}

TestFolders::TestFolders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (const char* sub : {"/data", "/registry", "/runtime"}) std::filesystem::create_directories(root_ + sub);
    setenv(kDataVariable, Data().c_str(), 1);
    setenv(kRegistryVariable, Registry().c_str(), 1);
    setenv(kRuntimeVariable, Runtime().c_str(), 1);
}

TestFolders::~TestFolders() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

bool WriteFile(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace sorvel::test
