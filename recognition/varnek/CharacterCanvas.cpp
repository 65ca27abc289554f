// Character canvas.
#include "CharacterCanvas.h"

#include <algorithm>

namespace varnek {

namespace {

void ShrinkTo(CBox& box, int size) {
    while (box.Height() > size) {
        ++box.top_left.y;
        --box.bottom_right.y;
    }
    while (box.Width() > size) {
        ++box.top_left.x;
        --box.bottom_right.x;
    }
}

int Offset(int size, int extent) {
    const int q = (size - extent) / 2;
    return q >= 2 ? q - 1 : q;
}

}  // namespace

cv::Mat CharacterCanvas(const cv::Mat& region, CBox& box, int size) {
    ShrinkTo(box, size);
    cv::Mat character = ClippedView(region, box);
    if (character.empty()) return {};
    // Clipping can widen a degenerate box again: the canvas takes its middle.
    const int width = std::min(character.cols, size), height = std::min(character.rows, size);
    character = character(cv::Rect((character.cols - width) / 2, (character.rows - height) / 2, width, height));
    cv::Mat canvas(size, size, CV_8UC1, cv::Scalar(255));
    character.copyTo(canvas(cv::Rect(Offset(size, width), Offset(size, height), width, height)));
    return canvas;
}

}  // namespace varnek
