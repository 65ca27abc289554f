// The flash contents of a simulated scanner at power-on.
#include "sim/FlashData.h"

#include <cstring>

namespace sim {

namespace {

void Write16(std::vector<uint8_t>& block, size_t offset, uint16_t value) {
    block[offset] = static_cast<uint8_t>(value);
    block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> FactoryData(const ScannerDescription& d, uint32_t serialNumber) {
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kFactoryData].size, 0);
    WriteWord(b, 0, serialNumber);
    WriteWord(b, 8, 20240611);                               // date of manufacture
    WriteWord(b, 12, uint32_t{d.boardMajor} << 16 | d.boardMinor);
    Write16(b, 20, 1280);                                    // sensor width
    Write16(b, 22, 864);
    WriteWord(b, 24, 1);
    WriteWord(b, 28, 7);
    WriteWord(b, 32, 0);
    b[36] = 0;                                               // device-variant flags and value
    b[37] = 0;
    b[38] = 0;
    WriteWord(b, 40, 0xFFFFFFFF);
    b[44] = d.ultrasonicRevision;
    return b;
}

std::vector<uint8_t> SystemData(const ScannerDescription& d) {
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kSystemData].size, 0);
    WriteWord(b, 296, 1000);  // magnetic-signal scale
    Write16(b, 376, static_cast<uint16_t>(d.rearChannel + 1));
    Write16(b, 378, static_cast<uint16_t>(d.frontChannel + 1));
    const uint8_t cropping[4] = {6, 4, 6, 4};  // rear second, rear first, front second, front first
    std::memcpy(b.data() + 416, cropping, sizeof cropping);
    WriteWord(b, 448, d.cardReverseAcquisition ? 1 : 0);
    return b;
}

// Light currents (words 18 to 37, 300 and 600 dpi of each colour and side), AFE gains and
// offsets (38 to 47).
std::vector<uint8_t> CalibData(const ScannerDescription& d) {
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kCalibData].size, 0);
    for (uint32_t word = 18; word <= 37; ++word)
        WriteWord(b, word * 4, d.calibratedLight ? d.calibratedLight + (word - 18) : 0);
    const struct {
        uint32_t word;
        uint32_t value;
    } kAfe[] = {{38, 0x40}, {39, 0x44}, {40, 12}, {41, 14}, {42, 0x20},
                {43, static_cast<uint32_t>(-3)}, {44, 0x42}, {45, 0x46}, {46, 10}, {47, 11}};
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
    const uint32_t counters[] = {0, 15230, 812, 360000, 0, 42, 3, 32084, 120, 118, 9500, 81250000, 15900, 21, 15000,
                                 230, 12};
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
        {"Double feeding detection", "", 1, 1, 0, 1},  {"Double feeding power", "%", 50, 50, 0, 100},
        {"Double feeding delay", "mm", 10, 10, 0, 255}, {"Double feeding confidence", "%", 80, 80, 0, 100},
        {"Holes filter", "", 0, 0, 0, 1},              {"Endorser delay", "mm", 20, 20, 0, 200},
        {"Max MICR symbols", "", 65, 65, 0, 80},       {"Min document length", "mm", 80, 80, 50, 150},
        {"Max document length", "mm", 235, 235, 150, 305}, {"Feeder pressure", "", 0, 0, 0, 1},
    };
    return data;
}

}  // namespace sim
