// Preloaded into the cases of a test program that sorvel_add_test registers with NO_THREADS
// <gtest filter> (the filter is in <program>.no_threads beside the program): the cases it selects start no thread, so
// ThreadSanitizer, which finds races between threads only, leaves them out. A thread started in
// such a case after all (by our code, a library's pool, OpenMP, a timer that notifies on a thread
// of its own), or in a process the case starts, stops the program here with the reason, so that
// the registration cannot go stale unseen. The program's other cases start threads as they like.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fnmatch.h>
#include <pthread.h>
#include <signal.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Set in a case's process and inherited by the processes it starts.
static const char kArmedCase[] = "SORVEL_NO_THREADS_CASE";

static bool matches_any(const char* name, const char* patterns, size_t length) {
    while (length > 0) {
        const char* colon = memchr(patterns, ':', length);
        size_t size = colon ? (size_t)(colon - patterns) : length;
        char pattern[1024];
        if (size > 0 && size < sizeof pattern) {
            memcpy(pattern, patterns, size);
            pattern[size] = '\0';
            if (fnmatch(pattern, name, FNM_NOESCAPE) == 0) return true;
        }
        if (!colon) break;
        length -= size + 1;
        patterns = colon + 1;
    }
    return false;
}

// gtest's filter: patterns joined by ':', those after a '-' excluded; no positive pattern is '*'.
static bool filter_selects(const char* filter, const char* name) {
    const char* dash = strchr(filter, '-');
    size_t positive = dash ? (size_t)(dash - filter) : strlen(filter);
    bool included = positive == 0 || matches_any(name, filter, positive);
    return included && !(dash && matches_any(name, dash + 1, strlen(dash + 1)));
}

// The case ctest runs: the program's --gtest_filter=<suite>.<name> argument.
static bool read_case(char* name, size_t size) {
    static const char kOption[] = "--gtest_filter=";
    FILE* file = fopen("/proc/self/cmdline", "r");
    if (!file) return false;
    char argument[4096];
    size_t used = 0;
    bool found = false;
    int c;
    while (!found && (c = fgetc(file)) != EOF) {
        if (c != '\0') {
            if (used + 1 < sizeof argument) argument[used++] = (char)c;
            continue;
        }
        argument[used] = '\0';
        used = 0;
        if (strncmp(argument, kOption, sizeof kOption - 1) == 0 && strlen(argument + sizeof kOption - 1) < size) {
            strcpy(name, argument + sizeof kOption - 1);
            found = true;
        }
    }
    fclose(file);
    return found;
}

// The program's NO_THREADS filter, from <program>.no_threads.
static bool read_filter(char* filter, size_t size) {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 16);
    if (n <= 0) return false;
    strcpy(path + n, ".no_threads");
    FILE* file = fopen(path, "r");
    if (!file) return false;
    size_t used = fread(filter, 1, size - 1, file);
    fclose(file);
    filter[used] = '\0';
    filter[strcspn(filter, "\n")] = '\0';
    return used > 0;
}

static bool armed(void) {
    static int state = -1;
    if (state < 0) {
        state = getenv(kArmedCase) != NULL;
        char filter[8192];
        char name[1024];
        if (!state && read_filter(filter, sizeof filter) && read_case(name, sizeof name) &&
            filter_selects(filter, name)) {
            setenv(kArmedCase, name, 1);
            state = 1;
        }
    }
    return state == 1;
}

__attribute__((constructor)) static void arm_before_main(void) { armed(); }

static void refuse(const char* how) {
    char program[4096] = "?";
    ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    if (n > 0) program[n] = '\0';
    fprintf(stderr,
            "%s started a thread (%s) in %s, a case its sorvel_add_test registers with NO_THREADS: the "
            "ThreadSanitizer suite leaves such cases out. Take the case out of NO_THREADS.\n",
            program, how, getenv(kArmedCase));
    abort();
}

__attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                          void* (*start)(void*), void* argument) {
    if (armed()) refuse("pthread_create");
    int (*next)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) =
        (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT, "pthread_create");
    return next ? next(thread, attributes, start, argument) : EAGAIN;
}

__attribute__((visibility("default"))) int timer_create(clockid_t clock, struct sigevent* event, timer_t* timer) {
    if (event != NULL && event->sigev_notify == SIGEV_THREAD && armed()) refuse("timer_create with SIGEV_THREAD");
    int (*next)(clockid_t, struct sigevent*, timer_t*) =
        (int (*)(clockid_t, struct sigevent*, timer_t*))dlsym(RTLD_NEXT, "timer_create");
    if (next == NULL) {
        errno = ENOSYS;
        return -1;
    }
    return next(clock, event, timer);
}
