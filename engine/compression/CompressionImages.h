// The images the compression thread's steps hand each other: BMP file images and packed DIBs
// in image memory, with the pixel-per-metre values of the scanner's resolutions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "imaging/Dib.h"

namespace compression {

// A converter's result: a BMP file image (14-byte file header, then a packed DIB).
struct BmpImage {
    imaging::ImageMemory file;
    size_t size = 0;  // bytes of the whole file image

    explicit operator bool() const { return bool(file); }
    // The packed DIB behind the file header, as the reductions and encoders take it.
    BYTE* Dib() const { return file ? file.get() + imaging::kBmpFileHeaderSize : nullptr; }
};

// An image a step works on: one it was given (borrowed) or a conversion's result (owned).
class WorkImage {
public:
    WorkImage() = default;
    explicit WorkImage(BYTE* borrowed) : dib_(borrowed) {}
    WorkImage(imaging::ImageMemory memory, size_t dibOffset)
        : memory_(std::move(memory)), dib_(memory_ ? memory_.get() + dibOffset : nullptr) {}

    explicit operator bool() const { return dib_ != nullptr; }
    BYTE* Dib() const { return dib_; }

    // The result of an image-library operation (positive size, packed DIB through `out`).
    static WorkImage FromLibrary(int result, BYTE* out) {
        if (result <= 0 || !out) return {};
        return WorkImage(imaging::ImageMemory(out), 0);
    }
    // The result of a native converter.
    static WorkImage FromConverter(size_t size, BmpImage& bmp) {
        if (!size || !bmp) return {};
        return WorkImage(std::move(bmp.file), imaging::kBmpFileHeaderSize);
    }

private:
    imaging::ImageMemory memory_;
    BYTE* dib_ = nullptr;
};

// The image reduced with a reduction code (ReduceImgDpi for 8 bits, ReduceTrueColorImgDpi for
// 24 bits); code 0 gives the image back, a failed reduction an empty image.
WorkImage ReduceWorkImage(WorkImage image, uint32_t code, uint32_t logSerial);

// Pixels per metre written for a resolution: dpi x 3937 / 100.
inline int32_t PelsPerMetreOf(uint32_t dpi) { return static_cast<int32_t>(dpi * 3937u / 100u); }

// Side argument of the steps: nonzero for the front, 0 for the rear.
inline bool IsFront(int side) { return side != 0; }

// The rows of an 8-bit or 24-bit packed DIB: header, palette, `stride`-byte rows.
struct DibLayout {
    imaging::BitmapInfoHeader header;
    size_t paletteBytes = 0;
    size_t stride = 0;  // bytes per stored row
    BYTE* pixels = nullptr;
};

// The layout of a DIB whose header describes a positive size, 8 or 24 bits, and an image
// size that holds `height` rows of at least the width's bytes (the row stride is image size /
// height, as the scanner's images are stored); false for anything else.
bool ReadDibLayout(const BYTE* dib, DibLayout& layout);

}  // namespace compression
