// Board information, manufacturing fields, usage-counter rows and SNMP device states.
#include "quirn/device/ServiceData.h"

#include <cstdio>
#include <cstring>

#include "device/DeviceState.h"
#include "quirn/protocol/FlashRecords.h"

namespace {

struct ManufacturingField {
    uint32_t index;
    int offset;
};
constexpr ManufacturingField kManufacturingFields[] = {
    {0, 0},
    {2, quirn::factory_data::kSerialNumber},
    {3, quirn::factory_data::kManufacturingValue},
    {4, quirn::factory_data::kBoardVersion},
    {5, quirn::factory_data::kManufacturingPair},
    {18, quirn::factory_data::kManufacturing24},
    {27, quirn::factory_data::kManufacturing28},
    {28, quirn::factory_data::kManufacturing32},
};

// Row -> counter word. Rows 18 to 27, 31, 32 and 38 read the paper-jam word, 28 to 30 the
// card-jam word.
constexpr uint8_t kRowWords[kHistoricalRows] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 5, 5,
                                                5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 5,  5,  33, 34, 35, 1,  36, 5, 45};

uint16_t Half(const std::vector<uint8_t>& block, size_t offset) {
    return static_cast<uint16_t>(block[offset] | block[offset + 1] << 8);
}

}  // namespace

uint32_t BlockWord(const std::vector<uint8_t>& block, size_t offset) {
    uint32_t value = 0;
    if (offset + 4 <= block.size()) std::memcpy(&value, block.data() + offset, 4);
    return value;
}

void TakeManufacturingData(BoardInformation& b, const std::vector<uint8_t>& f) {
    using namespace quirn::factory_data;
    if (f.size() < kManufacturingBlockBytes) return;
    std::snprintf(b.serialText, sizeof b.serialText, "%09u", BlockWord(f, kSerialNumber));
    const uint32_t version = BlockWord(f, kBoardVersion);
    b.versionMajor = static_cast<uint8_t>(version >> 16);
    b.versionMinor = static_cast<uint8_t>(version);
    b.manufacturingPair[0] = Half(f, kManufacturingPair);
    b.manufacturingPair[1] = Half(f, kManufacturingPair + 2);
    const uint32_t at24 = BlockWord(f, kManufacturing24);
    b.manufacturing24 = at24 == 0 || at24 == 0xFFFFFFFF ? 1 : at24;
    b.variantFlags[0] = f[kVariant];
    b.variantFlags[1] = f[kVariant + 1];
    b.variantValue = f[kVariant + 2];
    const uint32_t at40 = BlockWord(f, kManufacturing40);
    b.manufacturing40 = at40 == 0xFFFFFFFF ? 0 : at40;
    b.ultrasonicRevision = f[kUltrasonicRevision];
}

void TakeSystemData(BoardInformation& b, const std::vector<uint8_t>& s) {
    using namespace quirn::system_data;
    if (s.size() < kBottomCropping + kBottomCroppingBytes) return;
    b.rearChannel = Half(s, kRearChannel) - 1u;
    b.frontChannel = Half(s, kFrontChannel) - 1u;
    b.channelsValid = b.frontChannel <= 1 && b.rearChannel <= 1 && b.frontChannel != b.rearChannel;
    b.micrScale = BlockWord(s, kMicrScale);
    std::memcpy(b.bottomCropping, s.data() + kBottomCropping, kBottomCroppingBytes);
}

int ManufacturingFieldOffset(uint32_t index) {
    for (const ManufacturingField& f : kManufacturingFields)
        if (f.index == index) return f.offset;
    return -1;
}

uint32_t HistoricalRowWord(uint32_t row) { return row < kHistoricalRows ? kRowWords[row] : 0; }

std::array<uint32_t, kSnmpHistoricalCounters> SnmpHistoricalSet(const std::vector<uint8_t>& c) {
    const auto w = [&](size_t word) { return BlockWord(c, word * 4); };
    return {w(3), w(1) + w(2), w(1), w(2), 0, w(10), w(11), w(7), w(7), w(5), w(8), w(9), w(14), w(15), w(16)};
}
