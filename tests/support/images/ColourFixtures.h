// Cheques on coloured paper and what each acquisition colour mode should show of the paper,
// for the tests that follow a document's colours from the scan to the decoded image.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "documents/DocumentDescription.h"
#include "documents/SideRenderer.h"

namespace fixtures {

// Papers whose three colours differ clearly, mirrored between the faces, so that a swapped
// channel, a side taken for the other or a grey image where colour was asked shows.
inline constexpr documents::Colour kFrontPaper{0.85, 0.55, 0.30};
inline constexpr documents::Colour kRearPaper{0.30, 0.55, 0.85};

// A straight cheque of the seed on those papers, without a pattern.
documents::DocumentDescription ColouredCheque(uint32_t seed = 3);

// The median of one channel of interleaved samples (`channels` per pixel, rows of `width`
// pixels) over the middle half of the rectangle [left, right) x [bottom, top) in each
// direction, where the paper dominates the printing.
uint8_t MedianOfMiddle(const std::vector<uint8_t>& samples, uint32_t width, uint32_t height, int channels, int channel,
                       uint32_t left, uint32_t right, uint32_t bottom, uint32_t top);
// The same over the whole image.
inline uint8_t MedianOfMiddle(const std::vector<uint8_t>& samples, uint32_t width, uint32_t height, int channels,
                              int channel) {
    return MedianOfMiddle(samples, width, height, channels, channel, 0, width, 0, height);
}

// What each light sees of a face's paper: the sensor's level in the middle of the document,
// from a plain rendering of the face in every light (independent of the native layouts).
struct PaperLevels {
    std::map<documents::Channel, double> level;
    double Luma() const;
};
PaperLevels LevelsOf(const documents::DocumentDescription& document, documents::Side side);

// A range of levels, give or take the sensor's noise.
struct LevelRange {
    double low, high;
    bool Holds(double value) const { return value >= low && value <= high; }
};
// The grey a mode's grey image carries of the paper. Fast colour takes the luminance from the
// estimated colours at red and blue columns and the green sample itself at green ones, so its
// grey lies between the two.
LevelRange GreyLevelOf(int colourMode, const PaperLevels& paper);
// One colour of the paper in a mode's colour image: fast colour rebuilds its pixels from that
// same luminance, which shifts the green columns' colours by green - luminance.
LevelRange ColourLevelOf(int colourMode, const PaperLevels& paper, documents::Channel channel);

}  // namespace fixtures
