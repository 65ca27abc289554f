// The OCR kit through its C interface: rendered OCR-B fields read by tesseract in the kit's
// fonts, one field of the kit's form after another; refused fonts, values, handles and
// bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BitmapFile.h"
#include "FieldRenderer.h"
#include "OcrBGlyphs.h"
#include "ocrkit/OcrKit.h"

namespace sorvel::test {
namespace {

using varnek::tools::FieldFont;

// An OCR-B field at 300 dpi as a BMP file.
std::vector<uint8_t> OcrBField(const std::string& text) {
    static varnek::tools::OcrBGlyphs glyphs;
    const varnek::tools::Degradation scanned;
    const cv::Mat grey = varnek::tools::RenderField(FieldFont::OcrB, text, 300, scanned, 9, 0.15, &glyphs).grey;
    return varnek::tools::BitmapBytes(grey, true, varnek::tools::kPelsPerMetre300, varnek::tools::kPelsPerMetre300);
}

uint32_t PixelOffset(const std::vector<uint8_t>& file) {
    uint32_t offset = 0;
    std::memcpy(&offset, file.data() + 10, 4);
    return offset;
}

class OcrKit : public ::testing::Test {
protected:
    void SetUp() override {
        field_ = bcCreateField(nullptr, 0);
        ASSERT_NE(field_, nullptr) << "tesseract's English data";
    }
    void TearDown() override { bcDelete(field_); }

    // The text of the kit's form read from `file` in `font`.
    std::string Read(const std::vector<uint8_t>& file, uint32_t font, int threshold = 50) {
        EXPECT_EQ(bcFont(field_, font), 0);
        EXPECT_EQ(bcRejectThreshold(field_, threshold), 0);
        const char* const* texts = bcRecoFormBmp(nullptr, file.data() + 14, file.data() + PixelOffset(file));
        if (!texts || !texts[0]) return "<nothing>";
        EXPECT_EQ(texts[1], nullptr);
        return texts[0];
    }

    BcHandle field_ = nullptr;
};

TEST_F(OcrKit, ReadsOcrBFieldsInTheKitsFonts) {
    EXPECT_EQ(Read(OcrBField("0123456789"), 4), "0123456789");
    EXPECT_EQ(Read(OcrBField("SORVEL2026"), 1024), "SORVEL2026");
    int characters = 0, rejects = -1, confidence = 0;
    ASSERT_EQ(bcRecoDetails(field_, &characters, &rejects, &confidence), 0);
    EXPECT_EQ(characters, 10);
    EXPECT_EQ(rejects, 0);
    EXPECT_GE(confidence, 50);
    // Every character below a threshold of 100 is a reject.
    const std::string rejected = Read(OcrBField("0042"), 4, 100);
    EXPECT_EQ(rejected.find_first_not_of('?'), std::string::npos) << rejected;
    EXPECT_NE(std::string(bcGetVersion()).find("tesseract"), std::string::npos);
}

TEST_F(OcrKit, RefusesFontsValuesHandlesAndBitmapsItCannotUse) {
    for (uint32_t font : {0u, 1u, 32u, 64u, 8u}) EXPECT_EQ(bcFont(field_, font), -1) << font;
    EXPECT_EQ(bcRejectThreshold(field_, 101), -1);
    EXPECT_EQ(bcRejectThreshold(field_, -1), -1);
    EXPECT_EQ(bcStyle(field_, 16), -1);
    EXPECT_EQ(bcSetFlags(field_, -1), -1);
    EXPECT_EQ(bcFieldGeometry(field_, 0, -1, 10, 10), -1);
    EXPECT_EQ(bcResolution(nullptr, 20), -1);
    int unknown = 0;
    EXPECT_EQ(bcFont(&unknown, 4), -1);
    EXPECT_EQ(bcDelete(&unknown), -1);
    EXPECT_EQ(bcCreateField(&unknown, 0), nullptr);
    std::vector<uint8_t> file = OcrBField("0123");
    file[14 + 14] = 16;  // 16 bits a pixel
    EXPECT_EQ(bcRecoFormBmp(nullptr, file.data() + 14, file.data() + PixelOffset(file)), nullptr);
    EXPECT_EQ(bcRecoFormBmp(nullptr, file.data() + 14, nullptr), nullptr);
    // A field of a form of its own goes with its form.
    BcHandle form = bcCreateForm(0);
    ASSERT_NE(form, nullptr);
    BcHandle own = bcCreateField(form, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(bcDelete(form), 0);
    EXPECT_EQ(bcFont(own, 4), -1);
}

}  // namespace
}  // namespace sorvel::test
