// The training-set file of the magnetic E-13B recogniser: layout, checks, reading and writing.
//
// All numbers little-endian, doubles IEEE-754 binary64, no padding:
//   0    256          header (TrainingFileHeader, then reserved bytes)
//   256  14 × L × 8   class means, class 1 first, L doubles each
//        14 × L × 8   standard deviations, same order
//        L × C × 8    component weights, sample position 0 first, C per position
//        C × 8        projection offset
//        T × C × 4    training samples projected onto the components, C signed integers each
//        T × 4        their class numbers 1 to 14
//   total − 4  4      CRC-32 of every byte before it
// with C components, L samples per frame and T = 14 × N training samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trelvin {

inline constexpr uint32_t kClassCount = 14;
inline constexpr uint32_t kFrameLength = 100;  // the recogniser's frames; the only usable L
inline constexpr size_t kHeaderSize = 256;
inline constexpr char kClassSymbols[] = "0123456789:;<=";

struct TrainingFileHeader {
    uint32_t totalLength = 0;
    uint32_t family = 0;
    uint32_t algorithmVersion = 0;
    uint32_t headVersion = 0;
    uint32_t matrixVersion = 0;
    uint32_t components = 0;       // C
    uint32_t frameLength = 0;      // L
    uint32_t samplesPerClass = 0;  // N

    uint32_t TotalSamples() const { return kClassCount * samplesPerClass; }
};

// The tables of one training set, wherever they are stored. Row-major, as in the file.
struct TrainingTables {
    uint32_t components = 0;
    uint32_t frameLength = 0;
    uint32_t samples = 0;                      // T
    const double* avg = nullptr;               // kClassCount × L
    const double* devStd = nullptr;            // kClassCount × L
    const double* wRed = nullptr;              // L × C
    const double* projectionOffset = nullptr;  // C
    const int32_t* dataFast = nullptr;         // T × C
    const int32_t* labels = nullptr;           // T, 1 to kClassCount
};

// Reads the header fields (the caller has checked that `size` covers the header).
TrainingFileHeader ReadHeader(const uint8_t* bytes);

// The byte count a file with this header's C, L and N must have; 0 when it would not fit
// in 32 bits.
uint64_t ExpectedFileSize(const TrainingFileHeader& header);

// The largest magnitude of a projected sample, stored or computed: 100 samples of the 16-bit
// signal on unit-length components stay far below it, and with it the squared distance over
// every component fits in 64 bits.
inline constexpr int32_t kMaxProjection = 1 << 24;

enum class FileCheck { Ok, TooShort, SizeMismatch, BadLayout, BadCrc, BadLabel, BadSample };

// Checks a file's bytes: the header against the byte count (lengths, frame length, component
// count), the layout against the header, then the CRC, then the class numbers, then the
// projected samples (within ±kMaxProjection). `storedCrc`
// and `computedCrc` are filled when the CRC was compared.
FileCheck CheckTrainingFile(const uint8_t* bytes, size_t size, uint32_t& storedCrc, uint32_t& computedCrc);

// Points `tables` into the bytes of a checked file (which must outlive them and be aligned
// for doubles).
void ViewTrainingFile(const uint8_t* bytes, TrainingTables& tables);

// Copies the tables of a checked file: the doubles (means, deviations, weights, offset) and
// the integers (samples, class numbers), each in file order.
void CopyTrainingTables(const uint8_t* bytes, std::vector<double>& doubles, std::vector<int32_t>& integers);
// Points `tables` into storage filled by CopyTrainingTables.
void ViewCopiedTables(const TrainingFileHeader& header, const std::vector<double>& doubles,
                      const std::vector<int32_t>& integers, TrainingTables& tables);

// Builds a complete file (header, tables, CRC) from the header's identity fields and tables
// whose sizes match its C, L and N; the total length is filled in.
std::vector<uint8_t> BuildTrainingFile(const TrainingFileHeader& header, const TrainingTables& tables);

}  // namespace trelvin
