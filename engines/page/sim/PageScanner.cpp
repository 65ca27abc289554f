// The simulated page scanner: a Halvo-branch scanner whose manufacturing record and 4-byte
// status word are the page scanner's. The record outlasts a reboot as the branch's scanner keeps it.
#include "page/sim/PageScanner.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/protocol/Requests.h"
#include "halvo/sim/HalvoScanner.h"
#include "page/protocol/PageFlash.h"
#include "page/sim/PageFlashMaker.h"
#include "page/protocol/PageAcquisition.h"
#include "page/protocol/PageStatusBits.h"
#include "page/sim/PageSideImage.h"

namespace sim {

namespace {

void PutWord(std::vector<uint8_t>& record, uint32_t offset, uint32_t value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// Where the Tavik scanner's data differ from the page scanner's: it has no automatic document
// feeder, its record holds the printer's minimum trail offset where the page scanner's says
// whether the feeder is fitted, and the other sensor reads a page's lines from the floor.
struct ScannerColumn {
    bool adf;
    const char* firmwareTextPrefix;  // what the booted firmware's text starts with
    uint16_t exitPhotocell;          // the photocell word's bit of the sensor after the image sensors
    uint32_t firmwareBytes;          // its firmware's, as the engine of the scanner carries it
    HalvoSideStream (*makeSide)(const HalvoScannerState& state, std::shared_ptr<const Document> document, bool front);
};
constexpr ScannerColumn kPageColumn{.adf = true,
                                    .firmwareTextPrefix = "LX-A4Pg APP",
                                    .exitPhotocell = 1u << 4,
                                    .firmwareBytes = page::kPageCarriedFlash.firmwareBytes,
                                    .makeSide = &MakePageScannerSide};
constexpr ScannerColumn kTavikColumn{.adf = false,
                                     .firmwareTextPrefix = "TK APP",
                                     .exitPhotocell = page::kPhotocellTavikExit,
                                     .firmwareBytes = page::kTavikCarriedFlash.firmwareBytes,
                                     .makeSide = &MakeTavikSide};
constexpr uint32_t kTavikMinTrailOffset = 35;

// The factory's record of a calibrated page scanner of board 2.1, made on 15/03/2024, with an
// RGB-infrared sensor, its start pixels (an A4 page's 210 mm in the middle of the sensor's line,
// the floor as far in from one end as the page's far edge from the other), the tone settings of
// both image kinds and a feeder (or, on the Tavik, its printer's minimum trail offset).
void WritePageRecord(std::vector<uint8_t>& record, const ScannerColumn& column) {
    using namespace page_record;
    PutWord(record, kDate, 2024u | 3u << 16 | 15u << 24);
    PutWord(record, kHardwareLevel, 0x00020001);
    PutWord(record, kSensorFlags, 0x2);
    PutWord(record, kStartPixel300, 56);
    PutWord(record, kStartPixel600, 112);
    PutWord(record, kStartPixel600Rigid, 104);
    PutWord(record, kGvlbcMode, 1);
    const uint32_t grey[] = {16, 40, 8, 10, 0, 0};
    const uint32_t colour[] = {24, 48, 12, 12, 2, 1};
    for (uint32_t i = 0; i < 6; ++i) {
        PutWord(record, kGreyGvlbc + 4 * i, grey[i]);
        PutWord(record, kColourGvlbc + 4 * i, colour[i]);
    }
    if (column.adf) PutWord(record, kAdfFitted, 1);
    else PutWord(record, kMinTrailOffset, kTavikMinTrailOffset);
}

// The stored compensation set of a resolution: its four tables of `tableBytes` each, every one
// of its own byte pattern, and the unused bytes after them.
std::vector<uint8_t> StoredCompensationSet(uint32_t setBytes, uint32_t tableBytes) {
    std::vector<uint8_t> set(setBytes, 0xEE);
    for (uint32_t t = 0; t < 4; ++t)
        for (uint32_t i = 0; i < tableBytes; ++i) set[t * tableBytes + i] = static_cast<uint8_t>(i * 7 + t * 61 + 1);
    return set;
}

// A CIS record of eleven little-endian words.
std::array<uint8_t, 22> CisRecord(std::initializer_list<uint16_t> words) {
    std::array<uint8_t, 22> record{};
    size_t i = 0;
    for (uint16_t w : words) record[i++] = static_cast<uint8_t>(w), record[i++] = static_cast<uint8_t>(w >> 8);
    return record;
}

// The feeder's motor-control table: its two speeds, two time-outs, exit check and whether it
// stops at its first roller.
constexpr uint32_t kAdfMotorWords[] = {1200, 800, 3000, 2000, 1, 0};

// The page scanner's 4-byte status word shows its feeder (when it has one) and its printer's
// cartridge; it keeps ten numbered acquisition settings with their compensation sets; its
// service requests take the page scanner's records, and its operations flags go per document
// type.
std::unique_ptr<FamilyScanner> MakeScanner(const ScannerDescription& description, uint32_t serialNumber,
                                           const ScannerColumn& column) {
    auto scanner = std::make_unique<HalvoScanner>(description, serialNumber);
    auto& state = static_cast<HalvoScannerState&>(scanner->State());
    WritePageRecord(state.manufacturing, column);
    // The page scanner's whole flash of 2,048 pages laid out by its board's table, with a
    // firmware of the column's size; its booted firmware names the scanner of the column.
    static constexpr PageBoard kFixedBoard;
    const PageBoard& board =
        description.familyPart ? static_cast<const PageBoard&>(*description.familyPart) : kFixedBoard;
    state.flash.contents =
        MakePageFlash(halvo::kFlashImageBytes, description.firmwareVersion, board.flash, column.firmwareBytes);
    state.flash.places = PageFlashPlaces(board.flash);
    state.flash.describedLayout = board.describedLayout;
    // Its firmware tells the flash's partitions as resources, the firmware's to the flash's end.
    for (const page::FlashPartition& p : board.flash) {
        const uint32_t size = p.size ? p.size : halvo::kFlashImageBytes - p.offset;
        state.flash.resources.push_back({p.offset, size, p.offset / halvo::kFlashPageBytes});
    }
    state.imageFamily = page::kImageFamily;
    state.firmwareTextPrefix = column.firmwareTextPrefix;
    state.statusBytes = page::kStatusBytes;
    state.photocellBytes = page::kPhotocellBytes;
    state.exitPhotocell = column.exitPhotocell;
    state.pageBit = page::kStatusPage;
    state.secondPass = true;
    state.jamSensors = {.feed = 1, .track1 = 4, .track2 = 5, .rigidFeed = 3, .rigidTrack = 7, .page = 6};
    if (column.adf) {
        state.statusWord |= page::kStatusAdf;
        state.adf.fitted = true;
    }
    state.numbered.count = page::kAcquisitionSettings;
    state.numbered.storedSets[0] =
        StoredCompensationSet(page::kCompensationSet600Bytes, page::kCompensationTable600Bytes);
    state.numbered.storedSets[1] =
        StoredCompensationSet(page::kCompensationSet300Bytes, page::kCompensationTable300Bytes);
    for (auto* tables : {&state.motorTables, &state.storedMotorTables})
        for (uint32_t w = 0; w < std::size(kAdfMotorWords); ++w)
            std::memcpy((*tables)[halvo::kAdfMotorTable].data() + 4 * w, &kAdfMotorWords[w], 4);
    // Eight photocell DACs, the CIS test record of up to 28 bytes, operations flags of a whole
    // byte, post-acquisition code 5 and CIS values of eleven words.
    state.variant = {.photocellDacs = 8,
                     .cisTestMinBytes = 1,
                     .cisTestMaxBytes = 28,
                     .maxOperationsFlags = 0xFF,
                     .maxPostAcquisitionCode = 5,
                     .cisValuesBytes = 22,
                     // Its sides: 512-byte blocks asked exactly, bit 15 for a slice, the page
                     // sensor's lines, true colour at the resolution set, the lights of a
                     // setting from its working compensation set.
                     .imageBlockBytes = page::kImageBlockBytes,
                     .spareImageBlock = false,
                     .moreDataBit = page::kMoreDataBit,
                     .trueColourAt300 = false,
                     .makeSide = column.makeSide,
                     .settingColourMode = &PageSettingColourMode};
    // The sensor's values {running, R, G, B, IR, AFE (E, PGA, offset), shading, gain range,
    // error, external DAC, external gain}: the current ones and those of 600 and 300 dpi; its
    // dark model follows the front end its record names.
    state.cisValues = CisRecord({0, 410, 395, 380, 420, 0xB5, 1, 0x0203, 0, 90, 30});
    state.cisModeValues[6] = CisRecord({0, 400, 390, 370, 415, 0xB6, 1, 0x0203, 0, 91, 31});
    state.cisModeValues[3] = CisRecord({0, 300, 290, 280, 310, 0xA4, 1, 0x0102, 0, 85, 28});
    state.calibration.wide.enabled = true;
    SetPageFrontEnd(state, false);
    state.documentTypeOperations = true;
    if (description.printer != PrinterKind::None) state.statusWord |= page::kStatusCartridge;
    // A one-line printer is the HP 96-nozzle head (its record's head byte 0), a printer of more
    // lines the HP 51645 head.
    if (description.printer == PrinterKind::SingleLineInkjet) {
        state.printer.headType = 0;
        if (state.eeprom.size() >= halvo::kPrinterRecordBytes) state.eeprom[halvo::kPrinterHeadByte] = 0;
    }
    return scanner;
}

std::unique_ptr<FamilyScanner> MakePageScanner(const ScannerDescription& description, uint32_t serialNumber) {
    return MakeScanner(description, serialNumber, kPageColumn);
}

std::unique_ptr<FamilyScanner> MakeTavikScanner(const ScannerDescription& description, uint32_t serialNumber) {
    return MakeScanner(description, serialNumber, kTavikColumn);
}

}  // namespace

void SetPageFrontEnd(HalvoScannerState& state, bool external) {
    uint32_t flags = 0;
    std::memcpy(&flags, state.manufacturing.data() + page_record::kSensorFlags, sizeof flags);
    flags = external ? flags | kExternalAfeFlag : flags & ~kExternalAfeFlags;
    PutWord(state.manufacturing, page_record::kSensorFlags, flags);
    state.calibration.wide.externalAfe = external;
}

void RegisterPageSimulator() {
    RegisterFamilySimulator(
        {kPageScanner.family,
         {&kPageScanner, &kPageFullSpeedScanner, &kPageTwoEndpointScanner, &kPageOldFirmwareScanner,
          &kPageOldestFirmwareScanner, &kPageUpdatableScanner, &kPageMovedFlashScanner, &kPageTwoLinePrinterScanner},
         &MakePageScanner});
    RegisterFamilySimulator(
        {kTavikScanner.family, {&kTavikScanner, &kTavikFullSpeedScanner, &kTavikUpdatableScanner}, &MakeTavikScanner});
}

}  // namespace sim

extern "C" SORVEL_EXPORT void SimFamily_Register() { sim::RegisterPageSimulator(); }
