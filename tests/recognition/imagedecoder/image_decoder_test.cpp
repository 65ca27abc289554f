// The recognition libraries' image decoder on what the engine's writers code (G4 and JPEG
// pages in TIFF files, JPEG), on buffers of each format and garbage, on colour and bilevel
// images, and on headers that promise more than their data holds.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imagedecoder/ImageDecoder.h"
#include "imaging/Dib.h"
#include "imaging/G4Writers.h"
#include "imaging/JpegWriters.h"
#include "imaging/TiffContainer.h"
#include "support/images/ImageFixtures.h"

namespace {

using imagedecoder::DecodedImage;

constexpr int kWidth = 203, kHeight = 61;

// Paper with a black bar in its left third and a grey one in its middle, top row first.
cv::Mat Scene() {
    cv::Mat grey(kHeight, kWidth, CV_8UC1, cv::Scalar(230));
    grey(cv::Rect(10, 10, 50, 40)).setTo(0);
    grey(cv::Rect(90, 10, 50, 40)).setTo(120);
    return grey;
}

// The engine's packed grey DIB of the scene: rows from the bottom.
std::vector<BYTE> Dib(const cv::Mat& grey) {
    const std::vector<uint8_t> rows(grey.begin<uint8_t>(), grey.end<uint8_t>());
    return fixtures::MakeDib(rows, uint32_t(grey.cols), uint32_t(grey.rows), 8, -1, 0);
}

std::vector<uint8_t> Take(BYTE* memory, int length) {
    std::vector<uint8_t> bytes(memory, memory + std::max(length, 0));
    imaging::FreeImageMemory(memory);
    return bytes;
}

std::vector<uint8_t> G4Tiff() {
    BYTE* g4 = nullptr;
    const std::vector<uint8_t> page = Take(g4, GrayDibToG4(Dib(Scene()).data(), &g4, 5, 4, FALSE, 0));
    BYTE* tiff = nullptr;
    DWORD capacity = 0;
    const int length =
        AddG4PageToTiff(&tiff, &capacity, kWidth, kHeight, page.data(), static_cast<int32_t>(page.size()), 200);
    return Take(tiff, length);
}

std::vector<uint8_t> JpegTiff() {
    BYTE* jpeg = nullptr;
    const std::vector<uint8_t> page = Take(jpeg, GrayDibToJpegSized(Dib(Scene()).data(), 90, &jpeg, 200));
    BYTE* tiff = nullptr;
    DWORD capacity = 0;
    const int length =
        AddJpegPageToTiff(&tiff, &capacity, kWidth, kHeight, page.data(), static_cast<int32_t>(page.size()), 200);
    return Take(tiff, length);
}

// The grey image as an uncompressed TIFF: its directory first, then strips of 32 rows, the
// first pixel in the high bits. Four bits a sample (which libtiff reads as RGBA) keep the high
// nibble; one bit a sample is set for a sample of 128 or more, or for one below with min-is-white.
std::vector<uint8_t> PackedTiff(const cv::Mat& grey, uint32_t bits, uint32_t photometric = 1) {
    const auto rowBytes = (static_cast<uint32_t>(grey.cols) * bits + 7) / 8, rowsPerStrip = 32u;
    const auto strips = static_cast<uint32_t>(grey.rows + rowsPerStrip - 1) / rowsPerStrip;
    constexpr uint32_t kEntries = 9, kData = 8 + 2 + kEntries * 12 + 4;
    EXPECT_EQ(strips, 2u);
    const uint32_t first = rowBytes * rowsPerStrip, second = rowBytes * (grey.rows - rowsPerStrip);
    const uint32_t entries[kEntries][4] = {
        // tag, type (3: short), count, value (two shorts side by side)
        {256, 3, 1, uint32_t(grey.cols)},
        {257, 3, 1, uint32_t(grey.rows)},
        {258, 3, 1, bits},
        {259, 3, 1, 1},
        {262, 3, 1, photometric},
        {273, 3, 2, kData | (kData + first) << 16},
        {277, 3, 1, 1},
        {278, 3, 1, rowsPerStrip},
        {279, 3, 2, first | second << 16},
    };
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, kEntries, 0};
    for (const auto& entry : entries)
        for (const auto& [value, bytes] : {std::pair{entry[0], 2}, {entry[1], 2}, {entry[2], 4}, {entry[3], 4}})
            for (int i = 0; i < bytes; ++i) tiff.push_back(static_cast<uint8_t>(value >> (8 * i)));
    tiff.resize(kData + first + second);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            const uint8_t v = grey.at<uint8_t>(y, x);
            const uint32_t sample = bits == 4 ? v >> 4u : (v >= 128) != (photometric == 0);
            const uint32_t shift = 8 - bits - (static_cast<uint32_t>(x) * bits) % 8;
            tiff[kData + size_t(y) * rowBytes + size_t(x) * bits / 8] |= static_cast<uint8_t>(sample << shift);
        }
    return tiff;
}

std::vector<uint8_t> OpenCv(const char* extension, const cv::Mat& image, const std::vector<int>& flags = {}) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cv::imencode(extension, image, bytes, flags));
    return bytes;
}

// A colour image as an Adobe CMYK JPEG (stored inverted: 255 is no ink): cyan, magenta and yellow
// are the red, green and blue that reach the paper, and no black ink is used.
std::vector<uint8_t> CmykJpeg(const cv::Mat& bgr) {
    std::vector<uint8_t> cmyk;
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            cmyk.insert(cmyk.end(), {p[2], p[1], p[0], 255});
        }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long length = 0;
    EXPECT_EQ(tjCompress2(handle, cmyk.data(), bgr.cols, 0, bgr.rows, TJPF_CMYK, &jpeg, &length, TJSAMP_444, 95, 0), 0);
    std::vector<uint8_t> bytes(jpeg, jpeg + length);
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

int Decode(const std::vector<uint8_t>& bytes, DecodedImage* image) {
    return imagedecoder::LoadImageFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), image);
}

TEST(ImageDecoding, EachKindOfImageKeepsItsKind) {
    cv::Mat colour;
    cv::cvtColor(Scene(), colour, cv::COLOR_GRAY2BGR);
    colour(cv::Rect(150, 10, 40, 40)).setTo(cv::Scalar(255, 0, 0));  // pure blue: luminance 29
    cv::Mat withAlpha, deepGrey;
    cv::cvtColor(colour, withAlpha, cv::COLOR_BGR2BGRA);
    withAlpha(cv::Rect(0, 0, kWidth, 5)).setTo(cv::Scalar(0, 0, 0, 0));  // transparent black
    Scene().convertTo(deepGrey, CV_16UC1, 256);
    cv::Mat bilevel;
    cv::threshold(Scene(), bilevel, 128, 255, cv::THRESH_BINARY);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t bits;
        int grey;  // the grey bar's sample, -1 when binarised away
    } cases[] = {
        {"G4 page in TIFF", G4Tiff(), 1, -1},
        {"JPEG page in TIFF", JpegTiff(), 8, 120},
        {"grey TIFF", OpenCv(".tif", Scene()), 8, 120},
        {"four-bit grey TIFF", PackedTiff(Scene(), 4), 8, 120},
        {"colour JPEG", OpenCv(".jpg", colour, {cv::IMWRITE_JPEG_QUALITY, 95}), 24, 120},
        {"CMYK JPEG", CmykJpeg(colour), 24, 120},
        {"colour PNG", OpenCv(".png", colour), 24, 120},
        {"colour BMP", OpenCv(".bmp", colour), 24, 120},
        {"colour PNG with alpha", OpenCv(".png", withAlpha), 24, 120},
        {"colour BMP of 32 bits", OpenCv(".bmp", withAlpha), 24, 120},
        {"sixteen-bit grey PNG", OpenCv(".png", deepGrey), 8, 120},
        {"bilevel PNG", OpenCv(".png", bilevel, {cv::IMWRITE_PNG_BILEVEL, 1}), 1, -1},
        {"grey BMP", OpenCv(".bmp", Scene()), 8, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedImage image;
        ASSERT_EQ(Decode(c.bytes, &image), 0);
        EXPECT_EQ(image.width, static_cast<uint32_t>(kWidth));
        EXPECT_EQ(image.height, static_cast<uint32_t>(kHeight));
        EXPECT_EQ(image.stride, image.width);
        EXPECT_EQ(image.bitsPerPixel, c.bits);
        const auto at = [&](int x, int y) { return image.pixels[static_cast<size_t>(y) * image.stride + x]; };
        EXPECT_LT(at(30, 30), 20);   // the black bar, top row first
        EXPECT_GT(at(30, 55), 210);  // paper below it
        if (c.grey >= 0) {
            EXPECT_NEAR(at(110, 30), c.grey, 6);
        }
        if (c.bits == 1) {
            for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; ++i)
                ASSERT_TRUE(image.pixels[i] == 0 || image.pixels[i] == 255) << i;
        }
        if (c.bits == 24) {
            EXPECT_NEAR(at(170, 30), 29, 6);
        }
        imagedecoder::FreeImageBuffMemory(&image);
    }
}

TEST(ImageDecoding, BilevelTiffRowsKeepEveryPixel) {
    // The width is no multiple of eight: each row ends inside a byte.
    cv::Mat bilevel;
    cv::threshold(Scene(), bilevel, 128, 255, cv::THRESH_BINARY);
    bilevel(cv::Rect(kWidth - 3, 0, 3, kHeight)).setTo(0);
    bilevel(cv::Rect(0, 5, kWidth, 1)).setTo(0);
    for (const uint32_t photometric : {0u, 1u}) {
        SCOPED_TRACE(photometric == 0 ? "min-is-white" : "min-is-black");
        DecodedImage image;
        ASSERT_EQ(Decode(PackedTiff(bilevel, 1, photometric), &image), 0);
        ASSERT_EQ(image.width, static_cast<uint32_t>(kWidth));
        ASSERT_EQ(image.height, static_cast<uint32_t>(kHeight));
        EXPECT_EQ(image.bitsPerPixel, 1u);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(image.pixels[static_cast<size_t>(y) * image.stride + x], bilevel.at<uint8_t>(y, x))
                    << x << "," << y;
        imagedecoder::FreeImageBuffMemory(&image);
    }
}

// Big-endian and little-endian fields written into a copy.
void Put16Be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void Put32Be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void Put32Le(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

size_t JpegFrame(const std::vector<uint8_t>& jpeg) {
    for (size_t at = 2; at + 4 < jpeg.size();) {
        if (jpeg[at + 1] == 0xC0) return at;
        at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return 0;
}

TEST(ImageDecoding, AHeaderThatPromisesMoreThanItsDataIsRefused) {
    std::vector<std::pair<const char*, std::vector<uint8_t>>> bad;
    {
        std::vector<uint8_t> bmp = OpenCv(".bmp", Scene());
        Put32Le(bmp, 22, kHeight * 3);  // more rows than the file holds
        bad.emplace_back("BMP taller than its data", bmp);
        bmp = OpenCv(".bmp", Scene());
        Put32Le(bmp, 18, 1u << 30);
        bad.emplace_back("BMP of a billion columns", bmp);
        bmp = OpenCv(".bmp", Scene());
        Put32Le(bmp, 10, static_cast<uint32_t>(bmp.size()));  // pixels behind the end
        bad.emplace_back("BMP pixels beyond the file", bmp);
    }
    {
        std::vector<uint8_t> jpeg = OpenCv(".jpg", Scene());
        const size_t frame = JpegFrame(jpeg);
        ASSERT_NE(frame, 0u);
        Put16Be(jpeg, frame + 5, 65000);
        Put16Be(jpeg, frame + 7, 65000);
        bad.emplace_back("JPEG of 65000 x 65000", jpeg);
        std::vector<uint8_t> png = OpenCv(".png", Scene());
        Put32Be(png, 16, 100000);
        Put32Be(png, 20, 100000);
        bad.emplace_back("PNG of 100000 x 100000", png);
        std::vector<uint8_t> head(jpeg.begin(), jpeg.begin() + static_cast<long>(frame));
        bad.emplace_back("JPEG without a frame", head);
    }
    {
        std::vector<uint8_t> tiff = G4Tiff();
        tiff.resize(tiff.size() - 40);  // the G4 strip cut short
        bad.emplace_back("TIFF with its strip cut", tiff);
        tiff = PackedTiff(Scene(), 4);
        tiff.resize(tiff.size() - 40);  // read as RGBA: its last strip short
        bad.emplace_back("four-bit TIFF with its last strip cut", tiff);
        bad.emplace_back("eight bytes", std::vector<uint8_t>{'I', 'I', '*', 0, 0, 0, 0, 0});
    }
    for (const auto& [what, bytes] : bad) {
        DecodedImage image;
        EXPECT_EQ(Decode(bytes, &image), 1) << what;
        EXPECT_EQ(image.pixels, nullptr) << what;
    }
}

TEST(ImageDecoding, EveryCutOfAnImageDecodesWholeOrNotAtAll) {
    for (const std::vector<uint8_t>& whole : {G4Tiff(), JpegTiff(), PackedTiff(Scene(), 4), OpenCv(".jpg", Scene()),
                                              OpenCv(".bmp", Scene()), OpenCv(".png", Scene())}) {
        for (size_t cut = 1; cut < whole.size(); cut += std::max<size_t>(1, whole.size() / 23)) {
            const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
            DecodedImage image;
            if (Decode(part, &image) == 0) {
                EXPECT_EQ(image.width, static_cast<uint32_t>(kWidth)) << cut;
                EXPECT_EQ(image.height, static_cast<uint32_t>(kHeight)) << cut;
                imagedecoder::FreeImageBuffMemory(&image);
            }
        }
    }
}

TEST(ImageDecoder, BuffersOfEachFormatAndGarbage) {
    cv::Mat grey(9, 13, CV_8UC1, cv::Scalar(255));
    grey(cv::Rect(0, 0, 6, 9)).setTo(0);
    for (const char* extension : {".bmp", ".png", ".jpg", ".tif"}) {
        std::vector<uint8_t> encoded;
        ASSERT_TRUE(cv::imencode(extension, grey, encoded)) << extension;
        imagedecoder::DecodedImage image;
        ASSERT_EQ(imagedecoder::LoadImageFromBuffer(encoded.data(), static_cast<uint32_t>(encoded.size()), &image), 0)
            << extension;
        EXPECT_EQ(image.width, 13u);
        EXPECT_EQ(image.height, 9u);
        EXPECT_EQ(image.stride, 13u);
        EXPECT_EQ(image.bitsPerPixel, 8u);
        EXPECT_LT(image.pixels[4 * 13 + 1], 40) << extension;
        EXPECT_GT(image.pixels[4 * 13 + 11], 215) << extension;
        imagedecoder::FreeImageBuffMemory(&image);
        EXPECT_EQ(image.pixels, nullptr);
    }
    const uint8_t garbage[] = {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8};
    imagedecoder::DecodedImage image;
    EXPECT_EQ(imagedecoder::LoadImageFromBuffer(garbage, sizeof(garbage), &image), 1);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(imagedecoder::LoadImageFromBuffer(nullptr, 10, &image), 1);
    EXPECT_EQ(imagedecoder::LoadImageFromFile("/nonexistent/file.bmp", &image), 1);
}

}  // namespace
