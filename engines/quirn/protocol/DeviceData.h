// The layout of the Quirn scanner's DEVICE_DATA flash block, which describes the model.
// Little-endian 32-bit words: 0 pockets, 1 documents per minute, 2 printer kind, 3 printer lines,
// 4 feature flags, 5 magnetic head, 6 configuration word, 7 alignment value, 8 highest
// resolution, 9 highest card resolution; from word 16 the capability value of each feature
// number (16 + number); from byte 320 the model text (11 bytes). A block whose pocket count is 0
// describes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quirn {

enum class PrinterKind : uint32_t { None = 0, SingleLineInkjet = 1, MultiLine = 2 };

namespace device_data {

enum Field : size_t {  // word index
    kPockets = 0,
    kDocumentsPerMinute = 1,
    kPrinter = 2,
    kPrinterLines = 3,
    kFeatureFlags = 4,
    kMicrHead = 5,
    kConfigurationWord = 6,
    kAlignmentValue = 7,
    kMaxResolution = 8,
    kCardMaxResolution = 9,
};

// Bits of the feature-flags word.
inline constexpr uint32_t kMaintenanceStation = 1u << 0;
inline constexpr uint32_t kDropCounter = 1u << 1;
inline constexpr uint32_t kMechanicalReversibility = 1u << 2;
inline constexpr uint32_t kFranking = 1u << 3;
inline constexpr uint32_t kUltrasonicDetector = 1u << 4;

inline constexpr size_t kFirstFeatureWord = 16;
inline constexpr uint32_t kFeatures = 62;
inline constexpr size_t kModelTextOffset = 320;
inline constexpr size_t kModelTextBytes = 11;
// 32 bits, rewritten (178) after a firmware download onto firmware below 0x02010004.
inline constexpr size_t kOldFirmwareParam = 924;

}  // namespace device_data
}  // namespace quirn
