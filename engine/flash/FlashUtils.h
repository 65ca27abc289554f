// The in-memory image of a scanner's flash memory and the knowledge of its layout: the
// partition map, the calibration area inside partition 4 (gain table, compensation tables
// packed six bits a value, tables-layout version, CRC-32), the work table from which the
// compensation tables for one side are prepared, and the image files of a flash update.
//
// Scanner generations lay the same image out in their own geometry (FlashLayout): the image
// size, the flash page that every partition but the firmware's is a whole number of, the
// partition map and the size of one packed compensation row; the calibration area starts at
// the same offset in every generation. The constants of the class are those of the default
// layout (an image of 0x200000 bytes, 512-byte pages, rows of 1280 bytes).
//
// Every operation that takes an image address works on that image (laid out like the own one)
// when it is given, else on the object's own image. Results are 1 for success and 0 for
// failure unless said otherwise. Values of more than one byte are little-endian unless said
// otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct FlashLayout;

class CFlashUtils {
public:
    static constexpr uint32_t kImageSize = 0x200000;
    static constexpr uint32_t kFlashReadSize = 0x100000;
    // The default layout's partitions; a layout may have up to kMaxPartitions, its last the
    // firmware's.
    static constexpr uint32_t kPartitions = 14;
    static constexpr uint32_t kMaxPartitions = 16;
    static constexpr uint32_t kBootPartition = 0;
    static constexpr uint32_t kChecksumPartition = 1;
    static constexpr uint32_t kUpgradeTestPartition = 12;
    static constexpr uint32_t kFirmwarePartition = 13;
    static constexpr uint32_t kFirmwarePartitionOffset = 236416;

    // The calibration area (absolute image offsets).
    static constexpr uint32_t kHeaderWordOffset = 119433;  // 2 bytes, big-endian
    static constexpr uint32_t kHeaderByteOffset = 119435;
    static constexpr uint32_t kGainTableOffset = 119436;  // 64 bytes
    static constexpr uint32_t kGainTableSize = 64;
    static constexpr uint32_t kIndexByteOffset = 119500;
    static constexpr uint32_t kCalibrationEntryOffset = 119501;  // two 4-byte entries
    static constexpr uint32_t kFlagsByteOffset = 119509;
    static constexpr uint32_t kTableAreaOffset = 119510;  // 12 tables of 1280 bytes
    static constexpr uint32_t kTables = 12;
    static constexpr uint32_t kTableSize = 1280;
    static constexpr uint32_t kTablesVersionOffset = 134870;
    static constexpr uint32_t kCrcOffset = 134872;
    static constexpr uint32_t kCalibrationAreaSize = 15437;  // 119433 to 134869
    static constexpr uint32_t kCrcCoverage = 0x1FFFFC;

    // The work table: slots 0 to 7 of 1280 bytes, slot 8 the 64-byte gain-table copy.
    static constexpr uint32_t kWorkSlots = 9;
    static constexpr uint32_t kWorkTableSize = 8 * kTableSize + kGainTableSize;

    // The one packed-table format: four six-bit values in three bytes.
    static constexpr uint32_t kPackedFormat = 6;

    struct Partition {
        uint32_t offset;
        uint32_t size;
    };

    // The default layout's image: a copy of the kImageSize bytes of `image`, else zeros.
    explicit CFlashUtils(const uint8_t* image = nullptr);
    // An image of `layout`: a copy of its image size of bytes of `image`, else zeros.
    explicit CFlashUtils(const FlashLayout& layout, const uint8_t* image = nullptr);
    virtual ~CFlashUtils();
    CFlashUtils(const CFlashUtils&) = delete;
    CFlashUtils& operator=(const CFlashUtils&) = delete;

    static const FlashLayout& DefaultLayout();
    const FlashLayout& Layout() const { return layout_; }
    // The bytes of the image, the row and the work table in this object's layout.
    uint32_t ImageBytes() const;
    uint32_t RowBytes() const;
    uint32_t WorkTableBytes() const;
    uint32_t TablesVersionOffset() const;
    uint32_t CrcOffset() const;

    void InitPartitionTable();
    uint32_t PartitionCount() const;
    uint32_t FirmwarePartition() const { return PartitionCount() - 1; }
    // Moves partition `index` to `offset` with `size`; an index past the layout's is ignored.
    void SetPartition(uint32_t index, uint32_t offset, uint32_t size);
    // Fails above the image size and below the start of the firmware partition, which must fit.
    int SetImageSize(uint32_t size);
    uint32_t GetImageSize() const { return usedSize_; }
    uint8_t* GetImageData() { return image_.data(); }
    const uint8_t* GetImageData() const { return image_.data(); }
    Partition GetPartition(uint32_t index) const;
    // The fixed partition map of the default layout: partitions 0 to 12 as every image has
    // them, and the start of the firmware partition (size 0 there: it runs to the used size).
    // {0, 0} above 13.
    static Partition MapPartition(uint32_t index);

    // A file longer than the image, shorter than the firmware partition's start, or one that
    // cannot be read whole, fails with the image unchanged.
    int LoadImageFromFile(const std::string& path);
    // Copies min(length, image size) bytes; a length shorter than the firmware partition's
    // start fails with the image unchanged.
    int LoadImageFromMemory(const uint8_t* bytes, uint32_t length);

    // Address of partition `index` in the image and its recorded size; null past the layout's.
    uint8_t* GetPartitionData(uint32_t index, uint32_t* size, uint8_t* image = nullptr);
    // Copies `size` bytes of the partition (0: its recorded size) from `source` into the own
    // image and records the size; a size beyond the partition's room in the image fails.
    int CopyPartition(uint32_t index, const uint8_t* source, uint32_t size);
    // Offset of the first of `length` bytes where the own image and `bytes` differ; -1 when
    // none does; 0 without bytes.
    int32_t FindFirstDifference(const uint8_t* bytes, uint32_t length) const;

    uint16_t GetTablesVersion(const uint8_t* image = nullptr) const;
    void SetTablesVersion(uint8_t first, uint8_t second, uint8_t* image = nullptr);
    // The stored CRC, or with `compute` the CRC of the image (not stored).
    uint32_t GetCrc(const uint8_t* image = nullptr, bool compute = false) const;
    // Computes the CRC, stores it and returns it.
    uint32_t UpdateCrc(uint8_t* image = nullptr);
    // True when the stored CRC is the image's CRC.
    bool IsCrcValid(const uint8_t* image = nullptr) const;

    uint8_t* GetTableAddress(uint32_t table, uint8_t* image = nullptr);
    uint8_t* GetWorkTableAddress(uint32_t slot, uint8_t* base = nullptr);
    uint8_t* GetWorkTable() { return workTable_.data(); }
    uint8_t* GetTableArea() { return image_.data() + kTableAreaOffset; }
    // Table index of a side and colour: colours 1 to 4 give 4 to 7 (front) or 8 to 11 (rear),
    // any other colour the white table, 2 (front) or 3 (rear).
    static uint32_t GetCompTableIndex(bool rear, uint32_t colour);

    // Clears table `table` and packs `count` six-bit values (at most the row's codes) into it.
    int PackCompensationRow(uint32_t table, const uint8_t* values, uint32_t count, uint8_t* image = nullptr,
                            uint32_t format = kPackedFormat);
    // Packs the unpacked rows and the calibration bytes kept at the end of the target image
    // into its calibration area and renews its CRC; only the default layout keeps them.
    int BuildCalibrationArea(uint8_t* image = nullptr);
    // Copies one side's base table, the three pass tables of `pattern` (0 to 4) and the gain
    // table into the work table.
    int PrepareCompensationTables(bool rear, uint32_t pattern, uint32_t colour1, uint32_t colour2, uint32_t colour3);
    // Copies a compensation block into the table area; what lies beyond the twelve tables is
    // not taken.
    int LoadCompensationBlock(const uint8_t* bytes, uint32_t length);

    int GetCalibrationEntry(uint32_t entry, uint8_t* out, uint32_t length, const uint8_t* image = nullptr) const;
    int SetCalibrationEntry(uint32_t entry, const uint8_t* bytes, uint32_t length);
    uint8_t GetIndexByte(const uint8_t* image = nullptr) const;
    int SetIndexByte(uint8_t value);
    uint8_t GetFlagsByte(const uint8_t* image = nullptr) const;
    int SetFlagsByte(uint8_t value);
    uint16_t GetHeaderWord(const uint8_t* image = nullptr) const;
    void SetHeaderWord(uint16_t value, uint8_t* image = nullptr);
    uint8_t GetHeaderByte(const uint8_t* image = nullptr) const;
    void SetHeaderByte(uint8_t value, uint8_t* image = nullptr);
    int CopyCalibrationArea(const uint8_t* source);

    uint8_t* GetGainTableAddress(uint8_t* image = nullptr);
    int GetGainTable(uint8_t* out, uint32_t length, const uint8_t* image = nullptr) const;
    int SetGainTable(const uint8_t* bytes, uint32_t length, uint8_t* image = nullptr);
    int CompareGainTable(const uint8_t* bytes, uint32_t length, const uint8_t* image = nullptr) const;
    bool IsGainTableValid(const uint8_t* image = nullptr) const;
    // Entry / 64 of the own gain table for index 0 to 63, 1.0 above.
    double GetGainFactor(uint32_t index) const;
    // The code of the own gain table whose factor is nearest `factor` (a tie goes lower).
    uint32_t GetGainCode(double factor) const;

private:
    uint8_t* Target(uint8_t* image) { return image ? image : image_.data(); }
    const uint8_t* Target(const uint8_t* image) const { return image ? image : image_.data(); }
    // The bytes a partition may take: up to the next partition, the last up to the image end.
    uint32_t PartitionRoom(uint32_t index) const;

    const FlashLayout& layout_;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> workTable_;
    uint32_t usedSize_ = kImageSize;
    std::array<Partition, kMaxPartitions> partitions_{};
};

// One generation's geometry of the flash image. The tables-layout version and the CRC follow
// the twelve rows; the CRC covers the image up to its last four bytes, its own field counted
// as zeros.
struct FlashLayout {
    uint32_t imageSize;
    uint32_t pageSize;
    CFlashUtils::Partition partitions[CFlashUtils::kMaxPartitions];  // the firmware's size 0
    uint32_t rowBytes;                                               // one packed compensation row
    uint32_t rowCodes;                                               // the six-bit codes it holds
    uint32_t partitionCount = CFlashUtils::kPartitions;              // the last is the firmware

    constexpr uint32_t FirmwareOffset() const { return partitions[partitionCount - 1].offset; }
    constexpr uint32_t TablesVersionOffset() const {
        return CFlashUtils::kTableAreaOffset + CFlashUtils::kTables * rowBytes;
    }
    constexpr uint32_t CrcOffset() const { return TablesVersionOffset() + 2; }
    constexpr uint32_t CrcCoverage() const { return imageSize - 4; }
    constexpr uint32_t CalibrationAreaSize() const { return TablesVersionOffset() - CFlashUtils::kHeaderWordOffset; }
    constexpr uint32_t WorkTableSize() const { return 8 * rowBytes + CFlashUtils::kGainTableSize; }
};
