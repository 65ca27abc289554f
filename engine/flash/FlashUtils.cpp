// The flash image: partition map, calibration area, packed compensation tables and work table.
#include "flash/FlashUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/Crc32Static.h"

namespace {

// Offsets and sizes of partitions 0 to 12; partition 13 (the firmware) runs to the used size.
constexpr CFlashUtils::Partition kPartitionMap[CFlashUtils::kPartitions] = {
    {0x0, 0x101D0},     // FW_BOOT
    {0x101D0, 512},     // CHECKSUM
    {0x103D0, 512},     //
    {0x105D0, 0x8C40},  //
    {0x19210, 0x8C40},  // calibration area
    {0x21E50, 512},     //
    {0x22050, 512},     // SPREAD
    {0x22250, 0xA500},  // HISTORY
    {0x2C750, 512},     // MTR_TABLE
    {0x2C950, 512},     // MANUFACTURING
    {0x2CB50, 0xCC30},  // SHADING_TABLE
    {0x39780, 512},     // CIS_TABLE
    {0x39980, 512},     // UPGRADE_TEST
    {0x39B80, 0},       // FIRMARE
};

// Unpacked rows and calibration bytes that the calibration area is built from.
constexpr uint32_t kFrontBaseRow = 0x1FE000;
constexpr uint32_t kRearBaseRow = 0x1FE500;
constexpr uint32_t kFrontColourRow = 0x1FEA00;
constexpr uint32_t kRearColourRow = 0x1FEF00;
constexpr uint32_t kCalibrationBytes = 0x1FF400;  // 8 bytes, then 2 at 0x1FF408
constexpr uint32_t kCalibrationByteCount = 10;

constexpr uint32_t kEntryAreaEnd = CFlashUtils::kFlagsByteOffset - 1;  // last byte of entry 1
constexpr uint8_t kFlagsAllowed = 0x11;
constexpr uint8_t kMaxIndexByte = 63;

constexpr FlashLayout kDefaultLayout = [] {
    FlashLayout layout{CFlashUtils::kImageSize, 512, {}, CFlashUtils::kTableSize, CFlashUtils::kTableSize};
    std::copy(std::begin(kPartitionMap), std::end(kPartitionMap), layout.partitions);
    return layout;
}();
static_assert(kDefaultLayout.TablesVersionOffset() == CFlashUtils::kTablesVersionOffset);
static_assert(kDefaultLayout.CrcOffset() == CFlashUtils::kCrcOffset);
static_assert(kDefaultLayout.CrcCoverage() == CFlashUtils::kCrcCoverage);
static_assert(kDefaultLayout.CalibrationAreaSize() == CFlashUtils::kCalibrationAreaSize);
static_assert(kDefaultLayout.WorkTableSize() == CFlashUtils::kWorkTableSize);
static_assert(kDefaultLayout.FirmwareOffset() == CFlashUtils::kFirmwarePartitionOffset);

}  // namespace

CFlashUtils::CFlashUtils(const uint8_t* image) : CFlashUtils(kDefaultLayout, image) {}

CFlashUtils::CFlashUtils(const FlashLayout& layout, const uint8_t* image)
    : layout_(layout), image_(layout.imageSize, 0), workTable_(layout.WorkTableSize(), 0) {
    if (image) std::memcpy(image_.data(), image, layout.imageSize);
    InitPartitionTable();
    SetImageSize(layout.imageSize);
}

const FlashLayout& CFlashUtils::DefaultLayout() { return kDefaultLayout; }

uint32_t CFlashUtils::ImageBytes() const { return layout_.imageSize; }
uint32_t CFlashUtils::RowBytes() const { return layout_.rowBytes; }
uint32_t CFlashUtils::WorkTableBytes() const { return layout_.WorkTableSize(); }
uint32_t CFlashUtils::TablesVersionOffset() const { return layout_.TablesVersionOffset(); }
uint32_t CFlashUtils::CrcOffset() const { return layout_.CrcOffset(); }

CFlashUtils::~CFlashUtils() = default;

void CFlashUtils::InitPartitionTable() {
    std::copy(std::begin(layout_.partitions), std::end(layout_.partitions), partitions_.begin());
}

uint32_t CFlashUtils::PartitionCount() const { return layout_.partitionCount; }

void CFlashUtils::SetPartition(uint32_t index, uint32_t offset, uint32_t size) {
    if (index < PartitionCount()) partitions_[index] = {offset, size};
}

int CFlashUtils::SetImageSize(uint32_t size) {
    // An image that ends before the firmware partition would give it a negative size.
    if (size > layout_.imageSize || size < layout_.FirmwareOffset()) return 0;
    usedSize_ = size;
    partitions_[FirmwarePartition()].size = size - layout_.FirmwareOffset();
    return 1;
}

CFlashUtils::Partition CFlashUtils::GetPartition(uint32_t index) const {
    return index < PartitionCount() ? partitions_[index] : Partition{0, 0};
}

CFlashUtils::Partition CFlashUtils::MapPartition(uint32_t index) {
    return index < kPartitions ? kPartitionMap[index] : Partition{0, 0};
}

int CFlashUtils::LoadImageFromFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    // One byte more than the image holds tells a file that is too long.
    std::vector<uint8_t> bytes(layout_.imageSize + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError || got > layout_.imageSize) return 0;
    return LoadImageFromMemory(bytes.data(), static_cast<uint32_t>(got));
}

int CFlashUtils::LoadImageFromMemory(const uint8_t* bytes, uint32_t length) {
    if (!bytes || length < layout_.FirmwareOffset()) return 0;
    const uint32_t taken = std::min(length, layout_.imageSize);
    std::memcpy(image_.data(), bytes, taken);
    return SetImageSize(taken);
}

uint32_t CFlashUtils::PartitionRoom(uint32_t index) const {
    const FlashLayout& l = layout_;
    return index + 1 < l.partitionCount ? l.partitions[index + 1].offset - l.partitions[index].offset
                                        : l.imageSize - l.partitions[index].offset;
}

uint8_t* CFlashUtils::GetPartitionData(uint32_t index, uint32_t* size, uint8_t* image) {
    if (index >= PartitionCount()) return nullptr;
    if (size) *size = partitions_[index].size;
    return Target(image) + partitions_[index].offset;
}

int CFlashUtils::CopyPartition(uint32_t index, const uint8_t* source, uint32_t size) {
    if (!source || index >= PartitionCount()) return 0;
    if (size == 0) size = partitions_[index].size;
    const uint32_t offset = partitions_[index].offset;
    // A partition moved by a table the device gave still ends within the image.
    if (size == 0 || size > PartitionRoom(index) || offset > layout_.imageSize || size > layout_.imageSize - offset)
        return 0;
    std::memcpy(image_.data() + offset, source + offset, size);
    partitions_[index].size = size;
    return 1;
}

int32_t CFlashUtils::FindFirstDifference(const uint8_t* bytes, uint32_t length) const {
    if (!bytes) return 0;
    const uint32_t count = std::min(length, layout_.imageSize);
    const auto own = std::mismatch(image_.begin(), image_.begin() + count, bytes).first;
    return own == image_.begin() + count ? -1 : static_cast<int32_t>(own - image_.begin());
}

uint16_t CFlashUtils::GetTablesVersion(const uint8_t* image) const {
    const uint8_t* at = Target(image) + layout_.TablesVersionOffset();
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

void CFlashUtils::SetTablesVersion(uint8_t first, uint8_t second, uint8_t* image) {
    uint8_t* at = Target(image) + layout_.TablesVersionOffset();
    at[0] = first;
    at[1] = second;
}

// The CRC covers the image but its last four bytes with the stored CRC field counted as zeros, so
// that a stored CRC can be checked against the image that holds it.
uint32_t CFlashUtils::GetCrc(const uint8_t* image, bool compute) const {
    const uint8_t* bytes = Target(image);
    if (!compute) {
        uint32_t stored;
        std::memcpy(&stored, bytes + layout_.CrcOffset(), 4);
        return stored;
    }
    const uint32_t coverage = layout_.CrcCoverage();
    std::vector<uint8_t> copy(bytes, bytes + coverage);
    std::memset(copy.data() + layout_.CrcOffset(), 0, 4);
    uint32_t crc = 0;
    CCrc32Static::ComputeCrc32(copy.data(), coverage, crc);
    return crc;
}

uint32_t CFlashUtils::UpdateCrc(uint8_t* image) {
    const uint32_t crc = GetCrc(image, true);
    std::memcpy(Target(image) + layout_.CrcOffset(), &crc, 4);
    return crc;
}

bool CFlashUtils::IsCrcValid(const uint8_t* image) const { return GetCrc(image, false) == GetCrc(image, true); }

uint8_t* CFlashUtils::GetTableAddress(uint32_t table, uint8_t* image) {
    return table < kTables ? Target(image) + kTableAreaOffset + layout_.rowBytes * table : nullptr;
}

uint8_t* CFlashUtils::GetWorkTableAddress(uint32_t slot, uint8_t* base) {
    if (slot >= kWorkSlots) return nullptr;
    return (base ? base : workTable_.data()) + layout_.rowBytes * slot;
}

uint32_t CFlashUtils::GetCompTableIndex(bool rear, uint32_t colour) {
    if (colour >= 1 && colour <= 4) return (rear ? 7 : 3) + colour;
    return rear ? 3 : 2;
}

int CFlashUtils::PackCompensationRow(uint32_t table, const uint8_t* values, uint32_t count, uint8_t* image,
                                     uint32_t format) {
    uint8_t* out = GetTableAddress(table, image);
    if (!out || format != kPackedFormat) return 0;
    std::memset(out, 0, layout_.rowBytes);
    if (count == 0) return 1;
    if (!values || count > layout_.rowCodes) return 0;
    // A last group of fewer than four values is completed with zeros, never read past the row.
    for (uint32_t group = 0; group * 4 < count; ++group) {
        uint8_t v[4] = {};
        for (uint32_t k = 0; k < 4 && group * 4 + k < count; ++k) v[k] = values[group * 4 + k] & 0x3F;
        uint8_t* at = out + 3 * group;
        at[0] = static_cast<uint8_t>(v[0] << 2 | v[1] >> 4);
        at[1] = static_cast<uint8_t>((v[1] & 0x0F) << 4 | v[2] >> 2);
        at[2] = static_cast<uint8_t>((v[2] & 0x03) << 6 | v[3]);
    }
    return 1;
}

int CFlashUtils::BuildCalibrationArea(uint8_t* image) {
    if (layout_.imageSize < kCalibrationBytes + kCalibrationByteCount) return 0;
    uint8_t* target = Target(image);
    // The rows are read from a copy: packing writes into the same image.
    const std::vector<uint8_t> copy(target, target + layout_.imageSize);
    struct RowTables {
        uint32_t row;
        uint32_t tables[5];
        uint32_t count;
    };
    constexpr RowTables kRows[] = {
        {kFrontBaseRow, {0}, 1},
        {kRearBaseRow, {1}, 1},
        {kFrontColourRow, {2, 4, 5, 6, 7}, 5},
        {kRearColourRow, {3, 8, 9, 10, 11}, 5},
    };
    for (const RowTables& r : kRows)
        for (uint32_t k = 0; k < r.count; ++k)
            if (!PackCompensationRow(r.tables[k], copy.data() + r.row, layout_.rowCodes, target)) return 0;
    std::memcpy(target + kIndexByteOffset, copy.data() + kCalibrationBytes, kCalibrationByteCount);
    UpdateCrc(target);
    return 1;
}

int CFlashUtils::PrepareCompensationTables(bool rear, uint32_t pattern, uint32_t colour1, uint32_t colour2,
                                           uint32_t colour3) {
    if (pattern > 4) return 0;
    std::memcpy(GetWorkTableAddress(rear ? 1 : 0), GetTableAddress(rear ? 1 : 0), layout_.rowBytes);
    uint32_t colours[3];
    switch (pattern) {
        case 0: colours[0] = colours[1] = colours[2] = colour1; break;
        case 2: colours[0] = colour1, colours[1] = colour2, colours[2] = colour1; break;
        case 4: colours[0] = colour1, colours[1] = colours[2] = colour2; break;
        default: colours[0] = colour1, colours[1] = colour2, colours[2] = colour3; break;
    }
    const uint32_t firstSlot = rear ? 5 : 2;
    for (uint32_t pass = 0; pass < 3; ++pass)
        std::memcpy(GetWorkTableAddress(firstSlot + pass), GetTableAddress(GetCompTableIndex(rear, colours[pass])),
                    layout_.rowBytes);
    std::memcpy(GetWorkTableAddress(8), GetGainTableAddress(), kGainTableSize);
    return 1;
}

int CFlashUtils::LoadCompensationBlock(const uint8_t* bytes, uint32_t length) {
    if (!bytes || length == 0) return 0;
    // A scanner's compensation block is longer than the twelve tables; the version and the CRC
    // that follow them are the image's own.
    std::memcpy(GetTableArea(), bytes, std::min(length, kTables * layout_.rowBytes));
    return 1;
}

int CFlashUtils::GetCalibrationEntry(uint32_t entry, uint8_t* out, uint32_t length, const uint8_t* image) const {
    if (entry > 1 || !out || length == 0) return 0;
    const uint32_t from = kCalibrationEntryOffset + 4 * entry;
    std::memcpy(out, Target(image) + from, std::min({length, 8u, kEntryAreaEnd + 1 - from}));
    return 1;
}

int CFlashUtils::SetCalibrationEntry(uint32_t entry, const uint8_t* bytes, uint32_t length) {
    if (entry > 1 || !bytes || length == 0) return 0;
    const uint32_t to = kCalibrationEntryOffset + 4 * entry;
    std::memcpy(image_.data() + to, bytes, std::min({length, 8u, kEntryAreaEnd + 1 - to}));
    return 1;
}

uint8_t CFlashUtils::GetIndexByte(const uint8_t* image) const { return Target(image)[kIndexByteOffset]; }

int CFlashUtils::SetIndexByte(uint8_t value) {
    if (value > kMaxIndexByte) return 0;
    image_[kIndexByteOffset] = value;
    return 1;
}

uint8_t CFlashUtils::GetFlagsByte(const uint8_t* image) const { return Target(image)[kFlagsByteOffset]; }

int CFlashUtils::SetFlagsByte(uint8_t value) {
    if (value & ~kFlagsAllowed) return 0;
    image_[kFlagsByteOffset] = value;
    return 1;
}

uint16_t CFlashUtils::GetHeaderWord(const uint8_t* image) const {
    const uint8_t* at = Target(image) + kHeaderWordOffset;
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

void CFlashUtils::SetHeaderWord(uint16_t value, uint8_t* image) {
    uint8_t* at = Target(image) + kHeaderWordOffset;
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

uint8_t CFlashUtils::GetHeaderByte(const uint8_t* image) const { return Target(image)[kHeaderByteOffset]; }

void CFlashUtils::SetHeaderByte(uint8_t value, uint8_t* image) { Target(image)[kHeaderByteOffset] = value; }

int CFlashUtils::CopyCalibrationArea(const uint8_t* source) {
    if (!source) return 0;
    std::memcpy(image_.data() + kHeaderWordOffset, source + kHeaderWordOffset, layout_.CalibrationAreaSize());
    return 1;
}

uint8_t* CFlashUtils::GetGainTableAddress(uint8_t* image) { return Target(image) + kGainTableOffset; }

int CFlashUtils::GetGainTable(uint8_t* out, uint32_t length, const uint8_t* image) const {
    if (!out || length == 0) return 0;
    std::memcpy(out, Target(image) + kGainTableOffset, std::min(length, kGainTableSize));
    return 1;
}

int CFlashUtils::SetGainTable(const uint8_t* bytes, uint32_t length, uint8_t* image) {
    if (!bytes || length < kGainTableSize) return 0;
    std::memcpy(Target(image) + kGainTableOffset, bytes, kGainTableSize);
    return 1;
}

int CFlashUtils::CompareGainTable(const uint8_t* bytes, uint32_t length, const uint8_t* image) const {
    if (!bytes || length == 0) return 0;
    return std::memcmp(bytes, Target(image) + kGainTableOffset, std::min(length, kGainTableSize)) == 0 ? 1 : 0;
}

bool CFlashUtils::IsGainTableValid(const uint8_t* image) const {
    const uint8_t first = Target(image)[kGainTableOffset];
    return first >= 1 && first <= 254;
}

double CFlashUtils::GetGainFactor(uint32_t index) const {
    return index < kGainTableSize ? image_[kGainTableOffset + index] / 64.0 : 1.0;
}

uint32_t CFlashUtils::GetGainCode(double factor) const {
    if (factor <= GetGainFactor(0)) return 0;
    if (factor >= GetGainFactor(kGainTableSize - 1)) return kGainTableSize - 1;
    for (uint32_t i = 1; i < kGainTableSize; ++i) {
        const double above = GetGainFactor(i);
        if (above <= factor) continue;
        return factor - GetGainFactor(i - 1) > above - factor ? i : i - 1;
    }
    return kGainTableSize - 1;
}
