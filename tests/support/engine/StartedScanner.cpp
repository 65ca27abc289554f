// The started-scanner host.
#include "support/engine/StartedScanner.h"

#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "support/RecordedEvent.h"
#include "quirn/sim/QuirnScanner.h"

#include <algorithm>
#include <string>

namespace sorvel::test {

StartedScanner::StartedScanner() { window_ = CreateMessageTarget(&Receive, this, TRUE); }

StartedScanner::~StartedScanner() { StartedScanner::TearDown(); }

void StartedScanner::TearDown() {
    if (id_) Entry<decltype(&devfunc030)>("devfunc030")(id_);
    id_ = 0;
    if (window_) DestroyMessageTarget(window_);
    window_ = nullptr;
}

LRESULT StartedScanner::Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<StartedScanner*>(GetTargetContext(window));
    if (self && message == kEventMessage) {
        {
            std::lock_guard<std::mutex> lock(self->eventsMutex_);
            self->events_.emplace_back(wParam, RecordedValue<_ImagesStruct>(wParam, lParam));
        }
        if (self->handler_) self->handler_(wParam, lParam);
    }
    return 0;
}

uint64_t StartedScanner::Plug(const sim::ScannerDescription& description) {
    return sim::Simulator::Instance().Attach(description, kSerial);
}

void StartedScanner::Unplug() {
    if (auto scanner = Scanner()) sim::Simulator::Instance().Detach(scanner->Id());
}

std::shared_ptr<sim::ScannerModel> StartedScanner::Scanner() const {
    return sim::Simulator::Instance().FindSerial(kSerial);
}

bool StartedScanner::Start(const sim::ScannerDescription& description,
                           const std::function<void(sim::ScannerModel&)>& prepare) {
    Plug(description);
    if (prepare) prepare(*Scanner());
    return StartPlugged();
}

bool StartedScanner::StartPlugged() {
    Load();
    if (HasFatalFailure()) return false;
    StartAndList(1);
    std::string serial = std::to_string(kSerial);
    id_ = Entry<decltype(&devfunc029)>("devfunc029")(serial.data(), window_, kEventMessage);
    return id_ != 0;
}

void StartedScanner::FeedDeck(const sim::ScannerDescription& description, sim::DocumentDeck deck,
                              const std::function<void(_DeviceParameters&)>& edit,
                              const std::function<void()>& beforeOnLine) {
    ASSERT_TRUE(Start(description, [&](sim::ScannerModel& scanner) {
        scanner.Inspect([&](sim::ScannerState& s) { sim::LoadFeeders(std::move(deck), s.deck, s.cards); });
    }));
    SetUpAndFeed(edit, beforeOnLine);
}

void StartedScanner::SetUpAndFeed(const std::function<void(_DeviceParameters&)>& edit,
                                  const std::function<void()>& beforeOnLine) {
    ASSERT_TRUE(WaitForState(kDeviceStateChangeParameters));
    _DeviceParameters record{};
    ASSERT_EQ(Entry<decltype(&devfunc026)>("devfunc026")(id_, &record), 1);
    record.FeedingMode = 0;
    record.MicrEnable = 1;
    if (edit) edit(record);
    ASSERT_EQ(Entry<decltype(&devfunc025)>("devfunc025")(id_, record), 1);
    if (beforeOnLine) beforeOnLine();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Entry<decltype(&devfunc031)>("devfunc031")(id_), 1);
    ASSERT_EQ(Entry<decltype(&devfunc034)>("devfunc034")(id_), 1);
}

uint32_t StartedScanner::State() const {
    uint32_t state = 0xFFFFFFFF;
    Entry<decltype(&devfunc027)>("devfunc027")(id_, &state);
    return state;
}

uint32_t StartedScanner::DeviceError() const {
    uint32_t error = 0xFFFFFFFF;
    Entry<decltype(&devfunc008)>("devfunc008")(id_, &error);
    return error;
}

bool StartedScanner::WaitForState(uint32_t state, DWORD limitMs) const {
    return WaitFor([&] { return State() == state; }, limitMs);
}

std::vector<StartedScanner::HostEvent> StartedScanner::HostEvents() const {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    return events_;
}

void StartedScanner::ForgetHostEvents() {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_.clear();
}

bool StartedScanner::WaitForHostEvent(HostEvent event, size_t count) const {
    return WaitFor([&] {
        const auto events = HostEvents();
        return static_cast<size_t>(std::count(events.begin(), events.end(), event)) >= count;
    });
}

}  // namespace sorvel::test
