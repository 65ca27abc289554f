// The compensation dumps' names, texts and files.
#include "calibration/CompensationDumps.h"

#include <cstdio>

#include "calibration/CompensationSet.h"
#include "platform/atomic_file.h"

namespace calibration {

namespace {

constexpr uint32_t kBlockLines = kCompensationBlockBytes / 2;
constexpr uint32_t kSetSlots = 8;
constexpr uint32_t kDataTables = 24;
constexpr uint32_t kTablesPerSet = 12;

// One pixel's line: `count` values taken by `value`, then the block's word `line` on the
// first lines.
template <typename Value>
void AppendLine(std::string& text, uint32_t count, Value value, const uint8_t* block, uint32_t line) {
    char field[16];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(field, sizeof field, i ? "\t%4u" : "%4u", static_cast<unsigned>(value(i)));
        text += field;
    }
    if (line < kBlockLines) {
        std::snprintf(field, sizeof field, "\t%4u", static_cast<unsigned>(block[2 * line] | block[2 * line + 1] << 8));
        text += field;
    }
    text += '\n';
}

}  // namespace

std::string SetDumpName(const char* prefix, uint32_t serial, uint8_t frontCode, uint8_t rearCode) {
    char name[96];
    std::snprintf(name, sizeof name, "%.16s%09u-AcqCompTables-Modes%02x%02x", prefix, serial, frontCode, rearCode);
    return name;
}

std::string DataDumpName(const char* prefix, uint32_t serial) {
    char name[96];
    std::snprintf(name, sizeof name, "%.16s%09u-FlashCompTables", prefix, serial);
    return name;
}

std::string CompensationSetText(const std::vector<uint8_t>& set) {
    std::string text;
    if (set.size() < kCompensationSetBytes) return text;
    const uint8_t* block = set.data() + kSetBlockOffset;
    for (uint32_t pixel = 0; pixel < kCompensationTableBytes; ++pixel)
        AppendLine(
            text, kSetSlots, [&](uint32_t slot) { return set[kCompensationSlotBytes * slot + pixel]; }, block, pixel);
    return text;
}

std::string CompensationDataText(const std::vector<uint8_t>& data) {
    std::string text;
    if (data.size() < kCompensationDataBytes) return text;
    const uint8_t* block = data.data() + kCompensationBlockOffset;
    const auto tableByte = [&](uint32_t table, uint32_t pixel) {
        const uint32_t set = table < kTablesPerSet ? 0 : kCompensation600Offset;
        return data[set + kCompensationTableBytes * (table % kTablesPerSet) + pixel];
    };
    for (uint32_t pixel = 0; pixel < kCompensationTableBytes; ++pixel)
        AppendLine(
            text, kDataTables, [&](uint32_t table) { return tableByte(table, pixel); }, block, pixel);
    return text;
}

bool WriteCompensationDump(const std::string& base, const std::vector<uint8_t>& bytes, const std::string& text) {
    const bool binary = platform::WriteFileAtomically(base + ".bin", std::string(bytes.begin(), bytes.end()));
    return platform::WriteFileAtomically(base + ".txt", text) && binary;
}

}  // namespace calibration
