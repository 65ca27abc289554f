// A host with one scanner started through the engine's entries: the simulated scanner it was
// started on, the events its window received, and waits for the device's state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "support/engine/EngineHost.h"
#include "common/DeviceParameters.h"
#include "support/settings/SettingsTestSupport.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/DocumentDeck.h"
#include "platform/window_messages.h"

namespace sorvel::test {

class StartedScanner : public EngineHost {
public:
    static constexpr uint32_t kSerial = 123456789;
    static constexpr UINT kEventMessage = WM_USER + 11;

    using HostEvent = std::pair<WPARAM, LPARAM>;

protected:
    StartedScanner();
    ~StartedScanner() override;
    // Ends the device and the host's window while the fixtures built on this one still live:
    // their handlers run on the window's thread until then.
    void TearDown() override;

    // Plugs the scanner in (`prepare` sets it up before the engine sees it), loads the engine
    // and starts the device; false when the engine refused the start-up.
    bool Start(const sim::ScannerDescription& description = sim::kQuirnScanner,
               const std::function<void(sim::ScannerModel&)>& prepare = {});
    // Loads the engine and starts the device on the scanner plugged in already; false when the
    // engine refused the start-up.
    bool StartPlugged();
    // Starts the scanner of `description` with `deck` in its feeders (cards in the card feeder),
    // sets its parameters (feeding from the hopper with the code line read; `edit` changes the
    // record further), runs `beforeOnLine`, takes it on line and starts feeding. Fatal failures
    // mark the test.
    void FeedDeck(const sim::ScannerDescription& description, sim::DocumentDeck deck,
                  const std::function<void(_DeviceParameters&)>& edit = {},
                  const std::function<void()>& beforeOnLine = {});
    // The part of FeedDeck after the start: parameters, on line, feeding.
    void SetUpAndFeed(const std::function<void(_DeviceParameters&)>& edit = {},
                      const std::function<void()>& beforeOnLine = {});
    // The scanner now on the bus with the started serial number (null when unplugged).
    std::shared_ptr<sim::ScannerModel> Scanner() const;
    uint64_t Plug(const sim::ScannerDescription& description = sim::kQuirnScanner);
    void Unplug();

    uint32_t State() const;
    uint32_t DeviceError() const;
    // True once the device is in `state` (in virtual time, at most a minute).
    bool WaitForState(uint32_t state, DWORD limitMs = 60000) const;
    std::vector<HostEvent> HostEvents() const;
    // Forgets the events received so far: an engine loaded again numbers its documents afresh.
    void ForgetHostEvents();
    // True once the window has received `event` `count` times.
    bool WaitForHostEvent(HostEvent event, size_t count = 1) const;

    // What the host does with each event on its window's thread, after recording it.
    void SetHostHandler(std::function<void(WPARAM, LPARAM)> handler) { handler_ = std::move(handler); }

    uint32_t id_ = 0;

private:
    static LRESULT Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    mutable std::mutex eventsMutex_;
    std::vector<HostEvent> events_;
    std::function<void(WPARAM, LPARAM)> handler_;
};

}  // namespace sorvel::test
