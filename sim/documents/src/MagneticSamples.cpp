// Magnetic samples from the code-line model's read-head signal.
#include "documents/MagneticSamples.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "codeline/MagneticSignal.h"

namespace documents {

namespace {

// Synthesizes the read head's signal for a document's code line and stores it as unsigned 16-bit
// little-endian samples around this baseline, filled up to whole sample groups.
constexpr int kBaseline = 32768;

}  // namespace

std::vector<uint8_t> MagneticSamples(const DocumentDescription& document, const MicrSettings& settings) {
    const double scale = settings.scale / 1000.0 * 0.25 * settings.gainFactor;
    // Written as a negation so that a NaN scale is refused too, before anything is divided by it.
    if (!(scale > 0)) throw std::invalid_argument("the MICR signal scale must be positive");
    codeline::SignalOptions options = codeline::RealisticOptions(document.font, settings.family, document.seed);
    options.documentInches = document.widthMm / kMillimetresPerInch;
    // An upside-down document passes an empty text on, so its signal has no characters and no
    // damage is set.
    const std::string_view text = document.upsideDown ? std::string_view() : std::string_view(document.codeline);
    if (!text.empty()) options.damage = document.micrDamage;
    const codeline::MagneticSignal signal = codeline::SynthesizeSignal(text, options);

    // Rounds up to whole groups: were a group 4 samples, 10 would become 12, the last two at the
    // baseline.
    const size_t count = (signal.samples.size() + kMicrSampleGroup - 1) / kMicrSampleGroup * kMicrSampleGroup;
    std::vector<uint8_t> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const double value = i < signal.samples.size() ? kBaseline + signal.samples[i] / scale : kBaseline;
        // Clamping before the cast makes a strong signal flatten at the limits and not wrap round.
        const auto raw = static_cast<uint16_t>(std::clamp<long>(std::lround(value), 0, 65535));
        bytes[2 * i] = static_cast<uint8_t>(raw);
        bytes[2 * i + 1] = static_cast<uint8_t>(raw >> 8);
    }
    return bytes;
}

}  // namespace documents
