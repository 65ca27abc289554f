// The feeding host over the API library: one simulated scanner started through
// libSorvelAPI.so, a deck fed as a FeedingRun says, and what its window received sorted by
// document (FedDocuments.h), as the engine's own feeding host does over the engine's entries.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/api/ScannerHost.h"
#include "support/engine/FeedingRun.h"
#include "quirn/sim/QuirnScanner.h"

namespace sorvel::test {

class ApiFeedingHost : public ScannerHost {
public:
    static constexpr uint32_t kSerial = 123456789;

protected:
    // Shuts the device down while the fixtures built on this one still live: its window's
    // handler runs their actions until then.
    void TearDown() override;

    // The engine of `engineType` serves the scanner (the API finds its library); its settings
    // are under `engineKey`.
    void UseEngine(const char* library, int engineType, const std::string& engineKey = kEngineKey);
    // Plugs the scanner of `description` in with `deck`, starts it through the API, sets it up
    // as `run` says and starts feeding.
    void Run(const std::string& deck, const FeedingRun& run = {},
             const sim::ScannerDescription& description = sim::kQuirnScanner);
    void SetAnswerDelay(DWORD ms) { device_.SetAnswerDelay(ms); }
    void SetHoldAfterAnswer(DWORD ms) { device_.SetHoldAfterAnswer(ms); }
    void OnNewDocument(uint32_t id, std::function<void()> action) { device_.OnNewDocument(id, std::move(action)); }

    std::map<uint32_t, std::vector<WPARAM>> ByDocument() const;
    std::vector<uint32_t> Exceptions() const;
    size_t Completed() const;
    void ExpectEveryDocumentEndsOnce();
    size_t ExpectEveryTakenDocumentHeard();
    size_t LeftInFeeder() const;
    bool EveryDocumentEnded() const;
    bool FedAllItCan() const;

    // The scanner now on the bus (null when unplugged).
    std::shared_ptr<sim::ScannerModel> Scanner() const;
    void Unplug() { ScannerHost::Unplug(kSerial); }

    int StopFeeding() { return ::StopFeeding(device_.Id()); }
    int ReadFullPocketStatus(uint32_t* full) { return GetFullPocketStatus(device_.Id(), full); }
    bool WaitForAnnouncement(uint32_t id);
    bool Feeding() { return State(device_.Id()) == DeviceStateFeeding; }
    bool WaitUntilOnLine(DWORD limitMs = 60000);
    bool WaitUntilNotFeeding();
    // From now on the API and its engines log nothing to the test.
    void LeaveLogOff() { SrApiSetLogCallback(nullptr); }
    // Connected again after a fault: on line, or waiting for its parameters.
    bool WaitUntilReady();
    int GoOnLine() { return State(device_.Id()) == DeviceStateOnLine ? 1 : ::OnLine(device_.Id()); }
    int FreeTrack() { return ::FreeTrack(device_.Id(), 1); }
    int StartFeeding() { return ::StartFeeding(device_.Id()); }
    void Replug(const sim::ScannerDescription& description) { Plug(kSerial, "", description); }

private:
    int engineType_ = EngineTypeQuirn;
    std::string engineKey_ = kEngineKey;
    Device device_;
};

}  // namespace sorvel::test
