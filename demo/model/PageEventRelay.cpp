// The device page's event window.
#include "model/PageEventRelay.h"

namespace demo {

CPageEventRelay::CPageEventRelay(WindowThread& window, DeviceApi& api, UINT message, Handler handler)
    : windowThread_(window), api_(api), message_(message), handler_(std::move(handler)) {
    // Created in the body, after the members are initialised, because an event may arrive as soon
    // as the window exists.
    target_ = CreateMessageTarget(&Receive, this, TRUE);
}

CPageEventRelay::~CPageEventRelay() { Close(); }

void CPageEventRelay::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

void CPageEventRelay::Retire() {
    std::lock_guard<std::mutex> lock(mutex_);
    retired_ = true;
    changed_.notify_all();
}

// Retiring first wakes a Deliver that still waits for Open; otherwise the target's thread could
// not finish. The exchange makes a second Close, such as the destructor's, do nothing.
void CPageEventRelay::Close() {
    Retire();
    if (HWND target = target_.exchange(nullptr)) DestroyMessageTarget(target);
}

LRESULT CPageEventRelay::Receive(HWND window, UINT message, WPARAM code, LPARAM data) {
    auto* self = static_cast<CPageEventRelay*>(GetTargetContext(window));
    if (self && message == self->message_) self->Deliver(code, data);
    return 0;
}

void CPageEventRelay::Deliver(WPARAM code, LPARAM data) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return open_ || retired_; });
    }
    if (retired_) return GiveBack(code, data);
    // The mutex is already released here, so the handler may call Open or Retire. The flag is
    // tested again on the window thread because the page may retire between the first test and
    // this call.
    windowThread_.Send([this, code, data] {
        if (retired_) GiveBack(code, data);
        else handler_(code, data);
    });
}

void CPageEventRelay::GiveBack(WPARAM code, LPARAM data) {
    auto* record = reinterpret_cast<_ImagesStruct*>(data);
    if (!record) return;
    // Each kind of record has its own release function; for other event codes nothing is released.
    if (code == DeviceEventImages || code == DeviceEventImageForDecision) api_.FreeImagesBuffer(record);
    else if (code == DeviceEventSnippets) api_.FreeSnippetBuffer(record);
}

}  // namespace demo
