// The flash contents of a simulated scanner at power-on.
#include "quirn/sim/FlashData.h"

#include <cstring>

#include "quirn/protocol/FlashRecords.h"

namespace sim {

namespace {

void Write16(std::vector<uint8_t>& block, size_t offset, uint16_t value) {
    block[offset] = static_cast<uint8_t>(value);
    block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> FactoryData(const ScannerDescription& d, uint32_t serialNumber) {
    using namespace quirn::factory_data;
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kFactoryData].size, 0);
    WriteWord(b, kSerialNumber, serialNumber);
    WriteWord(b, kManufacturingValue, 20240611);  // date of manufacture
    WriteWord(b, kBoardVersion, uint32_t{d.boardMajor} << 16 | d.boardMinor);
    Write16(b, kManufacturingPair, 1280);  // sensor width
    Write16(b, kManufacturingPair + 2, 864);
    WriteWord(b, kManufacturing24, 1);
    WriteWord(b, kManufacturing28, 7);
    WriteWord(b, kManufacturing32, 0);
    b[kVariant] = 0;  // device-variant flags and value
    b[kVariant + 1] = 0;
    b[kVariant + 2] = 0;
    WriteWord(b, kManufacturing40, 0xFFFFFFFF);
    b[kUltrasonicRevision] = d.ultrasonicRevision;
    return b;
}

std::vector<uint8_t> SystemData(const ScannerDescription& d) {
    using namespace quirn::system_data;
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kSystemData].size, 0);
    WriteWord(b, kMicrScale, 1000);
    Write16(b, kRearChannel, static_cast<uint16_t>(d.rearChannel + 1));
    Write16(b, kFrontChannel, static_cast<uint16_t>(d.frontChannel + 1));
    const uint8_t cropping[kBottomCroppingBytes] = {6, 4, 6, 4};  // rear second, rear first, front second, front first
    std::memcpy(b.data() + kBottomCropping, cropping, sizeof cropping);
    WriteWord(b, kCardReverseAcquisition, d.cardReverseAcquisition ? 1 : 0);
    return b;
}

// Light currents (300 and 600 dpi of each colour, front then rear, one after the other), AFE
// gains and offsets.
std::vector<uint8_t> CalibData(const ScannerDescription& d) {
    using namespace quirn::calib_data;
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kCalibData].size, 0);
    for (uint32_t word = kFront.red; word <= kRear.ultraviolet + kAt600Dpi; ++word)
        WriteWord(b, word * 4, d.calibratedLight ? d.calibratedLight + (word - kFront.red) : 0);
    const struct {
        uint32_t word;
        uint32_t value;
    } kAfe[] = {{kFront.gain, 0x40}, {kFront.gain + kAt600Dpi, 0x44},
                {kFront.offset, 12}, {kFront.offset + kAt600Dpi, 14},
                {kThirdGain, 0x20},  {kThirdOffset, static_cast<uint32_t>(-3)},
                {kRear.gain, 0x42},  {kRear.gain + kAt600Dpi, 0x46},
                {kRear.offset, 10},  {kRear.offset + kAt600Dpi, 11}};
    for (const auto& v : kAfe) WriteWord(b, v.word * 4, v.value);
    return b;
}

std::vector<uint8_t> DeviceData(const ScannerDescription& d) {
    using namespace quirn::device_data;
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kDeviceData].size, 0);
    const uint32_t flags = (d.maintenanceStation ? kMaintenanceStation : 0) | (d.dropCounter ? kDropCounter : 0) |
                           (d.mechanicalReversibility ? kMechanicalReversibility : 0) | (d.franking ? kFranking : 0) |
                           (d.ultrasonicDetector ? kUltrasonicDetector : 0);
    const struct {
        Field word;
        uint32_t value;
    } kWords[] = {{kPockets, d.pockets},
                  {kDocumentsPerMinute, d.maxDocumentsPerMinute},
                  {kPrinter, static_cast<uint32_t>(d.printer)},
                  {kPrinterLines, d.printerLines},
                  {kFeatureFlags, flags},
                  {kMicrHead, d.micrHead},
                  {kConfigurationWord, d.configurationWord},
                  {kAlignmentValue, d.alignmentValue},
                  {kMaxResolution, d.maxResolution},
                  {kCardMaxResolution, d.cardMaxResolution}};
    for (const auto& w : kWords) WriteWord(b, w.word * 4, w.value);
    // Capability values of the feature numbers the scanner answers for itself.
    const struct {
        uint32_t feature;
        uint32_t value;
    } kFeatureValues[] = {{5, d.printer != PrinterKind::None},
                          {6, d.printerLines},
                          {7, d.printer == PrinterKind::MultiLine},
                          {8, d.maintenanceStation},
                          {9, d.dropCounter},
                          {10, d.franking},
                          {13, d.ultrasonicDetector},
                          {14, d.mechanicalReversibility},
                          {15, d.pockets},
                          {16, d.maxDocumentsPerMinute},
                          {17, d.micrHead},
                          {22, 600},
                          {28, 600}};
    for (const auto& f : kFeatureValues) WriteWord(b, (kFirstFeatureWord + f.feature) * 4, f.value);
    std::memcpy(b.data() + kModelTextOffset, "QN-SIM-2P", 10);
    return b;
}

std::vector<uint8_t> ImgCompData() {
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kImgCompData].size);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(128 + (i % 1280) / 20);
    return b;
}

// Counter words 1 to 16 (documents, cards, time, jams, ...) with plausible values.
std::vector<uint8_t> Historical() {
    std::vector<uint8_t> b(kHistoricalBytes, 0);
    const uint32_t counters[] = {0,   15230, 812,      360000, 0,  42,    3,   32084, 120,
                                 118, 9500,  81250000, 15900,  21, 15000, 230, 12};
    for (size_t i = 0; i < std::size(counters); ++i) WriteWord(b, i * 4, counters[i]);
    for (uint32_t word = 17; word <= 29; ++word) WriteWord(b, word * 4, word - 16);
    WriteWord(b, 33 * 4, 7);
    return b;
}

}  // namespace

uint32_t ReadWord(const std::vector<uint8_t>& block, size_t offset) {
    uint32_t value = 0;
    if (offset + 4 <= block.size()) std::memcpy(&value, block.data() + offset, 4);
    return value;
}

void WriteWord(std::vector<uint8_t>& block, size_t offset, uint32_t value) {
    if (offset + 4 <= block.size()) std::memcpy(block.data() + offset, &value, 4);
}

FlashData BuildFlashData(const ScannerDescription& description, uint32_t serialNumber) {
    FlashData data;
    data.blocks[quirn::kFactoryData] = FactoryData(description, serialNumber);
    data.blocks[quirn::kDeviceData] = DeviceData(description);
    data.blocks[quirn::kSystemData] = SystemData(description);
    data.blocks[quirn::kCalibData] = CalibData(description);
    data.blocks[quirn::kImgCompData] = ImgCompData();
    data.historical = Historical();
    data.sorterParameters = {
        {"Double feeding detection", "", 1, 1, 0, 1},
        {"Double feeding power", "%", 50, 50, 0, 100},
        {"Double feeding delay", "mm", 10, 10, 0, 255},
        {"Double feeding confidence", "%", 80, 80, 0, 100},
        {"Holes filter", "", 0, 0, 0, 1},
        {"Endorser delay", "mm", 20, 20, 0, 200},
        {"Max MICR symbols", "", 65, 65, 0, 80},
        {"Min document length", "mm", 80, 80, 50, 150},
        {"Max document length", "mm", 235, 235, 150, 305},
        {"Feeder pressure", "", 0, 0, 0, 1},
    };
    return data;
}

}  // namespace sim
