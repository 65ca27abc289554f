// Coloured cheques and the paper's levels in each light.
#include "support/images/ColourFixtures.h"

#include <algorithm>

#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"

namespace fixtures {

using documents::Channel;

documents::DocumentDescription ColouredCheque(uint32_t seed) {
    auto cheque = documents::MakeCheque(codeline::Font::E13B, seed);
    cheque.tiltDegrees = 0;
    cheque.front.background = {kFrontPaper, kFrontPaper, documents::Background::Pattern::None};
    cheque.rear.background = {kRearPaper, kRearPaper, documents::Background::Pattern::None};
    return cheque;
}

uint8_t MedianOfMiddle(const std::vector<uint8_t>& samples, uint32_t width, uint32_t height, int channels, int channel,
                       uint32_t left, uint32_t right, uint32_t bottom, uint32_t top) {
    std::vector<uint8_t> values;
    const uint32_t x0 = left + (right - left) / 4, x1 = right - (right - left) / 4;
    const uint32_t y0 = bottom + (top - bottom) / 4, y1 = top - (top - bottom) / 4;
    for (uint32_t y = y0; y < y1 && y < height; ++y)
        for (uint32_t x = x0; x < x1 && x < width; ++x)
            values.push_back(samples[(size_t(y) * width + x) * channels + channel]);
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double PaperLevels::Luma() const {
    return 0.299 * level.at(Channel::Red) + 0.587 * level.at(Channel::Green) + 0.114 * level.at(Channel::Blue);
}

PaperLevels LevelsOf(const documents::DocumentDescription& document, documents::Side side) {
    const documents::SideSettings settings{200, 1, documents::kTrackFloorMm};
    const documents::TrackGeometry track = documents::TrackFor(settings);
    const std::vector<Channel> lights = {Channel::Red,   Channel::Green,    Channel::Blue,
                                         Channel::White, Channel::Infrared, Channel::Ultraviolet};
    const documents::SidePicture picture = documents::RenderSide(document, side, track, lights);
    const documents::Placement placement = documents::PlaceDocument(document, side, track);
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    for (const auto& corner : placement.corners) {
        left = std::min(left, corner.column);
        right = std::max(right, corner.column);
        bottom = std::min(bottom, corner.row);
        top = std::max(top, corner.row);
    }
    PaperLevels levels;
    for (const Channel light : lights)
        levels.level[light] = MedianOfMiddle(picture.Plane(light), picture.columns, picture.rows, 1, 0, uint32_t(left),
                                             uint32_t(right), uint32_t(bottom), uint32_t(top));
    return levels;
}

namespace {

LevelRange Around(double a, double b) { return {std::min(a, b) - 8, std::max(a, b) + 8}; }

}  // namespace

LevelRange GreyLevelOf(int colourMode, const PaperLevels& paper) {
    switch (colourMode) {
        case 7: return Around(paper.level.at(Channel::Infrared), paper.level.at(Channel::Infrared));
        case 2: return Around(paper.Luma(), paper.level.at(Channel::Green));
        case 6: return Around(paper.Luma(), paper.Luma());
        default: return Around(paper.level.at(Channel::White), paper.level.at(Channel::White));  // white light
    }
}

LevelRange ColourLevelOf(int colourMode, const PaperLevels& paper, Channel channel) {
    const double level = paper.level.at(channel);
    return Around(level, colourMode == 2 ? level + paper.level.at(Channel::Green) - paper.Luma() : level);
}

}  // namespace fixtures
