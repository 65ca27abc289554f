// The recognition libraries' image decoder on any bytes: it decodes or refuses, and what it
// decodes is a whole record (every pixel there, the kind one of three, a bilevel image only
// black and white).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagedecoder/ImageDecoder.h"

namespace {
volatile uint64_t kept;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return -1;
    imagedecoder::DecodedImage image;
    if (imagedecoder::LoadImageFromBuffer(data, static_cast<uint32_t>(size), &image) != 0) {
        if (image.pixels) {
            std::fprintf(stderr, "a refused image left pixels\n");
            std::abort();
        }
        return 0;
    }
    const uint64_t count = uint64_t{image.height} * image.stride;
    if (!image.pixels || image.width == 0 || image.height == 0 || image.stride != image.width ||
        count > imagedecoder::kMaxPixels ||
        (image.bitsPerPixel != 1 && image.bitsPerPixel != 8 && image.bitsPerPixel != 24)) {
        std::fprintf(stderr, "bad record: %ux%u stride %u, %u bits\n", image.width, image.height, image.stride,
                     image.bitsPerPixel);
        std::abort();
    }
    // Every sample is read: a buffer shorter than the record says is caught here. Eight samples
    // are taken at a time: a byte is 0 or 255 when each of its bits equals the next, so
    // (w ^ w >> 1) & 0x7F7F... is 0 for eight bilevel samples only. What they gave is kept so
    // that the reads stay when the image is not bilevel.
    uint64_t grey = 0;
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        std::memcpy(&w, image.pixels + i, 8);
        grey |= (w ^ w >> 1) & 0x7F7F7F7F7F7F7F7F;
    }
    for (; i < count; ++i) grey |= (image.pixels[i] ^ image.pixels[i] >> 1) & 0x7F;
    kept = grey;
    if (image.bitsPerPixel == 1 && grey != 0) {
        std::fprintf(stderr, "bilevel image with a grey sample\n");
        std::abort();
    }
    imagedecoder::FreeImageBuffMemory(&image);
    return 0;
}
