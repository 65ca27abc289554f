// The window a device page gives StartUp: a message target of its own thread that hands each
// device event to the page on the window thread and waits there until the page has handled
// it, so that an event the engine sends keeps its images record valid for the handler.
//
// Events wait until the page is open (its DeviceID is known). Once the page is retired, an
// event no longer reaches it: its images or snippets record is only given back. Close, which
// waits for the target's thread, must run off the window thread, since that thread may be
// waiting for the window thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "model/DeviceApi.h"
#include "model/WindowThread.h"

namespace demo {

class CPageEventRelay {
public:
    using Handler = std::function<void(WPARAM code, LPARAM data)>;

    CPageEventRelay(WindowThread& window, DeviceApi& api, UINT message, Handler handler);
    ~CPageEventRelay();
    CPageEventRelay(const CPageEventRelay&) = delete;
    CPageEventRelay& operator=(const CPageEventRelay&) = delete;

    HWND Window() const { return target_; }
    UINT Message() const { return message_; }
    // Lets the held events through.
    void Open();
    // From now on events are given back unhandled.
    void Retire();
    bool Retired() const { return retired_; }
    // Destroys the target (after Retire); not on the window thread.
    void Close();

private:
    static LRESULT Receive(HWND window, UINT message, WPARAM code, LPARAM data);
    void Deliver(WPARAM code, LPARAM data);
    void GiveBack(WPARAM code, LPARAM data);

    WindowThread& windowThread_;
    DeviceApi& api_;
    const UINT message_;
    Handler handler_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::atomic<bool> retired_{false};
    std::atomic<HWND> target_{nullptr};
};

}  // namespace demo
