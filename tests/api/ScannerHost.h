// The API test host over the real Quirn engine and its simulated scanners: the path a host
// takes, host -> libSorvelAPI.so -> libQnEngine.so -> libwd_utils.so (SORVEL_USB=sim) ->
// simulator. Each started device has a window of its own that answers the item output with a
// pocket and gives back every images and snippets record through the API.
#pragma once

#include <memory>
#include <string>

#include "ApiHost.h"
#include "sim/Simulator.h"

namespace sorvel::test {

class ScannerHost : public ApiHost {
public:
    // A started device as the host sees it: its DeviceID and its window.
    class Device {
    public:
        explicit Device(uint32_t deviceId = 0);
        uint32_t Id() const { return id_; }
        void SetId(uint32_t id) { id_ = id; }
        Window& Events() { return window_; }
        HWND Handle() const { return window_.Handle(); }
        // True once `count` documents completed (in virtual time, at most a minute).
        bool WaitForCompleted(size_t count);

    private:
        uint32_t id_;
        Window window_;
    };

protected:
    ScannerHost();
    ~ScannerHost() override;

    // Plugs a simulated Quirn scanner in with `count` quick cheques in its feeder, or with the
    // documents of `deck`.
    void Plug(uint32_t serial, int count);
    void Plug(uint32_t serial, const std::string& deck);
    void Unplug(uint32_t serial);
    // Selects and starts the listed scanner for `device`'s window; false when refused.
    bool Start(Device& device, uint32_t serial);
    // Sets the parameters (hopper, code line read), goes on line and starts feeding.
    void Feed(const Device& device);
    static uint32_t State(uint32_t deviceId);
};

}  // namespace sorvel::test
