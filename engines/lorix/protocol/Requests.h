// The Lorix scanner's wire beyond its USB identity and loader (LorixUsb.h): its vendor requests
// and link commands, one row each, shared by the engine and the simulated scanner. Link frames
// are the shared link's (protocol/LinkFrames.h); a Lorix reply frame states its data length in
// byte 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "lorix/protocol/LorixUsb.h"
#include "protocol/LinkFrames.h"

namespace lorix {

using namespace linkframe;

enum Request : uint8_t {
    kFpgaCheck = 25,          // IN: wValue the board word; one FPGA status byte
    kBoardMode = 25,          // IN / OUT: wValue the board word, wIndex the mode flag (OUT)
    kFranking = 26,           // OUT: 13 bytes of franking parameters
    kFpgaProgramming = 32,    // OUT: one bitstream chunk
    kWriteEeprom = 33,        // OUT: wValue the address (8 or above), 1 to 32 bytes
    kImageLeds = 35,          // OUT: image LED currents
    kAdGains = 36,            // OUT: analog front-end gains
    kAdOffsets = 37,          // OUT: the six analog front-end offsets
    kDataSize = 38,           // IN (third generation): 4 bytes, the MICR count or an image size
    kAcquiredData = 39,       // IN: wValue the data selector, wIndex the blocks; one status byte, then bulk
    kInkjetData = 40,         // OUT: 3-byte ink-jet header, then bulk
    kPrintPulse = 41,         // OUT: one byte, the print pulse value
    kDeviceFeatures = 44,     // OUT: 5 or 18 bytes
    kDpm = 52,                // OUT: wValue the DPM mode; one byte
    kAcquisitionDpi = 53,     // OUT: four resolution bytes
    kColourDepth = 54,        // OUT: front and rear colour depth
    kDoubleFeedSetting = 57,  // OUT: wIndex the caller's; one byte
    kDoubleFeedResult = 64,   // IN: wIndex 0, 1 or 2
    kSerialWrite = 65,        // OUT: wValue the port; 1 to 255 bytes
    kSerialLength = 66,       // IN: wValue the port; one byte, the bytes waiting
    kSerialRead = 67,         // IN: wValue the port; 1 to 255 bytes
    kSerialBaud = 68,         // OUT: 4 bytes, the rate high byte first
    kFlashCommand = 69,       // IN: wValue 0 read / 1 write, wIndex the flash mode word; one byte
    kRebootBoard = 70,        // OUT: one byte
    kCompensationTable = 71,  // OUT: the caller's wValue, wIndex and table
    kPrinterStatus = 72,      // IN: 4 bytes
    kQvtWarming = 73,         // OUT: wValue on or off; one byte
    kQvtTemperature = 74,     // IN: 4 bytes
    kQvtWarmingTarget = 74,   // OUT: one byte
    kMagCardData = 75,        // IN: the card data
    kMagCardPolling = 75,     // OUT: one byte, on or off
    kModuleData = 76,         // IN (wValue 1 or 2) / OUT (wValue 0): board module data
    kPhotocellLut = 77,       // OUT: the double-feed photocell table
    kGammaLut = 78,           // OUT: the gamma correction table
};

// The two serial ports of the pass-through (wValue of requests 65 to 67).
enum SerialPort : uint16_t { kBoardPort = 0, kFpgaPort = 1 };
inline constexpr uint32_t kMaxSerialBytes = 255;
inline constexpr uint32_t kMaxBaudRate = 57600;
inline constexpr uint32_t kMaxEepromRead = 128;
inline constexpr uint32_t kMaxEepromWrite = 32;
inline constexpr uint32_t kFirstWritableEeprom = 8;
inline constexpr uint32_t kPrinterStatusBytes = 4;

// The bulk IN endpoint of a pipe number of request 39's reads (pipes 0 to 3).
inline constexpr uint8_t ReadEndpoint(uint32_t pipe) { return static_cast<uint8_t>(0x82 + 2 * (pipe & 3)); }
// Request 39: the data selector's low four bits choose the data and their pipe.
enum DataSelector : uint32_t { kMicrData = 0, kFrontData = 1, kRearData = 2 };
inline constexpr uint32_t kMicrBlockBytes = 128;
inline constexpr uint32_t kImageBlockBytes = 8192;
inline constexpr uint32_t kMicrTimeout = 8192;
inline constexpr uint32_t kImageTimeout = 0xE000;

enum LinkCode : uint16_t {
    kLinkPhotos = 0x0000,
    kLinkJumpers = 0x0001,
    kLinkStatusByte = 0x0002,
    kLinkPowerVoltageFirst = 0x0003,  // 0x0003 + the voltage's index
    kLinkCaptureStart = 0x0005,
    kLinkCaptureStop = 0x0006,
    kLinkSolenoid = 0x0008,
    kLinkLed = 0x0009,
    kLinkMotorFirst = 0x000A,  // 0x000A + the motor, 0 to 4
    kLinkSetPhotocellDac = 0x000F,
    kLinkGetPhotocellDac = 0x0010,
    kLinkMicrSampling = 0x0013,
    kLinkLoadCompensation = 0x0017,
    kLinkFreeTrack = 0x0103,
    kLinkGetSorterParameter = 0x0104,
    kLinkSendSorterParameter = 0x0105,
    kLinkSorterError = 0x0106,
    kLinkDataSize = 0x0107,  // second generation: the MICR count or an image size
    kLinkJamDocument = 0x010C,
    kLinkDocumentLength = 0x010D,
    kLinkSwitchAlign = 0x010F,
    kLinkHostDisconnection = 0x0110,
};
inline constexpr uint32_t kPowerVoltages = 2;  // 0x0003 and 0x0004: 0x0005 starts the capture
inline constexpr uint32_t kMotors = 5;
inline constexpr uint32_t kMotorsWithDirection = 3;

// The reply lengths of the queries; a reply is its data and kReplyOverhead bytes.
inline constexpr uint32_t kPhotosReplyBytes = 11;
inline constexpr uint32_t kPowerVoltageReplyBytes = 10;
inline constexpr uint32_t kByteReplyBytes = 9;
inline constexpr uint32_t kWordReplyBytes = 12;
inline constexpr uint32_t kSorterParameterReplyBytes = 56;
inline constexpr uint32_t kSorterParameterDataBytes = 48;
inline constexpr uint32_t kMaxReplyData = kSorterParameterDataBytes;
inline constexpr uint32_t kJamDocumentReplyBytes = 28;
inline constexpr uint32_t kFeedParametersThird = 17;

// One link command: its code, target, length byte, the parameter bytes that follow and the
// length of its reply (0: no reply is read). The motor commands carry 1 in their length byte
// whatever follows.
struct LinkRow {
    uint16_t code;
    uint8_t target;
    uint8_t lengthByte;
    uint8_t parameterBytes;
    uint8_t replyBytes;
};

// The link commands of the scanner. A code has two rows where its parameters differ: the
// feed by generation, the size query by what it asks, the identifier query with or without its
// selector.
inline constexpr LinkRow kLinkRows[] = {
    {kLinkPhotos, kFrameQuery, 0, 0, kPhotosReplyBytes},
    {kLinkJumpers, kFrameQuery, 0, 0, kByteReplyBytes},
    {kLinkStatusByte, kFrameQuery, 0, 0, kByteReplyBytes},
    {kLinkPowerVoltageFirst, kFrameQuery, 0, 0, kPowerVoltageReplyBytes},
    {kLinkPowerVoltageFirst + 1, kFrameQuery, 0, 0, kPowerVoltageReplyBytes},
    {kLinkCaptureStart, kFrameCommand, 1, 1, 0},
    {kLinkCaptureStop, kFrameCommand, 1, 1, 0},
    {kLinkSolenoid, kFrameCommand, 1, 1, 0},
    {kLinkLed, kFrameCommand, 1, 1, 0},
    {kLinkMotorFirst, kFrameCommand, 1, 3, 0},
    {kLinkMotorFirst + 1, kFrameCommand, 1, 3, 0},
    {kLinkMotorFirst + 2, kFrameCommand, 1, 3, 0},
    {kLinkMotorFirst + 3, kFrameCommand, 1, 1, 0},
    {kLinkMotorFirst + 4, kFrameCommand, 1, 1, 0},
    {kLinkSetPhotocellDac, kFrameCommand, 2, 2, 0},
    {kLinkGetPhotocellDac, kFrameQuery, 1, 1, kByteReplyBytes},
    {kLinkMicrSampling, kFrameQuery, 1, 1, 0},
    {kLinkFirmwareVersion, kFrameCommand, 0, 0, kFirmwareReplyBytes},
    {kLinkLoadCompensation, kFrameCommand, 0, 0, 0},
    {kLinkFeedDocument, kFrameCommand, kFeedParameterBytes, kFeedParameterBytes, 0},
    {kLinkFeedDocument, kFrameCommand, kFeedParametersThird, kFeedParametersThird, 0},
    {kLinkSetPocket, kFrameCommand, 5, 5, 0},
    {kLinkStatus, kFrameQuery, 0, 0, kStatusReplyBytes},
    {kLinkFreeTrack, kFrameCommand, 1, 1, 0},
    {kLinkGetSorterParameter, kFrameQuery, 2, 2, kSorterParameterReplyBytes},
    {kLinkSendSorterParameter, kFrameCommand, 4, 4, 0},
    {kLinkSorterError, kFrameQuery, 0, 0, kWordReplyBytes},
    {kLinkDataSize, kFrameQuery, 1, 1, kWordReplyBytes},
    {kLinkDataSize, kFrameQuery, 2, 2, kWordReplyBytes},
    {kLinkDataId, kFrameQuery, 1, 1, kDataIdReplyBytes},
    {kLinkDataId, kFrameQuery, 0, 0, kWordReplyBytes},
    {kLinkNewDocId, kFrameQuery, 0, 0, kNewDocIdReplyBytes},
    {kLinkInPocketId, kFrameQuery, 0, 0, kWordReplyBytes},
    {kLinkJamDocuments, kFrameQuery, 0, 0, kWordReplyBytes},
    {kLinkJamDocument, kFrameQuery, 4, 4, kJamDocumentReplyBytes},
    {kLinkDocumentLength, kFrameCommand, 4, 4, kWordReplyBytes},
    {kLinkSwitchAlign, kFrameCommand, 0, 0, 0},
    {kLinkHostDisconnection, kFrameCommand, 0, 0, 0},
};

// The index of the row of `code` with `parameterBytes` after its header; the table's size when
// the scanner has none.
constexpr size_t LinkRowIndex(uint16_t code, uint32_t parameterBytes) {
    size_t i = 0;
    while (i < std::size(kLinkRows) && !(kLinkRows[i].code == code && kLinkRows[i].parameterBytes == parameterBytes))
        ++i;
    return i;
}
// That row; null when the scanner has none.
constexpr const LinkRow* FindLinkRow(uint16_t code, uint32_t parameterBytes) {
    const size_t i = LinkRowIndex(code, parameterBytes);
    return i < std::size(kLinkRows) ? &kLinkRows[i] : nullptr;
}

// The firmware version reply's data: the text, its zero byte, then the four version bytes, most
// significant first, within the 32 data bytes; so the text has at most 27 characters.
inline constexpr uint32_t kFirmwareDataBytes = kFirmwareReplyBytes - kReplyOverhead;
inline constexpr uint32_t kMaxFirmwareText = kFirmwareDataBytes - 5;

// The text frame of the ink-jet buffer: {0x54, 0x02, buffer 0 to 9, the length as 8 upper-case
// hexadecimal digits, least significant first, 0x03}, without CRC.
inline constexpr uint8_t kTextFrameTarget = 0x54;
inline constexpr uint32_t kTextFrameBytes = 12;
inline constexpr uint32_t kTextFrameBuffers = 10;

}  // namespace lorix
