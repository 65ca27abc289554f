// The simulated page scanner: its identity on the bus, and the manufacturing record that request
// 211 gives, word by word at the offsets of the page scanner's record (the serial number first,
// the sensors, the start pixels, the tone settings and the feeder), and its name in the
// simulated scanners' setting.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "halvo/sim/HalvoScannerState.h"
#include "page/sim/PageScanner.h"
#include "sim/Simulator.h"

namespace sorvel::test {
namespace {

uint32_t WordAt(const std::vector<uint8_t>& record, uint32_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

std::vector<uint8_t> RecordOf(sim::ScannerModel& model) {
    return model.Inspect(
        [](sim::CommonState& state) { return static_cast<sim::HalvoScannerState&>(state).manufacturing; });
}

TEST(PageScanner, IsAPageScannerOnEitherBus) {
    const sim::ScannerDescription* named = sim::FindScannerDescription("A4");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->productId, 0x0021);
    EXPECT_EQ(named->maxPacketSize, 512u);
    EXPECT_EQ(sim::kPageScanner.productId, 0x0021);
    EXPECT_EQ(sim::kPageScanner.maxPacketSize, 512u);
    EXPECT_EQ(sim::kPageFullSpeedScanner.maxPacketSize, 64u);
    EXPECT_EQ(sim::kPageFullSpeedScanner.productId, 0x0021);
}

TEST(PageScanner, ItsManufacturingRecordHoldsThePageScannersFields) {
    sim::Simulator& bus = sim::Simulator::Instance();
    const uint64_t handle = bus.Attach(sim::kPageScanner, 987654321);
    const std::shared_ptr<sim::ScannerModel> model = bus.Find(handle);
    ASSERT_NE(model, nullptr);
    const std::vector<uint8_t> record = RecordOf(*model);
    ASSERT_EQ(record.size(), 528u);
    const struct {
        uint32_t offset;
        uint32_t value;
    } words[] = {
        {0, 987654321},                     // serial number
        {4, 2024u | 3u << 16 | 15u << 24},  // 15/03/2024
        {8, 0x00020001},                    // board 2.1
        {12, 0x2},                          // CIS RGBIR
        {112, 56},
        {116, 112},
        {120, 104},  // start pixels at 300, 600, 600 for rigid cards
        {140, 1},    // GVLBC values, not the defaults
        {144, 16},
        {148, 40},
        {152, 8},  // grey: window, dark threshold, tolerance
        {168, 24},
        {172, 48},
        {176, 12},  // true colour
        {192, 1},   // ADF fitted
    };
    for (const auto& w : words) EXPECT_EQ(WordAt(record, w.offset), w.value) << "offset " << w.offset;
    bus.Detach(handle);
}

TEST(PageScanner, IsNamedA4InTheSimulatedScannersSetting) {
    sim::Simulator& bus = sim::Simulator::Instance();
    std::string error;
    ASSERT_TRUE(bus.AttachFromSetting("A4:42,HV:43", &error)) << error;
    const std::shared_ptr<sim::ScannerModel> model = bus.FindSerial(42);
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->Description().family, "A4");
    EXPECT_EQ(model->Description().productId, 0x0021);
    EXPECT_EQ(WordAt(RecordOf(*model), 192), 1u);
    bus.DetachAll();
}

}  // namespace
}  // namespace sorvel::test
