// Layout checks, views, copies and building of training-set files.
#include "recognition/TrainingFile.h"

#include <bit>
#include <cstring>

#include "common/Crc32Static.h"

static_assert(std::endian::native == std::endian::little, "training files are read in place as little-endian");

namespace trelvin {

namespace {

uint32_t Word(const uint8_t* bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Byte counts of the parts, in file order.
struct Layout {
    uint64_t avg, devStd, wRed, offset, dataFast, labels;

    explicit Layout(const TrainingFileHeader& h)
        : avg(uint64_t{kClassCount} * h.frameLength * 8),
          devStd(avg),
          wRed(uint64_t{h.frameLength} * h.components * 8),
          offset(uint64_t{h.components} * 8),
          dataFast(uint64_t{h.TotalSamples()} * h.components * 4),
          labels(uint64_t{h.TotalSamples()} * 4) {}

    uint64_t Doubles() const { return avg + devStd + wRed + offset; }
    uint64_t Integers() const { return dataFast + labels; }
};

}  // namespace

TrainingFileHeader ReadHeader(const uint8_t* bytes) {
    TrainingFileHeader h;
    h.totalLength = Word(bytes, 0);
    h.family = Word(bytes, 4);
    h.algorithmVersion = Word(bytes, 8);
    h.headVersion = Word(bytes, 12);
    h.matrixVersion = Word(bytes, 16);
    h.components = Word(bytes, 20);
    h.frameLength = Word(bytes, 24);
    h.samplesPerClass = Word(bytes, 28);
    return h;
}

uint64_t ExpectedFileSize(const TrainingFileHeader& header) {
    // N is limited so that T = 14 × N cannot wrap.
    if (header.samplesPerClass > UINT32_MAX / kClassCount) return 0;
    const Layout layout(header);
    const uint64_t size = kHeaderSize + layout.Doubles() + layout.Integers() + 4;
    return size > UINT32_MAX ? 0 : size;
}

FileCheck CheckTrainingFile(const uint8_t* bytes, size_t size, uint32_t& storedCrc, uint32_t& computedCrc) {
    if (!bytes || size < kHeaderSize + 4) return FileCheck::TooShort;
    const TrainingFileHeader header = ReadHeader(bytes);
    if (header.totalLength != size) return FileCheck::SizeMismatch;
    if (header.frameLength != kFrameLength || header.components == 0 || header.components > header.frameLength ||
        header.samplesPerClass == 0 || ExpectedFileSize(header) != size)
        return FileCheck::BadLayout;
    storedCrc = Word(bytes, size - 4);
    CCrc32Static::ComputeCrc32(bytes, static_cast<uint32_t>(size - 4), computedCrc);
    if (storedCrc != computedCrc) return FileCheck::BadCrc;
    const Layout layout(header);
    const uint8_t* labels = bytes + kHeaderSize + layout.Doubles() + layout.dataFast;
    for (uint32_t i = 0; i < header.TotalSamples(); ++i) {
        const int32_t label = static_cast<int32_t>(Word(labels, size_t{i} * 4));
        if (label < 1 || label > static_cast<int32_t>(kClassCount)) return FileCheck::BadLabel;
    }
    const uint8_t* samples = bytes + kHeaderSize + layout.Doubles();
    for (uint64_t i = 0; i < layout.dataFast / 4; ++i) {
        const int32_t value = static_cast<int32_t>(Word(samples, i * 4));
        if (value < -kMaxProjection || value > kMaxProjection) return FileCheck::BadSample;
    }
    return FileCheck::Ok;
}

void ViewTrainingFile(const uint8_t* bytes, TrainingTables& tables) {
    const TrainingFileHeader header = ReadHeader(bytes);
    const Layout layout(header);
    const uint8_t* at = bytes + kHeaderSize;
    tables.components = header.components;
    tables.frameLength = header.frameLength;
    tables.samples = header.TotalSamples();
    tables.avg = reinterpret_cast<const double*>(at);
    tables.devStd = reinterpret_cast<const double*>(at += layout.avg);
    tables.wRed = reinterpret_cast<const double*>(at += layout.devStd);
    tables.projectionOffset = reinterpret_cast<const double*>(at += layout.wRed);
    tables.dataFast = reinterpret_cast<const int32_t*>(at += layout.offset);
    tables.labels = reinterpret_cast<const int32_t*>(at + layout.dataFast);
}

void CopyTrainingTables(const uint8_t* bytes, std::vector<double>& doubles, std::vector<int32_t>& integers) {
    const Layout layout(ReadHeader(bytes));
    doubles.resize(layout.Doubles() / 8);
    integers.resize(layout.Integers() / 4);
    std::memcpy(doubles.data(), bytes + kHeaderSize, layout.Doubles());
    std::memcpy(integers.data(), bytes + kHeaderSize + layout.Doubles(), layout.Integers());
}

void ViewCopiedTables(const TrainingFileHeader& header, const std::vector<double>& doubles,
                      const std::vector<int32_t>& integers, TrainingTables& tables) {
    const Layout layout(header);
    tables.components = header.components;
    tables.frameLength = header.frameLength;
    tables.samples = header.TotalSamples();
    tables.avg = doubles.data();
    tables.devStd = tables.avg + layout.avg / 8;
    tables.wRed = tables.devStd + layout.devStd / 8;
    tables.projectionOffset = tables.wRed + layout.wRed / 8;
    tables.dataFast = integers.data();
    tables.labels = tables.dataFast + layout.dataFast / 4;
}

std::vector<uint8_t> BuildTrainingFile(const TrainingFileHeader& header, const TrainingTables& tables) {
    const Layout layout(header);
    const uint64_t total = ExpectedFileSize(header);
    std::vector<uint8_t> bytes(total, 0);
    PutWord(bytes, 0, static_cast<uint32_t>(total));
    PutWord(bytes, 4, header.family);
    PutWord(bytes, 8, header.algorithmVersion);
    PutWord(bytes, 12, header.headVersion);
    PutWord(bytes, 16, header.matrixVersion);
    PutWord(bytes, 20, header.components);
    PutWord(bytes, 24, header.frameLength);
    PutWord(bytes, 28, header.samplesPerClass);
    uint8_t* at = bytes.data() + kHeaderSize;
    auto put = [&at](const void* source, uint64_t length) {
        std::memcpy(at, source, length);
        at += length;
    };
    put(tables.avg, layout.avg);
    put(tables.devStd, layout.devStd);
    put(tables.wRed, layout.wRed);
    put(tables.projectionOffset, layout.offset);
    put(tables.dataFast, layout.dataFast);
    put(tables.labels, layout.labels);
    uint32_t crc = 0;
    CCrc32Static::ComputeCrc32(bytes.data(), static_cast<uint32_t>(total - 4), crc);
    PutWord(bytes, total - 4, crc);
    return bytes;
}

}  // namespace trelvin
