// The null device's start-up, feeding loop and shut-down.
#include "null/device/NullDevice.h"

#include <algorithm>
#include <cstdlib>

#include "common/EventLogger.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "device/ErrorCodes.h"
#include "null/device/NullTraits.h"
#include "null/protocol/NullProtocol.h"
#include "pipeline/USBPollingThread.h"
#include "platform/window_messages.h"
#include "usbkit/UsbSetupPacket.h"

using namespace null_family;

// Runs one scanner as a small state machine stepped by the polling thread. StartUp connects the
// transport and starts the thread, StartFeeding only raises a flag, and PollingUSB then reads the
// status word, posts the events to the host's window and sends the next feed command. A run goes
// on until EndRun, reached from the loop when the feeder runs dry or something fails, or from
// ReportException. The run's fields are shared between threads under mutex_, while the device
// state is an atomic read without it.
CNullDevice::CNullDevice(uint32_t id)
    : id_(id),
      workerId_(id),
      state_(kDeviceStateShutDown),
      transport_(*this),
      workers_({.polling = this}, kTraits.productName, kTraits.engineName, workerId_) {}

// Does nothing after a failed StartUp or an earlier ShutDown, since both leave the state at shut
// down.
CNullDevice::~CNullDevice() { ShutDown(); }

const FamilyTraits& CNullDevice::Traits() const { return kTraits; }

bool CNullDevice::StartUp(const char* serialNumber, HWND window, UINT message) {
    serialText_ = serialNumber;
    // The number is for the log, so "000123" becomes 123 and text that starts with no digit
    // becomes 0. The text itself is kept because Disconnect wants it again.
    serial_ = static_cast<uint32_t>(std::strtoul(serialNumber, nullptr, 10));
    window_ = window;
    message_ = message;
    state_ = kDeviceStateStartingUp;
    DWORD maxPacketSize = 0;
    if (!transport_.Connect(serialNumber, &maxPacketSize, nullptr)) {
        LOG_LINE(serial_, LOG_ERROR, "NullDevice: scanner %s not taken", serialNumber);
        state_ = kDeviceStateShutDown;
        return false;
    }
    if (!workers_.Begin(WorkerThread::Polling)) {
        transport_.Disconnect(serialNumber, 0);
        state_ = kDeviceStateShutDown;
        return false;
    }
    // Period and state are set before the thread is resumed, so the first step does not find the
    // device still starting up.
    workers_.Polling()->SetPollingPeriod(kTraits.connectedPollingMs);
    state_ = kDeviceStateOnLine;
    workers_.ResumePollingThread();
    return true;
}

int CNullDevice::StartFeeding() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!transport_.IsScannerAttached()) return 0;
    feeding_ = true;
    state_ = kDeviceStateFeeding;
    return 1;
}

void CNullDevice::ShutDown() {
    if (state_ == kDeviceStateShutDown) return;
    state_ = kDeviceStateShuttingDown;
    // The polling thread ends before the disconnect because its steps use the transport.
    workers_.EndPollingThread(0);
    transport_.Disconnect(serialText_.c_str(), 0);
    state_ = kDeviceStateShutDown;
}

bool CNullDevice::ReadWord(uint8_t request, uint16_t index, uint32_t* word) {
    const UsbSetupPacket setup{kUsbVendorIn, request, 0, index, 4};
    DWORD received = 0;
    // A reply shorter than four bytes counts as a failure, so no caller acts on a partly filled
    // word.
    return transport_.ReadControl(reinterpret_cast<const BYTE*>(&setup), word, 4, &received) && received == 4;
}

bool CNullDevice::Command(uint8_t request, uint16_t value) {
    const UsbSetupPacket setup{kUsbVendorOut, request, value, 0, 0};
    static const BYTE kNoData = 0;  // the transport takes a data stage even of no bytes
    return transport_.WriteControl(reinterpret_cast<const BYTE*>(&setup), &kNoData, 0);
}

void CNullDevice::Post(WPARAM code, LPARAM value) { PostMessage(window_, message_, code, value); }

// Callers hold mutex_. Code 0 ends the run without a message; otherwise the document goes in the
// upper half of the value and the code in the lower, so document 3 with code 5 posts 0x30005.
void CNullDevice::EndRun(uint32_t code, uint32_t documentId) {
    feeding_ = false;
    if (code) Post(kHostException, static_cast<LPARAM>((documentId << 16) | (code & 0xFFFF)));
    if (documentId) {
        // An exception may name an older document: with 7 already ended, naming 5 leaves the mark
        // at 7.
        lastEnded_ = std::max(lastEnded_, documentId);
        inTrack_ = 0;
    }
    state_ = kDeviceStateOnLine;
}

int CNullDevice::PollingUSB() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t status = 0;
    if (!ReadWord(kStatus, 0, &status)) {
        if (feeding_) EndRun(kDeviceErrorUsbCommunication, inTrack_);
        return 0;
    }
    uint32_t id = 0;
    // Fed is handled before in-pocket: when both arrive in one poll, the other order would clear
    // inTrack_ first and the announcement would be lost.
    if ((status & kStatusFed) && ReadWord(kEvent, kEventFed, &id) && id == inTrack_) Post(kHostNewDocument, id);
    if ((status & kStatusInPocket) && ReadWord(kEvent, kEventInPocket, &id) && id == inTrack_) {
        Post(kHostDocCompleted, id);
        lastEnded_ = id;
        inTrack_ = 0;
    }
    if (!feeding_) return 1;
    // Checked after the events, so a document that reached its pocket in this same poll is
    // completed and not named in the exception.
    if (status & kStatusError) {
        EndRun(kDeviceErrorSorterErrorPending, inTrack_);
        return 1;
    }
    if (inTrack_) return 1;
    if (!(status & kStatusFeeder)) {
        // The feeder is empty and the last document is in its pocket.
        if (status & kStatusEmpty) EndRun(0, 0);
        return 1;
    }
    if (!(status & kStatusIdle)) return 1;
    // A document's number goes in the request's 16-bit value: the 65536th would not fit.
    if (nextDocument_ > 0xFFFF || !Command(kFeed, static_cast<uint16_t>(nextDocument_))) {
        EndRun(kDeviceErrorFeedDocument, 0);
        return 1;
    }
    // The number is used up only once the scanner took the command. Numbers run on from one run to
    // the next, which DocumentEnded relies on.
    inTrack_ = nextDocument_++;
    return 1;
}

bool CNullDevice::PostBridgeEvent(int32_t, uint32_t, void*) { return false; }

void CNullDevice::ReportException(uint32_t code, uint32_t documentId, int32_t, const char*) {
    // mutex_ is not recursive, so code that already holds it calls EndRun directly.
    std::lock_guard<std::mutex> lock(mutex_);
    EndRun(code, documentId);
}

void CNullDevice::SignalSoftwareOverload(uint32_t code, uint32_t, uint32_t documentId) {
    ReportException(code, documentId, -1, nullptr);
}

bool CNullDevice::DocumentEnded(uint32_t documentId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // One mark is enough because numbers rise and one document is in the track at a time: with the
    // mark at 7, document 5 has ended and 8 has not.
    return documentId <= lastEnded_;
}
