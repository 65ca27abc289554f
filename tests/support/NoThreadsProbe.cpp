// Checks sorvel_no_threads, preloaded: no_threads_probe <stops|runs> <thread|timer|program> <case>
// starts a child as ctest starts a case (--gtest_filter=<case>), which starts a thread the given way:
// a std::thread, a timer that notifies on a thread of its own, or a program it runs that starts a
// std::thread. The probe's cases are in no_threads_probe.no_threads beside it. Exits 0 when the
// child was stopped (SIGABRT) or ran to its end as expected.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

int StartThread() {
    std::thread thread([] {});
    thread.join();
    return 0;
}

int StartTimerThread() {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD;
    event.sigev_notify_function = [](sigval) {};
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return 2;
    timer_delete(timer);
    return 0;
}

// The child as a case's process: its case is in its command line; a program it runs is not a case.
int Child(const std::string& how) {
    if (how == "thread") return StartThread();
    if (how == "timer") return StartTimerThread();
    if (how == "program") {
        execl("/proc/self/exe", "no_threads_probe", "child-thread", static_cast<char*>(nullptr));
        return 3;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "child-thread") == 0) return StartThread();
    if (argc == 4 && std::strncmp(argv[3], "--gtest_filter=", 15) == 0) return Child(argv[2]);
    if (argc != 4 || argv[3][0] == '-') {
        std::fprintf(stderr, "usage: no_threads_probe <stops|runs> <thread|timer|program> <case>\n");
        return 2;
    }
    const bool expectStop = std::strcmp(argv[1], "stops") == 0;
    const std::string filter = std::string("--gtest_filter=") + argv[3];
    const pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", "no_threads_probe", argv[1], argv[2], filter.c_str(), static_cast<char*>(nullptr));
        _exit(3);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 2;
    const bool stopped = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    const bool ranToItsEnd = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("%s in %s: expected to be %s, was %s\n", argv[2], argv[3], expectStop ? "stopped" : "let run",
                stopped       ? "stopped"
                : ranToItsEnd ? "let run"
                              : "ended otherwise");
    return (expectStop ? stopped : ranToItsEnd) ? 0 : 1;
}
