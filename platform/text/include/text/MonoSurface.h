// A one-bit drawing surface: each pixel is ink or paper. Text and bitmaps are drawn onto it and it
// is handed on as packed rows.
#pragma once

#include <cstdint>
#include <vector>

namespace text {

class MonoSurface {
public:
    MonoSurface() = default;
    MonoSurface(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Ink(int x, int y) const;
    // Points outside the surface are left alone.
    void SetInk(int x, int y);
    bool Blank() const;

    // The surface turned counter-clockwise by `quarterTurns` quarter turns (0 to 3, taken modulo 4).
    MonoSurface Rotated(int quarterTurns) const;

    // Rows packed one bit per pixel, most significant bit first, each row padded to a multiple
    // of `rowAlignment` bytes, the top row first. A set bit is paper, a clear bit ink, as in a
    // bitmap whose palette is {black, white}.
    std::vector<uint8_t> PackedRows(int rowAlignment) const;
    static int PackedRowBytes(int width, int rowAlignment);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> ink_;  // one byte per pixel, row after row from the top
};

}  // namespace text
