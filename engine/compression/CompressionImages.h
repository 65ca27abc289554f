// The images the compression thread's steps hand each other: BMP file images and packed DIBs
// in work memory, with the pixel-per-metre values of the scanner's resolutions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "compression/Reductions.h"
#include "imaging/Dib.h"
#include "imaging/WorkMemory.h"

namespace compression {

// A converter's result: a BMP file image (14-byte file header, then a packed DIB).
struct BmpImage {
    imaging::WorkMemory file;
    size_t size = 0;  // bytes of the whole file image

    explicit operator bool() const { return bool(file); }
    // The packed DIB behind the file header, as the reductions and encoders take it.
    BYTE* Dib() const { return file ? file.get() + imaging::kBmpFileHeaderSize : nullptr; }
};

// An image a step works on: one it was given (borrowed) or a conversion's result (owned, in
// work memory).
class WorkImage {
public:
    WorkImage() = default;
    explicit WorkImage(BYTE* borrowed) : dib_(borrowed) {}
    WorkImage(imaging::WorkMemory memory, size_t dibOffset)
        : memory_(std::move(memory)), dib_(memory_ ? memory_.get() + dibOffset : nullptr) {}

    explicit operator bool() const { return dib_ != nullptr; }
    BYTE* Dib() const { return dib_; }

    // The result of an image-library conversion: `convert(out)` fills `out` with a packed DIB
    // and returns its positive size. The conversion runs first and its memory is taken after
    // it: handing both to one call as arguments would leave their order to the compiler.
    template <typename Convert>
    static WorkImage FromLibrary(Convert&& convert) {
        imaging::WorkMemory out;
        const int result = convert(out);
        if (result <= 0 || !out) return {};
        return WorkImage(std::move(out), 0);
    }
    // The result of a native converter: `convert(bmp)` fills a BMP file image and returns its size.
    template <typename Convert>
    static WorkImage FromConverter(Convert&& convert) {
        BmpImage bmp;
        const size_t size = convert(bmp);
        if (!size || !bmp) return {};
        return WorkImage(std::move(bmp.file), imaging::kBmpFileHeaderSize);
    }

private:
    imaging::WorkMemory memory_;
    BYTE* dib_ = nullptr;
};

// The image reduced with a reduction code (ReduceImgDpi for 8 bits, ReduceTrueColorImgDpi for
// 24 bits, halved as `colourHalving` says); code 0 gives the image back, a failed reduction an
// empty image.
WorkImage ReduceWorkImage(WorkImage image, uint32_t code, uint32_t logSerial,
                          ColourHalving colourHalving = ColourHalving::NotAboveHalf);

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
