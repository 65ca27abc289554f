// Events, mutexes, semaphores and waits, in one process and across two.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "support/ChildProcess.h"
#include "support/TestFolders.h"

namespace {

using sorvel::test::ChildProcess;
using sorvel::test::RunChild;
using sorvel::test::TestFolders;

TEST(Event, ManualStaysSetAutoResetsAfterOneWait) {
    HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    CloseHandle(manual);
    CloseHandle(automatic);
}

TEST(Wait, AnyGivesTheFirstSignalledIndexAllTakesEverything) {
    HANDLE events[3];
    for (HANDLE& e : events) e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    SetEvent(events[2]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_TIMEOUT);
    // A failed wait for all takes none of them.
    EXPECT_EQ(WaitForSingleObject(events[2], 0), WAIT_OBJECT_0);
    for (HANDLE e : events) SetEvent(e);
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    for (HANDLE e : events) CloseHandle(e);
}

TEST(Wait, ClosedOrForeignHandlesFail) {
    HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    int notAHandle = 0;
    EXPECT_EQ(WaitForSingleObject(&notAHandle, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(&notAHandle));
}

DWORD TakeMutex(void* mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }

DWORD TakeAndEnd(void* mutex) {
    WaitForSingleObject(static_cast<HANDLE>(mutex), 0);
    return 0;
}

TEST(Mutex, ReentrantForItsOwnerOnly) {
    HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owner again: count 2
    HANDLE other = CreateThread(nullptr, 0, TakeMutex, mutex, 0, nullptr);
    WaitForSingleObject(other, INFINITE);
    DWORD code;
    GetExitCodeThread(other, &code);
    EXPECT_EQ(code, WAIT_TIMEOUT);
    CloseHandle(other);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(mutex);
}

TEST(Mutex, AThreadThatEndsOwningItAbandonsIt) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, TakeAndEnd, mutex, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(thread);
    CloseHandle(mutex);
}

TEST(Semaphore, CountsUpToItsMaximum) {
    HANDLE semaphore = CreateSemaphore(nullptr, 0, 2, nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    CloseHandle(semaphore);
}

DWORD ResumedRoutine(void* flag) {
    *static_cast<int*>(flag) = 1;
    return 7;
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    int ran = 0;
    HANDLE thread = CreateThread(nullptr, 0, ResumedRoutine, &ran, CREATE_SUSPENDED, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(ran, 1);
    CloseHandle(thread);
}

TEST(NamedMutex, SameNameInOneProcessIsOneObject) {
    TestFolders folders;
    HANDLE a = CreateMutex(nullptr, FALSE, "SameName");
    EXPECT_EQ(GetLastError(), 0u);
    HANDLE b = CreateMutex(nullptr, FALSE, "SameName");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(a, b);
    CloseHandle(b);
    CloseHandle(a);
}

TEST(NamedMutex, ExistenceAndOwnershipAreSeenByAnotherProcess) {
    TestFolders folders;
    EXPECT_EQ(RunChild({"mutex-exists", "Shared"}), 1) << "nobody has it open yet";
    HANDLE mutex = CreateMutex(nullptr, FALSE, "Shared");
    EXPECT_EQ(RunChild({"mutex-exists", "Shared"}), 0);

    // The child takes it and holds it for a while; we cannot have it meanwhile.
    const std::string flag = folders.Root() + "/held";
    ChildProcess child({"hold-mutex", "Shared", "400", flag});
    for (int i = 0; i < 500 && !std::filesystem::exists(flag); ++i) Sleep(10);
    ASSERT_TRUE(std::filesystem::exists(flag));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(child.Wait(), 0);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    EXPECT_EQ(RunChild({"mutex-exists", "Shared"}), 1) << "closed again";
}

// Another process runs in real time, outside a virtual clock: waiting for a mutex it holds leaves
// virtual time where it was (no deadline of the wait's polling moves it on), and a time-out
// counts real time.
TEST(NamedMutex, AWaitForAnotherProcessLeavesVirtualTimeAlone) {
    TestFolders folders;
    HANDLE mutex = CreateMutex(nullptr, FALSE, "HeldElsewhere");
    struct Case {
        DWORD timeoutMs;
        DWORD result;
    };
    for (const Case& c : {Case{INFINITE, WAIT_OBJECT_0}, Case{50, WAIT_TIMEOUT}}) {
        const std::string flag = folders.Root() + "/held" + std::to_string(c.timeoutMs);
        ChildProcess child({"hold-mutex", "HeldElsewhere", "300", flag});
        for (int i = 0; i < 500 && !std::filesystem::exists(flag); ++i) Sleep(10);
        ASSERT_TRUE(std::filesystem::exists(flag));
        {
            platform::VirtualClock clock;
            platform::ScopedClock installed(clock);
            const uint64_t before = platform::NowMs();
            EXPECT_EQ(WaitForSingleObject(mutex, c.timeoutMs), c.result) << c.timeoutMs;
            EXPECT_EQ(platform::NowMs(), before) << c.timeoutMs;
        }
        if (c.result == WAIT_OBJECT_0) ReleaseMutex(mutex);
        EXPECT_EQ(child.Wait(), 0);
    }
    CloseHandle(mutex);
}

}  // namespace
