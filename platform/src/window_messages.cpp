// Message targets, per-thread message queues, and the send/post/pump functions over them.
#include "platform/window_messages.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

struct Reply {
    bool done = false;
    LRESULT result = 0;
};

struct Item {
    MSG msg;
    std::shared_ptr<Reply> reply;  // set for sent messages
};

struct Target {
    WNDPROC procedure;
    void* context;
    DWORD thread;  // the thread that handles its messages
    bool ownThread;
    HANDLE server = nullptr;
    bool destroyed = false;
};

struct Messages {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_map<HWND, std::shared_ptr<Target>> targets;
    std::unordered_map<DWORD, std::deque<Item>> queues;  // by thread

    // Under `mutex`.
    void Changed() {
        changed.notify_all();
        platform::GetClock().Notify();
    }
    // A target that is not being destroyed.
    std::shared_ptr<Target> Find(HWND window) {
        std::shared_ptr<Target> target = Listed(window);
        return target && !target->destroyed ? target : nullptr;
    }
    // Also one whose own thread is still finishing the message it took before its destruction.
    std::shared_ptr<Target> Listed(HWND window) {
        auto it = targets.find(window);
        return it == targets.end() ? nullptr : it->second;
    }
};

Messages& TheMessages() {
    static auto* messages = new Messages;  // never destroyed: server threads may outlive statics
    return *messages;
}

bool InFilter(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window && msg.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

LRESULT Call(const std::shared_ptr<Target>& target, const MSG& msg) {
    return target->procedure ? target->procedure(msg.hwnd, msg.message, msg.wParam, msg.lParam) : 0;
}

// Under the lock: works through the calling thread's queue in order. Sent messages are handled
// on the way (the lock is let go while a procedure runs); the first posted message that passes
// the filter is given back (and removed when asked). False when the queue holds none.
bool NextPosted(std::unique_lock<std::mutex>& lock, MSG* out, HWND window, UINT filterMin, UINT filterMax,
                bool remove) {
    Messages& m = TheMessages();
    std::deque<Item>& queue = m.queues[GetCurrentThreadId()];
    for (auto it = queue.begin(); it != queue.end();) {
        if (!it->reply) {
            if (!InFilter(it->msg, window, filterMin, filterMax) && it->msg.message != WM_QUIT) {
                ++it;
                continue;
            }
            if (out) *out = it->msg;
            if (remove) queue.erase(it);
            return true;
        }
        Item item = std::move(*it);
        queue.erase(it);
        std::shared_ptr<Target> target = m.Find(item.msg.hwnd);
        LRESULT result = 0;
        if (target) {
            lock.unlock();
            result = Call(target, item.msg);
            lock.lock();
        }
        item.reply->done = true;
        item.reply->result = result;
        m.Changed();
        it = queue.begin();  // the queue may have changed meanwhile
    }
    return false;
}

DWORD ServeTarget(void* parameter) {
    const HWND window = static_cast<HWND>(parameter);
    MSG msg;
    while (GetMessage(&msg, window, 0, 0)) DispatchMessage(&msg);
    Messages& m = TheMessages();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.queues.erase(GetCurrentThreadId());
    return 0;
}

}  // namespace

HWND CreateMessageTarget(WNDPROC procedure, void* context, BOOL ownThread) {
    Messages& m = TheMessages();
    auto target = std::make_shared<Target>(Target{procedure, context, GetCurrentThreadId(), ownThread != 0});
    const HWND window = reinterpret_cast<HWND>(target.get());
    std::unique_lock<std::mutex> lock(m.mutex);
    m.targets[window] = target;
    if (!target->ownThread) return window;
    lock.unlock();
    DWORD serverId = 0;
    HANDLE server = CreateThread(nullptr, 0, ServeTarget, window, CREATE_SUSPENDED, &serverId);
    lock.lock();
    if (!server) {
        m.targets.erase(window);
        return nullptr;
    }
    target->server = server;
    target->thread = serverId;
    lock.unlock();
    ResumeThread(server);
    return window;
}

BOOL DestroyMessageTarget(HWND window) {
    Messages& m = TheMessages();
    std::unique_lock<std::mutex> lock(m.mutex);
    std::shared_ptr<Target> target = m.Find(window);
    if (!target) return FALSE;
    target->destroyed = true;
    // A target served by a thread of its own stays listed, for its context, until that thread
    // has ended: the message the thread took before the destruction still reaches a procedure
    // that finds its context.
    const bool waitForServer = target->server && target->thread != GetCurrentThreadId();
    if (!waitForServer) m.targets.erase(window);
    // Drop what is queued for it; senders waiting on it are let go with 0.
    for (auto& [thread, queue] : m.queues)
        for (auto it = queue.begin(); it != queue.end();) {
            if (it->msg.hwnd != window) {
                ++it;
                continue;
            }
            if (it->reply) it->reply->done = true;
            it = queue.erase(it);
        }
    if (target->ownThread) m.queues[target->thread].push_back({{nullptr, WM_QUIT, 0, 0, 0}, nullptr});
    m.Changed();
    lock.unlock();
    if (waitForServer) {
        WaitForSingleObject(target->server, INFINITE);
        lock.lock();
        m.targets.erase(window);
        lock.unlock();
    }
    if (target->server) CloseHandle(target->server);
    return TRUE;
}

void* GetTargetContext(HWND window) {
    Messages& m = TheMessages();
    std::lock_guard<std::mutex> lock(m.mutex);
    std::shared_ptr<Target> target = m.Listed(window);
    return target ? target->context : nullptr;
}

BOOL IsWindow(HWND window) {
    Messages& m = TheMessages();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.Find(window) ? TRUE : FALSE;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Messages& m = TheMessages();
    std::lock_guard<std::mutex> lock(m.mutex);
    DWORD thread = GetCurrentThreadId();
    if (window) {
        std::shared_ptr<Target> target = m.Find(window);
        if (!target) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        thread = target->thread;
    }
    m.queues[thread].push_back({{window, message, wParam, lParam, GetTickCount()}, nullptr});
    m.Changed();
    return TRUE;
}

BOOL SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result) {
    Messages& m = TheMessages();
    std::unique_lock<std::mutex> lock(m.mutex);
    std::shared_ptr<Target> target = m.Find(window);
    if (result) *result = 0;
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const MSG msg{window, message, wParam, lParam, GetTickCount()};
    if (target->thread == GetCurrentThreadId()) {
        lock.unlock();
        const LRESULT r = Call(target, msg);
        if (result) *result = r;
        return TRUE;
    }
    auto reply = std::make_shared<Reply>();
    m.queues[target->thread].push_back({msg, reply});
    m.Changed();
    const bool done = platform::GetClock().WaitUntil(lock, m.changed, platform::DeadlineAfter(timeoutMs),
                                                     [&] { return reply->done; });
    if (!done) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    if (result) *result = reply->result;
    return target->destroyed ? FALSE : TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    SendMessageTimeout(window, message, wParam, lParam, INFINITE, &result);
    return result;
}

BOOL GetMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    Messages& m = TheMessages();
    const DWORD self = GetCurrentThreadId();
    std::unique_lock<std::mutex> lock(m.mutex);
    MSG msg;
    while (!NextPosted(lock, &msg, window, filterMin, filterMax, true)) {
        platform::GetClock().WaitUntil(lock, m.changed, platform::kNever, [&] {
            for (const Item& item : m.queues[self])
                if (item.reply || InFilter(item.msg, window, filterMin, filterMax) || item.msg.message == WM_QUIT)
                    return true;
            return false;
        });
    }
    if (message) *message = msg;
    return msg.message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    Messages& m = TheMessages();
    std::unique_lock<std::mutex> lock(m.mutex);
    return NextPosted(lock, message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* message) {
    if (!message || !message->hwnd) return 0;
    std::shared_ptr<Target> target;
    {
        Messages& m = TheMessages();
        std::lock_guard<std::mutex> lock(m.mutex);
        target = m.Find(message->hwnd);
    }
    return target ? Call(target, *message) : 0;
}

void PostQuitMessage(int exitCode) {
    Messages& m = TheMessages();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.queues[GetCurrentThreadId()].push_back({{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0}, nullptr});
    m.Changed();
}
