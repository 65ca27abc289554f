// The simulated scanners as USB devices that libusb finds: a umockdev testbed whose sysfs tree,
// device nodes and uevents follow the simulator's bus, each node served by an EmulatedUsbDevice.
// Runs only in a process started with umockdev's preload library (see UmockdevProcess.h).
#pragma once

#include <umockdev.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EmulatedUsbDevice.h"

namespace sorvel::test {

class EmulatedUsbBus {
public:
    // Creates the testbed and plugs in every scanner the simulator holds, then follows it.
    EmulatedUsbBus();
    ~EmulatedUsbBus();
    EmulatedUsbBus(const EmulatedUsbBus&) = delete;
    EmulatedUsbBus& operator=(const EmulatedUsbBus&) = delete;

    // Waits (in real time, at most `limitMs`) until every change of the simulator's bus so far
    // has reached the testbed; false when that did not happen in time.
    bool Settle(uint32_t limitMs = 5000);
    // The emulated device of a simulated scanner on the bus now; null when there is none.
    std::shared_ptr<EmulatedUsbDevice> Device(uint64_t simDevice);
    // Its sysfs path ("/sys/devices/..."); empty when it is not on the bus.
    std::string SysfsPath(uint64_t simDevice);

private:
    struct Change {
        bool arrived;
        uint64_t simDevice;
    };
    struct Node {
        std::shared_ptr<EmulatedUsbDevice> device;
        std::string sysfsPath;
        std::string deviceNode;
    };

    static void Hotplug(void* self, uint64_t simDevice, int arrived);
    void Run();
    void Plug(uint64_t simDevice);
    void Remove(uint64_t simDevice);
    void SendUevent(const std::string& sysfsPath, const char* action);
    // Waits until this process's uevent listeners (libusb's monitor) have read every uevent sent.
    void WaitUntilUeventsRead();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Change> changes_;
    size_t pending_ = 0;  // changes not yet applied to the testbed
    bool stopping_ = false;
    std::map<uint64_t, Node> nodes_;
    // Devices that left: they still answer a host that keeps their node open, with ENODEV.
    std::vector<std::shared_ptr<EmulatedUsbDevice>> gone_;
    uint32_t nextAddress_ = 2;            // address 1 is the root hub's
    UMockdevTestbed* testbed_ = nullptr;  // used by the thread below only
    std::string root_;                    // the testbed's root folder, likewise
    uint64_t token_ = 0;
    std::thread thread_;
};

}  // namespace sorvel::test
