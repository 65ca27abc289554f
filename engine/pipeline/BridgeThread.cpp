// The bridge thread's loop.
#include "pipeline/BridgeThread.h"

#include "common/EventLogger.h"
#include "device/SorterDevice.h"
#include "platform/sync.h"
#include "platform/window_messages.h"

namespace {

// Host event codes and the constants that go with them.
constexpr WPARAM kHostConnected = 0;
constexpr WPARAM kHostDisconnected = 1;
constexpr WPARAM kHostException = 6;
constexpr LPARAM kConnectedValue = 11;
constexpr LPARAM kDisconnectedValue = 22;

}  // namespace

int CBridgeThread::InitInstance() {
    LOG_LINE(device_->NumericSerial(), LOG_EVENT, "Bridge Thread InitInstance completed");
    return 1;
}

int CBridgeThread::ExitInstance() {
    LOG_LINE(device_->NumericSerial(), LOG_EVENT, "Bridge Thread ExitInstance completed");
    return 0;
}

int CBridgeThread::GetCurrentEvent(uint32_t* id, int32_t* code) const {
    const int32_t current = currentCode_;
    if (id) *id = currentId_;
    if (code) *code = current;
    return current;
}

void CBridgeThread::LogEvent(const QueuedEvent& event) {
    LOG_LINE(device_->NumericSerial(), LOG_EVENT, "BRIDGE EVENT %d, ID 0x%08x, Data 0x%08x", event.code, event.id,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(event.data)));
}

// The connection's events, posted to the host's window; the document events are delivered by
// the host event delivery of the feeding road.
void CBridgeThread::HandleEvent(const QueuedEvent& event) {
    currentCode_ = event.code;
    currentId_ = event.id;
    const uint32_t tag = device_->NumericSerial();
    switch (event.code) {
        case kConnected: {
            const BOOL sent = PostMessage(notify_.window, notify_.message, kHostConnected, kConnectedValue);
            LOG_LINE(tag, LOG_MESS, "MSG of SORTER CONNECTED(%u) Ret %d", static_cast<unsigned>(kConnectedValue), sent);
            break;
        }
        case kDisconnected: {
            device_->SnmpReportStartingUp();
            const BOOL sent = PostMessage(notify_.window, notify_.message, kHostDisconnected, kDisconnectedValue);
            // The device's disconnection waits for this.
            SetEvent(events_[2]);
            LOG_LINE(tag, LOG_MESS, "MSG of SORTER DISCONNECTED(%u) Ret %d", static_cast<unsigned>(kDisconnectedValue), sent);
            break;
        }
        case kException: {
            const uint32_t code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.data));
            const LPARAM value = static_cast<LPARAM>((event.id << 16) | (code & 0xFFFF));
            const BOOL sent = PostMessage(notify_.window, notify_.message, kHostException, value);
            device_->SnmpSendDeviceStateChangeTrap(1);
            LOG_LINE(tag, LOG_MESS, "MSG of EXCEPTION (0x%08x) Ret %d", static_cast<unsigned>(value), sent);
            break;
        }
        default: break;
    }
    currentCode_ = -1;
    currentId_ = 0;
}
