// The device page's layout: every product is truncated to a whole number.
#include "ui/PageLayout.h"

namespace demo {

namespace {

QRect Edges(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

PageLayout ComputeLayout(int W, int H) {
    const int X = H - 120;
    const int c = static_cast<int>(X * 0.02);
    const int g = static_cast<int>(W * 0.015);
    const int s = static_cast<int>(W * 0.23125);
    const int B = H - c;
    const int mainBottom = c + static_cast<int>(0.75 * X);
    const int T = mainBottom + c;
    const int smallBottom = T + static_cast<int>(0.19 * X);
    PageLayout l;
    l.main = Edges(g, c, W - g, mainBottom);
    l.small = {Edges(g, T, g + s, smallBottom), Edges(2 * g + s, T, 2 * g + 2 * s, smallBottom),
               Edges(W - 2 * g - 2 * s, T, W - 2 * g - s, smallBottom), Edges(W - g - s, T, W - g, smallBottom)};
    l.list = Edges(g, B - 120, W - 2 * g - 320, B);
    l.deviceStatus = Edges(W - g - 320, B - 120, W - g, B - 103);
    l.feedingStatus = Edges(W - g - 320, B - 100, W - g, B - 83);
    l.rejects = Edges(W - g - 320, B - 82, W - g - 220, B - 69);
    l.startStop = Edges(W - g - 312, B - 68, W - g - 252, B - 8);
    l.settings = Edges(W - g - 68, B - 68, W - g - 8, B - 8);
    l.extraButtons = {Edges(W - g - 228, B - 68, W - g - 168, B - 8), Edges(W - g - 144, B - 68, W - g - 84, B - 8)};
    return l;
}

}  // namespace demo
