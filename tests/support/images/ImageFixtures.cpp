// Test images and the decoders the imaging tests check against.
#include "support/images/ImageFixtures.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fixtures {
namespace {

uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void PutLe(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

void WriteInfoHeader(std::vector<uint8_t>& out, size_t at, uint32_t width, uint32_t height, int bitCount,
                     uint32_t imageSize, int32_t pelsPerMeter) {
    PutLe(out, at + 0, 40, 4);
    PutLe(out, at + 4, width, 4);
    PutLe(out, at + 8, height, 4);
    PutLe(out, at + 12, 1, 2);
    PutLe(out, at + 14, uint32_t(bitCount), 2);
    PutLe(out, at + 20, imageSize, 4);
    PutLe(out, at + 24, uint32_t(pelsPerMeter), 4);
    PutLe(out, at + 28, uint32_t(pelsPerMeter), 4);
}

void WritePalette(std::vector<uint8_t>& out, size_t at) {
    for (int i = 0; i < 256; ++i) {
        out[at + 4 * i] = out[at + 4 * i + 1] = out[at + 4 * i + 2] = uint8_t(i);
        out[at + 4 * i + 3] = 0;
    }
}

size_t PaletteBytes(int bitCount) { return bitCount == 8 ? 1024 : bitCount == 1 ? 8 : 0; }

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void OnJpegError(j_common_ptr info) { longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

}  // namespace

std::vector<uint8_t> MakeScene(uint32_t width, uint32_t height, int channels, uint32_t seed) {
    std::vector<uint8_t> out(size_t(width) * height * channels);
    uint32_t state = seed;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool stroke = ((x / 3) % 7 == 0 && (y / 9) % 3 == 1) || (y % 23 == 5 && x % 50 < 30);
            for (int c = 0; c < channels; ++c) {
                double v = 150 + 70 * std::sin((x + 13 * c) / 17.0) * std::cos((y + 7 * c) / 23.0);
                if (stroke) v = 30 + 20 * c;
                v += int(NextRandom(state) % 13) - 6;
                out[(size_t(y) * width + x) * channels + c] = uint8_t(std::fmin(255, std::fmax(0, v)));
            }
        }
    }
    return out;
}

std::vector<uint8_t> MakeNoise(size_t count, uint32_t seed) {
    std::vector<uint8_t> out(count);
    uint32_t state = seed;
    for (auto& v : out) v = uint8_t(NextRandom(state));
    return out;
}

size_t DibRowBytes(uint32_t width, const DibFormat& format) {
    const size_t bytes = (size_t(width) * format.bitCount + 7) / 8;
    return format.paddedRows ? (bytes + 3) / 4 * 4 : bytes;
}

size_t DibPixelOffset(const DibFormat& format) { return 40 + PaletteBytes(format.bitCount); }

std::vector<uint8_t> UniformDib(uint32_t width, uint32_t height, uint8_t value, const DibFormat& format) {
    const size_t offset = DibPixelOffset(format), rowBytes = DibRowBytes(width, format);
    std::vector<uint8_t> out(offset + rowBytes * height, value);
    std::memset(out.data(), 0, offset);
    WriteInfoHeader(out, 0, width, height, format.bitCount, uint32_t(rowBytes * height), format.pelsPerMeter);
    if (format.bitCount == 8) WritePalette(out, 40);
    if (format.bitCount == 1) std::memset(&out[44], 0xFF, 3);  // black, then white
    return out;
}

std::vector<uint8_t> MakeDib(const std::vector<uint8_t>& rows, uint32_t width, uint32_t height, int bitCount,
                             int64_t imageSize, int32_t pelsPerMeter) {
    const DibFormat format{bitCount, pelsPerMeter, false};
    std::vector<uint8_t> out = UniformDib(width, height, 0, format);
    if (imageSize >= 0) PutLe(out, 20, uint64_t(imageSize), 4);
    const size_t offset = DibPixelOffset(format), rowBytes = DibRowBytes(width, format);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&out[offset + (height - 1 - y) * rowBytes], &rows[y * rowBytes], rowBytes);
    return out;
}

std::vector<uint8_t> MakeBmpFile(const std::vector<uint8_t>& rows, uint32_t width, uint32_t height, int bitCount) {
    const size_t rowBytes = size_t(width) * (bitCount / 8);
    const size_t padded = (rowBytes + 3) / 4 * 4;
    const size_t palette = bitCount == 8 ? 1024 : 0;
    const size_t offset = 14 + 40 + palette;
    std::vector<uint8_t> out(offset + padded * height, 0xEE);  // padding bytes that must not show
    out[0] = 'B';
    out[1] = 'M';
    PutLe(out, 2, out.size(), 4);
    PutLe(out, 6, 0, 4);
    PutLe(out, 10, offset, 4);
    std::memset(&out[14], 0, 40);
    WriteInfoHeader(out, 14, width, height, bitCount, uint32_t(padded * height), 11811);
    if (palette) WritePalette(out, 54);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&out[offset + (height - 1 - y) * padded], &rows[y * rowBytes], rowBytes);
    return out;
}

std::vector<uint8_t> BmpFileOfDib(const std::vector<uint8_t>& dib) {
    uint16_t bitCount = 0;
    std::memcpy(&bitCount, &dib[14], 2);
    std::vector<uint8_t> out(14 + dib.size(), 0);
    out[0] = 'B';
    out[1] = 'M';
    PutLe(out, 2, out.size(), 4);
    PutLe(out, 10, 14 + 40 + PaletteBytes(bitCount), 4);
    std::copy(dib.begin(), dib.end(), out.begin() + 14);
    return out;
}

DibInfo InfoOf(const uint8_t* dib) {
    DibInfo info;
    std::memcpy(&info.width, dib + 4, 4);
    std::memcpy(&info.height, dib + 8, 4);
    std::memcpy(&info.bitCount, dib + 14, 2);
    std::memcpy(&info.imageSize, dib + 20, 4);
    std::memcpy(&info.xPelsPerMeter, dib + 24, 4);
    return info;
}

Decoded DecodeJpeg(const uint8_t* data, size_t size) {
    Decoded result;
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return Decoded{};
    }
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    for (int t = 0; t < 2; ++t)
        if (info.quant_tbl_ptrs[t])
            for (int k = 0; k < 64; ++k) result.quantisation[t][k] = info.quant_tbl_ptrs[t]->quantval[k];
    result.densityX = info.X_density;
    result.densityY = info.Y_density;
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    result.width = info.output_width;
    result.height = info.output_height;
    result.components = info.output_components;
    result.pixels.resize(size_t(result.width) * result.height * result.components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &result.pixels[size_t(info.output_scanline) * result.width * result.components];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    result.warnings = int(errors.manager.num_warnings);
    jpeg_destroy_decompress(&info);
    result.ok = true;
    return result;
}

std::vector<std::vector<int16_t>> ReadJpegCoefficients(const uint8_t* data, size_t size) {
    std::vector<std::vector<int16_t>> components;
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    jpeg_create_decompress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        std::vector<int16_t> blocks;
        // Whole MCUs: the blocks of the padding are coded too.
        const JDIMENSION wide = (component.width_in_blocks + component.h_samp_factor - 1) / component.h_samp_factor *
                                component.h_samp_factor;
        const JDIMENSION high = (component.height_in_blocks + component.v_samp_factor - 1) / component.v_samp_factor *
                                component.v_samp_factor;
        for (JDIMENSION by = 0; by < high; ++by) {
            JBLOCKARRAY row =
                info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[c], by, 1, FALSE);
            for (JDIMENSION bx = 0; bx < wide; ++bx) blocks.insert(blocks.end(), row[0][bx], row[0][bx] + 64);
        }
        components.push_back(std::move(blocks));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return components;
}

std::vector<uint8_t> EncodeWithLibjpeg(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                                       int components, int quality) {
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_create_compress(&info);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        free(buffer);
        return {};
    }
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[size_t(info.next_scanline) * width * components]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> stream(buffer, buffer + size);
    free(buffer);
    return stream;
}

Decoded DecodePng(const uint8_t* data, size_t size, bool colour) {
    Decoded result;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return result;
    image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    result.width = image.width;
    result.height = image.height;
    result.components = colour ? 3 : 1;
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    result.ok = png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return result;
}

Decoded DecodeBmp(const uint8_t* data, size_t size) {
    Decoded d;
    if (!data || size < 54 || data[0] != 'B' || data[1] != 'M') return d;
    uint32_t offset = 0, imageSize = 0;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::memcpy(&offset, data + 10, 4);
    std::memcpy(&width, data + 18, 4);
    std::memcpy(&height, data + 22, 4);
    std::memcpy(&bits, data + 28, 2);
    std::memcpy(&imageSize, data + 34, 4);
    if ((bits != 8 && bits != 24) || width <= 0 || height <= 0) return d;
    const size_t rowBytes = size_t(width) * (bits / 8);
    const size_t padded = (rowBytes + 3) / 4 * 4;
    const size_t stride = imageSize == rowBytes * size_t(height) ? rowBytes : padded;
    if (offset > size || stride * size_t(height) > size - offset) return d;
    d.width = uint32_t(width);
    d.height = uint32_t(height);
    d.components = bits / 8;
    for (int32_t row = height - 1; row >= 0; --row) {
        const uint8_t* in = data + offset + stride * size_t(row);
        for (size_t x = 0; x < size_t(width); ++x) {
            if (bits == 8) {
                d.pixels.push_back(in[x]);
                continue;
            }
            d.pixels.insert(d.pixels.end(), {in[3 * x + 2], in[3 * x + 1], in[3 * x]});
        }
    }
    d.ok = true;
    return d;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

std::vector<uint8_t> BgrToRgb(const std::vector<uint8_t>& bgr) {
    std::vector<uint8_t> rgb(bgr.size());
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
        rgb[i] = bgr[i + 2];
        rgb[i + 1] = bgr[i + 1];
        rgb[i + 2] = bgr[i];
    }
    return rgb;
}

std::vector<std::string> InflatedPdfStreams(const uint8_t* pdf, size_t size) {
    std::vector<std::string> streams;
    const std::string text(reinterpret_cast<const char*>(pdf), size);
    for (size_t at = text.find("stream\r\n"); at != std::string::npos; at = text.find("stream\r\n", at + 1)) {
        const size_t begin = at + 8, end = text.find("endstream", begin);
        if (end == std::string::npos) break;
        std::string out(1 << 20, '\0');
        uLongf length = out.size();
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(pdf + begin),
                       uLong(end - begin)) == Z_OK) {
            out.resize(length);
            streams.push_back(out);
        }
    }
    return streams;
}

std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int code = pclose(pipe);
    if (status) *status = code;
    return output;
}

}  // namespace fixtures
