// The image decoder behind the readers' file input, and the simulated cheque fronts the
// readers' tests take their lines from.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "documents/DocumentMaker.h"
#include "documents/FrontImage.h"
#include "glyptor/GlyptorUtilities.h"
#include "imagedecoder/ImageDecoder.h"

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

TEST(FrontImage, ChequeFrontAsAGreyBmpWithItsCodeLineAtTheBottom) {
    auto cheque = documents::MakeCheque(codeline::Font::E13B, 5);
    cheque.tiltDegrees = 0;
    for (uint32_t dpi : {200u, 300u}) {
        const documents::GreyImage front = documents::FrontImage(cheque, dpi);
        EXPECT_NEAR(front.width, cheque.widthMm / 25.4 * dpi, 2) << dpi;
        EXPECT_NEAR(front.height, cheque.heightMm / 25.4 * dpi, 2) << dpi;
        const std::vector<uint8_t> bmp = documents::GreyBmpFile(front);
        Glyptor_SImageData rec;
        ASSERT_EQ(CGlyptorUtilities::DecodeBmpFromMemory(bmp.data(), static_cast<uint32_t>(bmp.size()), &rec),
                  Glyptor_SUCCESS);
        EXPECT_EQ(rec.resolution, dpi);
        ASSERT_EQ(rec.width, front.width);
        EXPECT_EQ(std::memcmp(rec.puchImageData, front.pixels.data(), front.pixels.size()), 0);
        CGlyptorUtilities::FreeImageMemory(rec.puchImageData);
        // The code line's characters stand 3/16 in above the bottom edge, 0.117 in high: the
        // darkest rows of the bottom half inch lie between.
        const int bottom = static_cast<int>(front.height - 0.1875 * dpi), top = static_cast<int>(bottom - 0.117 * dpi);
        const auto inkOfRow = [&](int y) {
            int dark = 0;
            for (uint32_t x = 0; x < front.width; ++x)
                dark += front.pixels[static_cast<size_t>(y) * front.width + x] < 100;
            return dark;
        };
        EXPECT_GT(inkOfRow((top + bottom) / 2), 100) << dpi;
        EXPECT_EQ(inkOfRow(bottom + 3), 0) << dpi;
    }
}
