// The engine-wide USB driver layer: the kit, the table of attached scanners, the driver thread.
#include "transport/UsbDevice.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/EventLogger.h"
#include "common/OsPwrMsgWindow.h"
#include "platform/clock.h"
#include "platform/clocked_sync.h"
#include "platform/clocked_thread.h"
#include "platform/debug_output.h"
#include "platform/module.h"
#include "transport/WdUtils.h"
#include "usbkit/UsbSetupPacket.h"

namespace {

constexpr DWORD kDefaultTransferTimeout = 10000;
constexpr DWORD kMaxSerialBlockBytes = 1024;
constexpr DWORD kSerialRepeats = 10;
constexpr DWORD kResetSettleMs = 1000;
constexpr DWORD kSerialRepeatMs = 100;
constexpr DWORD kResumeSettleMs = 2000;
constexpr DWORD kSuspendPollMs = 100;
constexpr DWORD kThreadExitWaitMs = 200;

// What the driver thread is told, each taken by the wait that sees it; when several are
// pending, the first in this order is acted on first.
enum DriverEvent { kQuit, kNewDevice, kSuspension, kThreadExit, kDriverEvents };

// The driver thread's events as flags under one lock, with waits on the installed clock.
class DriverEvents {
public:
    void Set(DriverEvent event) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_[event] = true;
        changed_.NotifyAll();
    }
    void ClearAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (bool& pending : pending_) pending = false;
    }
    // Waits up to `ms` for `event`; `take` clears it.
    bool WaitFor(DriverEvent event, DWORD ms, bool take) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool seen = changed_.WaitFor(lock, ms, [&] { return pending_[event]; });
        if (seen && take) pending_[event] = false;
        return seen;
    }
    // Waits without limit for quit, a new device or a suspension and takes the first pending.
    DriverEvent TakeNext() {
        std::unique_lock<std::mutex> lock(mutex_);
        int next = kDriverEvents;
        changed_.WaitUntil(lock, platform::kNever, [&] {
            for (next = kQuit; next < kThreadExit && !pending_[next]; ++next) {
            }
            return next < kThreadExit;
        });
        pending_[next] = false;
        return static_cast<DriverEvent>(next);
    }

private:
    std::mutex mutex_;
    platform::ConditionVariable changed_;
    bool pending_[kDriverEvents] = {};
};

struct DriverLayer {
    std::mutex guard;  // serialises openDriver and closeDriver
    std::mutex init;   // serialises the kit driver's open and close
    std::unique_ptr<CWdUtils> kit;
    DriverEvents events;
    platform::ClockedThread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> suspended{false};         // a disconnection during suspension signalled it
    std::atomic<bool> resetAfterResume{false};  // the next pass resets hard
    DeviceMatchRow matchRows[2]{};
    DWORD matchCount = 0;
    std::unique_ptr<WduMatchEntry[]> kitMatch;
    WduEventTable kitEvents{};
    // Set by the engine before the driver opens; read by the kit's and the driver thread's
    // callbacks.
    std::mutex identityGuard;
    UsbIdentity identity{};
    std::atomic<DWORD> timeout{kDefaultTransferTimeout};
    std::atomic<COsPwrMsgWindow*> power{nullptr};
};

DriverLayer& Layer() {
    static DriverLayer* layer = new DriverLayer;  // never destroyed: the kit's threads may outlive statics
    return *layer;
}

UsbDriverContext g_context;

void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Debug(const char* format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugString(text);
}

// Resets one new scanner and reads its serial number into the entry. False when the driver
// is quitting.
bool ReadSerialNumber(UsbDeviceEntry& entry, int32_t* nextUniqueId) {
    DriverLayer& L = Layer();
    CWdUtils& kit = *L.kit;
    WDU_DEVICE_HANDLE device = entry.device.load();
    const UsbIdentity identity = UsbDevice::ScannerIdentity();
    const bool afterResume = L.resetAfterResume.exchange(false);
    const DWORD option = afterResume && identity.hardResetAfterResume ? 1 : 0;
    const DWORD reset = kit.WDU_ResetDevice(device, option);
    LOG_LINE(0, LOG_MESS, "funcUSBDriverThread: WDU_ResetDevice(%u) on 0x%p: 0x%08x", option, device, reset);
    if (!UsbDevice::WaitUnlessQuit(kResetSettleMs)) return false;

    DWORD moved = 0;
    if (identity.attachRequest) {
        // A failure is only logged: the serial read that follows tells whether the scanner answers.
        const UsbSetupPacket flags{kUsbVendorOut, identity.attachRequest, identity.attachValue, 0, 0};
        const DWORD status = kit.WDU_TransferDefaultPipe(device, 0, 0, nullptr, 0, &moved,
                                                         reinterpret_cast<const BYTE*>(&flags), L.timeout);
        LOG_LINE(0, status == WDU_OK ? LOG_MESS : LOG_ERROR, "funcUSBDriverThread: request %u (0x%02x) on 0x%p: 0x%08x",
                 identity.attachRequest, identity.attachValue, device, status);
    }
    const DWORD blockBytes = std::min<DWORD>(identity.serialBlockBytes, kMaxSerialBlockBytes);
    const DWORD serialTimeout = identity.serialTimeoutMs ? identity.serialTimeoutMs : L.timeout.load();
    UsbSetupPacket setup{kUsbVendorOut, identity.serialRequest, identity.serialValue, identity.serialIndex, 0};
    BYTE block[kMaxSerialBlockBytes];
    // An interface of one or two endpoints sends the block on its IN endpoint.
    const DWORD serialEndpoint = entry.endpoints.in ? entry.endpoints.in : identity.serialEndpoint;
    DWORD bulkStatus = WDU_OK;
    for (DWORD repeat = 0;; ++repeat) {
        std::memset(block, 0, sizeof block);
        entry.serialBytes = 0;
        kit.WDU_TransferDefaultPipe(device, 0, 0, block, 0, &moved, reinterpret_cast<const BYTE*>(&setup),
                                    serialTimeout);
        bulkStatus =
            kit.WDU_TransferBulk(device, serialEndpoint, 1, 0, block, blockBytes, &entry.serialBytes, serialTimeout);
        if (entry.serialBytes == blockBytes || entry.serialBytes == 0 || repeat >= kSerialRepeats) break;
        LOG_LINE(0, LOG_WARN, "funcUSBDriverThread: serial number read %u of %u bytes (repeat %u)", entry.serialBytes,
                 blockBytes, repeat + 1);
        if (!UsbDevice::WaitUnlessQuit(kSerialRepeatMs)) return false;
    }
    // Only a whole block carries a serial number; a short or empty one leaves the entry unlisted.
    if (bulkStatus != WDU_OK || entry.serialBytes != blockBytes) {
        LOG_LINE(0, LOG_ERROR, "funcUSBDriverThread: serial number read failed 0x%08x \"%s\" (%u bytes)", bulkStatus,
                 kit.Stat2Str(bulkStatus), entry.serialBytes);
        return true;
    }
    uint32_t serial = 0;
    std::memcpy(&serial, block, 4);
    FormatSerialNumber(entry.serialNumber, sizeof entry.serialNumber, serial);
    entry.uniqueId = (*nextUniqueId)++;
    LOG_LINE(0, LOG_MESS, "funcUSBDriverThread: VID 0x%04x PID 0x%04x unique id %d serial number %s",
             entry.match.vendorId, entry.match.productId, entry.uniqueId, entry.serialNumber);
    return true;
}

// Whether the entry holds one of the family's scanners.
bool FamilyEntry(const UsbDeviceEntry& entry) {
    const DriverLayer& L = Layer();
    for (DWORD i = 0; i < L.matchCount; ++i)
        if (entry.match.vendorId == L.matchRows[i].vendorId && entry.match.productId == L.matchRows[i].productId)
            return true;
    return false;
}

// One pass over the table after an attach: every scanner entry not read yet is reset and read,
// or given to the family's own preparation. Scanners a device object has claimed are left
// alone: their transfers must not meet a reset or a query of the driver thread; nor are those
// already listed read again. False when the driver is quitting.
bool ReadNewDevices(int32_t* nextUniqueId) {
    DriverLayer& L = Layer();
    if (!g_context.opened) {
        LOG_LINE(0, LOG_ERROR, "funcUSBDriverThread: new device while the driver is not open");
        return true;
    }
    if (L.kit->OsMutexLock(g_context.kitMutex) != WDU_OK) {
        LOG_LINE(0, LOG_ERROR, "funcUSBDriverThread: OsMutexLock failed");
        return true;
    }
    bool going = true;
    const UsbIdentity identity = UsbDevice::ScannerIdentity();
    for (UsbDeviceEntry& entry : g_context.table) {
        if (!FamilyEntry(entry) || !entry.device.load() || entry.claimed) continue;
        if (identity.prepare) going = identity.prepare(entry, nextUniqueId);
        else if (entry.uniqueId < 1) going = ReadSerialNumber(entry, nextUniqueId);
        if (!going) break;
    }
    L.kit->OsMutexUnlock(g_context.kitMutex);
    return going;
}

// Closes the kit until the system resumes, then opens it again; the kit then reports the
// attached scanners anew.
void SitOutSuspension(int slot) {
    DriverLayer& L = Layer();
    COsPwrMsgWindow* power = L.power;
    LOG_LINE(0, LOG_MESS, "funcUSBDriverThread: suspension (%u)",
             power ? power->GetOsSuspended(__FILE__, __LINE__) : 0u);
    UsbDevice::UsbDriverInit(0);
    if (power) power->SetThreadSuspensionComplete(slot, 1);
    while (power && power->GetOsSuspended(__FILE__, __LINE__))
        if (!UsbDevice::WaitUnlessQuit(kSuspendPollMs)) return;
    LOG_LINE(0, LOG_MESS, "funcUSBDriverThread: resume");
    if (!UsbDevice::WaitUnlessQuit(kResumeSettleMs)) return;
    UsbDevice::UsbDriverInit(1);
    L.suspended = false;
    L.resetAfterResume = true;
    if (power) power->SetThreadSuspensionComplete(slot, 0);
}

}  // namespace

BulkEndpoints BulkEndpointsOf(const WduInterface& active) {
    constexpr DWORD kMostEndpoints = 2;
    BulkEndpoints found;
    if (active.pipeCount == 0 || active.pipeCount > kMostEndpoints) return found;
    for (DWORD i = 0; i < active.pipeCount && i < WDU_MAX_PIPES; ++i) {
        const WduPipe& pipe = active.pipes[i];
        if (pipe.type != WDU_PIPE_BULK) continue;
        DWORD& endpoint = pipe.number & 0x80 ? found.in : found.out;
        if (!endpoint) endpoint = pipe.number;
    }
    return found;
}

void UsbDeviceEntry::Clear() {
    interfaceNumber = 0;
    alternateSetting = 0;
    device = nullptr;
    setInterfaceStatus = 0;
    match = {};
    endpoints = {};
    std::memset(serialNumber, 0, sizeof serialNumber);
    serialBytes = 0;
    uniqueId = 0;
    firmwareState = 0;
    claimed = 0;
}

void UsbDriverContext::Clear() {
    driver = nullptr;
    kitMutex = nullptr;
    for (UsbDeviceEntry& entry : table) entry.Clear();
    opened = 0;
    interfaceToAccept = 0;
}

void UsbDevice::SetScannerIdentity(const UsbIdentity& identity) {
    DriverLayer& L = Layer();
    std::lock_guard<std::mutex> lock(L.identityGuard);
    L.identity = identity;
}

UsbIdentity UsbDevice::ScannerIdentity() {
    DriverLayer& L = Layer();
    std::lock_guard<std::mutex> lock(L.identityGuard);
    return L.identity;
}
void UsbDevice::SetTransferTimeout(DWORD ms) { Layer().timeout = ms; }
DWORD UsbDevice::TransferTimeout() { return Layer().timeout; }
void UsbDevice::SetPowerWindow(COsPwrMsgWindow* window) { Layer().power = window; }
bool UsbDevice::IsDriverOpen() { return g_context.opened != 0; }
bool UsbDevice::DriverThreadStarted() { return Layer().running; }
UsbDriverContext& UsbDevice::Context() { return g_context; }
CWdUtils* UsbDevice::Kit() { return Layer().kit.get(); }

bool UsbDevice::WaitUnlessQuit(DWORD ms) { return !Layer().events.WaitFor(kQuit, ms, false); }

void UsbDevice::SignalSuspension() {
    DriverLayer& L = Layer();
    if (!L.suspended.exchange(true)) L.events.Set(kSuspension);
}

bool UsbDevice::openDriver(int log) {
    DriverLayer& L = Layer();
    std::lock_guard<std::mutex> guard(L.guard);
    if (g_context.opened) {
        if (log) LOG_LINE(0, LOG_MESS, "UsbDevice::openDriver: driver already open");
        return true;
    }
    if (log) LOG_LINE(0, LOG_CALL, "UsbDevice::openDriver()");
    auto kit = std::make_unique<CWdUtils>();
    if (!kit->IsLoaded()) {
        if (log)
            LOG_LINE(0, LOG_ERROR, "UsbDevice::openDriver: cannot load %s (%s)", kit->LibraryPath().c_str(),
                     platform::LastLoadError().c_str());
        return false;
    }
    L.kit = std::move(kit);
    L.events.ClearAll();
    g_context.Clear();
    const auto fail = [&] {
        if (g_context.kitMutex) L.kit->OsMutexClose(g_context.kitMutex);
        g_context.Clear();
        L.kitMatch.reset();
        L.kit.reset();
        return false;
    };
    const DWORD mutexStatus = L.kit->OsMutexCreate(&g_context.kitMutex);
    if (mutexStatus != WDU_OK) {
        if (log)
            LOG_LINE(0, LOG_ERROR, "UsbDevice::openDriver: OsMutexCreate failed 0x%08x \"%s\"", mutexStatus,
                     L.kit->Stat2Str(mutexStatus));
        g_context.kitMutex = nullptr;
        return fail();
    }
    const UsbIdentity identity = ScannerIdentity();
    L.matchCount = 0;
    if (identity.emptyProductId) L.matchRows[L.matchCount++] = {identity.vendorId, identity.emptyProductId};
    L.matchRows[L.matchCount++] = {identity.vendorId, identity.productId};
    L.kitMatch = std::make_unique<WduMatchEntry[]>(L.matchCount);
    for (DWORD i = 0; i < L.matchCount; ++i)
        L.kitMatch[i] = WduMatchEntry{L.matchRows[i].vendorId, L.matchRows[i].productId, 0, 0, 0, 0, 0, 0};
    L.kitEvents = WduEventTable{&DeviceAttach, &DeviceDetach, nullptr, &g_context};
    const DWORD initStatus = UsbDriverInit(1);
    if (initStatus != WDU_OK) {
        if (log)
            LOG_LINE(0, LOG_ERROR, "UsbDevice::openDriver: WDU_Init failed 0x%08x \"%s\"", initStatus,
                     L.kit->Stat2Str(initStatus));
        return fail();
    }
    // Windows takes a 4096-byte stack size as the initial commit of a full-size stack: the
    // default stack is the equivalent here.
    if (!L.thread.Start(nullptr, [] { funcUSBDriverThread(&g_context); })) {
        if (log) LOG_LINE(0, LOG_ERROR, "UsbDevice::openDriver: driver thread not started");
        UsbDriverInit(0);
        return fail();
    }
    if (log) LOG_LINE(0, LOG_RETURN, "UsbDevice::openDriver: driver 0x%p open", g_context.driver);
    return true;
}

// The kit is closed before the table is taken down and without the kit mutex held: the kit
// waits for a callback in progress, and the callbacks take that mutex. The driver thread is
// waited for after the kit's close, which ends any transfer it still has running.
int UsbDevice::closeDriver(int log, int final) {
    DriverLayer& L = Layer();
    std::lock_guard<std::mutex> guard(L.guard);
    if (log) LOG_LINE(0, LOG_CALL, "UsbDevice::closeDriver(%d)", final);
    if (!g_context.opened && log) LOG_LINE(0, LOG_MESS, "UsbDevice::closeDriver: driver already closed");
    const bool threadStarted = L.thread.Started();
    if (threadStarted) {
        L.events.Set(kQuit);
        if (!L.events.WaitFor(kThreadExit, kThreadExitWaitMs, true) && log)
            LOG_LINE(0, LOG_WARN, "UsbDevice::closeDriver: driver thread slow to end");
    }
    UsbDriverInit(0);
    if (threadStarted) {
        L.thread.Join();
        UsbDriverInit(0);  // in case the thread reopened it on a resume meanwhile
    }
    if (L.kit && g_context.kitMutex) {
        L.kit->OsMutexLock(g_context.kitMutex);
        L.kitMatch.reset();
        L.kit->OsMutexUnlock(g_context.kitMutex);
        L.kit->OsMutexClose(g_context.kitMutex);
    }
    g_context.Clear();
    L.kit.reset();
    if (final) L.suspended = false;
    return 1;
}

DWORD UsbDevice::UsbDriverInit(int open) {
    DriverLayer& L = Layer();
    std::lock_guard<std::mutex> lock(L.init);
    if (!L.kit) return WDU_ERR_NOT_IMPLEMENTED;
    if (open) {
        if (!g_context.driver) {
            const DWORD status = L.kit->WDU_Init(&g_context.driver, L.kitMatch.get(), L.matchCount, &L.kitEvents, 1);
            if (status != WDU_OK) {
                g_context.driver = nullptr;
                return status;
            }
        }
    } else if (g_context.driver) {
        L.kit->WDU_Uninit(g_context.driver);
        g_context.driver = nullptr;
    }
    g_context.opened = open ? 1 : 0;
    return WDU_OK;
}

int UsbDevice::getDevices(char* buffer, DWORD max, DWORD* count, void* /*unused*/) {
    DriverLayer& L = Layer();
    if (count) *count = 0;
    if (!g_context.opened || !L.kit || !buffer || !count) return 0;
    if (L.kit->OsMutexLock(g_context.kitMutex) != WDU_OK) return 0;
    DWORD n = 0;
    for (const UsbDeviceEntry& entry : g_context.table) {
        if (n >= max) break;
        if (!entry.Listed()) continue;
        std::memcpy(buffer + n * 11, entry.serialNumber, 11);
        ++n;
    }
    *count = n;
    L.kit->OsMutexUnlock(g_context.kitMutex);
    return 1;
}

int CopyDeviceFromTable(DeviceMatchRow* out, const DeviceMatchRow* rows, DWORD count, WORD vendorId, WORD productId) {
    for (DWORD i = 0; i < count; ++i) {
        if (rows[i].vendorId == vendorId && rows[i].productId == productId) {
            *out = rows[i];
            return 1;
        }
    }
    OutputDebugString("CopyDeviceFromTable: received unrecognized device");
    return 0;
}

BOOL DeviceAttach(WDU_DEVICE_HANDLE device, WduDeviceInfo* info, void* context) {
    auto& ctx = *static_cast<UsbDriverContext*>(context);
    DriverLayer& L = Layer();
    if (!info || info->interfaceCount == 0 || info->interfaces[0].interfaceNumber != ctx.interfaceToAccept) {
        OutputDebugString("DeviceAttach: received attach but for wrong interface - device is refused\n");
        return FALSE;
    }
    const WduInterface& active = info->interfaces[0];
    if (L.kit->OsMutexLock(ctx.kitMutex) != WDU_OK) return FALSE;
    UsbDeviceEntry* entry = nullptr;
    for (UsbDeviceEntry& candidate : ctx.table) {
        if (!candidate.device.load() && !candidate.claimed) {
            entry = &candidate;
            break;
        }
    }
    BOOL accepted = FALSE;
    if (!entry) {
        OutputDebugString("DeviceAttach: too many devices");
    } else {
        entry->device = device;
        if (CopyDeviceFromTable(&entry->match, L.matchRows, L.matchCount, info->vendorId, info->productId)) {
            entry->interfaceNumber = active.interfaceNumber;
            entry->alternateSetting = active.alternateSetting;
            entry->endpoints = BulkEndpointsOf(active);
            entry->setInterfaceStatus =
                L.kit->WDU_SetInterface(device, active.interfaceNumber, active.alternateSetting);
            accepted = entry->setInterfaceStatus == WDU_OK;
        }
        if (accepted) {
            Debug("DeviceAttach: accepted VID 0x%04x, PID 0x%04x, device handle 0x%p\n", info->vendorId,
                  info->productId, device);
            L.events.Set(kNewDevice);
        } else {
            entry->Clear();
        }
    }
    L.kit->OsMutexUnlock(ctx.kitMutex);
    return accepted;
}

void DeviceDetach(WDU_DEVICE_HANDLE device, void* context) {
    auto& ctx = *static_cast<UsbDriverContext*>(context);
    DriverLayer& L = Layer();
    if (L.kit->OsMutexLock(ctx.kitMutex) != WDU_OK) return;
    UsbDeviceEntry* found = nullptr;
    for (UsbDeviceEntry& entry : ctx.table)
        if (entry.device.load() == device) {
            found = &entry;
            break;
        }
    if (found) {
        Debug("DeviceDetach: VID 0x%04x, PID 0x%04x, device handle 0x%p, unique id %d\n", found->match.vendorId,
              found->match.productId, device, found->uniqueId);
        found->Clear();
    } else {
        OutputDebugString("DeviceDetach:DeviceNotFound");
        OutputDebugString("\n");
    }
    L.kit->OsMutexUnlock(ctx.kitMutex);
}

DWORD funcUSBDriverThread(void* /*context*/) {
    DriverLayer& L = Layer();
    COsPwrMsgWindow* power = L.power;
    const int slot = power ? power->AddThread() : -1;
    L.running = true;
    int32_t nextUniqueId = 1;
    for (DriverEvent next = L.events.TakeNext(); next != kQuit; next = L.events.TakeNext()) {
        if (next == kNewDevice && !ReadNewDevices(&nextUniqueId)) break;
        if (next == kSuspension) SitOutSuspension(slot);
    }
    if (power) power->RemoveThread(slot);
    L.running = false;
    L.events.Set(kThreadExit);
    return 0;
}
