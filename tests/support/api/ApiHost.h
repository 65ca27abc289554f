// A host program's view of the API library for the tests: the library linked as a host links
// it, every log line of the API and its engines collected through the host's log callback,
// the test's own data, registry and runtime folders, virtual time (or the real clock, in a
// program built for it), and a window per device.
//
// The library's state (selection, lock, device list) lives as long as the process, as in a
// host: each test needs a process of its own, as ctest runs them. A second test in the same
// process is skipped, saying so.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SorvelAPI.h"
#include "platform/clock.h"
#include "support/settings/SettingsTestSupport.h"
#include "support/TestFolders.h"
#include "support/WaitFor.h"

namespace sorvel::test {

class ApiHost : public ::testing::Test {
public:
    static constexpr UINT kEventMessage = WM_USER + 17;
    using HostEvent = std::pair<WPARAM, LPARAM>;

    // A window of the host: the events it received, and what the host does with each.
    class Window {
    public:
        Window();
        ~Window();
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;
        HWND Handle() const { return handle_; }
        std::vector<HostEvent> Events() const;
        size_t Count(WPARAM code) const;
        void SetHandler(std::function<void(WPARAM, LPARAM)> handler) { handler_ = std::move(handler); }

    private:
        static LRESULT Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
        HWND handle_ = nullptr;
        mutable std::mutex mutex_;
        std::vector<HostEvent> events_;
        std::function<void(WPARAM, LPARAM)> handler_;
    };

protected:
    ApiHost();
    ~ApiHost() override;
    void SetUp() override;

    // The machine settings of the API's key ("EngineFolder", "DeviceTypeToStartup"), with the
    // engine's own keys of `extra`.
    void WriteApiSettings(std::vector<RegValue> values, std::vector<RegKey> extra = {});
    // The API's error cell, read and cleared.
    static uint32_t TakeApiError() { return SrApiGetError(); }
    // The device list, after waiting until it holds `count` entries.
    std::vector<_DeviceListStruct> ListDevices(size_t count);
    std::vector<_DeviceListStruct> ListDevices();
    // Selects a listed device and starts it; its DeviceID.
    uint32_t StartDevice(const std::string& serial, int engineType, HWND window);

    // True once `ready` holds, looked at every quarter of a second of (virtual) time: for the
    // dashboard's waits of seconds.
    static bool Eventually(const std::function<bool()>& ready, DWORD limitMs);

    // The log lines since the last ClearLog.
    static std::vector<std::string> Log();
    static void ClearLog();
    static size_t Logged(const std::string& part);
    // The path of a file in the common data folder's "Corvan" folder.
    std::string CorvanFile(const std::string& name) const;

    TestFolders folders_;
    // Virtual time, unless the program was built to run on the real clock
    // (SORVEL_TEST_REAL_CLOCK): then clock_ stays uninstalled and unused.
    platform::VirtualClock clock_;
    std::optional<platform::ScopedClock> installed_;
    std::optional<platform::ScopedParticipant> participant_;
};

}  // namespace sorvel::test
