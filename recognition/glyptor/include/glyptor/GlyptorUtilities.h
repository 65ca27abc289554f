// Functions shared by every stage of the code-line reader: image input and conversion to and
// from OpenCV matrices, rotation, profiles and statistics, pixel counts, connected regions by
// flood fill, and the rules that clean region lists and character boxes. Every function
// checks its pointers, sizes and positions and answers Glyptor_FAILURE for bad ones.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "glyptor/GlyptorLogger.h"
#include "glyptor/GlyptorTypes.h"

class SORVEL_EXPORT CGlyptorUtilities {
public:
    // --- image records and conversions (matrices are 8-bit, one channel) ---

    // True for a record with pixels, rows, columns and a stride that holds a row.
    static bool HasPixels(const Glyptor_SImageData* rec) {
        return rec && rec->puchImageData && rec->height > 0 && rec->width > 0 && rec->stride >= rec->width;
    }

    // Copies the record's pixels into `img`, which must be at least as large.
    static Glyptor_Status CopyIntoIplImage(const Glyptor_SImageData* rec, cv::Mat& img);
    // Copies `img` into the record, replacing its buffer when its size differs.
    static Glyptor_Status CopyFromIplImage(const cv::Mat& img, Glyptor_SImageData* rec);
    // `out` takes `in`'s size and pixels; its buffer must already hold that many bytes.
    static Glyptor_Status CopyInImageToOutImg(const Glyptor_SImageData* in, Glyptor_SImageData* out);
    static Glyptor_Status FreeImageMemory(uint8_t*& pixels);
    // A view of `rect` of `img`, clipped to the image; fails when the rectangle starts outside
    // the image or is larger than it.
    static Glyptor_Status SetROI(const cv::Mat& img, const cv::Rect& rect, cv::Mat& roi);
    // A black image whose width (padWidth) and height (padHeight) are rounded up to multiples
    // of the tile, with `src` in its top-left corner.
    static Glyptor_Status PerformPadding(const cv::Mat& src, cv::Size tile, cv::Mat& padded, bool padWidth,
                                         bool padHeight);

    // --- input and resolution ---

    // Decodes a BMP file image of `size` bytes (1 or 8 bits per pixel, bottom-up rows) into
    // the record, top row first. A header that disagrees with the buffer is refused.
    static Glyptor_Status DecodeBmpFromMemory(const uint8_t* bmp, uint32_t size, Glyptor_SImageData* rec);
    // Kind 1: `source` names a BMP, JPEG or TIFF file; kind 2: it holds a BMP file image of
    // `size` bytes; kind 0: a name ending in one of those extensions is kind 1, else kind 2.
    static Glyptor_Status LoadImageFileToSImage(const char* source, Glyptor_SImageData& rec, uint32_t kind,
                                                uint32_t size);
    // out = value x outDpi / inDpi.
    static Glyptor_Status MapFromInDPI2OutDPI(int value, int* out, int inDpi, int outDpi);
    static Glyptor_Status MapRectFromInDPI2OutDPI(SGlyptorRect in, SGlyptorRect* out, int inDpi, int outDpi);

    // --- geometry and statistics ---

    // Turns `src` (rows x cols bytes) by `angle` degrees about its centre into `dst`, with
    // bilinear interpolation; pixels from beyond an edge repeat that edge, corners stay white.
    static Glyptor_Status RotateImage(const uint8_t* src, int rows, int cols, float angle, uint8_t* dst);
    // Rounds to digits - 1 decimals, halves away from zero on the positive side and downwards
    // on the negative side.
    static Glyptor_Status Round(double value, int digits, double* out);
    // profile[i] = integer mean of row i.
    static Glyptor_Status GetVertProfile(const uint8_t* pixels, int rows, int cols, int* profile);
    // Population standard deviation.
    static Glyptor_Status GetStandardDeviation(const int* values, int n, float* out);
    static Glyptor_Status GetMean(const float* values, int n, float* out);
    // Sorts the values in place and answers values[n / 2].
    static Glyptor_Status GetMedian(int* values, int n, int* out);
    static Glyptor_Status Quicksort(int* values, int first, int last);
    // Index of the highest confidence (the first of equal ones); unchanged when none exceeds 0.
    static Glyptor_Status GetMaxConfidence(const SSymbolData* symbols, int n, int* index);
    // 1 / (1 + e^(-3x)) and 1 / (1 + e^(-3x - bias)).
    static Glyptor_Status Sigmoid(float x, float* out);
    static Glyptor_Status SigmoidNormalization(float x, float* out, float bias);

    // --- pixel counts and cleaning ---

    // Black pixels of a column in rows firstRow to endRow - 1.
    static Glyptor_Status GetTotBlackPix(const Glyptor_SImageData* rec, uint32_t column, uint32_t firstRow,
                                         uint32_t endRow, uint32_t* count);
    // Adds the black pixels of the box (clipped to the image) to *count.
    static Glyptor_Status GetTotalNumberBlackPixs(const Glyptor_SImageData* rec, SGlyptorRect box, int* count);
    // Adds the length of the run of white pixels from (row, column) rightwards to *count.
    static Glyptor_Status GetNoWhPixs(const cv::Mat& img, uint32_t row, uint32_t column, uint32_t* count);
    // In every row, runs of 1 to 3 white pixels become black.
    static Glyptor_Status FillRegion(cv::Mat& img);
    // Whitens, in `out`, the black pixels of the column with fewer than 3 black neighbours in
    // `in`, except those inside a vertical stroke (black above and below); *count = how many
    // (0 when the two images differ in size).
    static Glyptor_Status ValidateWhiteSpace(const Glyptor_SImageData* in, Glyptor_SImageData* out, uint32_t column,
                                             int* count);

    // --- regions and character boxes ---

    // Scan-line flood fill of the `target` pixels connected to `seed` (x column, y row) inside
    // the box, set to `fill`; the region receives their bounds and count.
    static Glyptor_Status FloodFill(cv::Mat& image, SGlyptorRect box, cv::Point seed, uint8_t target, uint8_t fill,
                                    SGlyptorRegions& region);
    // Appends the black regions of the box to `regions`; the image is left as it was.
    static Glyptor_Status DoScanLineFloodFill(cv::Mat& image, SGlyptorRect box, std::vector<SGlyptorRegions>& regions);
    // Mean row (centre.x) and mean column (centre.y) of the black pixels of the box.
    static Glyptor_Status FindCentroid(const cv::Mat& img, SGlyptorRect box, cv::Point2f& centre, CGlyptorLogger& log);
    // The box of the regions; when it is taller than a character of the font, pieces are
    // dropped until it is not (the list is modified).
    static Glyptor_Status GetBoundRect(int font, std::vector<SGlyptorRegions>& regions, SGlyptorRect& box);
    // Drops regions that fill more than 0.9 (CMC-7) or 0.8 of the box's area, or less than 0.05.
    static Glyptor_Status RemoveNoise1(int font, SGlyptorRect box, std::vector<SGlyptorRegions>& regions);
    // Drops regions with fewer than 0.2 x the largest region's pixels.
    static Glyptor_Status RemoveNoise2(std::vector<SGlyptorRegions>& regions);
    // Grows a box no taller than 1.1 x expectedHeight that touches topRow or bottomRow and
    // re-thresholds it in place; fails when the grown box leaves the image.
    static Glyptor_Status ValidateBoundRect(bool keepWidth, Glyptor_SImageData* rec, SGlyptorRect* box, int topRow,
                                            int bottomRow, float expectedHeight);
    // Ink check of symbols first to first + n - 1 of the result against the binary band:
    // one with less than half the mean black count gets confidence 800.
    static Glyptor_Status PowerMethod(stResultData& result, int first, int n);
};
