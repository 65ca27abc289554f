// Message targets: posting, sending (blocking until handled), pumping, own-thread targets.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/clocked_sync.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/user_prompt.h"
#include "platform/window_messages.h"

namespace {

struct Seen {
    std::mutex mutex;
    std::vector<UINT> messages;
    std::vector<DWORD> threads;
};

LRESULT Record(HWND window, UINT message, WPARAM wParam, LPARAM) {
    auto* seen = static_cast<Seen*>(GetTargetContext(window));
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->messages.push_back(message);
    seen->threads.push_back(GetCurrentThreadId());
    return static_cast<LRESULT>(wParam * 2);
}

struct SendArgs {
    HWND window;
    UINT message;
    WPARAM wParam;
    std::atomic<LRESULT> result{-1};
};

DWORD SendFromThread(void* p) {
    auto* args = static_cast<SendArgs*>(p);
    args->result = SendMessage(args->window, args->message, args->wParam, 0);
    return 0;
}

TEST(WindowMessages, APumpedTargetHandlesSentMessagesInsideItsWaitInQueueOrder) {
    Seen seen;
    HWND window = CreateMessageTarget(Record, &seen, FALSE);
    PostMessage(window, WM_USER + 1, 0, 0);
    PostMessage(window, WM_USER + 2, 0, 0);
    SendArgs args{window, WM_USER + 9, 21};
    HANDLE sender = CreateThread(nullptr, 0, SendFromThread, &args, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(sender, 50), WAIT_TIMEOUT) << "the sender waits until we pump";
    EXPECT_EQ(args.result.load(), -1);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    DispatchMessage(&msg);
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    DispatchMessage(&msg);
    EXPECT_EQ(args.result.load(), -1) << "sent after the posts, handled after them";
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // handles the sent message on the way
    EXPECT_EQ(WaitForSingleObject(sender, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(args.result.load(), 42);
    EXPECT_EQ(seen.messages, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 9}));
    for (DWORD thread : seen.threads) EXPECT_EQ(thread, GetCurrentThreadId());
    PostQuitMessage(3);
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    CloseHandle(sender);
    DestroyMessageTarget(window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(window, WM_USER, 1, 0), 0);
}

TEST(WindowMessages, AnOwnThreadTargetKeepsTheOrderOfPostsAndSends) {
    Seen seen;
    HWND window = CreateMessageTarget(Record, &seen, TRUE);
    PostMessage(window, WM_USER + 1, 0, 0);
    EXPECT_EQ(SendMessage(window, WM_USER + 2, 5, 0), 10);
    PostMessage(window, WM_USER + 3, 0, 0);
    EXPECT_EQ(SendMessage(window, WM_USER + 4, 1, 0), 2);
    DestroyMessageTarget(window);
    EXPECT_EQ(seen.messages, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}));
    for (DWORD thread : seen.threads) {
        EXPECT_NE(thread, GetCurrentThreadId());
        EXPECT_EQ(thread, seen.threads.front());
    }
}

struct Finishing {
    platform::Signal inProcedure, goOn;
    std::atomic<void*> contextAfterDestroy{nullptr};
};

LRESULT FinishAfterDestroy(HWND window, UINT, WPARAM, LPARAM) {
    auto* finishing = static_cast<Finishing*>(GetTargetContext(window));
    finishing->inProcedure.Set();
    finishing->goOn.WaitFor(INFINITE);
    finishing->contextAfterDestroy = GetTargetContext(window);
    return 0;
}

DWORD DestroyFromThread(void* window) {
    DestroyMessageTarget(static_cast<HWND>(window));
    return 0;
}

// Another thread destroys an own-thread target while its procedure handles a posted message:
// the procedure still finds its context, and the target is gone once the destruction returns.
TEST(WindowMessages, AProcedureFinishingDuringItsTargetsDestructionStillFindsItsContext) {
    Finishing finishing;
    HWND window = CreateMessageTarget(FinishAfterDestroy, &finishing, TRUE);
    ASSERT_TRUE(PostMessage(window, WM_USER, 0, 0));
    ASSERT_TRUE(finishing.inProcedure.WaitFor(10000));
    HANDLE destroyer = CreateThread(nullptr, 0, DestroyFromThread, window, 0, nullptr);
    ASSERT_NE(destroyer, nullptr);
    while (IsWindow(window)) Sleep(1);
    EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
    finishing.goOn.Set();
    WaitForSingleObject(destroyer, INFINITE);
    CloseHandle(destroyer);
    EXPECT_EQ(finishing.contextAfterDestroy.load(), &finishing);
    EXPECT_EQ(GetTargetContext(window), nullptr);
}

LRESULT Slow(HWND, UINT, WPARAM, LPARAM) {
    Sleep(10000);
    return 1;
}

TEST(WindowMessages, ASendWithALimitGivesUpInVirtualTime) {
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    platform::ScopedParticipant me(clock);
    HWND window = CreateMessageTarget(Slow, nullptr, TRUE);
    const uint64_t start = clock.NowMs();
    LRESULT result = 7;
    EXPECT_FALSE(SendMessageTimeout(window, WM_USER, 0, 0, 5000, &result));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(clock.NowMs() - start, 5000u);
    EXPECT_TRUE(SendMessageTimeout(window, WM_USER, 0, 0, 30000, &result));
    EXPECT_EQ(result, 1);
    DestroyMessageTarget(window);
}

TEST(UserPrompt, TheDefaultAnswersWithTheDefaultButton) {
    struct Case {
        UINT type;
        int answer;
    } cases[] = {{MB_OK, IDOK},
                 {MB_YESNO, IDYES},
                 {MB_YESNO | MB_DEFBUTTON2, IDNO},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION, IDCANCEL},
                 {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL}};
    for (const Case& c : cases) EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.answer) << c.type;
    platform::SetPrompter(
        [](HWND, const std::string& text, const std::string&, UINT) { return text == "q" ? IDNO : IDOK; });
    EXPECT_EQ(MessageBox(nullptr, "q", "", MB_YESNO), IDNO);
    platform::SetPrompter(nullptr);
    EXPECT_EQ(MessageBox(nullptr, "q", "", MB_YESNO), IDYES);
}

}  // namespace
