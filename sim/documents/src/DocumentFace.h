// One printed face of a document at a resolution, before it is laid on the track: the paper
// and its pattern, the printed and the handwritten ink, and what each light sees of them.
#pragma once

#include <cstdint>
#include <vector>

#include "documents/SideRenderer.h"

namespace documents {

class DocumentFace {
public:
    // The face of `side` as it is printed (not turned for an upside-down document), one pixel
    // per 1/dpi inch; the code line is printed on the front.
    DocumentFace(const DocumentDescription& document, Side side, double dpi);

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Reflectance 0..1 in `channel`, Width() x Height() values row after row from the face's
    // bottom edge upwards.
    std::vector<float> Reflectance(Channel channel) const;

private:
    // Adds the share of every pixel that the rectangle covers (pixel units, y upwards).
    void Fill(std::vector<float>& layer, double left, double bottom, double right, double top) const;
    void DrawCodeline(const DocumentDescription& document, double dpi);
    void DrawPattern(const Background& background, uint32_t seed, double dpi);

    int width_ = 0;
    int height_ = 0;
    Background background_;
    std::vector<float> pattern_;  // share of the pattern's ink, 0..1; empty without a pattern
    std::vector<float> printed_;  // share of printed ink
    std::vector<float> pen_;      // share of pen ink
    uint64_t grainSeed_ = 0;      // the paper's grain
    double fade_ = 0;             // share of every ink faded away
};

}  // namespace documents
