// The API test host over the real Quirn engine and its simulated scanners: the path a host
// takes, host -> libSorvelAPI.so -> libQnEngine.so -> libwd_utils.so (SORVEL_USB=sim) ->
// simulator. Each started device has a window of its own that answers the item output with a
// pocket (FeedingRun.h's choice), gives back every images and snippets record through the API,
// and can be slow to answer or act when a document is announced.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/api/ApiHost.h"
#include "support/engine/FeedingRun.h"
#include "quirn/sim/QuirnScanner.h"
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
        const Window& Events() const { return window_; }
        HWND Handle() const { return window_.Handle(); }
        // True once `count` documents completed (in virtual time, at most a minute).
        bool WaitForCompleted(size_t count);
        // Set before the device feeds: the pockets in use, each event answered `ms` of
        // (virtual) time after it arrived, and `action` run on the window's thread when the
        // new-document event of `document` arrives.
        void SetPockets(uint32_t pockets) { pockets_ = pockets; }
        // Set before the device feeds: the pocket the host answers for each document, in place
        // of the run's choice; for a negative answer the host sets no pocket.
        void SetPocketAnswer(std::function<int(uint32_t)> answer) { pocketAnswer_ = std::move(answer); }
        void SetAnswerDelay(DWORD ms) { answerDelayMs_ = ms; }
        // Having answered an event, the host goes on with it for `ms` before it returns.
        void SetHoldAfterAnswer(DWORD ms) { holdAfterAnswerMs_ = ms; }
        // Set before the device feeds: the host franks every document at its downstream options
        // (EnableFranking from its leading edge at `position`).
        void SetFranking(uint32_t position) { frankingPosition_ = position; }
        void OnNewDocument(uint32_t document, std::function<void()> action);
        // Set before the device feeds: `action` run on the window's thread with the second
        // parameter of every event of `code`, as the host handles it.
        void OnEvent(WPARAM code, std::function<void(LPARAM)> action);

    private:
        uint32_t id_;
        uint32_t pockets_ = 2;
        std::function<int(uint32_t)> pocketAnswer_;
        DWORD answerDelayMs_ = 0;
        DWORD holdAfterAnswerMs_ = 0;
        uint32_t frankingPosition_ = 0;  // 0: no franking
        uint32_t actionDocument_ = 0;
        std::function<void()> action_;
        WPARAM eventCode_ = 0;
        std::function<void(LPARAM)> eventAction_;
        Window window_;  // last: its thread ends before the members it reads go
    };

protected:
    ScannerHost();
    ~ScannerHost() override;

    // Plugs a simulated Quirn scanner in with `count` quick cheques in its feeder, or with the
    // documents of `deck` (its cards in the card feeder).
    void Plug(uint32_t serial, int count);
    void Plug(uint32_t serial, const std::string& deck,
              const sim::ScannerDescription& description = sim::kQuirnScanner);
    void Unplug(uint32_t serial);
    // Selects and starts the listed scanner for `device`'s window; false when refused.
    bool Start(Device& device, uint32_t serial, int engineType = EngineTypeQuirn);
    // Sets the parameters as `run` says (by default from the hopper, the code line read), keeps
    // to its pockets and speed, goes on line and starts feeding.
    void Feed(Device& device, const FeedingRun& run = {});
    static uint32_t State(uint32_t deviceId);
    static uint32_t DeviceError(uint32_t deviceId);
};

}  // namespace sorvel::test
