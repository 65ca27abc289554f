// Angle rotation, half turn and turned scan regions.
#include "imaging/ImageGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageError.h"
#include "imaging/ImageView.h"

using namespace imaging;

namespace {

// The sensor's segments meet at these scan columns.
constexpr int kSegmentJoints[] = {96, 192, 288, 384, 480, 576, 672, 768};

bool IsJoint(int column) {
    return std::find(std::begin(kSegmentJoints), std::end(kSegmentJoints), column) != std::end(kSegmentJoints);
}

// Weight in 1/256 of the sample right of (or below) the integer part k of u; a position just
// left of the first sample (k 0, u negative) weighs nothing.
int Weight(float u, int k) { return std::max(0, int((u - float(k)) * 256 + 0.5f)); }

}  // namespace

// Works backwards: each output pixel is turned about the centre to find its source position, so no
// output pixel is left out between samples.
int RotateDib(BYTE* dib, float angle, int interpolation, int fill) {
    ImageView view;
    if (!MakeImageView(dib, view)) return -1;
    if (view.channels != 1) {
        SetLastImageError("Unsupported pixel format");
        return -1;
    }
    if (angle == 0) return 0;
    const int width = view.width, height = view.height;
    std::vector<BYTE> source(size_t(width) * height);
    // The rows are rewritten in place while later pixels still need the old values, hence the
    // copy; it is packed at `width` bytes a row, as `at` expects.
    for (int y = 0; y < height; ++y) std::memcpy(&source[size_t(y) * width], view.Row(y), size_t(width));
    // Filling comes after the copy and before the loop, which then writes only pixels that have a
    // source.
    if (fill >= 0)
        for (int y = 0; y < height; ++y) std::memset(view.Row(y), fill, size_t(width));
    auto at = [&](int row, int column) { return int(source[size_t(row) * width + column]); };

    const float s = float(std::sin(double(angle))), c = float(std::cos(double(angle)));
    const int cx = width / 2, cy = height / 2;
    for (int i = 0; i < height; ++i) {
        BYTE* out = view.Row(i);
        const float y = float(i - cy);
        for (int x = -cx; x < width - cx; ++x) {
            // With a 100 x 100 image and a quarter turn (s 1, c about 0), output column 60 of row
            // 50 has x 10, y 0 and reads source column 50, row 60.
            const float u = float(x) * c - y * s + float(cx), v = float(x) * s + y * c + float(cy);
            int value = -1;
            if (interpolation == kRotateNearest) {
                const int column = int(u + 0.5f), row = int(v + 0.5f);
                if (column >= 0 && column < width && row >= 0 && row < height) value = at(row, column);
            } else if (interpolation == kRotateLinearAlongRows) {
                const int row = int(v + 0.5f), k = int(u);
                // Sample k + 1 is read too, so k ends at width - 2; positions from the last column
                // on count as outside.
                if (row >= 0 && row < height && k >= 0 && k < width - 1) {
                    const int f = Weight(u, k);
                    // Samples 100 and 200 with f 64 give (192 * 100 + 64 * 200) >> 8 = 125.
                    value = ((256 - f) * at(row, k) + f * at(row, k + 1)) >> 8;
                }
            } else {
                // Any interpolation value other than the two tested above lands here.
                const int k = int(u), r = int(v);
                if (k >= 0 && k < width - 1 && r >= 0 && r < height - 1) {
                    const int fx = Weight(u, k), fy = Weight(v, r);
                    // Both weight pairs add up to 256, so the sum is scaled by 65536 and stays
                    // within an int. With fx 128, fy 64, upper samples 100 and 200 and lower ones
                    // both 200, the result is 162.
                    value = ((at(r, k + 1) * fx + at(r, k) * (256 - fx)) * (256 - fy) +
                             (at(r + 1, k + 1) * fx + at(r + 1, k) * (256 - fx)) * fy) >>
                            16;
                }
            }
            if (value >= 0) out[x + cx] = BYTE(value);
        }
    }
    return 0;
}

// Swaps rows from both ends inwards, reversing each; bytes beyond the width stay where they are.
int Rotate180Dib8(BYTE* dib) {
    if (!dib) return -1;
    const BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.width <= 0 || header.height <= 0) return 0;
    const size_t width = size_t(header.width), height = size_t(header.height);
    // An image size of 0 means rows without padding; otherwise 1200 bytes over 10 rows give a
    // stride of 120.
    const size_t stride = header.imageSize ? header.imageSize / height : width;
    if (stride < width) return -1;
    BYTE* pixels = dib + DibPixelOffset(header);
    for (size_t top = 0; top < height / 2; ++top) {
        BYTE* a = pixels + top * stride;
        BYTE* b = pixels + (height - 1 - top) * stride;
        std::reverse(a, a + width);
        std::reverse(b, b + width);
        std::swap_ranges(a, a + width, b);
    }
    // An odd height leaves one row without a partner: of 5 rows, 0 and 4, then 1 and 3 are
    // swapped, and row 2 is only reversed.
    if (height % 2) {
        BYTE* middle = pixels + (height / 2) * stride;
        std::reverse(middle, middle + width);
    }
    return 0;
}

// Scan rows become output columns. The caller's `dib` must hold the header, palette and all output
// rows, since its size is not checked here.
int BuildDibFromScanRegion(const BYTE* scan, BYTE* dib, BOOL mirror, int height, int width, int stride, int bitCount,
                           int firstColumn, int lastColumn, int firstRow, int lastRow) {
    if (!scan || !dib) return 0;
    if (bitCount != 1 && bitCount != 8 && bitCount != 24) return 0;
    const int bytesPerPixel = bitCount == 24 ? 3 : 1;
    // The last column and row are exclusive, so they may equal width and height; the 64-bit
    // product keeps width * 3 from overflowing.
    if (firstColumn < 0 || firstColumn > lastColumn || lastColumn > width || firstRow < 0 || firstRow > lastRow ||
        lastRow > height || int64_t(stride) < int64_t(width) * bytesPerPixel)
        return 0;
    // Clearing the low three bits turns 1003 into 1000; a region under 8 gives an empty DIB, still
    // reported as 1.
    const int outWidth = (lastRow - firstRow) & ~7, outHeight = (lastColumn - firstColumn) & ~7;
    // Rows carry no padding: 8 one-bit pixels take a single byte, so the stride is image size /
    // height.
    const size_t rowBytes = bitCount == 1 ? size_t(outWidth) / 8 : size_t(outWidth) * bytesPerPixel;

    BitmapInfoHeader header;
    header.width = outWidth;
    header.height = outHeight;
    header.bitCount = uint16_t(bitCount);
    header.imageSize = uint32_t(rowBytes * size_t(outHeight));
    WriteDibHeader(dib, header);
    const size_t palette = bitCount == 24 ? 0 : PaletteSize(uint16_t(bitCount));
    if (bitCount == 8) WriteGreyPalette(dib + kDibHeaderSize);
    if (bitCount == 1) {
        static constexpr BYTE kBlackAndWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        std::memcpy(dib + kDibHeaderSize, kBlackAndWhite, sizeof kBlackAndWhite);
    }
    BYTE* pixels = dib + kDibHeaderSize + palette;

    // The scan's sample of channel `channel` at (row, column), joints mended.
    auto sample = [&](int row, int column, int channel) {
        const BYTE* line = scan + size_t(row) * size_t(stride);
        // Joints are counted in scan columns, not region columns. The first is 96, so column - 1
        // exists, while column + 1 needs the test; one-bit samples are flags and are not averaged.
        if (bitCount != 1 && IsJoint(column) && column + 1 < width)
            return BYTE((line[(column - 1) * bytesPerPixel + channel] + line[(column + 1) * bytesPerPixel + channel]) >>
                        1);
        return line[column * bytesPerPixel + channel];
    };
    for (int j = 0; j < outHeight; ++j) {
        // With firstColumn 100 and outHeight 80, mirroring starts at column 179; columns lost to
        // rounding are the region's rightmost either way.
        const int column = firstColumn + (mirror ? outHeight - 1 - j : j);
        BYTE* out = pixels + size_t(j) * rowBytes;
        // The loop only sets bits, so the row must start at zero.
        if (bitCount == 1) std::memset(out, 0, rowBytes);
        for (int i = 0; i < outWidth; ++i) {
            const int row = firstRow + i;
            if (bitCount == 1) {
                // Any non-zero sample counts as white; pixel 10 sets 0x20 in byte 1.
                if (sample(row, column, 0)) out[i / 8] |= BYTE(0x80 >> (i % 8));
                continue;
            }
            for (int channel = 0; channel < bytesPerPixel; ++channel)
                out[i * bytesPerPixel + channel] = sample(row, column, channel);
        }
    }
    return 1;
}
