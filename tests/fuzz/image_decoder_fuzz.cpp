// The recognition libraries' image decoder on any bytes: it decodes or refuses, and what it
// decodes is a whole record (every pixel there, the kind one of three, a bilevel image only
// black and white).
#include <cstdio>
#include <cstdlib>

#include "imagedecoder/ImageDecoder.h"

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
    // Every sample is read: a buffer shorter than the record says is caught here.
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t sample = image.pixels[i];
        if (image.bitsPerPixel == 1 && sample != 0 && sample != 255) {
            std::fprintf(stderr, "bilevel image with sample %u\n", sample);
            std::abort();
        }
    }
    imagedecoder::FreeImageBuffMemory(&image);
    return 0;
}
