// The per-device USB transport: claims one entry of the driver layer's table and moves the
// device's control and bulk transfers through the kit, each pipe under its own mutex.
#pragma once

#include <atomic>
#include <cstdint>

#include "device/ErrorCodes.h"
#include "platform/clocked_sync.h"
#include "transport/SerialNumber.h"
#include "transport/UsbDevice.h"
#include "transport/UsbTransportOwner.h"
#include "usbkit/UsbSetupPacket.h"
#include "usbkit/wd_utils.h"

// Bulk pipes: 1 carries data to the scanner, 0x81 from it.
inline constexpr DWORD kBulkOutPipe = 0x01;
inline constexpr DWORD kBulkInPipe = 0x81;

class UsbDeviceLinux {
public:
    UsbDeviceLinux() = default;
    virtual ~UsbDeviceLinux();
    UsbDeviceLinux(const UsbDeviceLinux&) = delete;
    UsbDeviceLinux& operator=(const UsbDeviceLinux&) = delete;

    void SetOwnerDevice(UsbTransportOwner* owner) { owner_ = owner; }

    // Claims the listed scanner with this serial number (any listed one for a numeric value of
    // 0); `maxPacketSize` and `connectedSerial` (room for kSerialTextSize bytes) receive its
    // maximum packet size and serial number.
    bool connectToDevice(const char* serialNumber, DWORD* maxPacketSize, char* connectedSerial);
    // Gives the claim up; with `clearEntry` the entry is emptied and the driver thread is let
    // close the kit until resume (an operating-system suspension).
    void disconnectFromDevice(const char* serialNumber, int clearEntry);
    // True while the claimed entry still holds the claimed device.
    bool IsDeviceAttached() const;

    bool WriteControl(const BYTE* setup, const void* data, DWORD length);
    bool ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received);
    bool WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs);
    bool ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received);
    // Empties the bulk IN pipe of what the scanner still holds; always 1.
    int FakeReadBulk(DWORD timeoutMs);

    // The 8-byte setup packet of a vendor request, each value cut to its field; false for a
    // null output.
    static bool BuildSetupPacket(BYTE* out, bool outDirection, DWORD request, DWORD value, DWORD index, DWORD length);

    // Wait without time limit for, or release, one pipe's lock; true.
    bool LockControl();
    bool UnlockControl();
    bool LockBulk();
    bool UnlockBulk();

    DWORD LastUsbError() const { return lastUsbError_; }
    DWORD MaxPacketSize() const { return maxPacketSize_; }
    const char* SerialNumber() const { return serialNumber_; }

private:
    uint32_t Tag() const { return owner_ ? owner_->LogSerial() : 0; }
    void Trap(uint32_t code, const char* message);
    // A failed transfer: the USB error stored, the text logged and sent as a trap; false.
    bool Fail(DWORD usbError, uint32_t trapCode, const char* text);
    WDU_DEVICE_HANDLE Device() const;
    // True while `device` is still the claimed device. A transfer asks under its pipe's lock,
    // which a disconnection takes too: the claim then holds until the transfer has ended, and a
    // transfer that waited for the pipe while the claim went is not sent.
    bool StillClaimed(WDU_DEVICE_HANDLE device) const;
    void ReleaseClaim();

    // The claim changes under the pipe locks; a transfer reads it before it takes its pipe's
    // lock (to refuse at once when nothing is claimed) and again under it, and
    // IsDeviceAttached without one: hence atomics. The cells are entries of the driver layer's
    // table, which outlives every transport.
    std::atomic<std::atomic<WDU_DEVICE_HANDLE>*> deviceCell_{nullptr};
    std::atomic<std::atomic<DWORD>*> claimedCell_{nullptr};
    std::atomic<WDU_DEVICE_HANDLE> claimedDevice_{nullptr};  // the handle the cell held when claimed
    DWORD maxPacketSize_ = 0;
    // The claimed scanner's endpoints when its interface has one or two: every bulk transfer
    // goes on them, whatever pipe the caller names.
    BulkEndpoints endpoints_{};
    char serialNumber_[kSerialTextSize] = {};
    platform::RecursiveMutex controlMutex_;
    platform::RecursiveMutex bulkMutex_;
    std::atomic<DWORD> lastUsbError_{0};
    UsbTransportOwner* owner_ = nullptr;
};
