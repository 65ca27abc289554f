// A side's outline of a document with its defects, as signed distances.
#include "DocumentOutline.h"

#include <cmath>

namespace documents {

// Converts a document's size and defects to inches once, so that Shaped can answer each point with
// simple arithmetic. Cuts, notches and offsets are kept in front coordinates for both sides, and a
// rear point is mirrored when it is asked about. Every shape yields a signed distance, positive
// inside, and the outline is their intersection, taken as a minimum. The plain flag must be worked
// out after the shapes and offsets are set, because Inside leaves out Shaped when it is true.
DocumentOutline::DocumentOutline(const DocumentDescription& document, Side side)
    : width_(static_cast<float>(document.widthMm / kMillimetresPerInch)),
      height_(static_cast<float>(document.heightMm / kMillimetresPerInch)),
      rear_(side == Side::Rear) {
    const ImageDefects& defects = document.defects;
    const float mm = static_cast<float>(1 / kMillimetresPerInch);
    for (const CornerCut& cut : defects.cornerCuts) {
        const bool left = cut.corner == Corner::TopLeft || cut.corner == Corner::BottomLeft;
        const bool top = cut.corner == Corner::TopLeft || cut.corner == Corner::TopRight;
        const float a = static_cast<float>(cut.widthMm) * mm, b = static_cast<float>(cut.heightMm) * mm;
        if (a <= 0 || b <= 0) continue;
        // The signs point each leg from its corner into the document. A top-right cut 0.5 wide and
        // 0.25 high stores -2 and -4, so Shaped gets -1 at the corner and 0 where a leg ends.
        Cut c{left ? 0 : width_, top ? height_ : 0, (left ? 1 : -1) / a, (top ? -1 : 1) / b, 0};
        c.norm = 1 / std::sqrt(c.inverseWidth * c.inverseWidth + c.inverseHeight * c.inverseHeight);
        cuts_.push_back(c);
    }
    for (const EdgeNotch& notch : defects.notches) {
        const float centre = static_cast<float>(notch.positionMm) * mm;
        const float half = static_cast<float>(notch.widthMm) * mm / 2, depth = static_cast<float>(notch.depthMm) * mm;
        if (half <= 0 || depth <= 0) continue;
        switch (notch.edge) {
            // The box reaches an inch past the edge, so a point in the notch close to the edge is
            // measured from the notch's real sides and not from the open one.
            case Edge::Top: notches_.push_back({centre - half, centre + half, height_ - depth, height_ + 1}); break;
            case Edge::Bottom: notches_.push_back({centre - half, centre + half, -1, depth}); break;
            case Edge::Left: notches_.push_back({-1, depth, centre - half, centre + half}); break;
            case Edge::Right: notches_.push_back({width_ - depth, width_ + 1, centre - half, centre + half}); break;
        }
    }
    if (rear_) rearShort_ = static_cast<float>(defects.rearShortMm) * mm;
    along_ = static_cast<float>(defects.piggybackAlongMm) * mm;
    across_ = static_cast<float>(defects.piggybackAcrossMm) * mm;
    plain_ = cuts_.empty() && notches_.empty() && rearShort_ <= 0 && along_ <= 0 && across_ <= 0;
    // The rear is the front mirrored: the front's left (trailing) end is the rear's right.
    visibleLeft_ = 0;
    visibleRight_ = width_ - rearShort_;
}

float DocumentOutline::Shaped(float u, float v, float inRectangle) const {
    // Defects are kept in front coordinates.
    const float uf = rear_ ? width_ - u : u;
    float inside = inRectangle;
    if (along_ > 0 || across_ > 0) {
        // The first document lies at the front's right and bottom, the second one behind it at
        // the left and top; a point inside either is inside.
        const float inFirst = std::min(std::min(uf - along_, width_ - uf), std::min(v, height_ - across_ - v));
        const float inSecond = std::min(std::min(uf, width_ - along_ - uf), std::min(v - across_, height_ - v));
        // The maximum joins the two documents, while the minimum with the rectangle keeps the
        // result inside the overall size.
        inside = std::min(inside, std::max(inFirst, inSecond));
    }
    for (const Cut& cut : cuts_)
        inside = std::min(inside, ((uf - cut.u) * cut.inverseWidth + (v - cut.v) * cut.inverseHeight - 1) * cut.norm);
    for (const Notch& notch : notches_)
        inside =
            std::min(inside, std::max(std::max(notch.u0 - uf, uf - notch.u1), std::max(notch.v0 - v, v - notch.v1)));
    if (rearShort_ > 0) inside = std::min(inside, uf - rearShort_);
    return inside;
}

}  // namespace documents
