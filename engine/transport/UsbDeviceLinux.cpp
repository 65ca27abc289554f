// The per-device USB transport over the kit.
#include "transport/UsbDeviceLinux.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "platform/sync.h"
#include "transport/MutexHold.h"
#include "transport/UsbDevice.h"
#include "transport/WdUtils.h"

namespace {

constexpr DWORD kReadControlTries = 3;
constexpr DWORD kDrainBytes = 10240;

bool IsAnySerial(const char* serial) { return !serial || std::strtoul(serial, nullptr, 10) == 0; }

}  // namespace

UsbDeviceLinux::~UsbDeviceLinux() = default;

void UsbDeviceLinux::Trap(uint32_t code, const char* message) {
    if (owner_) owner_->SendUsbDriverErrorTrap(code, "", message);
}

bool UsbDeviceLinux::Fail(DWORD usbError, uint32_t trapCode, const char* text) {
    lastUsbError_ = usbError;
    LOG_LINE(Tag(), LOG_ERROR, "-%s", text);
    Trap(trapCode, text);
    return false;
}

WDU_DEVICE_HANDLE UsbDeviceLinux::Device() const {
    std::atomic<WDU_DEVICE_HANDLE>* cell = deviceCell_.load();
    std::atomic<DWORD>* claimed = claimedCell_.load();
    if (!cell || !claimed || !claimed->load()) return nullptr;
    WDU_DEVICE_HANDLE device = cell->load();
    return device == claimedDevice_.load() ? device : nullptr;
}

bool UsbDeviceLinux::StillClaimed(WDU_DEVICE_HANDLE device) const { return device && Device() == device; }

bool UsbDeviceLinux::IsDeviceAttached() const { return Device() != nullptr; }

bool UsbDeviceLinux::LockControl() {
    controlMutex_.lock();
    return true;
}

bool UsbDeviceLinux::UnlockControl() {
    controlMutex_.unlock();
    return true;
}

bool UsbDeviceLinux::LockBulk() {
    bulkMutex_.lock();
    return true;
}

bool UsbDeviceLinux::UnlockBulk() {
    bulkMutex_.unlock();
    return true;
}

bool UsbDeviceLinux::BuildSetupPacket(BYTE* out, bool outDirection, DWORD request, DWORD value, DWORD index,
                                      DWORD length) {
    if (!out) return false;
    const UsbSetupPacket packet{outDirection ? kUsbVendorOut : kUsbVendorIn, static_cast<BYTE>(request),
                                static_cast<WORD>(value), static_cast<WORD>(index), static_cast<WORD>(length)};
    std::memcpy(out, &packet, sizeof packet);
    return true;
}

bool UsbDeviceLinux::connectToDevice(const char* serialNumber, DWORD* maxPacketSize, char* connectedSerial) {
    const char* wanted = serialNumber ? serialNumber : "0";
    CWdUtils* kit = UsbDevice::Kit();
    UsbDriverContext& ctx = UsbDevice::Context();
    if (!UsbDevice::IsDriverOpen() || !kit) {
        lastUsbError_ = kUsbErrorOpenDriver;
        LOG_LINE(Tag(), LOG_ERROR, "-connectToDevice: Driver not opened");
        Trap(5, "USB Driver not opened");
        return false;
    }
    const DWORD lockStatus = kit->OsMutexLock(ctx.kitMutex);
    if (lockStatus != WDU_OK) {
        lastUsbError_ = kUsbErrorInternal;
        char text[64];
        std::snprintf(text, sizeof text, "OsMutexLock failed 0x%08x", lockStatus);
        LOG_LINE(Tag(), LOG_ERROR, "-connectToDevice: %s", text);
        Trap(5, text);
        return false;
    }
    LockControl();
    LockBulk();
    const auto release = [&] {
        UnlockBulk();
        UnlockControl();
        kit->OsMutexUnlock(ctx.kitMutex);
    };
    if (std::atomic<DWORD>* claimed = claimedCell_.load(); claimed && claimed->load() == 1) {
        release();
        LOG_LINE(Tag(), LOG_WARN, "-connectToDevice: already connected to device %s", serialNumber_);
        return false;
    }
    UsbDeviceEntry* entry = nullptr;
    for (UsbDeviceEntry& candidate : ctx.table) {
        if (!candidate.Listed()) continue;
        if (IsAnySerial(wanted) || std::strcmp(candidate.serialNumber, wanted) == 0) {
            entry = &candidate;
            break;
        }
    }
    if (!entry) {
        release();
        LOG_LINE(Tag(), LOG_MESS, "-Device %s not connected", wanted);
        return false;
    }
    if (entry->claimed) {
        release();
        lastUsbError_ = kUsbErrorInternal;
        LOG_LINE(Tag(), LOG_ERROR, "-connectToDevice: Device %s is already in use", wanted);
        return false;
    }
    std::memcpy(serialNumber_, entry->serialNumber, sizeof serialNumber_);
    if (connectedSerial) std::memcpy(connectedSerial, entry->serialNumber, kSerialTextSize);
    deviceCell_ = &entry->device;
    claimedCell_ = &entry->claimed;
    claimedDevice_ = entry->device.load();
    endpoints_ = entry->endpoints;
    entry->claimed = 1;
    WduDeviceInfo* info = nullptr;
    const DWORD infoStatus = kit->WDU_GetDeviceInfo(claimedDevice_.load(), &info);
    maxPacketSize_ = 0;
    if (infoStatus == WDU_OK && info) {
        if (info->interfaceCount > 0 && info->interfaces[0].pipeCount > 0)
            maxPacketSize_ = info->interfaces[0].pipes[0].maxPacketSize;
        kit->WDU_PutDeviceInfo(info);
    } else {
        char text[160];
        std::snprintf(text, sizeof text, "WDU_GetDeviceInfo failed 0x%08x \"%s\"", infoStatus,
                      kit->Stat2Str(infoStatus));
        LOG_LINE(Tag(), LOG_ERROR, "-connectToDevice: %s", text);
        Trap(5, text);
    }
    if (maxPacketSize) *maxPacketSize = maxPacketSize_;
    release();
    LOG_LINE(Tag(), LOG_MESS, "-connectToDevice: connected to device %s", serialNumber_);
    return true;
}

void UsbDeviceLinux::ReleaseClaim() {
    std::atomic<WDU_DEVICE_HANDLE>* cell = deviceCell_.load();
    std::atomic<DWORD>* claimed = claimedCell_.load();
    if (claimed && cell && cell->load() == claimedDevice_.load()) claimed->store(0);
    deviceCell_ = nullptr;
    claimedCell_ = nullptr;
    claimedDevice_ = nullptr;
    endpoints_ = {};
    std::memset(serialNumber_, 0, sizeof serialNumber_);
}

// The kit mutex is taken before the pipe mutexes, in the order of every other user of the
// table, so that the claim changes under the same lock as the driver thread's pass.
void UsbDeviceLinux::disconnectFromDevice(const char* serialNumber, int clearEntry) {
    CWdUtils* kit = UsbDevice::Kit();
    UsbDriverContext& ctx = UsbDevice::Context();
    const bool kitLocked = kit && ctx.kitMutex && kit->OsMutexLock(ctx.kitMutex) == WDU_OK;
    LockControl();
    LockBulk();
    if (claimedCell_) {
        for (UsbDeviceEntry& entry : ctx.table) {
            if (!entry.Listed() || !entry.claimed || entry.device.load() != claimedDevice_.load()) continue;
            if (!IsAnySerial(serialNumber) && std::strcmp(entry.serialNumber, serialNumber) != 0) continue;
            entry.claimed = 0;
            if (clearEntry) entry.Clear();
            break;
        }
        ReleaseClaim();
    } else {
        LOG_LINE(Tag(), LOG_MESS, "-disconnectFromDevice: Device no longer exists");
    }
    if (clearEntry) UsbDevice::SignalSuspension();
    UnlockBulk();
    UnlockControl();
    if (kitLocked) kit->OsMutexUnlock(ctx.kitMutex);
}

bool UsbDeviceLinux::WriteControl(const BYTE* setup, const void* data, DWORD length) {
    CWdUtils* kit = UsbDevice::Kit();
    WDU_DEVICE_HANDLE device = Device();
    if (!device || !kit) {
        LOG_LINE(Tag(), LOG_ERROR, "-WriteControl: device not available");
        return false;
    }
    if (!setup || !data) {
        return Fail(kUsbErrorWriteControl, 7, "WriteControl invalid params");
    }
    DWORD moved = 0;
    DWORD status;
    {
        MutexHold hold(controlMutex_);
        status = StillClaimed(device) ? kit->WDU_TransferDefaultPipe(device, 0, 0, const_cast<void*>(data), length,
                                                                     &moved, setup, UsbDevice::TransferTimeout())
                                      : WDU_ERR_DEVICE_GONE;
    }
    if (status == WDU_OK) return true;
    lastUsbError_ = kUsbErrorWriteControl;
    char text[200];
    std::snprintf(text, sizeof text, "WriteControl failed (Len: %u,%u; Err: 0x%08x \"%s\")", length, moved, status,
                  kit->Stat2Str(status));
    LOG_LINE(Tag(), LOG_ERROR, "-%s", text);
    Trap(7, text);
    return false;
}

bool UsbDeviceLinux::ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received) {
    CWdUtils* kit = UsbDevice::Kit();
    WDU_DEVICE_HANDLE device = Device();
    if (!device || !kit) {
        LOG_LINE(Tag(), LOG_ERROR, "-ReadControl: device not available");
        return false;
    }
    if (!setup || !buffer || length == 0 || !received) {
        return Fail(kUsbErrorReadControl, 6, "ReadControl invalid params");
    }
    for (DWORD attempt = 0; attempt < kReadControlTries; ++attempt) {
        DWORD status;
        {
            MutexHold hold(controlMutex_);
            status = StillClaimed(device) ? kit->WDU_TransferDefaultPipe(device, 1, 0, buffer, length, received, setup,
                                                                         UsbDevice::TransferTimeout())
                                          : WDU_ERR_DEVICE_GONE;
        }
        if (status == WDU_OK) return true;
        lastUsbError_ = kUsbErrorReadControl;
        LOG_LINE(Tag(), LOG_ERROR, "-ReadCnt Fail (Len: %u, %u; Err: 0x%08X, \"%s\"", length, *received, status,
                 kit->Stat2Str(status));
        if (status != WDU_ERR_TRANSACTION) return false;
        char text[200];
        std::snprintf(text, sizeof text, "ReadCtrl failed (Len: %u, %u; Err: 0x%08X, \"%s\")", length, *received,
                      status, kit->Stat2Str(status));
        Trap(6, text);
    }
    return false;
}

bool UsbDeviceLinux::WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) {
    LOG_LINE(Tag(), LOG_CALL, "-WriteBulk(0x%02x,%p,%u,%u)", pipe, data, length, timeoutMs);
    CWdUtils* kit = UsbDevice::Kit();
    WDU_DEVICE_HANDLE device = Device();
    if (!device || !kit) {
        LOG_LINE(Tag(), LOG_ERROR, "-WriteBulk: device not available");
        return false;
    }
    if (!data || length == 0) {
        return Fail(kUsbErrorWriteBulk, 7, "WriteBulk invalid params");
    }
    DWORD moved = 0;
    DWORD status;
    const auto start = std::chrono::steady_clock::now();
    {
        MutexHold hold(bulkMutex_);
        if (endpoints_.out) pipe = endpoints_.out;
        status = StillClaimed(device) ? kit->WDU_TransferBulk(device, pipe, 0, 0, const_cast<void*>(data), length,
                                                              &moved, UsbDevice::TransferTimeout())
                                      : WDU_ERR_DEVICE_GONE;
    }
    if (status == WDU_OK) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        LOG_LINE(Tag(), LOG_RETURN, "-WriteBulk OK: Dly %.1fms, %.0f MB/s", ms, ms > 0 ? length / ms / 1024 : 0.0);
        return true;
    }
    lastUsbError_ = kUsbErrorWriteBulk;
    char text[200];
    std::snprintf(text, sizeof text, "WriteBulk failed (0x%02x; Len: %u,%u; Err: 0x%08X, \"%s\")", pipe, length, moved,
                  status, kit->Stat2Str(status));
    LOG_LINE(Tag(), LOG_ERROR, "-%s", text);
    Trap(7, text);
    return false;
}

bool UsbDeviceLinux::ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received) {
    LOG_LINE(Tag(), LOG_CALL, "-ReadBulk(0x%02x,%p,%u,%u,%p)", pipe, buffer, length, timeoutMs,
             static_cast<void*>(received));
    CWdUtils* kit = UsbDevice::Kit();
    WDU_DEVICE_HANDLE device = Device();
    if (!device || !kit) {
        LOG_LINE(Tag(), LOG_ERROR, "-ReadBulk: device not available");
        return false;
    }
    if (!buffer || length == 0 || !received) {
        return Fail(kUsbErrorReadBulk, 6, "ReadBulk invalid params");
    }
    DWORD moved = 0;
    DWORD status;
    {
        MutexHold hold(bulkMutex_);
        if (endpoints_.in) pipe = endpoints_.in;
        status = StillClaimed(device)
                     ? kit->WDU_TransferBulk(device, pipe, 1, 0, buffer, length, &moved, UsbDevice::TransferTimeout())
                     : WDU_ERR_DEVICE_GONE;
    }
    *received = moved;  // on a failure too: what arrived before it is not lost
    if (status == WDU_OK) return true;
    lastUsbError_ = kUsbErrorReadBulk;
    char text[200];
    std::snprintf(text, sizeof text, "ReadBulk failed (0x%02x; Len: %u,%u; Err: 0x%08X, \"%s\")", pipe, length, moved,
                  status, kit->Stat2Str(status));
    LOG_LINE(Tag(), LOG_ERROR, "-%s", text);
    Trap(6, text);
    return false;
}

int UsbDeviceLinux::FakeReadBulk(DWORD timeoutMs) {
    LOG_LINE(Tag(), LOG_CALL, "-FakeReadBulk(%u)", timeoutMs);
    CWdUtils* kit = UsbDevice::Kit();
    WDU_DEVICE_HANDLE device = Device();
    if (!device || !kit) return 1;
    std::vector<BYTE> scratch(kDrainBytes);
    DWORD moved = 0;
    MutexHold hold(bulkMutex_);
    if (StillClaimed(device))
        kit->WDU_TransferBulk(device, kBulkInPipe, 1, 0, scratch.data(), kDrainBytes, &moved, timeoutMs);
    return 1;
}
