// The shared functions of the code-line reader's stages.
#include "glyptor/GlyptorUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "common/EventLogger.h"
#include "imagedecoder/ImageDecoder.h"

namespace {

// Helpers that load, copy, pad, rotate and measure 8-bit grey images, held either in
// Glyptor_SImageData records or in cv::Mat, with 0 as black ink and 255 as white. Images enter a
// record from a file or from BMP bytes. DoScanLineFloodFill then drives FloodFill to turn
// connected ink into regions, which the noise filters can thin out and GetBoundRect merges into
// one character box. The functions keep no state of their own: results go through output arguments
// and success through Glyptor_Status. Pixel buffers that are replaced here are released with
// delete[], so they must come from new[].
constexpr double kRadiansPerDegree = 0.017453289;

// Assembles the bytes in little-endian order whatever the host's order or alignment. The casts
// come before the shifts because a byte of 128 or more, promoted to int and shifted by 24, would
// not fit a signed int.
uint32_t ReadUint32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
int32_t ReadInt32(const uint8_t* p) { return static_cast<int32_t>(ReadUint32(p)); }
uint16_t ReadUint16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The box clipped to a width x height image; false when nothing of it is left.
bool ClipBox(SGlyptorRect box, int width, int height, int& x0, int& y0, int& x1, int& y1) {
    // The result is half-open: x1 and y1 lie one past the last pixel. A box at x = -5 with width
    // 20 in an image 100 wide gives x0 = 0 and x1 = 15.
    x0 = std::max(box.nXpos, 0);
    y0 = std::max(box.nYpos, 0);
    // Position plus size is added in 64 bits, since two large ints could overflow before the limit
    // is applied.
    x1 = static_cast<int>(std::min<int64_t>(int64_t{box.nXpos} + box.nWidth, width));
    y1 = static_cast<int>(std::min<int64_t>(int64_t{box.nYpos} + box.nHeight, height));
    return x0 < x1 && y0 < y1;
}

}  // namespace

// The target may be larger than the record; pixels outside the record's area keep their old
// values. Going row by row lets the two sides have different strides.
Glyptor_Status CGlyptorUtilities::CopyIntoIplImage(const Glyptor_SImageData* rec, cv::Mat& img) {
    if (!HasPixels(rec) || img.type() != CV_8UC1 || static_cast<uint32_t>(img.cols) < rec->width ||
        static_cast<uint32_t>(img.rows) < rec->height) {
        LOG_LINE(0, LOG_MESS, "--TMICR - ERROR in CopyIntoIplImage()");
        return Glyptor_FAILURE;
    }
    for (uint32_t row = 0; row < rec->height; ++row)
        std::memcpy(img.ptr(static_cast<int>(row)), rec->puchImageData + static_cast<size_t>(row) * rec->stride,
                    rec->width);
    return Glyptor_SUCCESS;
}

// The record must already own a buffer, which is reused when height, width and stride match
// exactly and replaced otherwise.
Glyptor_Status CGlyptorUtilities::CopyFromIplImage(const cv::Mat& img, Glyptor_SImageData* rec) {
    if (!rec || !rec->puchImageData || img.empty() || img.type() != CV_8UC1) {
        LOG_LINE(0, LOG_MESS, "--TMICR - ERROR in CopyFromIplImage()");
        return Glyptor_FAILURE;
    }
    const auto rows = static_cast<uint32_t>(img.rows), cols = static_cast<uint32_t>(img.cols);
    if (rec->height != rows || rec->width != cols || rec->stride != cols) {
        auto* pixels = new (std::nothrow) uint8_t[static_cast<size_t>(rows) * cols];
        // The new buffer is obtained before the old one is deleted, so a failed allocation leaves
        // the record as it was.
        if (!pixels) return Glyptor_FAILURE;
        delete[] rec->puchImageData;
        rec->puchImageData = pixels;
        rec->height = rows;
        rec->width = cols;
        rec->stride = cols;
    }
    for (uint32_t row = 0; row < rows; ++row)
        std::memcpy(rec->puchImageData + static_cast<size_t>(row) * rec->stride, img.ptr(static_cast<int>(row)), cols);
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorUtilities::CopyInImageToOutImg(const Glyptor_SImageData* in, Glyptor_SImageData* out) {
    if (!HasPixels(in) || !out || !out->puchImageData) return Glyptor_FAILURE;
    // The buffer `out` has is the one its own record describes; it must hold `in`.
    const size_t capacity = static_cast<size_t>(out->height) * out->stride;
    // Full strides are counted because `out` takes over the stride of `in`. An input of 50 rows
    // with stride 100 needs 5000 bytes and fits a record of 100 rows with stride 80, which has
    // 8000.
    const size_t needed = static_cast<size_t>(in->height) * in->stride;
    if (needed > capacity) return Glyptor_FAILURE;
    out->height = in->height;
    out->width = in->width;
    out->stride = in->stride;
    out->bitsPerPixel = in->bitsPerPixel;
    for (uint32_t row = 0; row < in->height; ++row)
        std::memcpy(out->puchImageData + static_cast<size_t>(row) * out->stride,
                    in->puchImageData + static_cast<size_t>(row) * in->stride, in->width);
    return Glyptor_SUCCESS;
}

// Takes the pointer by reference so that the caller's copy becomes null; a second call then
// deletes null, which does nothing.
Glyptor_Status CGlyptorUtilities::FreeImageMemory(uint8_t*& pixels) {
    delete[] pixels;
    pixels = nullptr;
    return Glyptor_SUCCESS;
}

// The top left corner must lie inside the image and the size may not exceed it, but an overhang is
// cut off: x = 90 and width 20 in an image 100 wide give a region 10 wide. The result is a view,
// so writing to roi changes img.
Glyptor_Status CGlyptorUtilities::SetROI(const cv::Mat& img, const cv::Rect& rect, cv::Mat& roi) {
    if (img.empty() || rect.x < 0 || rect.y < 0 || rect.x >= img.cols || rect.y >= img.rows || rect.width > img.cols ||
        rect.height > img.rows || rect.width <= 0 || rect.height <= 0)
        return Glyptor_FAILURE;
    roi = img(rect & cv::Rect(0, 0, img.cols, img.rows));
    return Glyptor_SUCCESS;
}

// Rounds the chosen dimensions up to whole tiles and leaves the source at the top left, with zeros
// to its right and below. A source smaller than one tile in either direction is refused, even when
// that direction is not to be padded.
Glyptor_Status CGlyptorUtilities::PerformPadding(const cv::Mat& src, cv::Size tile, cv::Mat& padded, bool padWidth,
                                                 bool padHeight) {
    if (tile.width <= 0 || tile.height <= 0 || src.empty() || src.type() != CV_8UC1 || src.cols < tile.width ||
        src.rows < tile.height)
        return Glyptor_FAILURE;
    // Integer division rounds up here: 130 columns with a tile of 64 give (130 + 63) / 64 = 3
    // tiles, so 192. An exact multiple stays unchanged.
    const int width = padWidth ? (src.cols + tile.width - 1) / tile.width * tile.width : src.cols;
    const int height = padHeight ? (src.rows + tile.height - 1) / tile.height * tile.height : src.rows;
    padded = cv::Mat::zeros(height, width, CV_8UC1);
    // The rectangle has the size and type of the source, so copyTo writes into padded's own memory
    // instead of allocating another matrix.
    src.copyTo(padded(cv::Rect(0, 0, src.cols, src.rows)));
    return Glyptor_SUCCESS;
}

// Accepts uncompressed BMPs of 1 or 8 bits with a positive height, meaning bottom-up rows, and
// unpacks them to one byte per pixel. The palette is not consulted: 8-bit indexes are copied as
// grey values and a set bit becomes 255.
Glyptor_Status CGlyptorUtilities::DecodeBmpFromMemory(const uint8_t* bmp, uint32_t size, Glyptor_SImageData* rec) {
    constexpr uint32_t kFileHeader = 14, kInfoHeader = 40;
    // The 54 bytes demanded here cover the fixed header offsets read below, including the
    // resolution fields at 38 and 42.
    if (!bmp || !rec || size < kFileHeader + kInfoHeader || bmp[0] != 'B' || bmp[1] != 'M') return Glyptor_FAILURE;
    const uint32_t dataOffset = ReadUint32(bmp + 10);
    const uint32_t infoSize = ReadUint32(bmp + 14);
    const int32_t width = ReadInt32(bmp + 18), height = ReadInt32(bmp + 22);
    const uint16_t bits = ReadUint16(bmp + 28);
    const uint32_t compression = ReadUint32(bmp + 30);
    if (infoSize < kInfoHeader || width <= 0 || height <= 0 || (bits != 1 && bits != 8) || compression != 0)
        return Glyptor_FAILURE;
    // Every stored row, padded to 4 bytes, must lie inside the buffer.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    // A row 10 pixels wide takes (80 + 31) / 32 * 4 = 12 bytes at 8 bits and 4 bytes at 1 bit. The
    // offset is compared with size first, because size - dataOffset is unsigned and would wrap if
    // the offset were larger.
    if (dataOffset < kFileHeader + infoSize || dataOffset > size ||
        rowBytes * static_cast<uint64_t>(height) > size - dataOffset)
        return Glyptor_FAILURE;
    auto* pixels = new (std::nothrow) uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height)];
    if (!pixels) return Glyptor_FAILURE;
    const uint8_t* data = bmp + dataOffset;
    for (int32_t row = 0; row < height; ++row) {
        // The file holds the bottom row first, so output row 0 comes from stored row height - 1.
        const uint8_t* stored = data + static_cast<size_t>(height - 1 - row) * rowBytes;
        uint8_t* out = pixels + static_cast<size_t>(row) * static_cast<size_t>(width);
        if (bits == 8) {
            std::memcpy(out, stored, static_cast<size_t>(width));
        } else {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it right by 5.
            for (int32_t x = 0; x < width; ++x) out[x] = (stored[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
        }
    }
    // The old buffer goes only after the checks and the decoding are done, so a failure above
    // leaves the record untouched. From here the record owns the new pixels.
    delete[] rec->puchImageData;
    rec->puchImageData = pixels;
    rec->height = static_cast<uint32_t>(height);
    rec->width = static_cast<uint32_t>(width);
    rec->stride = static_cast<uint32_t>(width);
    // This keeps the depth of the source, so it can be 1 although the buffer now holds a byte per
    // pixel.
    rec->bitsPerPixel = bits;
    const int32_t horizontal = ReadInt32(bmp + 38), vertical = ReadInt32(bmp + 42);
    // The resolution is replaced only when both axes agree and the conversion gives a nonzero
    // value; otherwise the record keeps what the caller put there.
    if (horizontal == vertical)
        if (const uint32_t dpi = imagedecoder::DpiFromPelsPerMetre(horizontal)) rec->resolution = dpi;
    return Glyptor_SUCCESS;
}

// Kind 1 treats `source` as a file name and kind 2 as BMP bytes in memory; kind 0 chooses between
// them by looking for an extension, and other kinds fail. For kind 2 size must be the true byte
// count, since the decoder checks its reads against it.
Glyptor_Status CGlyptorUtilities::LoadImageFileToSImage(const char* source, Glyptor_SImageData& rec, uint32_t kind,
                                                        uint32_t size) {
    if (!source) return Glyptor_FAILURE;
    if (kind == 0) {
        // A name holds one of the extensions after its first character; BMP bytes never do.
        const size_t limit = size > 0 ? std::min<size_t>(size, 1024) : 1024;
        std::string name(source, strnlen(source, limit));
        // The lambda takes unsigned char because std::tolower is undefined for negative values
        // other than EOF, which a plain char above 127 may be.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        kind = 2;
        for (const char* extension : {".bmp", ".jpg", ".tif"}) {
            const size_t at = name.find(extension);
            // The extension may stand anywhere except at the very start, so "a.bmp" selects a file
            // while ".bmp" alone stays with memory bytes.
            if (at != std::string::npos && at >= 1 && at <= 1023) kind = 1;
        }
    }
    rec.height = 0;
    // The pointer is overwritten, not freed, so the caller must release an earlier buffer first.
    // The BMP decoder deletes the record's pointer, and null makes that harmless for a record that
    // was never filled.
    rec.puchImageData = nullptr;
    if (kind == 1) {
        imagedecoder::DecodedImage decoded;
        // Hands the caller's resolution to the decoder as the starting value, as it is copied back
        // after loading.
        decoded.resolution = rec.resolution;
        if (imagedecoder::LoadImageFromFile(source, &decoded) != 0) return Glyptor_FAILURE;
        rec.height = decoded.height;
        rec.width = decoded.width;
        rec.bitsPerPixel = decoded.bitsPerPixel;
        rec.resolution = decoded.resolution;
        rec.stride = decoded.stride;
        rec.puchImageData = decoded.pixels;
        return rec.height != 0 ? Glyptor_SUCCESS : Glyptor_FAILURE;
    }
    if (kind == 2) {
        if (DecodeBmpFromMemory(reinterpret_cast<const uint8_t*>(source), size, &rec) != Glyptor_SUCCESS)
            return Glyptor_FAILURE;
        return rec.height != 0 ? Glyptor_SUCCESS : Glyptor_FAILURE;
    }
    return Glyptor_FAILURE;
}

// Multiplies in 64 bits before dividing, so the product cannot overflow, and drops the fraction
// towards zero: 101 at 300 dpi becomes 67 at 200 dpi.
Glyptor_Status CGlyptorUtilities::MapFromInDPI2OutDPI(int value, int* out, int inDpi, int outDpi) {
    if (!out || outDpi <= 0 || inDpi <= 0) return Glyptor_FAILURE;
    *out = static_cast<int>(static_cast<int64_t>(value) * outDpi / inDpi);
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorUtilities::MapRectFromInDPI2OutDPI(SGlyptorRect in, SGlyptorRect* out, int inDpi, int outDpi) {
    if (!out) return Glyptor_FAILURE;
    SGlyptorRect mapped;
    // The chain reads a nonzero status as failure, so it relies on Glyptor_SUCCESS being zero.
    // Mapping into a local keeps `*out` unchanged unless the four values succeed.
    if (MapFromInDPI2OutDPI(in.nXpos, &mapped.nXpos, inDpi, outDpi) ||
        MapFromInDPI2OutDPI(in.nYpos, &mapped.nYpos, inDpi, outDpi) ||
        MapFromInDPI2OutDPI(in.nHeight, &mapped.nHeight, inDpi, outDpi) ||
        MapFromInDPI2OutDPI(in.nWidth, &mapped.nWidth, inDpi, outDpi))
        return Glyptor_FAILURE;
    *out = mapped;
    return Glyptor_SUCCESS;
}

// Walks over the target and computes for each pixel the source point it comes from, so no holes
// appear. Both buffers are packed, rows * cols bytes with no stride, and must be separate, because
// dst is whitened before src is read.
Glyptor_Status CGlyptorUtilities::RotateImage(const uint8_t* src, int rows, int cols, float angle, uint8_t* dst) {
    if (!src || !dst || rows < 1 || cols < 1) return Glyptor_FAILURE;
    std::memset(dst, 255, static_cast<size_t>(rows) * cols);
    // The centre lies between pixel centres for even sizes: 5 rows give 2.0 and 4 rows give 1.5.
    const double cr = (rows - 1) / 2.0, cc = (cols - 1) / 2.0;
    double s = 0, c = 0;
    Round(std::sin(angle * kRadiansPerDegree), 6, &s);
    Round(std::cos(angle * kRadiansPerDegree), 6, &c);
    const auto pixel = [&](int r, int q) { return static_cast<double>(src[static_cast<size_t>(r) * cols + q]); };
    for (int i = 0; i < rows; ++i) {
        uint8_t* out = dst + static_cast<size_t>(i) * cols;
        for (int j = 0; j < cols; ++j) {
            const double v = cr + c * (i - cr) - s * (j - cc);
            const double w = cc + c * (j - cc) + s * (i - cr);
            const int r = static_cast<int>(v), q = static_cast<int>(w);
            const bool rowValid = r >= 0 && r < rows, columnValid = q >= 0 && q < cols;
            if (v >= 0 && v < rows && w >= 0 && w < cols) {
                // On the last row or column the neighbour would lie outside the image, so the edge
                // pixel is used twice.
                const int r1 = std::min(r + 1, rows - 1), q1 = std::min(q + 1, cols - 1);
                const double fv = v - r, fw = w - q;
                // Weights the four surrounding pixels by nearness: with fv = 0 and fw = 0.25,
                // neighbours 100 and 200 give 125.
                const double value = (1 - fv) * ((1 - fw) * pixel(r, q) + fw * pixel(r, q1)) +
                                     fv * ((1 - fw) * pixel(r1, q) + fw * pixel(r1, q1));
                out[j] = static_cast<uint8_t>(std::min(255, static_cast<int>(value)));
            } else if (rowValid && q < 0) {
                // With the row in range but the column outside, the end pixel of that row is
                // repeated; the branches below do the same for columns. Points outside in both
                // directions match no branch and keep the white background.
                out[j] = src[static_cast<size_t>(r) * cols];
            } else if (rowValid && q >= cols) {
                out[j] = src[static_cast<size_t>(r) * cols + cols - 1];
            } else if (columnValid && r < 0) {
                out[j] = src[q];
            } else if (columnValid && r >= rows) {
                out[j] = src[static_cast<size_t>(rows - 1) * cols + q];
            }
        }
    }
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorUtilities::Round(double value, int digits, double* out) {
    if (!out) return Glyptor_FAILURE;
    // The exponent is digits - 1, so RotateImage's 6 works with a scale of 100000, which leaves
    // five decimals.
    const double scale = std::pow(10.0, digits - 1);
    const double scaled = value * scale;
    const double rounded = std::fmod(scaled, 1.0) < 0.5 ? std::floor(scaled) : std::ceil(scaled);
    *out = rounded / scale;
    return Glyptor_SUCCESS;
}

// Gives the mean grey value of each row, so profile needs room for rows entries. The pixels must
// be packed with no stride, and the mean is cut to an integer.
Glyptor_Status CGlyptorUtilities::GetVertProfile(const uint8_t* pixels, int rows, int cols, int* profile) {
    if (!pixels || !profile || rows < 1 || cols < 1) return Glyptor_FAILURE;
    for (int i = 0; i < rows; ++i) {
        const uint8_t* row = pixels + static_cast<size_t>(i) * cols;
        int64_t sum = 0;
        for (int j = 0; j < cols; ++j) sum += row[j];
        profile[i] = static_cast<int>(sum / cols);
    }
    return Glyptor_SUCCESS;
}

// Divides by n, not n - 1, so this is the deviation of the whole set: the values 2 and 4 give 1,
// and a single value gives 0.
Glyptor_Status CGlyptorUtilities::GetStandardDeviation(const int* values, int n, float* out) {
    if (!values || !out || n <= 0) return Glyptor_FAILURE;
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += values[i];
    const double mean = sum / n;
    double squares = 0;
    for (int i = 0; i < n; ++i) squares += (values[i] - mean) * (values[i] - mean);
    *out = static_cast<float>(std::sqrt(squares / n));
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorUtilities::GetMean(const float* values, int n, float* out) {
    if (!values || !out || n <= 0) return Glyptor_FAILURE;
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += values[i];
    *out = static_cast<float>(sum / n);
    return Glyptor_SUCCESS;
}

// Sorts the caller's array in place, so its order is lost. For an even count the upper of the two
// middle values is taken: 1, 2, 3, 4 gives 3.
Glyptor_Status CGlyptorUtilities::GetMedian(int* values, int n, int* out) {
    if (!values || !out || n <= 0) return Glyptor_FAILURE;
    Quicksort(values, 0, n - 1);
    *out = values[n / 2];
    return Glyptor_SUCCESS;
}

// `last` is the index of the final element, not one past it, hence the + 1 for std::sort. A range
// of one element or none succeeds unchanged.
Glyptor_Status CGlyptorUtilities::Quicksort(int* values, int first, int last) {
    if (!values || first < 0) return Glyptor_FAILURE;
    if (last > first) std::sort(values + first, values + last + 1);
    return Glyptor_SUCCESS;
}

// The index is written only for a confidence above 0, so callers must preset it to tell that
// nothing was found. On equal confidences the first symbol stays.
Glyptor_Status CGlyptorUtilities::GetMaxConfidence(const SSymbolData* symbols, int n, int* index) {
    if (!symbols || !index) return Glyptor_FAILURE;
    double best = 0;
    for (int i = 0; i < n; ++i)
        if (symbols[i].dConfidence > best) {
            best = symbols[i].dConfidence;
            *index = i;
        }
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorUtilities::Sigmoid(float x, float* out) {
    if (!out) return Glyptor_FAILURE;
    *out = 1.0f / (1.0f + std::exp(-3.0f * x));
    return Glyptor_SUCCESS;
}

// The bias moves the midpoint: the result is 0.5 where x = -bias / 3, so a bias of 3 puts it at x
// = -1. With bias 0 this equals Sigmoid.
Glyptor_Status CGlyptorUtilities::SigmoidNormalization(float x, float* out, float bias) {
    if (!out) return Glyptor_FAILURE;
    *out = 1.0f / (1.0f + std::exp(-3.0f * x - bias));
    return Glyptor_SUCCESS;
}

// Counts black pixels of one column in rows firstRow up to but not including endRow, cut to the
// image height. A column outside the image succeeds with a count of 0.
Glyptor_Status CGlyptorUtilities::GetTotBlackPix(const Glyptor_SImageData* rec, uint32_t column, uint32_t firstRow,
                                                 uint32_t endRow, uint32_t* count) {
    if (!HasPixels(rec) || !count) return Glyptor_FAILURE;
    *count = 0;
    if (column >= rec->width) return Glyptor_SUCCESS;
    for (uint32_t row = firstRow; row < std::min(endRow, rec->height); ++row)
        if (rec->puchImageData[static_cast<size_t>(row) * rec->stride + column] == 0) ++*count;
    return Glyptor_SUCCESS;
}

// Adds to `*count` without resetting it, so the caller must start it at zero. A box wholly outside
// the image succeeds and leaves the count alone.
Glyptor_Status CGlyptorUtilities::GetTotalNumberBlackPixs(const Glyptor_SImageData* rec, SGlyptorRect box, int* count) {
    if (!HasPixels(rec) || !count) return Glyptor_FAILURE;
    int x0, y0, x1, y1;
    if (!ClipBox(box, static_cast<int>(rec->width), static_cast<int>(rec->height), x0, y0, x1, y1))
        return Glyptor_SUCCESS;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = rec->puchImageData + static_cast<size_t>(y) * rec->stride;
        for (int x = x0; x < x1; ++x)
            if (row[x] == 0) ++*count;
    }
    return Glyptor_SUCCESS;
}

// Adds the length of the white run starting at `column` to `*count`, which the caller must
// initialise; the run ends at the first value other than 255 or at the row's end.
Glyptor_Status CGlyptorUtilities::GetNoWhPixs(const cv::Mat& img, uint32_t row, uint32_t column, uint32_t* count) {
    if (img.empty() || img.type() != CV_8UC1 || !count || row >= static_cast<uint32_t>(img.rows))
        return Glyptor_FAILURE;
    const uint8_t* pixels = img.ptr(static_cast<int>(row));
    for (uint32_t x = column; x < static_cast<uint32_t>(img.cols) && pixels[x] == 255; ++x) ++*count;
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorUtilities::FillRegion(cv::Mat& img) {
    if (img.empty() || img.type() != CV_8UC1) return Glyptor_FAILURE;
    for (int y = 0; y < img.rows; ++y) {
        uint8_t* row = img.ptr(y);
        for (int x = 0; x < img.cols;) {
            if (row[x] != 255) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < img.cols && row[x] == 255) ++x;
            // Closes horizontal white gaps of up to three pixels, including those touching the
            // left or right edge. A run of four stays white.
            if (x - first <= 3) std::fill(row + first, row + x, uint8_t{0});
        }
    }
    return Glyptor_SUCCESS;
}

// Whitens black pixels of one column in `out` that have fewer than three black neighbours in `in`,
// and counts them. With separate buffers, clearing one pixel does not alter the neighbour count of
// the next. Differing sizes or a column outside the image succeed with a count of 0.
Glyptor_Status CGlyptorUtilities::ValidateWhiteSpace(const Glyptor_SImageData* in, Glyptor_SImageData* out,
                                                     uint32_t column, int* count) {
    if (!HasPixels(in) || !HasPixels(out) || !count) return Glyptor_FAILURE;
    *count = 0;
    if (in->height != out->height || in->width != out->width || column >= in->width) return Glyptor_SUCCESS;
    const int rows = static_cast<int>(in->height), cols = static_cast<int>(in->width), c = static_cast<int>(column);
    const auto black = [&](int y, int x) { return in->puchImageData[static_cast<size_t>(y) * in->stride + x] == 0; };
    for (int y = 0; y < rows; ++y) {
        uint8_t& pixel = out->puchImageData[static_cast<size_t>(y) * out->stride + c];
        if (pixel != 0) continue;
        // A pixel inside a vertical stroke one pixel wide (a CMC-7 bar at 200 dpi) has two black
        // neighbours only, but is no speck.
        if (y > 0 && y + 1 < rows && black(y - 1, c) && black(y + 1, c)) continue;
        int neighbours = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dy || dx) && y + dy >= 0 && y + dy < rows && c + dx >= 0 && c + dx < cols && black(y + dy, c + dx))
                    ++neighbours;
        if (neighbours < 3) {
            pixel = 255;
            ++*count;
        }
    }
    return Glyptor_SUCCESS;
}

// Fills the connected area of `target` around the seed, staying inside the clipped box, and
// reports its bounds and pixel count. Pixels join through sides only, so diagonal contact does not
// connect them. Equal target and fill are refused because filled pixels would still match and the
// loop would not end.
Glyptor_Status CGlyptorUtilities::FloodFill(cv::Mat& image, SGlyptorRect box, cv::Point seed, uint8_t target,
                                            uint8_t fill, SGlyptorRegions& region) {
    if (image.empty() || image.type() != CV_8UC1 || target == fill) return Glyptor_FAILURE;
    int x0, y0, x1, y1;
    if (!ClipBox(box, image.cols, image.rows, x0, y0, x1, y1) || seed.x < x0 || seed.x >= x1 || seed.y < y0 ||
        seed.y >= y1)
        return Glyptor_FAILURE;
    int minRow = std::numeric_limits<int>::max(), maxRow = -1;
    int minCol = std::numeric_limits<int>::max(), maxCol = -1;
    uint32_t count = 0;
    std::vector<cv::Point> stack{seed};
    while (!stack.empty()) {
        const cv::Point point = stack.back();
        stack.pop_back();
        uint8_t* row = image.ptr(point.y);
        // A queued point may have been filled meanwhile through another run, so it is tested again
        // here.
        if (row[point.x] != target) continue;
        int x = point.x;
        while (x > x0 && row[x - 1] == target) --x;
        bool runAbove = false, runBelow = false;
        for (; x < x1 && row[x] == target; ++x) {
            row[x] = fill;
            ++count;
            minRow = std::min(minRow, point.y);
            maxRow = std::max(maxRow, point.y);
            minCol = std::min(minCol, x);
            maxCol = std::max(maxCol, x);
            if (point.y + 1 < y1) {
                const bool below = image.ptr(point.y + 1)[x] == target;
                // Only the start of each matching run in the next row is pushed, not every pixel,
                // which keeps the stack small. The run flag is cleared at a gap, so a second run
                // below gets its own seed.
                if (below && !runBelow) stack.push_back({x, point.y + 1});
                runBelow = below;
            }
            if (point.y > y0) {
                const bool above = image.ptr(point.y - 1)[x] == target;
                if (above && !runAbove) stack.push_back({x, point.y - 1});
                runAbove = above;
            }
        }
    }
    // The seed did not have the target value; this counts as success and leaves region untouched.
    if (count == 0) return Glyptor_SUCCESS;
    region.nXpos = minCol;
    region.nYpos = minRow;
    // A region one pixel high or wide is reported with size 2, so the sizes are never below 2,
    // whereas unPixelCount stays exact.
    region.nHeight = maxRow == minRow ? 2 : maxRow - minRow + 1;
    region.nWidth = maxCol == minCol ? 2 : maxCol - minCol + 1;
    region.unPixelCount = count;
    return Glyptor_SUCCESS;
}

// Appends one region per connected black area in the box, in scan order of their first pixels;
// regions already in the list stay. A box outside the image adds nothing and succeeds.
Glyptor_Status CGlyptorUtilities::DoScanLineFloodFill(cv::Mat& image, SGlyptorRect box,
                                                      std::vector<SGlyptorRegions>& regions) {
    constexpr uint8_t kLabel = 30;
    if (image.empty() || image.type() != CV_8UC1) return Glyptor_FAILURE;
    int x0, y0, x1, y1;
    if (!ClipBox(box, image.cols, image.rows, x0, y0, x1, y1)) return Glyptor_SUCCESS;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.ptr(y)[x] == 0) {
                SGlyptorRegions region;
                // Filling with the label keeps the scan from finding the same area again, as its
                // pixels are no longer 0.
                if (FloodFill(image, box, {x, y}, 0, kLabel, region) != Glyptor_SUCCESS) return Glyptor_FAILURE;
                regions.push_back(region);
            }
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = image.ptr(y);
        for (int x = x0; x < x1; ++x)
            if (row[x] == kLabel) row[x] = 0;
    }
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorUtilities::FindCentroid(const cv::Mat& img, SGlyptorRect box, cv::Point2f& centre,
                                               CGlyptorLogger& log) {
    if (img.empty() || img.type() != CV_8UC1) return Glyptor_FAILURE;
    int x0, y0, x1, y1;
    if (!ClipBox(box, img.cols, img.rows, x0, y0, x1, y1)) return Glyptor_FAILURE;
    double rows = 0, cols = 0;
    int64_t count = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = img.ptr(y);
        for (int x = x0; x < x1; ++x)
            if (row[x] == 0) {
                rows += y;
                cols += x;
                ++count;
            }
    }
    if (count == 0) {
        log.Log({3, "no black pixel in the region"}, "FindCentroid");
        return Glyptor_FAILURE;
    }
    // The point holds the mean row in x and the mean column in y, the reverse of the usual order.
    // Black pixels at row 4, columns 10 and 12 give (4, 11).
    centre = cv::Point2f(static_cast<float>(rows / count), static_cast<float>(cols / count));
    return Glyptor_SUCCESS;
}

// Joins the regions into one box and, while that is taller than the font allows, erases the widest
// region and tries again. The caller's list therefore shrinks. The limit is 26.07 pixels for font
// 1 and 28.05 for others.
Glyptor_Status CGlyptorUtilities::GetBoundRect(int font, std::vector<SGlyptorRegions>& regions, SGlyptorRect& box) {
    if (regions.empty()) {
        LOG_LINE(0, LOG_WARN, "--CGlyptorUtilities::GetBoundRect, vstRegions empty!");
        return Glyptor_FAILURE;
    }
    // The height of a character of the font at the 200-dpi working resolution.
    const double expected = font == 1 ? 0.13035 * 200 : 0.14025 * 200;
    while (!regions.empty()) {
        int left = std::numeric_limits<int>::max(), top = left, right = std::numeric_limits<int>::min(), bottom = right;
        for (const SGlyptorRegions& r : regions) {
            left = std::min(left, r.nXpos);
            top = std::min(top, r.nYpos);
            right = std::max(right, r.nXpos + r.nWidth);
            bottom = std::max(bottom, r.nYpos + r.nHeight);
        }
        // SGlyptorRect takes height before width, so this order matters.
        box = {left, top, bottom - top, right - left};
        if (box.nHeight <= expected) break;
        size_t closest = 0;
        int closestDistance = std::numeric_limits<int>::max();
        for (size_t i = 0; i < regions.size(); ++i) {
            // The distance is cut to an integer, so for 26.07 heights of 26 and 27 both count as 0
            // and the earlier region wins.
            const int distance = static_cast<int>(std::fabs(regions[i].nHeight - expected));
            if (distance < closestDistance) {
                closestDistance = distance;
                closest = i;
            }
        }
        if (regions.size() <= 2) {
            // With one or two regions left nothing more is erased: the box takes the vertical
            // extent from the region nearest the expected height and keeps the joint left edge and
            // width.
            box.nHeight = regions[closest].nHeight;
            box.nYpos = regions[closest].nYpos - (regions[closest].nYpos > 0 && closest != 0 ? 1 : 0);
            break;
        }
        size_t widest = 0;
        for (size_t i = 1; i < regions.size(); ++i)
            if (regions[i].nWidth > regions[widest].nWidth) widest = i;
        if (!(regions[widest].nWidth > 0.08)) break;
        regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(widest));
    }
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorUtilities::RemoveNoise1(int font, SGlyptorRect box, std::vector<SGlyptorRegions>& regions) {
    const double area = static_cast<double>(box.nHeight) * box.nWidth;
    // The limits are shares of the box area: a box of 20 by 10 has 200 pixels, so regions under
    // about 10 are dropped, as are those over about 180 for font 2 or 160 otherwise.
    const double upper = (font == 2 ? 0.9 : 0.8) * area, lower = 0.05 * area;
    std::erase_if(regions, [&](const SGlyptorRegions& r) { return r.unPixelCount > upper || r.unPixelCount < lower; });
    return Glyptor_SUCCESS;
}

Glyptor_Status CGlyptorUtilities::RemoveNoise2(std::vector<SGlyptorRegions>& regions) {
    uint32_t largest = 0;
    for (const SGlyptorRegions& r : regions) largest = std::max(largest, r.unPixelCount);
    // Measures against the largest region instead of the box: if that has 100 pixels, regions
    // under 20 go. The largest itself stays, and an empty list is left empty.
    std::erase_if(regions, [&](const SGlyptorRegions& r) { return r.unPixelCount < 0.2 * largest; });
    return Glyptor_SUCCESS;
}

// Enlarges a box that touches topRow or bottomRow when its height is not above 1.1 times the
// expected one, then turns its pixels into pure black and white in the record. A taller box
// returns success with neither step done.
Glyptor_Status CGlyptorUtilities::ValidateBoundRect(bool keepWidth, Glyptor_SImageData* rec, SGlyptorRect* box,
                                                    int topRow, int bottomRow, float expectedHeight) {
    if (!HasPixels(rec) || !box) return Glyptor_FAILURE;
    const double limit = expectedHeight * 1.1;
    if (box->nHeight > limit) return Glyptor_SUCCESS;
    const int rows = static_cast<int>(rec->height), cols = static_cast<int>(rec->width);
    // For an expected height of 26 the limit is 28.6, so a box 20 high grows by 10, the whole part
    // of 10.6.
    const int grow = static_cast<int>(limit - box->nHeight + 2);
    if (box->nYpos == topRow) {
        box->nYpos = std::max(0, box->nYpos - grow);
        box->nHeight = std::min(box->nHeight + grow, rows - 1);
        if (!keepWidth) box->nWidth = std::min(box->nWidth + grow, cols - 1);
    }
    if (box->nYpos + box->nHeight == bottomRow) {
        box->nHeight += grow;
        if (!keepWidth) {
            box->nXpos = std::max(0, box->nXpos - grow);
            box->nWidth = std::min(box->nWidth + grow, cols - 1);
        }
    }
    // The loops below include the far row and column, so an edge equal to rows or cols must fail
    // here. The box may already have been enlarged by then.
    if (box->nXpos < 0 || box->nYpos < 0 || box->nYpos + box->nHeight >= rows || box->nXpos + box->nWidth >= cols)
        return Glyptor_FAILURE;
    for (int y = box->nYpos; y <= box->nYpos + box->nHeight; ++y) {
        uint8_t* row = rec->puchImageData + static_cast<size_t>(y) * rec->stride;
        // The test amounts to a threshold at 85: 85 is not greater than 170 * 0.5 and turns black,
        // while 86 exceeds 84.5 and turns white.
        for (int x = box->nXpos; x <= box->nXpos + box->nWidth; ++x) row[x] = row[x] > (255 - row[x]) * 0.5 ? 255 : 0;
    }
    return Glyptor_SUCCESS;
}

// Compares the ink of n symbols, starting at `first`, and sets the confidence of those with less
// than half the mean black count to 800. Counts of 100, 100 and 20 have an integer mean of 73, so
// only the 20 falls below 36.5.
Glyptor_Status CGlyptorUtilities::PowerMethod(stResultData& result, int first, int n) {
    if (!result.pstSymbols || !result.pstImage2 || first < 0 || n < 0 || first + n > kMaxSymbols)
        return Glyptor_FAILURE;
    if (n == 0) return Glyptor_SUCCESS;
    // The zeros are needed, as GetTotalNumberBlackPixs adds to the value it is given; a symbol
    // outside the image thus counts as 0.
    std::vector<int> counts(static_cast<size_t>(n), 0);
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        const SSymbolData& symbol = result.pstSymbols[first + i];
        GetTotalNumberBlackPixs(result.pstImage2, {symbol.nXpos, symbol.nYpos, symbol.nHeight, symbol.nWidth},
                                &counts[static_cast<size_t>(i)]);
        sum += counts[static_cast<size_t>(i)];
    }
    const int64_t mean = sum / n;
    for (int i = 0; i < n; ++i)
        if (counts[static_cast<size_t>(i)] < 0.5 * static_cast<double>(mean))
            result.pstSymbols[first + i].dConfidence = 800.0;
    return Glyptor_SUCCESS;
}
