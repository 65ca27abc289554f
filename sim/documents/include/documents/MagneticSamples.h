// The magnetic read-head samples a scanner takes of a document's code line.
#pragma once

#include <cstdint>
#include <vector>

#include "documents/DocumentDescription.h"

namespace documents {

// How the scanner's magnetic channel is set: the MICR signal scale it reports (the engine
// multiplies each sample's distance from the mean by scale / 1000 x 0.25 x gain factor), the
// engine's gain factor assumed, and the scanner family whose head reads.
struct MicrSettings {
    uint32_t scale = 1000;
    double gainFactor = 1.0;
    int family = 3;

    bool operator==(const MicrSettings&) const = default;
};

// Samples are sent in whole groups of 64.
inline constexpr uint32_t kMicrSampleGroup = 64;

// 16-bit little-endian samples around 32768 over the document's length, read from the code
// line's right end. A document without a code line, or fed upside down so that its code line
// passes above the head, gives the head's noise alone. The same document gives the same samples.
std::vector<uint8_t> MagneticSamples(const DocumentDescription& document, const MicrSettings& settings);

}  // namespace documents
