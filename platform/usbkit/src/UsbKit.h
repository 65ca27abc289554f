// The kit's drivers and device handles over one back end, with one event thread per driver
// that runs its attach and detach callbacks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "UsbBackend.h"

namespace usbkit {

// Device handles are numbers, never pointers: a handle of a device that went away is looked up
// and refused (WDU_ERR_DEVICE_GONE), never followed. The back end is chosen when the first
// driver opens and stopped when the last one closes.
class UsbKit final : private UsbBackend::Listener {
public:
    static UsbKit& Instance();

    DWORD Init(WDU_DRIVER_HANDLE* driver, const WduMatchEntry* matchTable, DWORD matchCount,
               const WduEventTable* events);
    void Uninit(WDU_DRIVER_HANDLE driver);
    DWORD GetDeviceAddr(WDU_DEVICE_HANDLE device, DWORD* address);
    DWORD GetDeviceInfo(WDU_DEVICE_HANDLE device, WduDeviceInfo** info);
    DWORD ResetDevice(WDU_DEVICE_HANDLE device, DWORD options);
    DWORD SetInterface(WDU_DEVICE_HANDLE device, DWORD interfaceNumber, DWORD alternateSetting);
    DWORD TransferDefaultPipe(WDU_DEVICE_HANDLE device, DWORD read, void* buffer, DWORD length, DWORD* transferred,
                              const BYTE* setupPacket, DWORD timeoutMs);
    DWORD TransferBulk(WDU_DEVICE_HANDLE device, DWORD pipe, DWORD read, void* buffer, DWORD length, DWORD* transferred,
                       DWORD timeoutMs);

private:
    struct Event {
        bool arrived;
        uint64_t device;
    };
    struct Driver {
        uintptr_t id = 0;
        std::vector<WduMatchEntry> match;
        WduEventTable events{};
        std::deque<Event> queue;
        bool stopping = false;
        HANDLE thread = nullptr;
        DWORD threadId = 0;
    };
    struct Device {
        uintptr_t driver;
        uint64_t backendId;
        bool present;
    };

    void DeviceArrived(uint64_t device) override;
    void DeviceLeft(uint64_t device) override;
    static DWORD EventThread(void* driver);
    void RunEvents(Driver& driver);
    // Under mutex_: the back end and its id for a handle, or the status that refuses it.
    DWORD Resolve(WDU_DEVICE_HANDLE device, std::shared_ptr<UsbBackend>* backend, uint64_t* id);
    void Notify();

    std::mutex initMutex_;  // serialises Init and Uninit
    std::mutex mutex_;      // everything below
    std::condition_variable changed_;
    std::shared_ptr<UsbBackend> backend_;
    std::map<uintptr_t, std::unique_ptr<Driver>> drivers_;
    std::map<uintptr_t, Device> devices_;
    std::set<uint64_t> present_;
    uintptr_t nextId_ = 1;
};

}  // namespace usbkit
