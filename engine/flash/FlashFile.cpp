// The check and the sealing of flash files.
#include "flash/FlashFile.h"

#include <algorithm>
#include <cstdio>

#include "flash/FlashUtils.h"
#include "flash/FlashWords.h"

namespace flash {

namespace {

constexpr uint32_t kFirmwareOffset = CFlashUtils::kFirmwarePartitionOffset;

// Partition `index` of a file of `size` bytes: the map's, the firmware partition to the end.
CFlashUtils::Partition FilePartition(uint32_t index, uint32_t size) {
    CFlashUtils::Partition partition = CFlashUtils::MapPartition(index);
    if (index == CFlashUtils::kFirmwarePartition) partition.size = size - partition.offset;
    return partition;
}

uint8_t* ChecksumPage(uint8_t* image) {
    return image + CFlashUtils::MapPartition(CFlashUtils::kChecksumPartition).offset;
}
const uint8_t* ChecksumPage(const uint8_t* image) {
    return image + CFlashUtils::MapPartition(CFlashUtils::kChecksumPartition).offset;
}

bool SizeFits(uint32_t size) { return size > kFirmwareOffset && size <= CFlashUtils::kFlashReadSize; }

template <typename... Values>
std::string Text(const char* format, Values... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

uint32_t ChecksumWord(const uint8_t* image, uint32_t at) { return ReadLe32(ChecksumPage(image) + at); }

std::string RefuseFlashFile(const uint8_t* image, uint32_t size) {
    if (!image || !SizeFits(size))
        return Text("%u bytes: a flash file holds more than %u bytes and at most the flash's %u", size, kFirmwareOffset,
                    CFlashUtils::kFlashReadSize);
    const uint8_t* page = ChecksumPage(image);
    if (Crc32Of(page, kChecksumPageCrcAt) != ReadLe32(page + kChecksumPageCrcAt)) return "checksum page CRC mismatch";
    for (uint32_t index = 0; index < CFlashUtils::kPartitions; ++index) {
        const CFlashUtils::Partition expected = FilePartition(index, size);
        const uint8_t* entry = page + kChecksumTableAt + index * kChecksumEntryBytes;
        if (ReadLe32(entry) != expected.offset || ReadLe32(entry + 4) != expected.size)
            return Text("partition %u is not where the partition map puts it", index);
    }
    const uint32_t firmwareLength = ReadLe32(page + kChecksumFirmwareLengthAt);
    if (firmwareLength == 0 || firmwareLength > size - kFirmwareOffset)
        return Text("a firmware of %u bytes does not fit the firmware partition", firmwareLength);
    for (uint32_t index = 0; index < CFlashUtils::kPartitions; ++index) {
        if (index == CFlashUtils::kChecksumPartition) continue;
        const CFlashUtils::Partition partition = FilePartition(index, size);
        const uint8_t* entry = page + kChecksumTableAt + index * kChecksumEntryBytes;
        if (Crc32Of(image + partition.offset, partition.size) != ReadLe32(entry + 8))
            return Text("partition %u CRC mismatch", index);
    }
    const CFlashUtils::Partition boot = FilePartition(CFlashUtils::kBootPartition, size);
    if (Crc32Of(image + boot.offset, boot.size) != ReadLe32(page + kChecksumBootCrcAt)) return "boot CRC mismatch";
    if (Crc32Of(image + kFirmwareOffset, firmwareLength) != ReadLe32(page + kChecksumFirmwareCrcAt))
        return "firmware CRC mismatch";
    const CFlashUtils::Partition test = FilePartition(CFlashUtils::kUpgradeTestPartition, size);
    const uint8_t* testPage = image + test.offset;
    if (std::any_of(testPage, testPage + test.size, [](uint8_t b) { return b != kUpgradeTestFill; }))
        return "upgrade-test page is not all 0xBE";
    return {};
}

bool SealFlashFile(uint8_t* image, uint32_t size, uint32_t firmwareLength) {
    if (!image || !SizeFits(size) || firmwareLength > size - kFirmwareOffset) return false;
    const CFlashUtils::Partition test = FilePartition(CFlashUtils::kUpgradeTestPartition, size);
    std::fill(image + test.offset, image + test.offset + test.size, kUpgradeTestFill);
    uint8_t* page = ChecksumPage(image);
    const CFlashUtils::Partition boot = FilePartition(CFlashUtils::kBootPartition, size);
    WriteLe32(page + kChecksumBootCrcAt, Crc32Of(image + boot.offset, boot.size));
    WriteLe32(page + kChecksumFirmwareCrcAt, Crc32Of(image + kFirmwareOffset, firmwareLength));
    WriteLe32(page + kChecksumFirmwareLengthAt, firmwareLength);
    for (uint32_t index = 0; index < CFlashUtils::kPartitions; ++index) {
        const CFlashUtils::Partition partition = FilePartition(index, size);
        uint8_t* entry = page + kChecksumTableAt + index * kChecksumEntryBytes;
        WriteLe32(entry, partition.offset);
        WriteLe32(entry + 4, partition.size);
        WriteLe32(entry + 8,
                  index == CFlashUtils::kChecksumPartition ? 0 : Crc32Of(image + partition.offset, partition.size));
    }
    WriteLe32(page + kChecksumPageCrcAt, Crc32Of(page, kChecksumPageCrcAt));
    return true;
}

}  // namespace flash
