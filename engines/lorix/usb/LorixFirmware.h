// The programs the Lorix USB driver layer loads into a scanner's USB controller, built with the
// engine (firmware/MakeLorixFirmware.cpp writes them at build time): the Lorix program and the
// program for the other maker's boards, as Intel HEX texts, and the RAM loader as a table of
// load records.
#pragma once

#include <cstdint>

namespace lorix {

extern const char kLorixUsbFirmware[];
extern const uint32_t kLorixUsbFirmwareLength;  // 110,358 characters
extern const char kMyLorixUsbFirmware[];
extern const uint32_t kMyLorixUsbFirmwareLength;  // 93,582 characters

// The RAM loader: kUsbRamLoaderRecords records of kLoadRecordBytes each, the last one the end
// of the table. A record: u8 length (at most 16), a zero byte, u16 RAM address (least
// significant byte first), u8 type (0 data, else the end of the table), 16 data bytes, a zero
// byte.
inline constexpr uint32_t kLoadRecordBytes = 22;
inline constexpr uint32_t kLoadRecordData = 16;
extern const uint8_t kUsbRamLoader[];
extern const uint32_t kUsbRamLoaderRecords;

}  // namespace lorix
