// In-memory files for libtiff: reading our containers, coding bitmaps with its G4 coder.
#include "support/images/TiffFixtures.h"

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>

namespace fixtures {
namespace {

// A file in memory behind libtiff's client procedures.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const size_t n = std::min(size_t(size), file->bytes.size() - std::min(file->position, file->bytes.size()));
    std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += n;
    return tmsize_t(n);
}
tmsize_t Write(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->position + size_t(size) > file->bytes.size()) file->bytes.resize(file->position + size_t(size));
    std::memcpy(file->bytes.data() + file->position, buffer, size_t(size));
    file->position += size_t(size);
    return size;
}
toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position : file->bytes.size();
    file->position = size_t(base + offset);
    return file->position;
}
int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

TIFF* Open(MemoryFile& file, const char* mode) {
    return TIFFClientOpen("memory", mode, &file, Read, Write, Seek, Close, Size, Map, Unmap);
}

// libtiff reports through process-wide handlers; the tests collect the errors and ignore the
// warnings (the old-style JPEG notice among them).
thread_local std::string* g_messages = nullptr;
void OnError(const char* module, const char* format, va_list args) {
    if (!g_messages) return;
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    *g_messages += std::string(module ? module : "") + ": " + text + "\n";
}
struct Handlers {
    explicit Handlers(std::string* messages) {
        g_messages = messages;
        TIFFSetErrorHandler(OnError);
        TIFFSetWarningHandler(nullptr);
    }
    ~Handlers() { g_messages = nullptr; }
};

}  // namespace

TiffFile ReadTiff(const uint8_t* data, size_t size) {
    TiffFile result;
    Handlers handlers(&result.messages);
    MemoryFile file{std::vector<uint8_t>(data, data + size)};
    TIFF* tiff = Open(file, "rm");
    if (!tiff) return result;
    result.ok = true;
    do {
        TiffPage page;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &page.compression);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
        const char* software = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_SOFTWARE, &software) && software) page.software = software;
        std::vector<uint32_t> abgr(size_t(page.width) * page.height);
        if (abgr.empty() ||
            !TIFFReadRGBAImageOriented(tiff, page.width, page.height, abgr.data(), ORIENTATION_TOPLEFT, 1))
            result.ok = false;
        page.rgb.resize(abgr.size() * 3);
        for (size_t i = 0; i < abgr.size(); ++i) {
            page.rgb[3 * i] = uint8_t(TIFFGetR(abgr[i]));
            page.rgb[3 * i + 1] = uint8_t(TIFFGetG(abgr[i]));
            page.rgb[3 * i + 2] = uint8_t(TIFFGetB(abgr[i]));
        }
        result.pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    if (!result.messages.empty()) result.ok = false;
    return result;
}

Bitmap BitmapOfDib(const uint8_t* dib) {
    int32_t width, height;
    uint32_t imageSize;
    std::memcpy(&width, dib + 4, 4);
    std::memcpy(&height, dib + 8, 4);
    std::memcpy(&imageSize, dib + 20, 4);
    Bitmap bitmap{uint32_t(width), uint32_t(height), std::vector<uint8_t>(size_t(width) * height)};
    const size_t stride = imageSize / uint32_t(height);
    for (uint32_t y = 0; y < bitmap.height; ++y) {
        const uint8_t* row = dib + 48 + (bitmap.height - 1 - y) * stride;
        for (uint32_t x = 0; x < bitmap.width; ++x)
            bitmap.white[size_t(y) * width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
    }
    return bitmap;
}

std::vector<uint8_t> DibOfBitmap(const Bitmap& bitmap) {
    const size_t stride = (bitmap.width + 31) / 32 * 4;
    std::vector<uint8_t> dib(48 + stride * bitmap.height, 0);
    const int32_t width = int32_t(bitmap.width), height = int32_t(bitmap.height);
    const uint32_t size = 40, imageSize = uint32_t(stride * bitmap.height);
    const uint16_t planes = 1, bits = 1;
    std::memcpy(&dib[0], &size, 4);
    std::memcpy(&dib[4], &width, 4);
    std::memcpy(&dib[8], &height, 4);
    std::memcpy(&dib[12], &planes, 2);
    std::memcpy(&dib[14], &bits, 2);
    std::memcpy(&dib[20], &imageSize, 4);
    dib[44] = dib[45] = dib[46] = 255;
    for (uint32_t y = 0; y < bitmap.height; ++y) {
        uint8_t* row = &dib[48 + (bitmap.height - 1 - y) * stride];
        for (uint32_t x = 0; x < bitmap.width; ++x)
            if (bitmap.At(x, y)) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    return dib;
}

Bitmap BitmapOfPage(const TiffPage& page) {
    Bitmap bitmap{page.width, page.height, std::vector<uint8_t>(size_t(page.width) * page.height)};
    for (size_t i = 0; i < bitmap.white.size(); ++i) bitmap.white[i] = page.rgb[3 * i] == 255;
    return bitmap;
}

std::vector<uint8_t> EncodeG4WithLibtiff(const Bitmap& bitmap, double* codingSeconds) {
    std::string messages;
    Handlers handlers(&messages);
    MemoryFile file;
    TIFF* tiff = Open(file, "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, bitmap.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, bitmap.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, bitmap.height);
    const size_t rowBytes = (bitmap.width + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * bitmap.height, 0);
    for (uint32_t y = 0; y < bitmap.height; ++y)
        for (uint32_t x = 0; x < bitmap.width; ++x)
            if (!bitmap.At(x, y)) rows[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));  // 1 is black here
    const auto start = std::chrono::steady_clock::now();
    TIFFWriteEncodedStrip(tiff, 0, rows.data(), tmsize_t(rows.size()));
    if (codingSeconds) *codingSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TIFFClose(tiff);

    file.position = 0;
    TIFF* written = Open(file, "rm");
    std::vector<uint8_t> strip(TIFFRawStripSize(written, 0));
    TIFFReadRawStrip(written, 0, strip.data(), tmsize_t(strip.size()));
    TIFFClose(written);
    return strip;
}

Decoded DecodeHostImage(const uint8_t* data, size_t size) {
    if (!data || size < 8) return {};
    if (data[0] == 0xFF && data[1] == 0xD8) return DecodeJpeg(data, size);
    if (data[0] == 0x89 && data[1] == 'P') return DecodePng(data, size, size > 25 && (data[25] & 2) != 0);
    if (data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size);
    Decoded d;
    if (!(data[0] == 'I' && data[1] == 'I')) return d;
    const TiffFile file = ReadTiff(data, size);
    if (!file.ok || file.pages.empty()) return d;
    const TiffPage& page = file.pages[0];
    d.width = page.width;
    d.height = page.height;
    if (page.bitsPerSample == 1) {
        const Bitmap bitmap = BitmapOfPage(page);
        d.components = 1;
        for (uint8_t white : bitmap.white) d.pixels.push_back(white ? 255 : 0);
    } else {
        d.components = 3;
        d.pixels = page.rgb;
    }
    d.ok = true;
    return d;
}

}  // namespace fixtures
