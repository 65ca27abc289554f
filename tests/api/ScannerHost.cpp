// The API test host over the real engine and the simulator.
#include "ScannerHost.h"

#include "sim/DocumentDeck.h"

namespace sorvel::test {

namespace {

constexpr const char* kQuickCheque = "cheque lines=64 micr=640";

}  // namespace

ScannerHost::Device::Device(uint32_t deviceId) : id_(deviceId) {
    window_.SetHandler([this](WPARAM code, LPARAM value) {
        if (code == DeviceEventSetItemOutput) {
            const auto document = static_cast<uint32_t>(value);
            SetPocket(id_, document, static_cast<unsigned char>(document % 2 ? 1 : 2));
        } else if (code == DeviceEventImages || code == DeviceEventImageForDecision) {
            FreeImagesBuffer(reinterpret_cast<_ImagesStruct*>(value));
        } else if (code == DeviceEventSnippets) {
            FreeSnippetBuffer(reinterpret_cast<_ImagesStruct*>(value));
        }
    });
}

bool ScannerHost::Device::WaitForCompleted(size_t count) {
    return WaitFor([&] { return window_.Count(DeviceEventDocCompleted) >= count; });
}

ScannerHost::ScannerHost() {
    // Without the recognition libraries a device starts only when the settings allow it; the
    // quick cheques' sides are noise, kept whole.
    WriteApiSettings({}, {{kEngineKey, {}},
                          kWithoutRecognition,
                          {kEngineKey + "\\Overrides\\Extended", {{"IgnoreCropError", 1u}}}});
}

ScannerHost::~ScannerHost() {
    SrApiUnload();
    sim::Simulator::Instance().DetachAll();
}

void ScannerHost::Plug(uint32_t serial, int count) {
    std::string deck;
    for (int i = 0; i < count; ++i) deck += std::string(kQuickCheque) + "\n";
    Plug(serial, deck);
}

void ScannerHost::Plug(uint32_t serial, const std::string& deck) {
    std::string error;
    auto parsed = sim::DocumentDeck::Parse(deck, serial, &error);
    ASSERT_TRUE(parsed) << error;
    sim::Simulator::Instance().Attach(sim::kQuirnScanner, serial);
    sim::Simulator::Instance().FindSerial(serial)->Inspect([&](sim::ScannerState& s) {
        s.deck = std::move(*parsed);
        return 0;
    });
}

void ScannerHost::Unplug(uint32_t serial) {
    if (auto scanner = sim::Simulator::Instance().FindSerial(serial)) sim::Simulator::Instance().Detach(scanner->Id());
}

bool ScannerHost::Start(Device& device, uint32_t serial) {
    std::string text = std::to_string(serial);
    if (SrApiSelectDevice(text.data(), EngineTypeQuirn) != 0) return false;
    device.SetId(StartUp(device.Handle(), kEventMessage));
    return device.Id() != 0;
}

void ScannerHost::Feed(const Device& device) {
    ASSERT_TRUE(WaitFor([&] { return State(device.Id()) == DeviceStateChangeParameters; }));
    _DeviceParameters parameters{};
    ASSERT_EQ(GetDeviceParameters(device.Id(), &parameters), 1);
    parameters.FeedingMode = 0;
    parameters.MicrEnable = 1;
    ASSERT_EQ(SetDeviceParameters(device.Id(), parameters), 1);
    ASSERT_EQ(OnLine(device.Id()), 1);
    ASSERT_EQ(StartFeeding(device.Id()), 1);
}

uint32_t ScannerHost::State(uint32_t deviceId) {
    uint32_t state = 0xFFFFFFFF;
    GetDeviceState(deviceId, &state);
    return state;
}

}  // namespace sorvel::test
