// The shared functions of the code-line reader: regions, rounding and resolutions, rotation,
// BMP input (including headers that disagree with their buffer), the region and box rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "GlyptorTestImages.h"
#include "glyptor/GlyptorUtilities.h"
#include "support/TestFolders.h"

using glyptor_test::TestImage;
using U = CGlyptorUtilities;

namespace {

// Writes v lowest byte first, the byte order of BMP header fields: 40 becomes 28 00 00 00 in hex.
// There is no bounds check, so b must already hold at + 4 bytes.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP file with the given stored rows (bottom row first, each already padded).
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, const std::vector<std::vector<uint8_t>>& rows,
                         int32_t pelsPerMetre = 7874) {
    // Palette bytes: 2 entries of 4 bytes for 1 bit, 256 entries of 4 bytes otherwise. The entries
    // stay zero, so the pixel values the tests expect can only come from the stored bits or bytes,
    // not from a palette lookup.
    const uint32_t palette = bits == 1 ? 8 : 1024;
    std::vector<uint8_t> file(54 + palette, 0);
    file[0] = 'B';
    file[1] = 'M';
    // The pixel data starts after the 14-byte file header, the 40-byte information header and the
    // palette: byte 62 for 1 bit, byte 1078 for 8 bits.
    Put32(file, 10, 54 + palette);
    Put32(file, 14, 40);
    Put32(file, 18, static_cast<uint32_t>(width));
    Put32(file, 22, static_cast<uint32_t>(height));
    file[26] = 1;
    file[28] = static_cast<uint8_t>(bits);
    Put32(file, 38, static_cast<uint32_t>(pelsPerMetre));
    Put32(file, 42, static_cast<uint32_t>(pelsPerMetre));
    for (const auto& row : rows) file.insert(file.end(), row.begin(), row.end());
    // Both size fields depend on the appended rows, so they are written last. For four rows of 8
    // bytes at 8 bits the file is 1078 + 32 = 1110 bytes and the image size is 32.
    Put32(file, 2, static_cast<uint32_t>(file.size()));
    Put32(file, 34, static_cast<uint32_t>(file.size() - 54 - palette));
    return file;
}

// Holds one decoded record and owns its pixel buffer, which must be null or come from new[]. Use
// it as a local and don't copy it, because a copy would share the pointer and both destructors
// would delete it.
struct Decoded {
    Glyptor_SImageData rec;
    // A value that no header in these tests maps to, so a resolution the decoder leaves alone can
    // be told from one it sets.
    Decoded() { rec.resolution = 123; }
    ~Decoded() { delete[] rec.puchImageData; }
    // Steps by stride rather than width. Neither index is checked, so it may only be called after
    // a successful decode.
    uint8_t at(uint32_t y, uint32_t x) const { return rec.puchImageData[y * rec.stride + x]; }
};

}  // namespace

TEST(GlyptorRegions, SinglePixelRowAndColumnRegionsReportTwo) {
    struct Case {
        const char* name;
        std::vector<cv::Point> ink;
        int height, width;
        uint32_t count;
    };
    // Ink points are (x, y), while the expected size is height, then width. A region one pixel
    // thick reports 2 on that side, so the row of four pixels is 2 high and 4 wide, yet the pixel
    // count stays exact at 4.
    const Case cases[] = {
        {"one pixel", {{3, 2}}, 2, 2, 1},
        {"one row", {{1, 2}, {2, 2}, {3, 2}, {4, 2}}, 2, 4, 4},
        {"one column", {{5, 1}, {5, 2}, {5, 3}}, 3, 2, 3},
        {"L shape", {{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}}, 3, 3, 5},
    };
    for (const Case& c : cases) {
        cv::Mat image(6, 8, CV_8UC1, cv::Scalar(255));
        for (const cv::Point& p : c.ink) image.at<uint8_t>(p) = 0;
        std::vector<SGlyptorRegions> regions;
        // Boxes are x, y, height, width, so this one covers all 6 rows and 8 columns.
        ASSERT_EQ(U::DoScanLineFloodFill(image, {0, 0, 6, 8}, regions), Glyptor_SUCCESS) << c.name;
        ASSERT_EQ(regions.size(), 1u) << c.name;
        EXPECT_EQ(regions[0].nHeight, c.height) << c.name;
        EXPECT_EQ(regions[0].nWidth, c.width) << c.name;
        EXPECT_EQ(regions[0].unPixelCount, c.count) << c.name;
        // The fill works on the caller's image, so the ink must be intact afterwards for the steps
        // that read the same pixels.
        EXPECT_EQ(cv::countNonZero(image == 0), static_cast<int>(c.count)) << c.name << ": labels set back to black";
    }
}

TEST(GlyptorRegions, FloodFillStaysInsideTheBoxAndTheImage) {
    // A bar that crosses the box's right edge and the image's bottom: only the part inside
    // the box is one region, and a box reaching past the image is cut to it.
    cv::Mat image(5, 10, CV_8UC1, cv::Scalar(255));
    // Columns 2 to 9 and rows 1 to 4. The box below is 100 rows high but only 6 columns wide, so
    // columns 2 to 5 remain: 4 by 4, 16 pixels.
    image(cv::Rect(2, 1, 8, 4)).setTo(0);
    std::vector<SGlyptorRegions> regions;
    ASSERT_EQ(U::DoScanLineFloodFill(image, {0, 0, 100, 6}, regions), Glyptor_SUCCESS);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].nXpos, 2);
    EXPECT_EQ(regions[0].nWidth, 4);
    EXPECT_EQ(regions[0].nHeight, 4);
    EXPECT_EQ(regions[0].unPixelCount, 16u);
    // Two blobs joined only diagonally are two regions (four-connected fill).
    cv::Mat diagonal(4, 4, CV_8UC1, cv::Scalar(255));
    diagonal.at<uint8_t>(0, 0) = diagonal.at<uint8_t>(1, 1) = 0;
    // Emptied so that the region found above can't be counted among the two expected here.
    regions.clear();
    U::DoScanLineFloodFill(diagonal, {0, 0, 4, 4}, regions);
    EXPECT_EQ(regions.size(), 2u);
}

// Covers rounding and the scaling of lengths and boxes between resolutions, with the failure cases
// checked through a preset output.
TEST(GlyptorNumbers, RoundingAndResolutionMapping) {
    struct RoundCase {
        double value;
        int digits;
        double expected;
    };
    // In these cases digits leaves digits - 1 decimals: 1 rounds to a whole number and 6 keeps
    // five places, so 0.123456 becomes 0.12346. Halves go away from zero on both sides, 2.5 to 3
    // and -2.5 to -3.
    for (const RoundCase& c : {RoundCase{2.5, 1, 3}, RoundCase{-2.5, 1, -3}, RoundCase{2.4, 1, 2},
                               RoundCase{0.123456, 6, 0.12346}, RoundCase{-0.99999, 6, -0.99999}}) {
        double out = 0;
        ASSERT_EQ(U::Round(c.value, c.digits, &out), Glyptor_SUCCESS);
        EXPECT_NEAR(out, c.expected, 1e-9) << c.value << " to " << c.digits;
    }
    struct MapCase {
        int value, inDpi, outDpi;
        Glyptor_Status status;
        int expected;
    };
    // The value is multiplied by outDpi / inDpi: 150 * 200 / 300 = 100, and 10 * 200 / 600 = 3.33
    // gives 3. A zero resolution on either side fails and leaves the output at its preset -1.
    for (const MapCase& c : {MapCase{150, 300, 200, Glyptor_SUCCESS, 100}, MapCase{77, 200, 200, Glyptor_SUCCESS, 77},
                             MapCase{10, 600, 200, Glyptor_SUCCESS, 3}, MapCase{10, 200, 0, Glyptor_FAILURE, -1},
                             MapCase{10, 0, 200, Glyptor_FAILURE, -1}}) {
        int out = -1;
        EXPECT_EQ(U::MapFromInDPI2OutDPI(c.value, &out, c.inDpi, c.outDpi), c.status) << c.value << "@" << c.inDpi;
        EXPECT_EQ(out, c.expected) << c.value << "@" << c.inDpi;
    }
    SGlyptorRect mapped;
    // Position and size all scale by 2/3. The four different inputs also show the member order,
    // with height (60 to 40) before width (30 to 20).
    ASSERT_EQ(U::MapRectFromInDPI2OutDPI({300, 150, 60, 30}, &mapped, 300, 200), Glyptor_SUCCESS);
    EXPECT_EQ(mapped.nXpos, 200);
    EXPECT_EQ(mapped.nYpos, 100);
    EXPECT_EQ(mapped.nHeight, 40);
    EXPECT_EQ(mapped.nWidth, 20);
}

TEST(GlyptorNumbers, StatisticsAndSigmoids) {
    // The mean is 5 and the squared differences add up to 32. Divided by all 8 values that is 4,
    // so the deviation is 2; dividing by 7 would give about 2.14.
    const int values[] = {2, 4, 4, 4, 5, 5, 7, 9};
    float deviation = 0;
    ASSERT_EQ(U::GetStandardDeviation(values, 8, &deviation), Glyptor_SUCCESS);
    EXPECT_FLOAT_EQ(deviation, 2.0f);
    EXPECT_EQ(U::GetStandardDeviation(values, 0, &deviation), Glyptor_FAILURE);
    int unsorted[] = {9, 1, 7, 3, 5};
    int median = 0;
    ASSERT_EQ(U::GetMedian(unsorted, 5, &median), Glyptor_SUCCESS);
    EXPECT_EQ(median, 5);
    // The median is found by sorting the caller's own array, so a caller that needs the original
    // order must pass a copy.
    EXPECT_TRUE(std::is_sorted(std::begin(unsorted), std::end(unsorted)));
    const float floats[] = {1, 2, 6};
    float mean = 0;
    ASSERT_EQ(U::GetMean(floats, 3, &mean), Glyptor_SUCCESS);
    EXPECT_FLOAT_EQ(mean, 3.0f);
    float s = 0;
    U::Sigmoid(0, &s);
    EXPECT_FLOAT_EQ(s, 0.5f);
    U::Sigmoid(1, &s);
    // The values at 0 and 1 fit 1 / (1 + e^(-3x)): 0.5 and about 0.953.
    EXPECT_NEAR(s, 1 / (1 + std::exp(-3.0)), 1e-6);
    // With an input of 0 the third argument alone sets the exponent, giving about 0.881 for 2.
    U::SigmoidNormalization(0, &s, 2.0f);
    EXPECT_NEAR(s, 1 / (1 + std::exp(-2.0)), 1e-6);
    // Three rows of two pixels, each reduced to its mean. The last row, 201 / 2 = 100.5, comes out
    // as 100, so the fraction is dropped.
    const uint8_t rows[] = {0, 10, 255, 255, 100, 101};
    int profile[3] = {};
    ASSERT_EQ(U::GetVertProfile(rows, 3, 2, profile), Glyptor_SUCCESS);
    EXPECT_EQ(profile[0], 5);
    EXPECT_EQ(profile[1], 255);
    EXPECT_EQ(profile[2], 100);
}

TEST(GlyptorNumbers, MaxConfidenceTakesTheFirstOfEqualMaxima) {
    // Only symbols 1 and 2 get a confidence; the others keep their default, which must not win. A
    // later equal value doesn't replace an earlier one, so the answer is 1 and not 2.
    SSymbolData symbols[4];
    symbols[1].dConfidence = 0.9;
    symbols[2].dConfidence = 0.9;
    int index = -1;
    U::GetMaxConfidence(symbols, 4, &index);
    EXPECT_EQ(index, 1);
    SSymbolData none[2];
    // The index is written only when a confidence above 0 is found, so the caller has to preset it
    // to recognise that nothing was chosen.
    index = -1;
    U::GetMaxConfidence(none, 2, &index);
    EXPECT_EQ(index, -1) << "no confidence above 0 leaves the index";
}

TEST(GlyptorRotation, ZeroReproducesAndHalfTurnMirrorsBothAxes) {
    // Different height and width make swapped dimensions show up, and random pixels make a wrong
    // mapping very unlikely to pass by chance.
    cv::Mat source(7, 9, CV_8UC1);
    cv::randu(source, 0, 256);
    std::vector<uint8_t> out(source.total());
    ASSERT_EQ(U::RotateImage(source.data, 7, 9, 0, out.data()), Glyptor_SUCCESS);
    EXPECT_EQ(std::memcmp(out.data(), source.data, out.size()), 0);
    ASSERT_EQ(U::RotateImage(source.data, 7, 9, 180, out.data()), Glyptor_SUCCESS);
    // At 180 degrees the output pixel (y, x) comes from (6 - y, 8 - x), so the top left corner
    // takes the value of the bottom right one.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(out[static_cast<size_t>(y) * 9 + x], source.at<uint8_t>(6 - y, 8 - x)) << y << "," << x;
    EXPECT_EQ(U::RotateImage(nullptr, 7, 9, 0, out.data()), Glyptor_FAILURE);
    EXPECT_EQ(U::RotateImage(source.data, 0, 9, 0, out.data()), Glyptor_FAILURE);
}

TEST(GlyptorBmpInput, DecodesBothDepthsTopRowFirst) {
    // 1 bit: the first stored row (the bottom) is white, the second (the top) black.
    {
        Decoded d;
        // Eight pixels fill one byte and three more pad the row to a multiple of four. Set bits
        // decode to 255 and clear bits to 0.
        const auto bmp = Bmp(8, 2, 1, {{0xFF, 0, 0, 0}, {0x00, 0, 0, 0}});
        ASSERT_EQ(U::DecodeBmpFromMemory(bmp.data(), static_cast<uint32_t>(bmp.size()), &d.rec), Glyptor_SUCCESS);
        EXPECT_EQ(d.rec.bitsPerPixel, 1u);
        for (uint32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(d.at(0, x), 0);
            EXPECT_EQ(d.at(1, x), 255);
        }
    }
    // 1 bit, 10 pixels wide: the two pixels past the last whole byte are decoded too.
    {
        Decoded d;
        // 0xFF covers pixels 0 to 7. Bits are read from the highest down, so 0x40 (01000000) makes
        // pixel 8 black and pixel 9 white.
        const auto bmp = Bmp(10, 1, 1, {{0xFF, 0x40, 0, 0}});
        ASSERT_EQ(U::DecodeBmpFromMemory(bmp.data(), static_cast<uint32_t>(bmp.size()), &d.rec), Glyptor_SUCCESS);
        EXPECT_EQ(d.at(0, 8), 0);
        EXPECT_EQ(d.at(0, 9), 255);
    }
    // 8 bits, 5 pixels wide (rows padded to 8 bytes): rows come out top first, unpadded.
    {
        Decoded d;
        // The 99s are padding and would appear in the comparison below if the decoder copied whole
        // stored rows. The output stride is the width, 5, not the stored 8.
        const auto bmp = Bmp(5, 2, 8, {{1, 2, 3, 4, 5, 99, 99, 99}, {6, 7, 8, 9, 10, 99, 99, 99}});
        ASSERT_EQ(U::DecodeBmpFromMemory(bmp.data(), static_cast<uint32_t>(bmp.size()), &d.rec), Glyptor_SUCCESS);
        EXPECT_EQ(d.rec.width, 5u);
        EXPECT_EQ(d.rec.stride, 5u);
        EXPECT_EQ(d.rec.bitsPerPixel, 8u);
        const uint8_t expected[] = {6, 7, 8, 9, 10, 1, 2, 3, 4, 5};
        EXPECT_EQ(std::memcmp(d.rec.puchImageData, expected, sizeof(expected)), 0);
        // The default of 7874 pixels per metre replaced the preset 123 with 200.
        EXPECT_EQ(d.rec.resolution, 200u);
    }
}

TEST(GlyptorBmpInput, ResolutionFromPixelsPerMetre) {
    struct Case {
        int32_t pelsPerMetre;
        uint32_t dpi;
    };
    // Recognised densities replace the preset resolution. 23622 and 0 aren't among them, so both
    // records keep 123, and a caller should set its fallback resolution before decoding.
    for (const Case& c :
         {Case{3937, 100}, Case{7874, 200}, Case{11811, 300}, Case{23640, 600}, Case{23622, 123}, Case{0, 123}}) {
        Decoded d;
        const auto bmp = Bmp(4, 1, 8, {{0, 0, 0, 0}}, c.pelsPerMetre);
        ASSERT_EQ(U::DecodeBmpFromMemory(bmp.data(), static_cast<uint32_t>(bmp.size()), &d.rec), Glyptor_SUCCESS);
        EXPECT_EQ(d.rec.resolution, c.dpi) << c.pelsPerMetre;
    }
}

TEST(GlyptorBmpInput, HeadersThatDisagreeWithTheBufferAreRefused) {
    // A consistent file of 1110 bytes, 32 of them pixels. Each case below alters one field or the
    // stated length, so a refusal can be traced to that one change.
    const auto good = Bmp(8, 4, 8, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(8, 7)));
    struct Case {
        const char* name;
        size_t at;  // byte to patch, or SIZE_MAX for none
        uint32_t value;
        size_t keep;  // bytes of the file given
    };
    // Five rows would need 40 pixel bytes, and a width of 9 pads to 12 bytes a row, 48 in all,
    // against the 32 present. 0xFFFFFFFC is -4 as a signed height. The huge width pads to
    // 2147483648 bytes a row, and four such rows come to 0 in 32-bit arithmetic, so the size check
    // can't be done in 32 bits.
    const Case cases[] = {
        {"truncated pixels", SIZE_MAX, 0, good.size() - 1},
        {"shorter than the headers", SIZE_MAX, 0, 40},
        {"taller than the data", 22, 5, good.size()},
        {"wider than the data", 18, 9, good.size()},
        {"data offset past the end", 10, 100000, good.size()},
        {"data offset inside the header", 10, 20, good.size()},
        {"zero width", 18, 0, good.size()},
        {"negative height", 22, 0xFFFFFFFCu, good.size()},
        {"24 bits per pixel", 28, 24, good.size()},
        {"compressed", 30, 1, good.size()},
        {"short information header", 14, 12, good.size()},
        {"not a BMP", 0, 0x4D41, good.size()},
        {"huge width", 18, 0x7FFFFFFFu, good.size()},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bmp = good;
        if (c.at != SIZE_MAX) {
            // These two fields are 16 bits wide. A 32-bit write would also overwrite the bytes
            // after them, such as the low half of the file size at offset 2, and more than one
            // field would change.
            if (c.at == 28 || c.at == 0) {
                bmp[c.at] = static_cast<uint8_t>(c.value);
                bmp[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
            } else {
                Put32(bmp, c.at, c.value);
            }
        }
        Decoded d;
        EXPECT_EQ(U::DecodeBmpFromMemory(bmp.data(), static_cast<uint32_t>(c.keep), &d.rec), Glyptor_FAILURE) << c.name;
        // A refused file must leave no buffer behind, so the caller has nothing to free after a
        // failure.
        EXPECT_EQ(d.rec.puchImageData, nullptr) << c.name;
    }
    // The unpatched file decodes, which shows that the refusals above come from the patches.
    Decoded d;
    EXPECT_EQ(U::DecodeBmpFromMemory(good.data(), static_cast<uint32_t>(good.size()), &d.rec), Glyptor_SUCCESS);
}

TEST(GlyptorBmpInput, FilesOfEachFormatLoadByName) {
    sorvel::test::TestFolders folders;
    cv::Mat grey(12, 20, CV_8UC1);
    // Black in columns 0 to 9 and white from 10 on, so each half is wide enough to sample well
    // away from the edge.
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) grey.at<uint8_t>(y, x) = static_cast<uint8_t>(x < 10 ? 0 : 255);
    for (const char* extension : {".bmp", ".jpg", ".tif", ".png"}) {
        const std::string path = folders.Root() + "/band" + extension;
        ASSERT_TRUE(cv::imwrite(path, grey)) << extension;
        Glyptor_SImageData rec;
        ASSERT_EQ(U::LoadImageFileToSImage(path.c_str(), rec, 1, 0), Glyptor_SUCCESS) << extension;
        EXPECT_EQ(rec.height, 12u);
        EXPECT_EQ(rec.width, 20u);
        // Limits instead of exact values, because JPEG is lossy. Columns 2 and 17 lie clear of the
        // step at column 10, where ringing would be strongest.
        EXPECT_LT(rec.puchImageData[5 * rec.stride + 2], 40) << extension;
        EXPECT_GT(rec.puchImageData[5 * rec.stride + 17], 215) << extension;
        // The loaded buffer belongs to the caller, who releases it through FreeImageMemory before
        // the record is used for the next file.
        U::FreeImageMemory(rec.puchImageData);
    }
    Glyptor_SImageData rec;
    EXPECT_EQ(U::LoadImageFileToSImage((folders.Root() + "/absent.bmp").c_str(), rec, 1, 0), Glyptor_FAILURE);
    EXPECT_EQ(U::LoadImageFileToSImage(nullptr, rec, 1, 0), Glyptor_FAILURE);
    EXPECT_EQ(U::LoadImageFileToSImage("x.bmp", rec, 3, 0), Glyptor_FAILURE);
    // Kind 0 takes a name by its extension, anything else as BMP bytes.
    const auto bmp = Bmp(4, 1, 8, {{9, 9, 9, 9}});
    // The byte count must be passed for a file in memory: its header contains zero bytes, so a
    // string length would end far too early.
    ASSERT_EQ(
        U::LoadImageFileToSImage(reinterpret_cast<const char*>(bmp.data()), rec, 0, static_cast<uint32_t>(bmp.size())),
        Glyptor_SUCCESS);
    EXPECT_EQ(rec.puchImageData[0], 9);
    U::FreeImageMemory(rec.puchImageData);
}

TEST(GlyptorImageCopies, SizesAreCheckedBeforeCopying) {
    TestImage small(2, 3, 10), large(4, 6, 20);
    // The source comes first and the destination second. The 24 pixels don't fit a buffer for 6,
    // and the refusal leaves the destination's dimensions as they were.
    EXPECT_EQ(U::CopyInImageToOutImg(large.rec(), small.rec()), Glyptor_FAILURE) << "out's buffer is too small";
    EXPECT_EQ(small.rec()->height, 2u);
    // A larger destination is accepted and takes over the source's dimensions, so large describes
    // a 2 by 3 image from here on.
    ASSERT_EQ(U::CopyInImageToOutImg(small.rec(), large.rec()), Glyptor_SUCCESS);
    EXPECT_EQ(large.rec()->height, 2u);
    EXPECT_EQ(large.rec()->width, 3u);
    EXPECT_EQ(large.at(1, 2), 10);

    cv::Mat tooSmall(1, 3, CV_8UC1);
    EXPECT_EQ(U::CopyIntoIplImage(small.rec(), tooSmall), Glyptor_FAILURE);
    cv::Mat fits(2, 3, CV_8UC1, cv::Scalar(0));
    EXPECT_EQ(U::CopyIntoIplImage(small.rec(), fits), Glyptor_SUCCESS);
    EXPECT_EQ(fits.at<uint8_t>(1, 2), 10);
    // CopyFromIplImage resizes the record to the matrix.
    cv::Mat wide(3, 7, CV_8UC1, cv::Scalar(77));
    ASSERT_EQ(U::CopyFromIplImage(wide, small.rec()), Glyptor_SUCCESS);
    EXPECT_EQ(small.rec()->width, 7u);
    EXPECT_EQ(small.rec()->height, 3u);
    EXPECT_EQ(small.at(2, 6), 77);
}

TEST(GlyptorImageCopies, PaddingAndRegionsOfInterest) {
    cv::Mat source(20, 50, CV_8UC1, cv::Scalar(200));
    cv::Mat padded;
    // Each side is extended to the next multiple of the tile: 50 columns become 60 and 20 rows
    // already fit. The added columns are on the right, so column 45 is still source and column 55
    // is padding.
    ASSERT_EQ(U::PerformPadding(source, {20, 20}, padded, true, false), Glyptor_SUCCESS);
    EXPECT_EQ(padded.cols, 60);
    EXPECT_EQ(padded.rows, 20);
    EXPECT_EQ(padded.at<uint8_t>(5, 55), 0) << "padding is black";
    EXPECT_EQ(padded.at<uint8_t>(5, 45), 200);
    EXPECT_EQ(U::PerformPadding(source, {0, 20}, padded, true, false), Glyptor_FAILURE);
    EXPECT_EQ(U::PerformPadding(source, {30, 30}, padded, true, false), Glyptor_FAILURE) << "image below the tile";
    cv::Mat roi;
    EXPECT_EQ(U::SetROI(source, {-1, 0, 5, 5}, roi), Glyptor_FAILURE);
    // Columns run from 0 to 49, so x = 50 is the first one outside.
    EXPECT_EQ(U::SetROI(source, {50, 0, 5, 5}, roi), Glyptor_FAILURE);
    // A side longer than the image's is refused outright, while the next box, which only hangs
    // over the corner, is clipped: from (45, 15) there are 5 columns and 5 rows left.
    EXPECT_EQ(U::SetROI(source, {0, 0, 51, 5}, roi), Glyptor_FAILURE);
    ASSERT_EQ(U::SetROI(source, {45, 15, 10, 10}, roi), Glyptor_SUCCESS);
    EXPECT_EQ(roi.cols, 5) << "clipped to the image";
    EXPECT_EQ(roi.rows, 5);
}

TEST(GlyptorPixelRules, FillRegionClosesOnlyShortWhiteRuns) {
    // White runs of 1, 3, 4 and 2 pixels. Runs up to 3 turn black and the run of 4 stays. The last
    // run is closed too, although no black pixel follows it, and the row is changed in place.
    cv::Mat row = (cv::Mat_<uint8_t>(1, 14) << 0, 255, 0, 255, 255, 255, 0, 255, 255, 255, 255, 0, 255, 255);
    ASSERT_EQ(U::FillRegion(row), Glyptor_SUCCESS);
    const cv::Mat expected = (cv::Mat_<uint8_t>(1, 14) << 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0);
    EXPECT_EQ(cv::countNonZero(row != expected), 0);
}

TEST(GlyptorPixelRules, IsolatedPixelsOfAColumnAreWhitened) {
    TestImage in(6, 5), out(6, 5);
    in.at(1, 2) = 0;                                            // alone
    in.at(4, 2) = in.at(4, 1) = in.at(4, 3) = in.at(3, 2) = 0;  // four neighbours
    // out starts equal to in, so (1, 2) is the one pixel expected to differ after the call.
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 5; ++x) out.at(y, x) = in.at(y, x);
    int count = -1;
    ASSERT_EQ(U::ValidateWhiteSpace(in.rec(), out.rec(), 2, &count), Glyptor_SUCCESS);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out.at(1, 2), 255);
    EXPECT_EQ(out.at(4, 2), 0);
    EXPECT_EQ(out.at(3, 2), 0) << "(3,2) has the three pixels of row 4 beside it";
    // A bar one pixel wide keeps its pixels but its two ends.
    TestImage bar(8, 3), barOut(8, 3);
    // Each end has one black neighbour and is whitened; inner pixels have two and stay. Pixel (3,
    // 2) above touches just (4, 2) side on, so it stays only because diagonals count. Neighbours
    // must be judged on the input: judged on the output, each removed end would expose the next
    // pixel and the bar would vanish.
    for (uint32_t y = 1; y < 7; ++y) bar.at(y, 1) = barOut.at(y, 1) = 0;
    ASSERT_EQ(U::ValidateWhiteSpace(bar.rec(), barOut.rec(), 1, &count), Glyptor_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(barOut.at(1, 1), 255);
    EXPECT_EQ(barOut.at(3, 1), 0);
    EXPECT_EQ(barOut.at(6, 1), 255);
    TestImage other(6, 6);
    // Different sizes are not an error here: the call succeeds and resets the count from 2 to 0,
    // so the count is what tells the caller that nothing was whitened.
    EXPECT_EQ(U::ValidateWhiteSpace(in.rec(), other.rec(), 2, &count), Glyptor_SUCCESS);
    EXPECT_EQ(count, 0) << "sizes differ";
    uint32_t column = 0;
    // Column 2 is black at rows 1, 3 and 4. The expected 2 shows that the end row, 4, is not
    // included.
    ASSERT_EQ(U::GetTotBlackPix(in.rec(), 2, 0, 4, &column), Glyptor_SUCCESS);
    EXPECT_EQ(column, 2u);
    int box = 5;
    // From x = 1, y = 3 the clipped box covers rows 3 to 5 and columns 1 to 4, which hold the four
    // black pixels around (4, 2). The caller must zero the counter first if it wants the box
    // alone.
    ASSERT_EQ(U::GetTotalNumberBlackPixs(in.rec(), {1, 3, 10, 10}, &box), Glyptor_SUCCESS);
    EXPECT_EQ(box, 5 + 4) << "added to the count, box clipped to the image";
    const cv::Mat whiteRun = (cv::Mat_<uint8_t>(1, 6) << 0, 255, 255, 255, 0, 255);
    uint32_t run = 1;
    // The white pixels at columns 1 to 3 end at the black one in column 4; those three on top of
    // the initial 1 make 4.
    ASSERT_EQ(U::GetNoWhPixs(whiteRun, 0, 1, &run), Glyptor_SUCCESS);
    EXPECT_EQ(run, 4u);
}

TEST(GlyptorBoxRules, BoundRectOfRegions) {
    // One region lower than a character: its own box.
    std::vector<SGlyptorRegions> one{{10, 20, 15, 12, 100}};
    SGlyptorRect box;
    ASSERT_EQ(U::GetBoundRect(1, one, box), Glyptor_SUCCESS);
    EXPECT_EQ(box.nXpos, 10);
    EXPECT_EQ(box.nYpos, 20);
    EXPECT_EQ(box.nHeight, 15);
    EXPECT_EQ(box.nWidth, 12);
    // Two regions spanning more than a character's height: the height and row of the one
    // closest to the expected 26 rows, one row higher when it is not the first region.
    std::vector<SGlyptorRegions> two{{10, 0, 8, 12, 50}, {10, 12, 25, 14, 200}};
    ASSERT_EQ(U::GetBoundRect(1, two, box), Glyptor_SUCCESS);
    EXPECT_EQ(box.nYpos, 11);
    EXPECT_EQ(box.nHeight, 25);
    EXPECT_EQ(box.nWidth, 14);
    // Three regions too tall together: the widest goes first.
    std::vector<SGlyptorRegions> three{{0, 0, 5, 30, 80}, {2, 8, 24, 10, 150}, {4, 30, 3, 3, 6}};
    ASSERT_EQ(U::GetBoundRect(1, three, box), Glyptor_SUCCESS);
    EXPECT_EQ(three.size(), 2u);
    EXPECT_EQ(box.nXpos, 2);
    std::vector<SGlyptorRegions> none;
    EXPECT_EQ(U::GetBoundRect(1, none, box), Glyptor_FAILURE);
}

TEST(GlyptorBoxRules, NoiseRulesDropByShareOfTheBoxAndOfTheLargest) {
    const SGlyptorRect box{0, 0, 10, 10};  // area 100
    std::vector<SGlyptorRegions> regions{{0, 0, 2, 2, 4}, {0, 0, 2, 2, 5}, {0, 0, 9, 9, 80}, {0, 0, 9, 9, 81}};
    // The rule erases from the vector it is given, so each font gets its own copy.
    auto e13b = regions;
    // For E-13B both limits are inclusive: 5 and 80 of 100 stay, 4 and 81 go. With font 2 the 81
    // stays as well, but 4 is still dropped.
    U::RemoveNoise1(1, box, e13b);
    ASSERT_EQ(e13b.size(), 2u);
    EXPECT_EQ(e13b[0].unPixelCount, 5u);
    EXPECT_EQ(e13b[1].unPixelCount, 80u);
    auto cmc7 = regions;
    U::RemoveNoise1(2, box, cmc7);
    EXPECT_EQ(cmc7.size(), 3u) << "CMC-7 keeps up to 0.9 of the area";
    std::vector<SGlyptorRegions> sizes{{0, 0, 2, 2, 100}, {0, 0, 2, 2, 20}, {0, 0, 2, 2, 19}};
    // The limit is a fifth of the largest region: with 100 as the largest, 20 stays and 19 goes.
    U::RemoveNoise2(sizes);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1].unPixelCount, 20u);
}

TEST(GlyptorBoxRules, ValidateBoundRectGrowsBoxesAtTheBandEdges) {
    struct Case {
        const char* name;
        SGlyptorRect box;
        bool keepWidth;
        Glyptor_Status status;
        SGlyptorRect expected;
    };
    // Expected height 20: limit 22; a 10-row box grows by 14.
    const Case cases[] = {
        {"taller than the limit", {5, 10, 23, 8}, false, Glyptor_SUCCESS, {5, 10, 23, 8}},
        {"touching the top", {5, 20, 10, 8}, true, Glyptor_SUCCESS, {5, 6, 24, 8}},
        {"touching the top, widened", {5, 20, 10, 8}, false, Glyptor_SUCCESS, {5, 6, 24, 22}},
        {"touching the bottom", {20, 30, 10, 8}, false, Glyptor_SUCCESS, {6, 30, 24, 22}},
        {"neither", {5, 25, 10, 8}, false, Glyptor_SUCCESS, {5, 25, 10, 8}},
        {"grown out of the image", {5, 50, 10, 8}, true, Glyptor_FAILURE, {5, 50, 24, 8}},
    };
    for (const Case& c : cases) {
        // A new image for each case, because a box that grows also has its pixels re-thresholded
        // in place.
        TestImage image(70, 60, 150);
        SGlyptorRect box = c.box;
        // The box at row 50 needs a band ending at 60 to touch the bottom, since 50 + 10 = 60; the
        // others use 40.
        const int bottomRow = c.box.nYpos == 50 ? 60 : 40;
        EXPECT_EQ(U::ValidateBoundRect(c.keepWidth, image.rec(), &box, 20, bottomRow, 20.0f), c.status) << c.name;
        EXPECT_EQ(box.nXpos, c.expected.nXpos) << c.name;
        EXPECT_EQ(box.nYpos, c.expected.nYpos) << c.name;
        EXPECT_EQ(box.nHeight, c.expected.nHeight) << c.name;
        EXPECT_EQ(box.nWidth, c.expected.nWidth) << c.name;
        // Only a box that grew successfully is re-thresholded, so the untouched and refused cases
        // have no white pixel to check.
        if (c.status == Glyptor_SUCCESS && c.box.nHeight != box.nHeight) {
            EXPECT_EQ(image.at(static_cast<uint32_t>(box.nYpos), static_cast<uint32_t>(box.nXpos)), 255)
                << c.name << ": grey 150 re-thresholded to white";
        }
    }
}

TEST(GlyptorBoxRules, InkCheckLooksAtTheSymbolsJustStored) {
    // Symbols 0 and 1 belong to a field read before; the check of symbols 2 to 4 must not
    // look at them.
    TestImage binary(40, 100);
    SSymbolData symbols[kMaxSymbols];
    stResultData result;
    // The result only points at the symbols and the image, so both must outlive the call.
    result.pstSymbols = symbols;
    result.pstImage2 = binary.rec();
    // Black pixels per symbol. The first two have none, so they would be marked at once if the
    // check included them.
    const int inks[] = {0, 0, 50, 50, 10};
    for (int i = 0; i < 5; ++i) {
        symbols[i] = {i * 20, 0, 10, 10, 0.5, '0'};
        // Fills each 10 by 10 box row by row, so 50 pixels make five full rows. Boxes start 20
        // columns apart and don't share ink.
        for (int k = 0; k < inks[i]; ++k)
            binary.at(static_cast<uint32_t>(k / 10), static_cast<uint32_t>(i * 20 + k % 10)) = 0;
    }
    // Takes the first symbol and a count. Symbols 2 to 4 hold 50 + 50 + 10 = 110 pixels, a
    // whole-number mean of 36, and half of that is 18. Symbol 4 with 10 falls below and its
    // confidence is overwritten with 800; the others keep theirs.
    ASSERT_EQ(U::PowerMethod(result, 2, 3), Glyptor_SUCCESS);
    EXPECT_DOUBLE_EQ(symbols[0].dConfidence, 0.5);
    EXPECT_DOUBLE_EQ(symbols[1].dConfidence, 0.5);
    EXPECT_DOUBLE_EQ(symbols[2].dConfidence, 0.5);
    EXPECT_DOUBLE_EQ(symbols[3].dConfidence, 0.5);
    EXPECT_DOUBLE_EQ(symbols[4].dConfidence, 800.0) << "10 is below half the mean of 36";
    EXPECT_EQ(U::PowerMethod(result, 199, 2), Glyptor_FAILURE);
}
