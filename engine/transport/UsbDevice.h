// The engine-wide USB driver layer: the kit opened once, the table of up to 32 attached
// scanners kept from the kit's attach and detach callbacks, and the driver thread that reads
// each new scanner's serial number.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/FamilyTraits.h"
#include "transport/SerialNumber.h"
#include "usbkit/wd_utils.h"

class COsPwrMsgWindow;
class CWdUtils;

inline constexpr DWORD kMaxUsbDevices = 32;

struct DeviceMatchRow {
    WORD vendorId;
    WORD productId;
};

// The bulk endpoints of an interface of one or two (its first IN and its first OUT endpoint);
// both 0 for an interface of more, whose transfers take the family's pipe numbering.
struct BulkEndpoints {
    DWORD in = 0;
    DWORD out = 0;
};
BulkEndpoints BulkEndpointsOf(const WduInterface& active);

// One attached scanner. Free when both the device handle and the claimed flag are 0. The
// handle and the claimed flag are read by device objects outside the kit mutex, hence atomic.
struct UsbDeviceEntry {
    DWORD interfaceNumber = 0;
    DWORD alternateSetting = 0;
    std::atomic<WDU_DEVICE_HANDLE> device{nullptr};
    DWORD setInterfaceStatus = 0;
    DeviceMatchRow match{};
    BulkEndpoints endpoints{};  // of its interface, taken at the attach
    char serialNumber[kSerialTextSize] = {};
    DWORD serialBytes = 0;    // byte count of the last serial-number read
    int32_t uniqueId = 0;     // 0 until the serial number was read
    DWORD firmwareState = 0;  // how far the family's preparation took it (0: not yet)
    std::atomic<DWORD> claimed{0};

    bool Listed() const { return device.load() != nullptr && uniqueId >= 1; }
    void Clear();
};

struct UsbDriverContext {
    WDU_DRIVER_HANDLE driver = nullptr;
    HANDLE kitMutex = nullptr;  // guards the table
    UsbDeviceEntry table[kMaxUsbDevices];
    std::atomic<DWORD> opened{0};
    DWORD interfaceToAccept = 0;

    void Clear();
};

// Static operations over one engine-wide state.
class UsbDevice {
public:
    // Opens the layer: kit, events, kit mutex, driver, driver thread. True when open.
    static bool openDriver(int log);
    // Closes it again; with `final` also the guard mutex. Returns 1.
    static int closeDriver(int log, int final);
    // Opens (1) or closes (0) the kit driver; 0, or the kit's status of a failed open.
    static DWORD UsbDriverInit(int open);
    // Writes the listed scanners' serial numbers, 11 bytes each, in table order, at most `max`;
    // 0 when the driver is not open or the kit mutex could not be had.
    static int getDevices(char* buffer, DWORD max, DWORD* count, void* unused);

    // Settings and collaborators, handed over by the engine before openDriver.
    // The family's scanners: their USB ids and the request and endpoint of their serial number.
    // Until it is set the layer lists no scanner.
    static void SetScannerIdentity(const UsbIdentity& identity);
    static UsbIdentity ScannerIdentity();
    // Kit time-out of every direct transfer (the UsbDriverTimeout setting).
    static void SetTransferTimeout(DWORD ms);
    static DWORD TransferTimeout();
    // The engine's power-message window, for the driver thread's suspension handshake.
    static void SetPowerWindow(COsPwrMsgWindow* window);

    static bool IsDriverOpen();
    // True once the driver thread runs (the engine's start-up waits for it).
    static bool DriverThreadStarted();

    // For the per-device transport.
    static UsbDriverContext& Context();
    static CWdUtils* Kit();
    // Lets the driver thread close the kit until the system resumes (once per suspension).
    static void SignalSuspension();
    // For a family's preparation on the driver thread: waits `ms`; false when the driver is told
    // to quit first.
    static bool WaitUnlessQuit(DWORD ms);
};

// The kit's callbacks and the driver thread.
BOOL DeviceAttach(WDU_DEVICE_HANDLE device, WduDeviceInfo* info, void* context);
void DeviceDetach(WDU_DEVICE_HANDLE device, void* context);
// Copies the first row with the device's ids into `out`; 0 when none matches.
int CopyDeviceFromTable(DeviceMatchRow* out, const DeviceMatchRow* rows, DWORD count, WORD vendorId, WORD productId);
DWORD funcUSBDriverThread(void* context);
