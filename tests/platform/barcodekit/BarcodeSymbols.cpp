#include "BarcodeSymbols.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <cstring>

namespace sorvel::test {

SymbolModules EncodeSymbol(Symbology symbology, const std::string& text) {
    const auto format = symbology == Symbology::Code128 ? ZXing::BarcodeFormat::Code128 : ZXing::BarcodeFormat::QRCode;
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(format).setMargin(0).encode(text, 0, 0);
    SymbolModules symbol;
    symbol.width = matrix.width();
    symbol.height = symbology == Symbology::Code128 ? 1 : matrix.height();
    symbol.ink.resize(size_t(symbol.width) * size_t(symbol.height));
    for (int y = 0; y < symbol.height; ++y)
        for (int x = 0; x < symbol.width; ++x)
            symbol.ink[size_t(y) * size_t(symbol.width) + size_t(x)] = matrix.get(x, y);
    return symbol;
}

void GreyCanvas::Fill(int left, int top, int right, int bottom, uint8_t level) {
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, width); ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = level;
}

void DrawSymbol(GreyCanvas& canvas, const SymbolModules& symbol, int left, int top, int modulePixels, int barPixels) {
    const int rowPixels = symbol.height == 1 ? barPixels : modulePixels;
    for (int y = 0; y < symbol.height; ++y)
        for (int x = 0; x < symbol.width; ++x)
            if (symbol.Ink(x, y))
                canvas.Fill(left + x * modulePixels, top + y * rowPixels, left + (x + 1) * modulePixels,
                            top + (y + 1) * rowPixels, 0);
}

std::vector<documents::InkBox> SymbolBoxes(const SymbolModules& symbol, double leftMm, double bottomMm, double moduleMm,
                                           double barMm) {
    std::vector<documents::InkBox> boxes;
    const double rowMm = symbol.height == 1 ? barMm : moduleMm;
    for (int y = 0; y < symbol.height; ++y) {
        const double top = bottomMm + (symbol.height - y) * rowMm;
        // One box per run of ink along the row.
        for (int x = 0; x < symbol.width;) {
            if (!symbol.Ink(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < symbol.width && symbol.Ink(end, y)) ++end;
            boxes.push_back({leftMm + x * moduleMm, top - rowMm, leftMm + end * moduleMm, top});
            x = end;
        }
    }
    return boxes;
}

std::vector<uint8_t> PackedGreyDib(int width, int height, const uint8_t* pixels) {
    const uint32_t row = (uint32_t(width) + 3) / 4 * 4;
    std::vector<uint8_t> dib(40 + 1024 + row * uint32_t(height), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) dib[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    dib[12] = 1;
    dib[14] = 8;
    for (uint32_t i = 0; i < 256; ++i) dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = uint8_t(i);
    for (int y = 0; y < height; ++y)
        std::memcpy(&dib[1064 + row * uint32_t(height - 1 - y)], pixels + size_t(y) * size_t(width), size_t(width));
    return dib;
}

}  // namespace sorvel::test
