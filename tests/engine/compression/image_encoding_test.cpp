// The format dispatch of a side image: which formats each acquisition colour mode gives, what
// each encoder hands back, the BMP file builder's header and resolution, brightness and contrast.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compression/CompressionImages.h"
#include "compression/ImageEncoding.h"
#include "compression/ImageTreatments.h"
#include "compression/FrontPass.h"
#include "compression/RearPass.h"
#include "device/ImageFormatRules.h"
#include "imaging/Dib.h"
#include "support/images/ImageFixtures.h"

using namespace compression;

namespace {

// A grey DIB with a dark frame around a light middle, 8-pixel multiples.
std::vector<BYTE> FramedDib(int width, int height) {
    std::vector<BYTE> dib = fixtures::UniformDib(width, height, 20, {8, 0});
    for (int y = 8; y < height - 8; ++y)
        for (int x = 8; x < width - 8; ++x) dib[imaging::kGreyDibPixelOffset + size_t(y) * width + x] = 220;
    return dib;
}

struct FormatCase {
    uint32_t format;
    int colourMode;
    uint32_t compression;
    uint32_t outputDpi;
    bool encodes;
    const char* starts;  // the first bytes of the result, when it encodes
};

const FormatCase kFormats[] = {
    {2, 1, 75, 200, true, "\xFF\xD8"},   // grey JPEG
    {16, 1, 75, 200, true, "\xFF\xD8"},  // grey JPEG with anticopy
    {1, 1, 4, 200, true, ""},            // G4 (a bare stream)
    {23, 1, 6, 200, true, "\x89PNG"},    // grey PNG
    {3, 1, 0, 200, true, "BM"},          // grey BMP
    {4, 1, 0, 200, true, "BM"},          // native BMP of a grey acquisition
    {4, 2, 0, 200, false, ""},           // native BMP refuses fast colour
    {5, 1, 0, 200, false, ""},           // colour BMP needs fast colour
    {11, 1, 75, 200, false, ""},         // true-colour JPEG needs the three-byte mode
    {17, 1, 75, 200, false, ""},         // UV JPEG needs the ultraviolet mode
    {20, 1, 0, 200, false, ""},          // unknown
    {26, 1, 0, 200, false, ""},          // unknown
    {2, 1, 0, 200, false, ""},           // quality 0 is refused by the JPEG writer
    {2, 8, 75, 240, false, ""},          // fast colour read three at a time has no 240 dpi
};

TEST(ImageEncoding, EachFormatEncodesOnlyWhatItsAcquisitionModeGives) {
    std::vector<BYTE> image = FramedDib(160, 96);
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " mode " + std::to_string(c.colourMode));
        EncodeRequest request;
        request.format = c.format;
        request.colourMode = c.colourMode;
        request.image = image.data();
        request.native = image.data();
        request.compression = c.compression;
        request.outputDpi = c.outputDpi;
        int endorsed = 0;
        request.endorse = [&](BYTE*) { ++endorsed; };
        EncodedImage out;
        EXPECT_EQ(CompressImage(request, {}, out), c.encodes ? 1 : 0);
        EXPECT_EQ(bool(out.data), c.encodes);
        if (!c.encodes) continue;
        EXPECT_GT(out.size, 0);
        EXPECT_EQ(std::memcmp(out.data.get(), c.starts, std::strlen(c.starts)), 0);
        EXPECT_EQ(out.width, 160u);
        EXPECT_EQ(out.height, 96u);
        // The endorsement goes into every image but the uncropped native one.
        EXPECT_EQ(endorsed, c.format == 4 ? 0 : 1);
    }
}

TEST(ImageEncoding, EachRearPassGivesItsOwnImages) {
    struct Case {
        uint32_t pass;
        DWORD words[2];        // the rear image specs' format words
        uint32_t expected[2];  // the formats the pass encodes
    };
    const DWORD printedBmp = 3 | kImagePrinted, printedJpeg = 2 | kImagePrinted;
    const Case cases[] = {
        {1, {2, printedBmp}, {2, 0}},  // the first pass leaves the printed image to the second
        {2, {2, printedBmp}, {0, 3}},  // which gives only that one
        {1, {printedJpeg, 23}, {0, 23}}, {2, {printedJpeg, printedBmp}, {2, 3}},
        {1, {2, 23}, {2, 23}},         // nothing printed: all on the first pass
        {3, {2, printedBmp}, {0, 3}},  // any later pass is the one after the printer
    };
    for (const Case& c : cases) {
        uint32_t formats[2] = {c.words[0] & kImageFormatCodeMask, c.words[1] & kImageFormatCodeMask};
        SelectRearPassFormats(c.pass, c.words, formats);
        EXPECT_EQ(formats[0], c.expected[0]) << "pass " << c.pass;
        EXPECT_EQ(formats[1], c.expected[1]) << "pass " << c.pass;
    }
}

TEST(ImageEncoding, EachFrontPassGivesItsOwnImages) {
    struct Case {
        uint32_t pass;
        bool firstPassFront;   // a front image is taken in the first pass
        DWORD words[2];        // the front image specs' format words
        uint32_t expected[2];  // the formats the pass encodes
    };
    const DWORD frankedJpeg = 2 | kImageFranked, frankedBmp = 3 | kImageFranked;
    const Case cases[] = {
        {1, true, {2, frankedBmp}, {2, 0}},  // the first pass leaves the franked image to the second
        {2, true, {2, frankedBmp}, {0, 3}},  // which gives only that one
        {1, true, {frankedJpeg, 23}, {0, 23}},
        // Every front franked: the first pass that takes a front at all is the franked one; with
        // a front taken in the first pass only for the code line, that pass gives none.
        {1, false, {frankedJpeg, frankedBmp}, {2, 3}},
        {1, true, {frankedJpeg, frankedBmp}, {0, 0}},
        {2, true, {frankedJpeg, frankedBmp}, {2, 3}},
    };
    for (const Case& c : cases) {
        uint32_t formats[2] = {c.words[0] & kImageFormatCodeMask, c.words[1] & kImageFormatCodeMask};
        SelectFrontPassFormats(c.pass, c.firstPassFront, c.words, formats);
        EXPECT_EQ(formats[0], c.expected[0]) << "pass " << c.pass << " first-pass front " << c.firstPassFront;
        EXPECT_EQ(formats[1], c.expected[1]) << "pass " << c.pass << " first-pass front " << c.firstPassFront;
    }
}

TEST(ImageEncoding, BmpFileCarriesTheDibAndItsResolution) {
    const std::vector<BYTE> dib = FramedDib(16, 8);
    for (uint32_t dpi : {100u, 200u, 300u, 600u, 240u}) {
        imaging::ImageMemory file;
        uint32_t size = 0;
        ASSERT_EQ(CreateBmpFromDib(dib.data(), file, size, true, dpi), 1);
        EXPECT_EQ(size, 14u + dib.size());
        uint32_t offset = 0;
        std::memcpy(&offset, file.get() + 10, 4);
        EXPECT_EQ(offset, 14u + 40u + 1024u);
        const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(file.get() + 14);
        EXPECT_EQ(header.xPelsPerMeter, dpi == 240 ? 0 : PelsPerMetreOf(dpi)) << dpi;
        EXPECT_EQ(std::memcmp(file.get() + offset, dib.data() + imaging::kGreyDibPixelOffset, 16 * 8), 0);
    }
    imaging::ImageMemory none;
    uint32_t size = 0;
    EXPECT_EQ(CreateBmpFromDib(nullptr, none, size, true, 200), 0);
}

TEST(ImageEncoding, BrightnessAndContrastMapEverySample) {
    struct Case {
        int brightness, contrast;
        BYTE dark, light;  // what 20 and 220 become
    };
    const Case cases[] = {{0, 0, 20, 220}, {10, 0, 45, 245}, {0, 50, 0, 255}, {0, -50, 74, 174}, {-200, 0, 0, 0}};
    for (const Case& c : cases) {
        std::vector<BYTE> dib = FramedDib(32, 32);
        AdjustImage(dib.data(), c.brightness, c.contrast);
        EXPECT_EQ(dib[imaging::kGreyDibPixelOffset], c.dark) << c.brightness << "," << c.contrast;
        EXPECT_EQ(dib[imaging::kGreyDibPixelOffset + 16 * 32 + 16], c.light) << c.brightness << "," << c.contrast;
    }
}

}  // namespace
