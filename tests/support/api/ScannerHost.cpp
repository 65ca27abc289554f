// The API test host over the real engine and the simulator.
#include "support/api/ScannerHost.h"

#include "quirn/sim/QuirnScanner.h"
#include "sim/DocumentDeck.h"

namespace sorvel::test {

ScannerHost::Device::Device(uint32_t deviceId) : id_(deviceId) {
    window_.SetHandler([this](WPARAM code, LPARAM value) {
        if (answerDelayMs_) Sleep(answerDelayMs_);
        if (code == DeviceEventSetItemOutput) {
            const auto document = static_cast<uint32_t>(value);
            const int pocket = pocketAnswer_ ? pocketAnswer_(document) : PocketFor(document, pockets_);
            if (pocket >= 0) SetPocket(id_, document, static_cast<unsigned char>(pocket));
        } else if (code == DeviceEventImages || code == DeviceEventImageForDecision) {
            FreeImagesBuffer(reinterpret_cast<_ImagesStruct*>(value));
        } else if (code == DeviceEventDownstreamOptions && frankingPosition_) {
            EnableFranking(id_, 1, frankingPosition_);
        } else if (code == DeviceEventSnippets) {
            FreeSnippetBuffer(reinterpret_cast<_ImagesStruct*>(value));
        } else if (code == DeviceEventNewDocument && action_ && static_cast<uint32_t>(value) == actionDocument_) {
            action_();
        }
        if (eventAction_ && code == eventCode_) eventAction_(value);
        if (holdAfterAnswerMs_) Sleep(holdAfterAnswerMs_);
    });
}

void ScannerHost::Device::OnNewDocument(uint32_t document, std::function<void()> action) {
    actionDocument_ = document;
    action_ = std::move(action);
}

void ScannerHost::Device::OnEvent(WPARAM code, std::function<void(LPARAM)> action) {
    eventCode_ = code;
    eventAction_ = std::move(action);
}

bool ScannerHost::Device::WaitForCompleted(size_t count) {
    return WaitFor([&] { return window_.Count(DeviceEventDocCompleted) >= count; });
}

ScannerHost::ScannerHost() {
    // Without the recognition libraries a device starts only when the settings allow it; the
    // quick cheques' sides are noise, kept whole.
    WriteApiSettings(
        {}, {{kEngineKey, {}}, kWithoutRecognition, {kEngineKey + "\\Overrides\\Extended", {{"IgnoreCropError", 1u}}}});
}

ScannerHost::~ScannerHost() {
    SrApiUnload();
    sim::Simulator::Instance().DetachAll();
}

void ScannerHost::Plug(uint32_t serial, int count) { Plug(serial, Cheques(count)); }

void ScannerHost::Plug(uint32_t serial, const std::string& deck, const sim::ScannerDescription& description) {
    std::string error;
    auto parsed = sim::DocumentDeck::Parse(deck, serial, &error);
    ASSERT_TRUE(parsed) << error;
    sim::Simulator::Instance().Attach(description, serial);
    sim::Simulator::Instance().FindSerial(serial)->Inspect(
        [&](sim::CommonState& s) { sim::LoadFeeders(std::move(*parsed), s.deck, s.cards); });
}

void ScannerHost::Unplug(uint32_t serial) {
    if (auto scanner = sim::Simulator::Instance().FindSerial(serial)) sim::Simulator::Instance().Detach(scanner->Id());
}

bool ScannerHost::Start(Device& device, uint32_t serial, int engineType) {
    std::string text = std::to_string(serial);
    if (SrApiSelectDevice(text.data(), static_cast<uint32_t>(engineType)) != 0) return false;
    device.SetId(StartUp(device.Handle(), kEventMessage));
    return device.Id() != 0;
}

void ScannerHost::Feed(Device& device, const FeedingRun& run) {
    ASSERT_TRUE(WaitFor([&] { return State(device.Id()) == DeviceStateChangeParameters; }));
    _DeviceParameters parameters{};
    ASSERT_EQ(GetDeviceParameters(device.Id(), &parameters), 1);
    run.Apply(parameters);
    ASSERT_EQ(SetDeviceParameters(device.Id(), parameters), 1);
    for (auto [entry, value] : run.CardEntries())
        ASSERT_EQ(SetDocProcessingParam(device.Id(), 1, entry, &value, sizeof value), 1) << "card entry " << entry;
    device.SetPockets(run.Pockets());
    device.SetFranking(run.frankedFront || run.frankedFrontOnly ? run.frankingPosition : 0);
    if (run.Pockets() == 1) {
        ASSERT_EQ(SetMaxPocket(device.Id(), 1), 1);
    }
    if (run.MaxDocumentsPerMinute()) {
        ASSERT_EQ(SetMaxDPM(device.Id(), run.MaxDocumentsPerMinute()), 1);
    }
    ASSERT_EQ(OnLine(device.Id()), 1);
    ASSERT_EQ(StartFeeding(device.Id()), 1);
}

uint32_t ScannerHost::State(uint32_t deviceId) {
    uint32_t state = 0xFFFFFFFF;
    GetDeviceState(deviceId, &state);
    return state;
}

uint32_t ScannerHost::DeviceError(uint32_t deviceId) {
    uint32_t error = 0;
    GetDeviceError(deviceId, &error);
    return error;
}

}  // namespace sorvel::test
