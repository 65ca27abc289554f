// The read-through of a PNG image with libpng, one row at a time.
#include "imaging/PngCheck.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace imaging {

namespace {

struct MemorySource {
    const BYTE* data;
    size_t size;
    size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->at) png_error(png, "image ends early");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

// libpng's errors end the read through the jump set up below; its warnings are not needed.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

bool PngReadsWhole(const BYTE* data, size_t size) {
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    MemorySource source{data, size, 0};
    // Changed between the jump's set-up and a jump back to it: volatile, so it is still known there.
    png_bytep volatile row = nullptr;
    bool whole = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, ReadBytes);
        png_read_info(png, info);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
        const png_uint_32 height = png_get_image_height(png, info);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
        png_read_end(png, info);
        whole = true;
    }
    png_free(png, row);
    png_destroy_read_struct(&png, &info, nullptr);
    return whole;
}

}  // namespace imaging
