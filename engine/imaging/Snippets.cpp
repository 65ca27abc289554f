// Zone arithmetic, cutting with orientation, and the snippet encodings.
#include "imaging/Snippets.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/Binarisation.h"
#include "imaging/Dib.h"
#include "imaging/JpegWriters.h"
#include "imaging/WorkMemory.h"
#include "platform/registry.h"

using namespace imaging;

namespace {

// Headers and two-entry palette of a bitonal BMP file together; bitonal::kPixelOffset is the same
// distance measured from the DIB header, without the file header.
constexpr size_t kBitonalPixelOffset = kBmpFileHeaderSize + bitonal::kPixelOffset;  // 62

// A zone in pixels: X from the left, Y from the bottom (memory rows).
struct PixelZone {
    // 64 bits wide, so that edge sums and unit products stay exact. Values may be negative or
    // reach past the image until ClipZone has run; CutZone relies on a clipped zone.
    int64_t x, y, width, height;
};

// The image a snippet is cut from.
struct SourceImage {
    const BYTE* pixels;
    int64_t width, height;
    // Distance between rows in bytes: width x bytes per pixel for a packed DIB, the caller's own
    // value for raw pixels.
    size_t stride;
    int bytesPerPixel;
    BitmapInfoHeader header;  // the header the snippet's header starts from
    const BYTE* Row(int64_t y) const { return pixels + size_t(y) * stride; }
};

// How bitonal snippets are made.
enum class Binarisation { Adaptive, Otsu, Raw };

// The "staticBinarization" value, or false when it cannot be read.
bool ReadStaticBinarisation(DWORD& value) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSnippetBinarisationKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // On entry `size` is the room in `value`, on return the bytes stored. A longer value makes the
    // query fail, and a shorter one is caught by the size test at the end.
    DWORD type = 0, size = sizeof value;
    const LONG result =
        RegQueryValueEx(key, kStaticBinarisationValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && size == sizeof value;
}

// Checks and clips a zone against the image (-9 when it lies outside or is empty); the
// all-zero zone becomes the whole image.
int ClipZone(PixelZone& zone, int64_t imageWidth, int64_t imageHeight) {
    // Runs before clipping, while negative sizes and far-off corners are still visible. A zone
    // that merely touches an edge passes here, is clipped to size 0 and is rejected further down.
    if (zone.x > imageWidth || zone.y > imageHeight || zone.x + zone.width < 0 || zone.y + zone.height < 0 ||
        zone.height < 0 || zone.width < 0)
        return kOutsideImage;
    // Cuts off the part left of the image and keeps the right edge: x -10 with width 50 becomes x
    // 0 with width 40.
    if (zone.x < 0) {
        zone.width += zone.x;
        zone.x = 0;
    }
    if (zone.y < 0) {
        zone.height += zone.y;
        zone.y = 0;
    }
    // Needs x and y already at 0 or more. In an image 1000 wide, x 900 with width 200 is cut to
    // width 100.
    zone.width = std::min(zone.width, imageWidth - zone.x);
    zone.height = std::min(zone.height, imageHeight - zone.y);
    // Height 0 is accepted just for the all-zero zone. The width test comes after this block so
    // that it also catches the whole of an image without columns.
    if (zone.height == 0) {
        if (zone.width != 0 || zone.x != 0 || zone.y != 0 || imageHeight == 0) return kOutsideImage;
        zone = {0, 0, imageWidth, imageHeight};
    }
    if (zone.width == 0) return kOutsideImage;
    return 0;
}

// Odd codes exchange width and height. The constants whose cases in ZonePixelOf take zx from y
// must therefore be odd, or the output size would not match the zone and reads would leave it.
bool Turned(int32_t orientation) { return orientation & 1; }

// The zone pixel (column, row from the zone's top) that output pixel (x, y from the top)
// shows.
void ZonePixelOf(int32_t orientation, int64_t x, int64_t y, int64_t w, int64_t h, int64_t& zx, int64_t& zy) {
    // `w` and `h` are the zone's size, not the output's. For a zone 3 wide and 2 high turned
    // anticlockwise, the output is 2 wide and 3 high, and its top left pixel (0, 0) shows zone
    // pixel (2, 0), the top right one.
    switch (orientation) {
        case kSnippetTurnedAnticlockwise: zx = w - 1 - y, zy = x; break;
        case kSnippetTurned180: zx = w - 1 - x, zy = h - 1 - y; break;
        case kSnippetTurnedClockwise: zx = y, zy = h - 1 - x; break;
        case kSnippetFlippedTopToBottom: zx = x, zy = h - 1 - y; break;
        case kSnippetTransposed: zx = y, zy = x; break;
        case kSnippetFlippedLeftToRight: zx = w - 1 - x, zy = y; break;
        case kSnippetTurnedClockwiseFlipped: zx = w - 1 - y, zy = h - 1 - x; break;
        default: zx = x, zy = y; break;
    }
}

// Copies the zone, turned, into rows of `stride` bytes (bottom-up, `outWidth` x `outHeight`).
void CutZone(const SourceImage& image, const PixelZone& zone, int32_t orientation, BYTE* out, size_t stride,
             int64_t outWidth, int64_t outHeight) {
    const int bpp = image.bytesPerPixel;
    // Unchanged and flipped top to bottom, an output row is a run of one zone row.
    const bool rowsStayRows = orientation == kSnippetUnchanged || orientation == kSnippetFlippedTopToBottom;
    for (int64_t row = 0; row < outHeight; ++row) {
        BYTE* to = out + size_t(row) * stride;
        // Clears the padding behind the pixels, so that no leftover memory contents reach the
        // file. It needs a stride of at least the row's pixel bytes.
        std::memset(to + size_t(outWidth) * bpp, 0, stride - size_t(outWidth) * bpp);
        // Rows are stored from the bottom while ZonePixelOf counts from the top, so memory row 0
        // is the last output row.
        const int64_t y = outHeight - 1 - row;
        if (rowsStayRows) {
            int64_t zx, zy;
            ZonePixelOf(orientation, 0, y, zone.width, zone.height, zx, zy);
            // Turns the row from the top back into a memory row. With zone.y 10 and height 5,
            // output row 0 has y 4: unchanged it reads memory row 10, flipped top to bottom row
            // 14.
            std::memcpy(to, image.Row(zone.y + zone.height - 1 - zy) + size_t(zone.x) * bpp, size_t(outWidth) * bpp);
            continue;
        }
        for (int64_t x = 0; x < outWidth; ++x) {
            int64_t zx, zy;
            ZonePixelOf(orientation, x, y, zone.width, zone.height, zx, zy);
            const BYTE* from = image.Row(zone.y + zone.height - 1 - zy) + size_t(zone.x + zx) * bpp;
            std::memcpy(to + size_t(x) * bpp, from, size_t(bpp));
        }
    }
}

void WriteFileHeader(BYTE* file, size_t size, size_t pixelOffset) {
    file[0] = 'B';
    file[1] = 'M';
    // File size, reserved zero and pixel offset follow the two letters without a gap, so they are
    // copied as bytes to an unaligned address.
    const uint32_t fields[3] = {uint32_t(size), 0, uint32_t(pixelOffset)};
    std::memcpy(file + 2, fields, sizeof fields);
}

// Cuts and encodes a clipped zone; `pelsPerMeter` goes into the header.
int CutAndEncode(const SourceImage& image, const PixelZone& zone, const SnippetRequest& request,
                 Binarisation binarisation, int otsuPercentage, int32_t pelsPerMeter) {
    const bool bitonalMode = request.colourMode == 1;
    const int32_t orientation = request.orientation >= 0 && request.orientation <= 7 ? request.orientation : 0;
    if (bitonalMode && image.bytesPerPixel != 1) return kNoImage;
    // 0 stands for "no JPEG" and selects BMP output below; bitonal snippets ignore the compression
    // code.
    const int quality = bitonalMode ? 0 : ParseJpegQualityCode(request.compression);
    const int64_t outWidth = Turned(orientation) ? zone.height : zone.width;
    const int64_t outHeight = Turned(orientation) ? zone.width : zone.height;
    // Keeps the sides within the header's 32-bit fields and a padded 24-bit row below 2 GB.
    if (outWidth > INT32_MAX / 4 || outHeight > INT32_MAX / 4) return kNoMemory;
    const int bpp = image.bytesPerPixel;
    // JPEG writers read rows of exactly the width; BMP files have rows of whole 4-byte units.
    const size_t rowBytes = size_t(outWidth) * bpp;
    // A BMP row of 5 colour pixels grows from 15 to 16 bytes, one of 5 grey pixels from 5 to 8.
    const size_t stride = quality ? rowBytes : (rowBytes + 3) & ~size_t(3);
    const size_t palette = bpp == 1 ? kGreyPaletteSize : 0;
    const size_t pixelOffset = kBmpFileHeaderSize + kDibHeaderSize + palette;
    const size_t imageSize = stride * size_t(outHeight);

    *request.output = nullptr;
    // One block serves all encodings: the snippet is built as a DIB behind room for the file
    // header, and bitonal output replaces the grey one in place. The owner frees it on each return
    // that does not release it to the caller.
    ImageMemory file(AllocateImageMemory(pixelOffset + imageSize));
    if (!file) return kNoMemory;
    BYTE* dib = file.get() + kBmpFileHeaderSize;
    BitmapInfoHeader header = image.header;
    header.width = int32_t(outWidth);
    header.height = int32_t(outHeight);
    header.imageSize = uint32_t(imageSize);
    header.xPelsPerMeter = header.yPelsPerMeter = pelsPerMeter;
    // A count of 0 means the full palette for the bit depth; a source with a shorter palette must
    // not pass its count on, as the palette written here is a new one.
    if (header.colorsUsed != 256 || !palette) header.colorsUsed = header.colorsImportant = 0;  // the palette written
    WriteDibHeader(dib, header);
    if (palette) WriteGreyPalette(dib + kDibHeaderSize);
    CutZone(image, zone, orientation, file.get() + pixelOffset, stride, outWidth, outHeight);

    if (bitonalMode) {
        const size_t bitonalSize = bitonal::DibBytes(uint32_t(outWidth), uint32_t(outHeight), true);
        // The grey samples are copied out first because the bitonal palette and bits are written
        // over the same block.
        if (binarisation == Binarisation::Raw) {
            // The samples are bitonal already: 0 black, anything else white.
            std::vector<BYTE> grey(file.get() + pixelOffset, file.get() + pixelOffset + imageSize);
            const size_t bitonalStride = bitonal::RowBytes(uint32_t(outWidth), true);
            header.bitCount = 1;
            header.imageSize = uint32_t(bitonalStride * size_t(outHeight));
            header.colorsUsed = header.colorsImportant = 0;
            WriteDibHeader(dib, header);
            static constexpr BYTE kBlackAndWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
            std::memcpy(dib + kDibHeaderSize, kBlackAndWhite, sizeof kBlackAndWhite);
            BYTE* bits = dib + bitonal::kPixelOffset;
            std::memset(bits, 0, header.imageSize);
            // All bits start at 0, black, and non-zero samples set theirs, leftmost pixel in the
            // highest bit: x 10 goes to byte 1 with mask 0x80 >> 2 = 0x20.
            for (int64_t y = 0; y < outHeight; ++y)
                for (int64_t x = 0; x < outWidth; ++x)
                    if (grey[size_t(y) * stride + size_t(x)])
                        bits[size_t(y) * bitonalStride + size_t(x / 8)] |= BYTE(0x80 >> (x % 8));
        } else {
            WorkMemory work = NewWorkMemory(bitonalSize);
            if (!work) return kNoMemory;
            if (binarisation == Binarisation::Otsu) {
                // Both binarisations work on the DIB in place, with `work` as their scratch
                // memory.
                BinarizeOtsu(dib, work.get(), otsuPercentage, TRUE, TRUE);
            } else if (const int result = BinarizeGrayDib(dib, work.get(), request.level, request.speed, TRUE, TRUE);
                       result <= 0) {
                // The binariser's own code of 0 or below becomes the result, and the output
                // pointer stays null.
                return result;
            }
        }
        if (request.speckFilter) RemoveSpotNoise(dib, request.speckSize);
        // The DIB's size plus the file header, since bitonalSize counts from the DIB header.
        const size_t size = kBitonalPixelOffset + (bitonalSize - bitonal::kPixelOffset);
        WriteFileHeader(file.get(), size, kBitonalPixelOffset);
        *request.output = file.release();
        return int(size);
    }
    if (quality) {
        // The JPEG is a separate buffer from the writer, and that one goes to the caller while
        // `file` is freed. On a length of 0 or below the output stays null.
        BYTE* stream = nullptr;
        const int length = bpp == 1 ? GrayDibToJpeg(dib, BYTE(quality), &stream, uint32_t(request.dpi))
                                    : ColorDibToJpeg(dib, BYTE(quality), &stream, uint32_t(request.dpi));
        if (length > 0) *request.output = stream;
        return length;
    }
    const size_t size = pixelOffset + imageSize;
    WriteFileHeader(file.get(), size, pixelOffset);
    *request.output = file.release();
    return int(size);
}

// The source DIB as an image to cut from; false for an image that is neither 8- nor 24-bit.
bool ReadSourceDib(const BYTE* dib, SourceImage& image) {
    const BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.bitCount != 8 && header.bitCount != 24) return false;
    const int bpp = header.bitCount / 8;
    // A negative width or height counts as 0, which ClipZone then reports as outside the image.
    const int64_t width = std::max<int64_t>(header.width, 0), height = std::max<int64_t>(header.height, 0);
    // Rows are taken as unpadded, and 8-bit pixels are expected behind a full 256-entry palette
    // whatever the header's colour count says.
    image = {dib + kDibHeaderSize + (bpp == 1 ? kGreyPaletteSize : 0), width, height, size_t(width) * bpp, bpp, header};
    return true;
}

// The unit arithmetic of the 200-dpi cutter: zone values to pixels, mirrored by the flag.
PixelZone ZoneAt200Dpi(const SnippetRequest& request, int64_t imageWidth) {
    // The low 16 bits choose the unit: 0 for thousandths of an inch, anything else for
    // millimetres.
    const bool millimetres = (request.unitsAndSide & 0xFFFF) != 0;
    int64_t x = request.x, y = request.y, w = request.width, h = request.height;
    // Halving the zone values makes the 200-dpi factors below give 100-dpi pixels.
    if (request.dpi == 100) x /= 2, y /= 2, w /= 2, h /= 2;
    const bool allZero = x == 0 && y == 0 && w == 0 && h == 0;
    // Measures x from the other side, in the zone's own unit: an image 1600 pixels wide is 200 mm,
    // so x 10 with width 50 becomes 140. The all-zero zone is left alone, or ClipZone would no
    // longer take it as the whole image.
    if (request.mirror && !allZero) x = (millimetres ? imageWidth / 8 : imageWidth * 5) - w - x;
    // 8 pixels a millimetre, or 200 pixels for 1000 thousandths of an inch.
    auto pixels = [millimetres](int64_t value) { return millimetres ? value * 8 : value / 5; };
    return {pixels(x), pixels(y), pixels(w), pixels(h)};
}

Binarisation At200DpiBinarisation() {
    DWORD value = 0;
    // The value serves as a switch here: missing or 0 gives adaptive binarisation, and its size is
    // not passed on as a percentage.
    return ReadStaticBinarisation(value) && value != 0 ? Binarisation::Otsu : Binarisation::Adaptive;
}

int32_t PelsPerMeterAt200Dpi(int32_t dpi) { return dpi == 100 ? kPelsPerMeter100Dpi : 2 * kPelsPerMeter100Dpi; }

}  // namespace

int ParseJpegQualityCode(uint32_t compression) {
    const uint32_t quality = (compression >> 8) & 0xFF;
    // Low byte 1, then the quality, then two fixed marker bytes: 0x55534B01 gives 0x4B = 75. Any
    // other pattern, or a quality outside 1..99, gives 0.
    if ((compression & 0xFF) != 1 || ((compression >> 16) & 0xFF) != 0x53 || (compression >> 24) != 0x55) return 0;
    return quality >= 1 && quality <= 99 ? int(quality) : 0;
}

int ExtractSnippet(SnippetRequest request) {
    SourceImage image;
    if (!request.source || !request.output || !ReadSourceDib(request.source, image)) return kNoImage;
    // Whole hundreds of dpi count: 300 gives 12 and 250 gives 8. Below 100 the factor is 0 and the
    // call ends here, before the division by k.
    const int64_t k = int64_t(request.dpi) / 100 * 4;  // pixels per millimetre
    if (k <= 0) return kOutsideImage;
    int64_t x = request.x, y = request.y, w = request.width, h = request.height;
    if ((request.unitsAndSide & 0xFFFF) == 0) {
        // Drops fractions of a millimetre: 1000 thousandths are 25.4 mm and become 25.
        auto toMillimetres = [](int64_t thousandths) { return int64_t(double(thousandths) / 39.37); };
        x = toMillimetres(x), y = toMillimetres(y), w = toMillimetres(w), h = toMillimetres(h);
    }
    const uint32_t side = request.unitsAndSide >> 16;
    const bool allZero = x == 0 && y == 0 && w == 0 && h == 0;
    // Side 1 forces mirroring, side 2 prevents it, and any other side leaves it to the request's
    // flag.
    if ((side == 1 || (side != 2 && request.mirror)) && !allZero) x = image.width / k - w - x;
    PixelZone zone{x * k, y * k, w * k, h * k};
    if (ClipZone(zone, image.width, image.height) != 0) return kOutsideImage;

    DWORD percentage = 0;
    // Unlike the 200-dpi cutters, a readable value selects Otsu even when it is 0, and the value
    // is passed on as the percentage.
    const bool otsu = ReadStaticBinarisation(percentage);
    return CutAndEncode(image, zone, request, otsu ? Binarisation::Otsu : Binarisation::Adaptive, int(percentage),
                        int32_t(request.dpi / 100 * kPelsPerMeter100Dpi));
}

int ExtractSnippetAt200Dpi(SnippetRequest request) {
    SourceImage image;
    if (!request.source || !request.output || !ReadSourceDib(request.source, image)) return kNoImage;
    PixelZone zone = ZoneAt200Dpi(request, image.width);
    if (ClipZone(zone, image.width, image.height) != 0) return kOutsideImage;
    return CutAndEncode(image, zone, request, At200DpiBinarisation(), 0, PelsPerMeterAt200Dpi(request.dpi));
}

int ExtractSnippetFromRaw(SnippetRequest request, int width, int height, int stride, int bitCount) {
    if (!request.source || !request.output || (bitCount != 8 && bitCount != 24)) return kNoImage;
    const int bpp = bitCount / 8;
    // Compared in 64 bits so that width x bytes per pixel cannot overflow; a stride shorter than a
    // row would make rows overlap.
    if (width < 0 || height < 0 || int64_t(stride) < int64_t(width) * bpp) return kOutsideImage;
    BitmapInfoHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = uint16_t(bitCount);
    const SourceImage image{request.source, width, height, size_t(stride), bpp, header};
    PixelZone zone = ZoneAt200Dpi(request, width);
    if (ClipZone(zone, width, height) != 0) return kOutsideImage;
    // Rounds down to multiples of 4 after clipping, so the zone stays inside the image and keeps
    // its corner: 103 becomes 100. A side below 4 becomes 0 and is rejected.
    zone.width &= ~int64_t(3);
    zone.height &= ~int64_t(3);
    if (zone.width == 0 || zone.height == 0) return kOutsideImage;
    // The raw mode matters for bitonal requests alone; other requests become JPEG or BMP as in the
    // other cutters.
    return CutAndEncode(image, zone, request, Binarisation::Raw, 0, PelsPerMeterAt200Dpi(request.dpi));
}
