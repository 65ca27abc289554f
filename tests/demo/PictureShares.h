// Shares of a picture's pixels, for the tests that look at the demo's pictures.
#pragma once

#include <QImage>
#include <functional>

namespace sorvel::test {

// The share of the pixels of a part of a picture (the whole picture by default) that pass a test.
inline double Share(const QImage& image, const std::function<bool(QRgb)>& test, QRect part = {}) {
    if (part.isNull()) part = image.rect();
    long hits = 0, all = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x, ++all)
            if (test(image.pixel(x, y))) ++hits;
    return all ? static_cast<double>(hits) / static_cast<double>(all) : 0;
}

// The snippet editor draws its zone in blue.
inline bool ZoneFrame(QRgb p) { return qBlue(p) > 150 && qRed(p) < 60 && qGreen(p) < 60; }

// A cheque's paper: grey, neither print nor background.
inline bool GreyPaper(QRgb p) { return qGray(p) > 90 && qGray(p) < 230 && qRed(p) == qBlue(p); }

}  // namespace sorvel::test
