// The outline of a document as one side shows it: its rectangle less folded or torn corners,
// torn edges and what the rear sensor missed, and a second document riding behind it.
#pragma once

#include <algorithm>
#include <vector>

#include "documents/DocumentDescription.h"
#include "documents/SideRenderer.h"

namespace documents {

class DocumentOutline {
public:
    DocumentOutline(const DocumentDescription& document, Side side);

    // How far the face point (u, v) lies inside the outline, in inches (negative outside);
    // face coordinates as the side is printed, from its bottom-left corner. The renderer asks
    // this of every sample, so the plain rectangle is answered here.
    float Inside(float u, float v) const {
        const float inRectangle = std::min(std::min(u, width_ - u), std::min(v, height_ - v));
        return plain_ ? inRectangle : Shaped(u, v, inRectangle);
    }

    // The part of the face the side shows at all, from its left edge: the whole width but for
    // the rear's missed trailing end.
    double VisibleLeft() const { return visibleLeft_; }
    double VisibleRight() const { return visibleRight_; }

private:
    struct Cut {
        float u, v;           // the corner, in front coordinates
        float inverseWidth;   // 1 / leg along u, signed towards the document
        float inverseHeight;  // 1 / leg along v, signed towards the document
        float norm;           // 1 / length of the gradient of the hypotenuse's equation
    };
    struct Notch {
        float u0, u1, v0, v1;  // the notch's box in front coordinates
    };

    float Shaped(float u, float v, float inRectangle) const;

    float width_, height_;  // inches
    bool plain_ = true;
    bool rear_ = false;
    std::vector<Cut> cuts_;
    std::vector<Notch> notches_;
    float rearShort_ = 0;           // inches the rear misses of the front's left (trailing) end
    float along_ = 0, across_ = 0;  // a piggyback's offsets, inches
    double visibleLeft_ = 0, visibleRight_ = 0;
};

}  // namespace documents
