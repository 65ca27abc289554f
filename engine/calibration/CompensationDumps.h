// The debug dumps of the compensation tables, written when raw-image dumps are on: the set
// sent to the scanner and the compensation data it was built from, each as its bytes and as a
// text of one line per pixel (the pixel's value in each table, tab-separated, and on the first
// 64 lines the line's 16-bit word of the 128-byte block).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace calibration {

// "<prefix><serial>-AcqCompTables-Modes<front><rear>" and "<prefix><serial>-FlashCompTables",
// without the ".bin" or ".txt" that the dumps add; the prefix is the family's.
std::string SetDumpName(const char* prefix, uint32_t serial, uint8_t frontCode, uint8_t rearCode);
std::string DataDumpName(const char* prefix, uint32_t serial);

// The text of a set of kCompensationSetBytes (its eight slots) and of compensation data of
// kCompensationDataBytes (its 24 tables in block order); empty for shorter bytes.
std::string CompensationSetText(const std::vector<uint8_t>& set);
std::string CompensationDataText(const std::vector<uint8_t>& data);

// Writes `bytes` to `base`.bin and `text` to `base`.txt; false when either fails.
bool WriteCompensationDump(const std::string& base, const std::vector<uint8_t>& bytes, const std::string& text);

}  // namespace calibration
