// The simulated cheque fronts the readers' tests take their lines from: a grey BMP file of the
// front at its resolution, read back by the code-line reader's own BMP decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "documents/DocumentMaker.h"
#include "documents/FrontImage.h"
#include "glyptor/GlyptorUtilities.h"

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
