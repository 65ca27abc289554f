// posix_spawn of the test helper program named by SORVEL_TEST_CHILD.
#include "support/ChildProcess.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace sorvel::test {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{SORVEL_TEST_CHILD};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, SORVEL_TEST_CHILD, nullptr, nullptr, argv.data(), environ) == 0) pid_ = pid;
}

ChildProcess::~ChildProcess() { Wait(); }

int ChildProcess::Wait() {
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
    }
    return status_;
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

int RunChild(const std::vector<std::string>& arguments) { return ChildProcess(arguments).Wait(); }

}  // namespace sorvel::test
