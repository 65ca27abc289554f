// Gives a test its own data, registry and runtime folders, removed again at the end.
#pragma once

#include <string>

namespace sorvel::test {

class TestFolders {
public:
    TestFolders();
    ~TestFolders();
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

    // Puts the three folder variables into the environment, empty (which reads as unset), if
    // they are not there. Adding a variable moves the environment's array, under any getenv
    // running on another thread; replacing one does not. A program whose threads outlive a test
    // calls this before they start, so that every fixture's folders replace values in place.
    static void ReserveVariables();

    const std::string& Root() const { return root_; }
    std::string Data() const { return root_ + "/data"; }
    std::string Registry() const { return root_ + "/registry"; }
    std::string Runtime() const { return root_ + "/runtime"; }

private:
    std::string root_;
};

// Writes a whole file; true on success.
bool WriteFile(const std::string& path, const std::string& contents);
// Reads a whole file ("" when missing).
std::string ReadFile(const std::string& path);

}  // namespace sorvel::test
