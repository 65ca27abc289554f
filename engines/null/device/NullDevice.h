// The null family's device: one scanner taken through the framework's USB transport, polled by
// the framework's polling thread, and fed from its feeder to its pocket, one document at a
// time, while feeding. Each document is announced to the host's window when the scanner tells
// it was fed, and completed when it tells it is in the pocket; a scanner error ends the run with
// an exception that names the document in the track.
//
// The framework asks more of a device than the null family has: the worker face
// (IWorkerDevice) names the bridge's events and the pipeline's image aborts, which the null
// device, with neither, answers as having none.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "device/DeviceWorkers.h"
#include "framework/EntryDevice.h"
#include "framework/PollingDevice.h"
#include "transport/DirectTransport.h"
#include "transport/UsbTransportOwner.h"

class CNullDevice final : public IEntryDevice, public IPollingDevice, public UsbTransportOwner {
public:
    explicit CNullDevice(uint32_t id);
    ~CNullDevice() override;
    CNullDevice(const CNullDevice&) = delete;
    CNullDevice& operator=(const CNullDevice&) = delete;

    // Takes the scanner of `serialNumber` and starts polling it; its events go to `window` with
    // `message`. False when the scanner cannot be taken or the polling thread not started.
    bool StartUp(const char* serialNumber, HWND window, UINT message);
    // Starts feeding: 1, or 0 when the scanner is not there.
    int StartFeeding();
    // Stops polling and lets the scanner go.
    void ShutDown();

    // IEntryDevice, IWorkerDevice
    uint32_t GetDeviceState() const override { return state_.load(); }
    const FamilyTraits& Traits() const override;
    uint32_t LogSerial() const override { return serial_; }
    bool PostBridgeEvent(int32_t code, uint32_t id, void* data) override;
    void ReportException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) override;
    void SignalSoftwareOverload(uint32_t code, uint32_t unused, uint32_t documentId) override;
    void AbortImages() override {}
    bool DocumentEnded(uint32_t documentId) const override;
    CSnmp* Snmp() const override { return nullptr; }
    // IPollingDevice: one step of the feeding loop.
    int PollingUSB() override;
    // UsbTransportOwner
    void SendUsbDriverErrorTrap(uint32_t, const char*, const char*) override {}

private:
    bool ReadWord(uint8_t request, uint16_t index, uint32_t* word);
    bool Command(uint8_t request, uint16_t value);
    void Post(WPARAM code, LPARAM value);
    // The run ends: back on line, after the exception `code` (unless 0) that names `documentId`
    // (0: no document; the scanner's error came with none in the track).
    void EndRun(uint32_t code, uint32_t documentId);

    const uint32_t id_;
    const std::atomic<uint32_t> workerId_;
    std::atomic<uint32_t> state_;
    uint32_t serial_ = 0;
    std::string serialText_;
    HWND window_ = nullptr;
    UINT message_ = 0;
    CDirectTransport transport_;
    CDeviceWorkers workers_;
    // Under mutex_: the polling thread's run and the entries' start of it.
    mutable std::mutex mutex_;
    bool feeding_ = false;
    uint32_t nextDocument_ = 1;
    uint32_t inTrack_ = 0;    // the document fed and not in its pocket yet (0: none)
    uint32_t lastEnded_ = 0;  // documents 1 to this have had their end
};
