// Bitmap input: layouts, resolution, conversion both ways, and refused headers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <opencv2/core.hpp>

#include "MyBitmap.h"
#include "VarnekTestImages.h"
#include "support/TestFolders.h"

namespace varnek {
namespace {

using test::BitmapBytes;
using test::Bytes;
using test::Put32;

// A 2 x 13 image whose pixels are all different; stored with a stride of 16.
cv::Mat Distinct() {
    cv::Mat image(2, 13, CV_8UC1);
    for (int i = 0; i < 26; ++i) image.at<uint8_t>(i / 13, i % 13) = static_cast<uint8_t>(100 + i);
    return image;
}

// A bitmap of the distinct image.
Bytes MakeBitmap(bool fileHeader, int32_t ppmX = 7874, int32_t ppmY = 7874) {
    return BitmapBytes(Distinct(), fileHeader, ppmX, ppmY);
}

TEST(BitmapTest, RowsAreReadBottomUpWithoutPadding) {
    for (const bool fileHeader : {true, false}) {
        Bytes bytes = MakeBitmap(fileHeader);
        const uint8_t* pixels = bytes.data() + (fileHeader ? 14 : 0) + 1064;
        CMyBitmap bitmap;
        bitmap.Attach(bytes.data(), static_cast<int>(bytes.size()), !fileHeader);
        cv::Mat matrix;
        ASSERT_EQ(bitmap.ToMat(matrix), 0);
        ASSERT_EQ(matrix.rows, 2);
        ASSERT_EQ(matrix.cols, 13);
        // The first row is the stored second row: bytes 16 to 28; the second bytes 0 to 12.
        EXPECT_EQ(matrix.at<uint8_t>(0, 0), pixels[16]);
        EXPECT_EQ(matrix.at<uint8_t>(0, 12), pixels[28]);
        EXPECT_EQ(matrix.at<uint8_t>(1, 0), pixels[0]);
        EXPECT_EQ(matrix.at<uint8_t>(1, 12), pixels[12]);
        EXPECT_EQ(cv::countNonZero(matrix != Distinct()), 0);
    }
}

TEST(BitmapTest, WritingBackPadsWithWhite) {
    Bytes bytes = BitmapBytes(Distinct(), false, 7874, 7874, 0);
    CMyBitmap bitmap;
    bitmap.Attach(bytes.data(), static_cast<int>(bytes.size()), true);
    cv::Mat matrix(2, 13, CV_8UC1, cv::Scalar(7));
    matrix.row(0).setTo(9);
    bitmap.FromMat(matrix);
    const uint8_t* pixels = bytes.data() + 1064;
    EXPECT_EQ(pixels[0], 7);
    EXPECT_EQ(pixels[16], 9);
    for (const int padding : {13, 14, 15, 29, 30, 31}) EXPECT_EQ(pixels[padding], 255) << padding;
    // A matrix that needs more rows than the bitmap holds is not written.
    cv::Mat tall(3, 13, CV_8UC1, cv::Scalar(1));
    bitmap.FromMat(tall);
    EXPECT_EQ(pixels[0], 7);
}

TEST(BitmapTest, ResolutionFromBothFields) {
    struct Case {
        int32_t x, y;
        int dpi;
    };
    const Case cases[] = {{3937, 3937, 100},  {7874, 7874, 200}, {11811, 11811, 300}, {23640, 23640, 600},
                          {23622, 23622, -1}, {11811, 7874, -1}, {11000, 11000, -1}};
    for (const Case& c : cases) {
        Bytes bytes = MakeBitmap(true, c.x, c.y);
        CMyBitmap bitmap;
        bitmap.Attach(bytes.data(), static_cast<int>(bytes.size()), false);
        EXPECT_EQ(bitmap.GetDpi(), c.dpi) << c.x << " " << c.y;
    }
    CMyBitmap empty;
    empty.Attach(nullptr, 100, false);
    EXPECT_EQ(empty.GetDpi(), -1);
    EXPECT_EQ(empty.GetWidth(), 0);
}

TEST(BitmapTest, HeadersThatDisagreeWithTheBytesAreRefused) {
    struct Case {
        const char* name;
        void (*spoil)(Bytes&);
        int length;  // 0: the whole buffer
    };
    const Case cases[] = {
        {"pixel data one byte short", [](Bytes&) {}, -1},
        {"header cut", [](Bytes&) {}, 30},
        {"pixel offset beyond the end", [](Bytes& b) { Put32(b, 10, 1 << 30); }, 0},
        {"height larger than the data", [](Bytes& b) { Put32(b, 14 + 8, 1 << 20); }, 0},
        {"width larger than the data", [](Bytes& b) { Put32(b, 14 + 4, 0x7fffffff); }, 0},
        {"top-down rows", [](Bytes& b) { Put32(b, 14 + 8, -2); }, 0},
        {"zero width", [](Bytes& b) { Put32(b, 14 + 4, 0); }, 0},
        {"24 bits per pixel", [](Bytes& b) { b[14 + 14] = 24; }, 0},
        {"compressed", [](Bytes& b) { Put32(b, 14 + 16, 1); }, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes = MakeBitmap(true);
        c.spoil(bytes);
        const int length = c.length > 0 ? c.length : static_cast<int>(bytes.size()) + c.length;
        CMyBitmap bitmap;
        bitmap.Attach(bytes.data(), length, false);
        cv::Mat matrix;
        EXPECT_EQ(bitmap.ToMat(matrix), CMyBitmap::kUnusable) << c.name;
    }
}

TEST(BitmapTest, ReadFileChecksTheDeclaredSize) {
    sorvel::test::TestFolders folders;
    const auto write = [&](const Bytes& bytes) {
        const std::string path = folders.Root() + "/band.bmp";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    CMyBitmap bitmap;
    EXPECT_EQ(bitmap.ReadFile(folders.Root() + "/missing.bmp"), CMyBitmap::kCannotOpen);
    Bytes good = MakeBitmap(true);
    ASSERT_EQ(bitmap.ReadFile(write(good)), 0);
    cv::Mat matrix;
    ASSERT_EQ(bitmap.ToMat(matrix), 0);
    EXPECT_EQ(matrix.at<uint8_t>(1, 12), Distinct().at<uint8_t>(1, 12));
    std::unique_ptr<CMyBitmap> copy = bitmap.Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetSize(), good.size());
    EXPECT_NE(copy->GetData(), bitmap.GetData());

    Bytes longer = good;
    Put32(longer, 2, static_cast<int32_t>(good.size() + 1));
    EXPECT_EQ(bitmap.ReadFile(write(longer)), CMyBitmap::kBadFileSize);
    EXPECT_EQ(bitmap.GetSize(), 0u);
    Bytes tiny = good;
    Put32(tiny, 2, 10);
    EXPECT_EQ(bitmap.ReadFile(write(tiny)), CMyBitmap::kBadFileSize);
    EXPECT_EQ(bitmap.ReadFile(write(Bytes(good.begin(), good.begin() + 9))), CMyBitmap::kBadFileSize);
}

}  // namespace
}  // namespace varnek
