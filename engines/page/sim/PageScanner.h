// The simulated page scanner as a family simulator: a scanner of the Halvo branch's command set
// (halvo/sim/HalvoScanner.h) under the page scanner's identity, with the page scanner's
// manufacturing record: its sensors, start pixels, grey and colour tone settings and automatic
// document feeder, which answers its commands (requests 190 and 191). SORVEL_SIM_SCANNERS names
// it "A4". The Tavik scanner is the same scanner without the feeder, under its own identity:
// SORVEL_SIM_SCANNERS names it "TK".
#pragma once

#include <cstdint>
#include <span>

#include "halvo/sim/HalvoScanner.h"
#include "page/protocol/PageFlash.h"
#include "sim/ScannerDescription.h"

namespace sim {

// The page-scanner extension on a high-speed bus: the Halvo scanner under the page scanner's
// identity, with the firmware of the automatic update.
inline constexpr ScannerDescription kPageScanner = [] {
    ScannerDescription d = kHalvoScanner;
    d.family = "A4";
    d.productId = 0x0021;
    d.firmwareVersion = 0x02010101;
    d.firmwareText = "LX-A4Pg APP 02.01.01";
    d.modelText = "LXA4-SIM";
    d.maxDocumentsPerMinute = 60;
    return d;
}();

// The same scanner on a full-speed bus: its bulk pipes move 64-byte packets.
inline constexpr ScannerDescription kPageFullSpeedScanner = [] {
    ScannerDescription d = kPageScanner;
    d.maxPacketSize = 64;
    return d;
}();

// The same scanner with the firmware just older than the one the engine drives (02.01.00.04).
inline constexpr ScannerDescription kPageOldFirmwareScanner = [] {
    ScannerDescription d = kPageScanner;
    d.firmwareVersion = 0x02010003;
    d.firmwareText = "LX-A4Pg APP 02.01.00.03";
    return d;
}();

// The same scanner with exactly the firmware the engine drives.
inline constexpr ScannerDescription kPageOldestFirmwareScanner = [] {
    ScannerDescription d = kPageScanner;
    d.firmwareVersion = 0x02010004;
    d.firmwareText = "LX-A4Pg APP 02.01.00.04";
    return d;
}();

// The same scanner with the last firmware before the one the engine carries, which its update
// brings to the scanner.
inline constexpr ScannerDescription kPageUpdatableScanner = [] {
    ScannerDescription d = kPageScanner;
    d.firmwareVersion = 0x02010100;
    d.firmwareText = "LX-A4Pg APP 01.01.00";
    return d;
}();

// A page-scanner board's flash: the table it is laid out by, which its firmware tells as its
// resources (the firmware's reaching to the flash's end), and whether its layout block marks
// the flash as described by them. Its boot loader starts the firmware where the table puts it.
// A description without a board of its own has the fixed table, not marked.
struct PageBoard : FamilyDescriptionPart {
    std::span<const page::FlashPartition, 16> flash = page::kFlashTable;
    bool describedLayout = false;
};

// A flash that describes itself by a table of its own: its checksum page and the page after it
// change places, and its upgrade-test page and firmware lie 64 pages further on, after a spare
// area.
inline constexpr page::FlashPartition kMovedFlashTable[16] = {
    {0, 66000},      {66528, 528},  {66000, 528},  {67056, 26400},  {93456, 528},  {93984, 8976},
    {102960, 35904}, {138864, 528}, {139392, 528}, {139920, 42240}, {182160, 528}, {182688, 528},
    {183216, 52272}, {235488, 528}, {269808, 528}, {270336, 0},
};
inline constexpr PageBoard kMovedFlashBoard = [] {
    PageBoard board;
    board.flash = kMovedFlashTable;
    board.describedLayout = true;
    return board;
}();

// The updatable scanner on that board.
inline constexpr ScannerDescription kPageMovedFlashScanner = [] {
    ScannerDescription d = kPageUpdatableScanner;
    d.familyPart = &kMovedFlashBoard;
    return d;
}();

// The same scanner with a printer of two lines: the HP 51645 head.
inline constexpr ScannerDescription kPageTwoLinePrinterScanner = [] {
    ScannerDescription d = kPageScanner;
    d.printer = PrinterKind::MultiLine;
    d.printerLines = 2;
    return d;
}();

// The same scanner with an interface of two bulk endpoints, 0x81 and 0x01, on which every
// transfer goes, whatever endpoint the family's pipe numbering names.
inline constexpr uint8_t kTwoBulkEndpoints[] = {0x81, 0x01};
inline constexpr ScannerDescription kPageTwoEndpointScanner = [] {
    ScannerDescription d = kPageScanner;
    d.bulkEndpoints = kTwoBulkEndpoints;
    d.bulkEndpointCount = 2;
    return d;
}();

// The Tavik scanner: the page scanner without the automatic document feeder, with the firmware
// the Tavik engine drives.
inline constexpr ScannerDescription kTavikScanner = [] {
    ScannerDescription d = kPageScanner;
    d.family = "TK";
    d.productId = 0x0020;
    d.firmwareVersion = 0x02010004;
    d.firmwareText = "TK APP 02.01.00.04";
    d.modelText = "TK-SIM";
    return d;
}();

// The same scanner on a full-speed bus.
inline constexpr ScannerDescription kTavikFullSpeedScanner = [] {
    ScannerDescription d = kTavikScanner;
    d.maxPacketSize = 64;
    return d;
}();

// The Tavik scanner with the firmware just before the one the Tavik engine carries, which its
// update brings to the scanner.
inline constexpr ScannerDescription kTavikUpdatableScanner = [] {
    ScannerDescription d = kTavikScanner;
    d.firmwareVersion = 0x02010003;
    d.firmwareText = "TK APP 02.01.00.03";
    return d;
}();

// The words of the page scanner's 528-byte manufacturing record, by byte offset.
namespace page_record {
inline constexpr uint32_t kSerialNumber = 0;
inline constexpr uint32_t kDate = 4;           // bits 0-15 year, 16-23 month, 24-31 day
inline constexpr uint32_t kHardwareLevel = 8;  // byte 2 the board's major number, byte 0 its minor
inline constexpr uint32_t kSensorFlags = 12;   // bit 0 CIS G-Ir, bit 1 CIS RGBIR, bit 2 CIS G, bits 3-4 below
inline constexpr uint32_t kStartPixel300 = 112;
inline constexpr uint32_t kStartPixel600 = 116;
inline constexpr uint32_t kStartPixel600Rigid = 120;
inline constexpr uint32_t kGvlbcMode = 140;  // 0 the defaults, 1 the values that follow
inline constexpr uint32_t kGreyGvlbc = 144;  // window, dark threshold, tolerance, gamma, brightness, contrast
inline constexpr uint32_t kColourGvlbc = 168;
inline constexpr uint32_t kAdfFitted = 192;       // the page scanner's
inline constexpr uint32_t kMinTrailOffset = 192;  // the Tavik scanner's: the printer's minimum trail offset
}  // namespace page_record

// Sensor flags bits 3 and 4: the sensor's front end is the external one (and its sides' pixels
// come interleaved).
inline constexpr uint32_t kExternalAfeFlag = 0x08;
inline constexpr uint32_t kExternalAfeFlags = 0x18;

// The page scanner with the external front end (its record's sensor flag bit 3, its dark model
// following the external offset) or the internal one (neither bit).
SORVEL_EXPORT void SetPageFrontEnd(HalvoScannerState& state, bool external);

// Adds the page scanner's and the Tavik scanner's rows to the family simulators (the simulator
// calls it through SimFamily_Register; a test host may call it itself).
SORVEL_EXPORT void RegisterPageSimulator();

}  // namespace sim
