// BMP rows read by their header; JPEG and PNG through libjpeg and libpng, whose failures come
// back here by a long jump from their error handlers. Nothing with a destructor lives in a frame
// that such a jump leaves: the pixels are filled into buffers owned by the callers' frames.
#include "RasterDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "ByteFields.h"
#include "imagedecoder/ImageDecoder.h"
#include "Luminance.h"

namespace imagedecoder {

namespace {

// One channel of a packed BMP pixel by its mask, scaled to eight bits.
struct Channel {
    uint32_t mask = 0, shift = 0, top = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (!mask) return;
        while (!(mask >> shift & 1)) ++shift;
        top = mask >> shift;
    }
    uint32_t operator()(uint32_t pixel) const { return top ? ((pixel & mask) >> shift) * 255 / top : 0; }
};

// Colour rows (three samples a pixel) to luminance.
void RgbToGrey(const uint8_t* rgb, uint32_t width, uint8_t* grey) {
    for (uint32_t x = 0; x < width; ++x, rgb += 3) grey[x] = Luminance(rgb[0], rgb[1], rgb[2]);
}

// libjpeg's errors end the decoding through `jump`; a stream that ends early is one too.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

void JpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegFail(info);
}

// Fills `pixels` (width x height) once the header is read and `pixels` sized by `size_pixels`;
// 1 on any error.
template <typename Size>
int DecodeJpegInto(const uint8_t* buffer, uint32_t size, Size size_pixels, std::vector<uint8_t>& row) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFail;
    errors.manager.emit_message = JpegMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return 1;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, buffer, size);
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : info.num_components >= 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    uint8_t* pixels = size_pixels(info.output_width, info.output_height);
    if (!pixels) {
        jpeg_destroy_decompress(&info);
        return 1;
    }
    const uint32_t components = static_cast<uint32_t>(info.output_components);
    row.resize(static_cast<size_t>(info.output_width) * components);
    while (info.output_scanline < info.output_height) {
        uint8_t* grey = pixels + static_cast<size_t>(info.output_scanline) * info.output_width;
        JSAMPROW line = components == 1 ? grey : row.data();
        jpeg_read_scanlines(&info, &line, 1);
        if (components == 3) RgbToGrey(row.data(), info.output_width, grey);
        // Adobe's CMYK is stored inverted: each sample times the inverted black is the channel.
        if (components == 4)
            for (uint32_t x = 0; x < info.output_width; ++x) {
                const uint8_t* s = &row[size_t{4} * x];
                grey[x] = Luminance(s[0] * s[3] / 255u, s[1] * s[3] / 255u, s[2] * s[3] / 255u);
            }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

struct PngSource {
    const uint8_t* data;
    size_t size, position;
};

void PngRead(png_structp png, png_bytep into, size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) png_error(png, "cut short");
    std::memcpy(into, source->data + source->position, length);
    source->position += length;
}

void PngWarning(png_structp, png_const_charp) {}
[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// As DecodeJpegInto; the rows are read whole (every pass of an interlaced image) into `rows`.
template <typename Size>
int DecodePngInto(const uint8_t* buffer, uint32_t size, Size size_pixels, std::vector<uint8_t>& rows,
                  std::vector<png_bytep>& starts) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarning);
    if (!png) return 1;
    png_infop info = png_create_info_struct(png);
    PngSource source{buffer, size, 0};
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return 1;
    }
    png_set_read_fn(png, &source, PngRead);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const uint32_t channels = png_get_channels(png, info);
    uint8_t* pixels = size_pixels(width, height);
    if (!pixels || (channels != 1 && channels != 3) || png_get_rowbytes(png, info) != size_t{width} * channels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 1;
    }
    rows.resize(channels == 1 ? 0 : size_t{width} * height * channels);
    starts.resize(height);
    for (uint32_t y = 0; y < height; ++y)
        starts[y] = channels == 1 ? pixels + size_t{y} * width : rows.data() + size_t{y} * width * channels;
    png_read_image(png, starts.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (channels == 3)
        for (uint32_t y = 0; y < height; ++y) RgbToGrey(starts[y], width, pixels + size_t{y} * width);
    return 0;
}

// Sizes `out` for the decoder once it knows the image; null for one of no or too many pixels.
auto Sizer(Samples* out) {
    return [out](uint32_t width, uint32_t height) -> uint8_t* {
        if (width == 0 || height == 0 || uint64_t{width} * height > kMaxPixels) return nullptr;
        out->width = width;
        out->height = height;
        out->pixels.assign(size_t{width} * height, 0);
        return out->pixels.data();
    };
}

int Finish(int status, Samples* out) {
    if (status != 0) *out = Samples();
    return status;
}

}  // namespace

int DecodeBmp(const uint8_t* b, uint32_t size, Samples* out) {
    const uint32_t offset = ReadUint32(b + 10), infoSize = ReadUint32(b + 14);
    const int32_t signedHeight = ReadInt32(b + 22);
    const uint32_t width = ReadUint32(b + 18), bits = ReadUint16(b + 28), compression = ReadUint32(b + 30);
    const bool topDown = signedHeight < 0;
    const uint32_t height = topDown ? 0u - static_cast<uint32_t>(signedHeight) : static_cast<uint32_t>(signedHeight);
    const size_t rowBytes = (size_t{width} * bits + 31) / 32 * 4;
    // The palette of an image of up to eight bits, its entries blue, green, red and a spare byte.
    std::vector<uint8_t> palette(256, 0);
    if (bits <= 8) {
        const uint32_t used = ReadUint32(b + 46), most = 1u << bits;
        const uint32_t entries = used == 0 || used > most ? most : used;
        const uint64_t start = uint64_t{14} + infoSize;
        if (start + uint64_t{4} * entries > size) return 1;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = b + start + size_t{4} * i;
            palette[i] = Luminance(e[2], e[1], e[0]);
        }
    }
    // Packed pixels of 16 and 32 bits: by their bit fields, or five bits a channel and eight.
    const bool fields = compression == 3;
    if (fields && size < 66) return 1;
    const Channel red(fields ? ReadUint32(b + 54) : bits == 16 ? 0x7C00u : 0xFF0000u);
    const Channel green(fields ? ReadUint32(b + 58) : bits == 16 ? 0x03E0u : 0x00FF00u);
    const Channel blue(fields ? ReadUint32(b + 62) : bits == 16 ? 0x001Fu : 0x0000FFu);
    if (!Sizer(out)(width, height)) return 1;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = b + offset + rowBytes * (topDown ? y : height - 1 - y);
        uint8_t* grey = out->pixels.data() + size_t{y} * width;
        for (uint32_t x = 0; x < width; ++x) {
            switch (bits) {
                case 1: grey[x] = palette[row[x / 8] >> (7 - x % 8) & 1]; break;
                case 4: grey[x] = palette[row[x / 2] >> (x % 2 ? 0 : 4) & 15]; break;
                case 8: grey[x] = palette[row[x]]; break;
                case 24: grey[x] = Luminance(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
                default: {
                    const uint32_t pixel = bits == 16 ? ReadUint16(row + 2 * x) : ReadUint32(row + 4 * x);
                    grey[x] = Luminance(red(pixel), green(pixel), blue(pixel));
                }
            }
        }
    }
    return 0;
}

int DecodeJpeg(const uint8_t* buffer, uint32_t size, Samples* out) {
    std::vector<uint8_t> row;
    return Finish(DecodeJpegInto(buffer, size, Sizer(out), row), out);
}

int DecodePng(const uint8_t* buffer, uint32_t size, Samples* out) {
    std::vector<uint8_t> rows;
    std::vector<png_bytep> starts;
    return Finish(DecodePngInto(buffer, size, Sizer(out), rows, starts), out);
}

}  // namespace imagedecoder
