// Runs the test helper program in a child process, to check what crosses process borders.
#pragma once

#include <string>
#include <vector>

namespace sorvel::test {

// Starts the helper with the given arguments; the child inherits the environment.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the child; its exit code (-1 when it did not exit normally).
    int Wait();
    // Sends the child a signal.
    void Signal(int signal);

private:
    int pid_ = -1;
    int status_ = -1;
};

// Runs the helper to its end; its exit code.
int RunChild(const std::vector<std::string>& arguments);

}  // namespace sorvel::test
