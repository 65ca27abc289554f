// One interface over the buses the kit can drive: real USB through libusb, or the simulator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "usbkit/UsbSetupPacket.h"
#include "usbkit/wd_utils.h"

namespace usbkit {

// A back end names its devices by ids of its own, never reused while it runs. Every operation
// returns a kit status and may be called on any thread.
class UsbBackend {
public:
    // Told of arrivals and removals; may be called on any thread, also from inside a
    // transfer, so it only takes note.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void DeviceArrived(uint64_t device) = 0;
        virtual void DeviceLeft(uint64_t device) = 0;
    };

    virtual ~UsbBackend() = default;

    // Starts reporting: every present device first, then hot-plug events, until Stop.
    virtual DWORD Start(Listener* listener) = 0;
    virtual void Stop() = 0;

    virtual DWORD Describe(uint64_t device, WduDeviceInfo* info) = 0;
    virtual DWORD Address(uint64_t device, DWORD* address) = 0;
    virtual DWORD Reset(uint64_t device, DWORD options) = 0;
    virtual DWORD SetInterface(uint64_t device, DWORD interfaceNumber, DWORD alternateSetting) = 0;
    // `length` is the room in `data`; the setup packet's length does not exceed it.
    virtual DWORD Control(uint64_t device, const UsbSetupPacket& setup, void* data, DWORD length, DWORD* transferred,
                          DWORD timeoutMs) = 0;
    virtual DWORD Bulk(uint64_t device, DWORD pipe, void* data, DWORD length, DWORD* transferred, DWORD timeoutMs) = 0;
};

std::unique_ptr<UsbBackend> MakeLibusbBackend();
std::unique_ptr<UsbBackend> MakeSimBackend();

// The back end that SORVEL_USB names ("libusb" when unset); null for an unknown name.
std::unique_ptr<UsbBackend> MakeBackendFromEnvironment();

}  // namespace usbkit
