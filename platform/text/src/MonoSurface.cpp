// A one-bit drawing surface kept one byte per pixel, packed only when it is handed on.
#include "text/MonoSurface.h"

#include <algorithm>
#include <stdexcept>

namespace text {

MonoSurface::MonoSurface(int width, int height) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative surface size");
    width_ = width;
    height_ = height;
    ink_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}

bool MonoSurface::Ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return ink_[static_cast<size_t>(y) * width_ + x] != 0;
}

void MonoSurface::SetInk(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    ink_[static_cast<size_t>(y) * width_ + x] = 1;
}

bool MonoSurface::Blank() const {
    return std::none_of(ink_.begin(), ink_.end(), [](uint8_t v) { return v != 0; });
}

MonoSurface MonoSurface::Rotated(int quarterTurns) const {
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns == 0) return *this;
    const bool swap = turns % 2 == 1;
    MonoSurface out(swap ? height_ : width_, swap ? width_ : height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (!Ink(x, y)) continue;
            // Counter-clockwise on the screen, whose rows run downwards.
            switch (turns) {
                case 1: out.SetInk(y, width_ - 1 - x); break;
                case 2: out.SetInk(width_ - 1 - x, height_ - 1 - y); break;
                default: out.SetInk(height_ - 1 - y, x); break;
            }
        }
    }
    return out;
}

int MonoSurface::PackedRowBytes(int width, int rowAlignment) {
    const int align = std::max(1, rowAlignment);
    const int bytes = (width + 7) / 8;
    return (bytes + align - 1) / align * align;
}

std::vector<uint8_t> MonoSurface::PackedRows(int rowAlignment) const {
    const int stride = PackedRowBytes(width_, rowAlignment);
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * height_, 0xFF);
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = rows.data() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width_; ++x) {
            if (Ink(x, y)) row[x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
        }
    }
    return rows;
}

}  // namespace text
