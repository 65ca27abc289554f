// The flash contents of a simulated scanner at power-on.
#include "quirn/sim/FlashData.h"

#include <algorithm>
#include <cstring>

#include "quirn/protocol/DeviceData.h"
#include "quirn/protocol/FlashRecords.h"
#include "quirn/sim/QuirnBoard.h"

namespace sim {

namespace {

// The model's printer kinds number as the scanner's printer-type feature does.
static_assert(static_cast<uint32_t>(PrinterKind::None) == static_cast<uint32_t>(quirn::PrinterKind::None) &&
              static_cast<uint32_t>(PrinterKind::SingleLineInkjet) ==
                  static_cast<uint32_t>(quirn::PrinterKind::SingleLineInkjet) &&
              static_cast<uint32_t>(PrinterKind::MultiLine) == static_cast<uint32_t>(quirn::PrinterKind::MultiLine));

void Write16(std::vector<uint8_t>& block, size_t offset, uint16_t value) {
    block[offset] = static_cast<uint8_t>(value);
    block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> FactoryData(const ScannerDescription& d, const QuirnBoard& q, uint32_t serialNumber) {
    using namespace quirn::factory_data;
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kFactoryData].size, 0);
    WriteWord(b, kSerialNumber, serialNumber);
    WriteWord(b, kManufacturingValue, 20240611);  // date of manufacture
    WriteWord(b, kBoardVersion, uint32_t{q.boardMajor} << 16 | q.boardMinor);
    Write16(b, kManufacturingPair, 1280);  // sensor width
    Write16(b, kManufacturingPair + 2, 864);
    WriteWord(b, kManufacturing24, 1);
    WriteWord(b, kManufacturing28, 7);
    WriteWord(b, kManufacturing32, 0);
    // The device-variant flags and value: the second variant carries the area printer, the value
    // its service station.
    b[kVariant] = 0;
    b[kVariant + 1] = d.areaPrinter ? 1 : 0;
    b[kVariant + 2] = d.maintenanceStation ? 1 : 0;
    WriteWord(b, kManufacturing40, 1);  // the magnetic-stripe card reader (feature 37)
    b[kUltrasonicRevision] = q.ultrasonicRevision;
    return b;
}

std::vector<uint8_t> SystemData(const QuirnBoard& q) {
    using namespace quirn::system_data;
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kSystemData].size, 0);
    WriteWord(b, kMicrScale, 1000);
    Write16(b, kRearChannel, static_cast<uint16_t>(q.rearChannel + 1));
    Write16(b, kFrontChannel, static_cast<uint16_t>(q.frontChannel + 1));
    const uint8_t cropping[kBottomCroppingBytes] = {6, 4, 6, 4};  // rear second, rear first, front second, front first
    std::memcpy(b.data() + kBottomCropping, cropping, sizeof cropping);
    WriteWord(b, kCardReverseAcquisition, q.cardReverseAcquisition ? 1 : 0);
    return b;
}

// Light currents (300 and 600 dpi of each colour, front then rear, one after the other), AFE
// gains and offsets.
std::vector<uint8_t> CalibData(const QuirnBoard& q) {
    using namespace quirn::calib_data;
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kCalibData].size, 0);
    for (uint32_t word = kFront.red; word <= kRear.ultraviolet + kAt600Dpi; ++word)
        WriteWord(b, word * 4, q.calibratedLight ? q.calibratedLight + (word - kFront.red) : 0);
    const struct {
        uint32_t word;
        uint32_t value;
    } kAfe[] = {{kFront.gain, 0x40}, {kFront.gain + kAt600Dpi, 0x44},
                {kFront.offset, 12}, {kFront.offset + kAt600Dpi, 14},
                {kThirdGain, 0x20},  {kThirdOffset, static_cast<uint32_t>(-3)},
                {kRear.gain, 0x42},  {kRear.gain + kAt600Dpi, 0x46},
                {kRear.offset, 10},  {kRear.offset + kAt600Dpi, 11}};
    for (const auto& v : kAfe) WriteWord(b, v.word * 4, v.value);
    // The ultrasonic detector's self-test as measured at manufacture: an average of 1000, 10 %.
    Write16(b, kUsDfdReference, 1000);
    Write16(b, kUsDfdTolerance, 10);
    return b;
}

// A sensor type's lights (bits 0 to 3: red, green, blue, infrared).
bool HasColours(uint16_t sensor) { return (sensor & 0x7) == 0x7; }
bool HasInfrared(uint16_t sensor) { return (sensor & 0x8) != 0; }

// The answer to feature `number` of the scanner a description makes, for the numbers DEVICE_DATA
// holds: what the simulated scanner is and does.
uint32_t FeatureValue(const ScannerDescription& d, const QuirnBoard& q, uint32_t number) {
    using namespace quirn;
    const bool printer = d.printer != PrinterKind::None;
    switch (number) {
        case kFeatureDocumentsPerMinute: return d.maxDocumentsPerMinute;  // the track's pace at full speed
        case kFeatureFeederLimit:
            return 0;  // the feeder takes any deck
        // The magnetic head reads both fonts the decks carry, and tells them apart.
        case kFeatureMicrE13b:
        case kFeatureMicrCmc7:
        case kFeatureMicrAuto: return d.micrHead != 0;
        case kFeaturePrinterType: return static_cast<uint32_t>(d.printer);
        case kFeaturePrinterLines: return d.printerLines;
        case kFeaturePrinterBitmap:
        case kFeaturePirella: return printer;  // it prints bitmaps, each document's own
        case kFeaturePrinterBitmapHeight:      // the head's rows in use
            return d.printer == PrinterKind::MultiLine ? (d.printerLines ? d.printerLines * 25 : 100)
                   : printer                           ? 12
                                                       : 0;
        // Every document has both sides, taken in the lights of each side's sensor.
        case kFeatureImageFront:
        case kFeatureImageRear: return 1;
        case kFeatureFrontFastColour:
        case kFeatureFrontTrueColour:
        case kFeatureFrontFastDropout: return HasColours(d.frontSensor);
        case kFeatureRearFastColour:
        case kFeatureRearTrueColour:
        case kFeatureRearFastDropout: return HasColours(d.rearSensor);
        case kFeatureFrontFastDropoutIr: return HasInfrared(d.frontSensor);
        case kFeatureRearFastDropoutIr: return HasInfrared(d.rearSensor);
        case kFeatureOcrAb:
        case kFeatureOcrMicr:
        case kFeatureBarcode1d:
        case kFeatureBarcode2d:
        case kFeatureIqa: return d.recognitionOptions;
        case kFeaturePockets: return d.pockets;
        case kFeatureRohsCompliant: return 1;
        case kFeatureCards: return 1;  // the card feeder
        case kFeatureCardsFrontDpi:
        case kFeatureCardsRearDpi: return d.cardMaxResolution;
        case kFeatureFeederAlignment: return q.alignmentValue != 0;
        default: return 0;  // no feeder for single documents, no page path
    }
}

std::vector<uint8_t> DeviceData(const ScannerDescription& d, const QuirnBoard& q) {
    using namespace quirn::device_data;
    std::vector<uint8_t> b(quirn::kFlashBlocks[quirn::kDeviceData].size, 0);
    const uint32_t flags = (d.maintenanceStation ? kMaintenanceStation : 0) | (d.dropCounter ? kDropCounter : 0) |
                           (d.mechanicalReversibility ? kMechanicalReversibility : 0) | (d.franking ? kFranking : 0) |
                           (d.ultrasonicDetector ? kUltrasonicDetector : 0);
    const struct {
        size_t word;
        uint32_t value;
    } kWords[] = {{kFeatureFlags, flags},
                  {kMicrHead, d.micrHead},
                  {kConfigurationWord, q.configurationWord},
                  {kAlignmentValue, q.alignmentValue},
                  {kMaxResolution, d.maxResolution},
                  // The firmware's own, as the flash packages leave them.
                  {kMaxLengthDocType1, 240},
                  {kCardCisSampling, 672},
                  {kPassStopAfterPocketMm, 38},
                  {kRigid300CisSampling, 178},
                  {kRigid300MotorRampSpeed, 0x000F009F},
                  {kGateRigidCardPeriodDc, 0x00220011},
                  {kGateRigidCardDc100Time, 20}};
    for (const auto& w : kWords) WriteWord(b, w.word * 4, w.value);
    for (uint32_t number : kScannerFeatures)
        if (number != quirn::kFeatureModelText) WriteWord(b, FeatureWord(number) * 4, FeatureValue(d, q, number));
    std::memcpy(b.data() + kModelTextOffset, d.modelText, std::min(std::strlen(d.modelText), kModelTextBytes - 1));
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
    const QuirnBoard& board = QuirnBoardOf(description);
    data.blocks[quirn::kFactoryData] = FactoryData(description, board, serialNumber);
    data.blocks[quirn::kDeviceData] = DeviceData(description, board);
    data.blocks[quirn::kSystemData] = SystemData(board);
    data.blocks[quirn::kCalibData] = CalibData(board);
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
