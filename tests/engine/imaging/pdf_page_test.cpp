// The PDF page builder: a front and a rear image and the code line laid out on one PDF/A-1b
// page that poppler accepts and renders, the layout numbers, settings kept out of range, and
// the inputs that fail the whole PDF.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "imaging/JpegWriters.h"
#include "imaging/PdfPageBuilder.h"
#include "imaging/PngWriter.h"
#include "platform/virtual_memory.h"
#include "support/TestFolders.h"

namespace {

// Page and layout in dots of 1/300 inch.
constexpr double kDotsPerMm = 1 / 0.0847;
// A point is 1/72 inch, so 595.276 points come to 2480.3 dots and 841.89 points to 3507.9.
constexpr double kA4Width = 595.276 / 72 * 300, kA4Height = 841.89 / 72 * 300;

// Copies a writer's output and releases its region, so the tests hold plain vectors. The release
// needs the start address of a VirtualAlloc region, and the pointer is dead afterwards.
std::vector<BYTE> Take(BYTE* buffer, size_t length) {
    std::vector<BYTE> bytes(buffer, buffer + length);
    VirtualFree(buffer, 0, MEM_RELEASE);
    return bytes;
}

// A flat image of one grey value. A failing writer yields an empty vector here, so the failure
// surfaces later, in the test that uses the bytes.
std::vector<BYTE> JpegOf(uint32_t width, uint32_t height, uint8_t value) {
    const auto dib = fixtures::MakeDib(std::vector<uint8_t>(size_t(width) * height, value), width, height, 8);
    BYTE* out = nullptr;
    const int length = GrayDibToJpeg(dib.data(), 80, &out, 200);
    return length > 0 ? Take(out, size_t(length)) : std::vector<BYTE>{};
}

std::vector<BYTE> PngOf(uint32_t width, uint32_t height, uint8_t value) {
    const auto dib = fixtures::MakeDib(std::vector<uint8_t>(size_t(width) * height, value), width, height, 8);
    BYTE* out = nullptr;
    uint32_t length = 0;
    return EncodePngToMemory(dib.data(), true, 6, &out, &length) ? Take(out, length) : std::vector<BYTE>{};
}

// Images drawn ("w 0 0 h x y cm /Xn Do") and text placed ("size Tf x y Td"), from the page's
// content stream.
struct Layout {
    // In the order they are drawn, so with two images the front comes first.
    std::vector<std::array<double, 4>> images;  // width, height, x, y
    std::vector<std::array<double, 3>> texts;   // size, x, y
    bool scaled = false;                        // one unit is one dot
};
// Operators in a content stream follow their operands, so the scan splits each inflated stream at
// white space and, on meeting an operator, looks back a fixed number of tokens. The index guards
// keep it from reading before the first token.
Layout LayoutOf(const std::vector<BYTE>& pdf) {
    Layout layout;
    for (const std::string& stream : fixtures::InflatedPdfStreams(pdf.data(), pdf.size())) {
        std::istringstream in(stream);
        const std::vector<std::string> tokens{std::istream_iterator<std::string>(in), {}};
        auto number = [&](size_t i) { return std::stod(tokens[i]); };
        double fontSize = 0;
        for (size_t i = 0; i < tokens.size(); ++i) {
            // The six operands of "cm" are a b c d e f: a and d, the two scales, stand six and
            // three tokens back. 72 points over 300 dots gives the 0.24 that makes one unit a dot.
            if (tokens[i] == "cm" && i >= 6 && number(i - 6) == 0.24 && number(i - 3) == 0.24) layout.scaled = true;
            // Counting back from "Do": the name at 1, "cm" at 2, y at 3, x at 4, height at 5, two
            // zeros, width at 8. Requiring "cm" right before the name ties the numbers to this
            // image.
            if (tokens[i] == "Do" && i >= 8 && tokens[i - 2] == "cm")
                layout.images.push_back({number(i - 8), number(i - 5), number(i - 4), number(i - 3)});
            // "Td" carries no size, so the last "Tf" is remembered until the text is placed.
            if (tokens[i] == "Tf" && i >= 1) fontSize = number(i - 1);
            if (tokens[i] == "Td" && i >= 2) layout.texts.push_back({fontSize, number(i - 2), number(i - 1)});
        }
    }
    return layout;
}

// The page settings are set through free functions and outlive a test, which is why they are put
// back before each one. The creator string is not among them: a test that changes it has to
// restore it itself.
class PdfPage : public testing::Test {
protected:
    // Every test starts from the builder's defaults.
    void SetUp() override {
        // Size 3 with orientation 0 is upright A4, as the expected page sizes below show.
        PdfSetPageSize(3);
        PdfSetPageOrientation(0);
        for (auto* set : {PdfSetLeftMargin, PdfSetRightMargin, PdfSetTopMargin, PdfSetBottomMargin, PdfSetInterspace})
            set(5);
        PdfSetFontDim(5);
    }
    // The builder still owns its last PDF here. Results stay valid all the same, because Build
    // copies the bytes.
    void TearDown() override { PdfFreeBuffer(); }

    struct Result {
        int ok;
        std::vector<BYTE> pdf;
    };
    // Runs the builder with absent inputs passed as null with size 0, and checks on failure that
    // both outputs were reset.
    Result Build(const std::vector<BYTE>* front, int frontForm, const std::vector<BYTE>* rear, int rearForm,
                 const char* text) {
        // Neither start value is a possible result, so a failure passes only if the builder itself
        // writes null and 0.
        BYTE* pdf = reinterpret_cast<BYTE*>(0x1);
        int size = -1;
        const int ok = PdfGetPdf(front ? front->data() : nullptr, front ? int(front->size()) : 0, frontForm,
                                 rear ? rear->data() : nullptr, rear ? int(rear->size()) : 0, rearForm, text,
                                 text ? int(std::strlen(text)) : 0, &pdf, &size);
        if (!ok) {
            EXPECT_EQ(pdf, nullptr);
            EXPECT_EQ(size, 0);
            return {ok, {}};
        }
        // A copy, since the builder's buffer lasts only until the next PDF or its release.
        return {ok, std::vector<BYTE>(pdf, pdf + size)};
    }

    // pdfinfo's report of the PDF, written to a file of the test's own folder.
    std::string PdfInfo(const std::vector<BYTE>& pdf, const char* options = "") {
        // The name is fixed, so each call overwrites the PDF before it. The first test relies on
        // this file still being there when it renders the page with pdftoppm.
        const std::string path = folders_.Root() + "/page.pdf";
        EXPECT_TRUE(sorvel::test::WriteFile(path, std::string(pdf.begin(), pdf.end())));
        int status = -1;
        // Error output is dropped so that it cannot mix with the report; a PDF that pdfinfo
        // rejects shows up in the exit status.
        const std::string info =
            fixtures::RunCommand(std::string("pdfinfo ") + options + " '" + path + "' 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << info;
        return info;
    }

    sorvel::test::TestFolders folders_;
};

// The two images have different proportions (4:1 and 2:1), so swapping them or using one's height
// for the other would move every later position.
TEST_F(PdfPage, FrontRearAndCodeLineLaidOutTopDown) {
    const auto front = JpegOf(400, 100, 0);
    const auto rear = PngOf(300, 150, 128);
    const Result result = Build(&front, kPdfFormJpeg, &rear, kPdfFormPng, "T123456789A");
    ASSERT_EQ(result.ok, 1);

    const std::string info = PdfInfo(result.pdf);
    // pdfinfo pads its labels to a fixed column, so the run of blanks is part of the text searched
    // for.
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Sorvel scanner SDK"), std::string::npos) << info;
    const std::string meta = PdfInfo(result.pdf, "-meta");
    EXPECT_NE(meta.find("pdfaid:part='1'"), std::string::npos) << meta;
    EXPECT_NE(meta.find("pdfaid:conformance='B'"), std::string::npos) << meta;

    const Layout layout = LayoutOf(result.pdf);
    EXPECT_TRUE(layout.scaled);
    ASSERT_EQ(layout.images.size(), 2u);
    ASSERT_EQ(layout.texts.size(), 1u);
    // 5 mm are 59.0 dots, which leaves 2362.3 of the 2480.3 for an image. Both images are
    // stretched to that width.
    const double margin = 5 * kDotsPerMm, width = kA4Width - 2 * margin;
    const double frontHeight = width / 400 * 100, rearHeight = width / 300 * 150;
    // PDF coordinates start at the bottom left and y is an image's lower edge, so each step down
    // subtracts. The front lands at 3507.9 - 59.0 - 590.6 = 2858.3, the rear at 2858.3 - (59.0 +
    // 1181.1) = 1618.1.
    const double frontY = kA4Height - margin - frontHeight, rearY = frontY - (margin + rearHeight);
    const std::array<double, 4> expected[] = {{width, frontHeight, margin, frontY}, {width, rearHeight, margin, rearY}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(layout.images[i][k], expected[i][k], 0.05) << i << "," << k;
    EXPECT_NEAR(layout.texts[0][0], margin, 0.01);                     // font size 5 mm
    EXPECT_NEAR(layout.texts[0][1], margin, 0.01);                     // x
    EXPECT_NEAR(layout.texts[0][2], rearY - (margin + margin), 0.05);  // the top margin above the line

    // Poppler renders both images where the layout puts them: black front, grey rear, white
    // page around them (10 dots per pixel at 30 dpi).
    const std::string path = folders_.Root() + "/page.pdf";
    int status = -1;
    // Without an output name pdftoppm writes the picture to standard output, where RunCommand
    // collects it.
    const std::string pgm = fixtures::RunCommand("pdftoppm -r 30 -gray '" + path + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(pgm.rfind("P5\n", 0), 0u);
    // In a binary PGM the maximum value, 255, ends the header, and one byte a pixel follows its
    // newline.
    const size_t header = pgm.find("255\n") + 4;
    const int columns = 248;
    auto at = [&](double xDots, double yDotsFromTop) {
        // The row is cut to a whole number before it is multiplied; a fraction left in would shift
        // the column.
        return uint8_t(pgm[header + size_t(yDotsFromTop / 10) * columns + size_t(xDots / 10)]);
    };
    EXPECT_LT(at(1200, margin + frontHeight / 2), 20);
    // Turns a layout position, counted from the bottom, into one from the top: 3507.9 - 1618.1 -
    // 590.6 is about 1299, the middle of the rear image.
    EXPECT_NEAR(at(1200, kA4Height - rearY - rearHeight / 2), 128, 10);
    EXPECT_GT(at(1200, kA4Height - rearY + 200), 240);
}

TEST_F(PdfPage, BmpFromTheHostIsPlacedAsPng) {
    // 10-pixel rows padded to 12 bytes; the padding must not shear the image.
    const auto bmp = fixtures::MakeBmpFile(std::vector<uint8_t>(10 * 5, 40), 10, 5, 8);
    // Left and top margins differ from each other and from the right one, so a mix-up changes the
    // numbers.
    PdfSetLeftMargin(20);
    PdfSetTopMargin(10);
    const Result result = Build(&bmp, kPdfFormBmp, nullptr, 0, nullptr);
    ASSERT_EQ(result.ok, 1);
    // Called only for its check that pdfinfo accepts the file.
    PdfInfo(result.pdf);
    const Layout layout = LayoutOf(result.pdf);
    ASSERT_EQ(layout.images.size(), 1u);
    // 25 mm of margins leave 2185.2 dots; the 10 x 5 image keeps its 2:1 shape, hence half of that
    // as its height.
    const double width = kA4Width - (20 + 5) * kDotsPerMm;
    EXPECT_NEAR(layout.images[0][0], width, 0.05);
    EXPECT_NEAR(layout.images[0][1], width / 2, 0.05);
    EXPECT_NEAR(layout.images[0][2], 20 * kDotsPerMm, 0.05);
    EXPECT_NEAR(layout.images[0][3], kA4Height - 10 * kDotsPerMm - width / 2, 0.05);
}

TEST_F(PdfPage, TextAloneSitsATopMarginAndAFontSizeBelowTheTop) {
    PdfSetFontDim(3.5);
    // Both forms are valid ones, so it is the null pointers that leave the images out.
    const Result result = Build(nullptr, kPdfFormJpeg, nullptr, kPdfFormPng, "only a line");
    ASSERT_EQ(result.ok, 1);
    const Layout layout = LayoutOf(result.pdf);
    ASSERT_EQ(layout.texts.size(), 1u);
    EXPECT_TRUE(layout.images.empty());
    EXPECT_NEAR(layout.texts[0][0], 3.5 * kDotsPerMm, 0.01);
    EXPECT_NEAR(layout.texts[0][2], kA4Height - 5 * kDotsPerMm - 3.5 * kDotsPerMm, 0.05);
}

TEST_F(PdfPage, OutOfRangeSettingsKeepThePreviousOnes) {
    // A valid change from the default comes first, so a refused value is seen to keep this one and
    // not to fall back to A4.
    PdfSetPageSize(4);  // A5
    PdfSetPageSize(12);
    PdfSetPageSize(-1);
    PdfSetPageOrientation(1);
    PdfSetPageOrientation(2);
    const Result result = Build(nullptr, 0, nullptr, 0, "x");
    ASSERT_EQ(result.ok, 1);
    const std::string info = PdfInfo(result.pdf);
    // Upright A5 is 419.528 x 595.276; the sides are swapped because orientation 1 survived the
    // refused 2.
    EXPECT_NE(info.find("595.276 x 419.528 pts"), std::string::npos) << info;  // A5, landscape
}

TEST_F(PdfPage, InputsThatFailTheWholePdf) {
    const auto jpeg = JpegOf(64, 32, 200);
    auto png = PngOf(64, 32, 200);
    // A PNG's height ends at byte 24: 8 of signature, 8 of chunk length and type, 4 of width, 4 of
    // height. One less cuts the height short.
    const std::vector<BYTE> shortPng(png.begin(), png.begin() + 23);
    auto noHeader = png;
    noHeader[12] = 'X';
    const auto bmp = fixtures::MakeBmpFile(std::vector<uint8_t>(10 * 5, 40), 10, 5, 8);
    const std::vector<BYTE> truncatedBmp(bmp.begin(), bmp.end() - 1);
    const std::vector<BYTE> notJpeg(100, 0x42);
    // libpng fails these inside the image data, which libharu would have ended the process on.
    const std::vector<BYTE> cutPng(png.begin(), png.begin() + png.size() / 2);
    auto badCrcPng = png;
    // The closing IEND chunk takes 12 bytes and the checksum of the chunk before it 4, so this
    // byte lies in that chunk's data and no longer agrees with its checksum.
    badCrcPng[badCrcPng.size() - 20] ^= 0x55;
    struct Case {
        const char* name;
        const std::vector<BYTE>* front;
        int frontForm;
        const std::vector<BYTE>* rear;
        int rearForm;
    };
    // The bad image is sometimes the front and sometimes the rear, in places beside a good one, to
    // show that one bad image fails the page and is not merely dropped.
    const Case cases[] = {
        {"PNG shorter than 24 bytes", &jpeg, kPdfFormJpeg, &shortPng, kPdfFormPng},
        {"PNG without IHDR", &noHeader, kPdfFormPng, nullptr, 0},
        {"BMP shorter than its rows", &truncatedBmp, kPdfFormBmp, nullptr, 0},
        {"not a JPEG", &notJpeg, kPdfFormJpeg, &png, kPdfFormPng},
        {"PNG cut inside its image data", &cutPng, kPdfFormPng, nullptr, 0},
        {"PNG whose image data fail their check", &jpeg, kPdfFormJpeg, &badCrcPng, kPdfFormPng},
    };
    for (const Case& c : cases) EXPECT_EQ(Build(c.front, c.frontForm, c.rear, c.rearForm, "text").ok, 0) << c.name;
    // A BMP of no bytes (its reader takes a size of 0 for one it is not told).
    BYTE* pdf = nullptr;
    int pdfSize = 0;
    // Called directly, because Build takes the size from the vector and cannot pair real bytes
    // with a size of 0.
    EXPECT_EQ(
        PdfGetPdf(jpeg.data(), int(jpeg.size()), kPdfFormJpeg, bmp.data(), 0, kPdfFormBmp, nullptr, 0, &pdf, &pdfSize),
        0);

    // Margins that leave no width fail every image, but not a text line.
    PdfSetLeftMargin(106);  // 2 x 1251.5 dots on a page 2480.3 dots wide
    PdfSetRightMargin(106);
    EXPECT_EQ(Build(&jpeg, kPdfFormJpeg, nullptr, 0, nullptr).ok, 0);
    EXPECT_EQ(Build(nullptr, 0, nullptr, 0, "text").ok, 1);
    // An unknown form leaves the image out.
    PdfSetLeftMargin(5);
    PdfSetRightMargin(5);
    // These bytes fail the PDF when they are passed as a JPEG, so success shows that form 7 keeps
    // them from being read. The one image counted is the PNG.
    const Result unknown = Build(&notJpeg, 7, &png, kPdfFormPng, nullptr);
    ASSERT_EQ(unknown.ok, 1);
    EXPECT_EQ(LayoutOf(unknown.pdf).images.size(), 1u);
}

TEST_F(PdfPage, BufferStaysUntilTheNextPdfOrItsRelease) {
    BYTE* first = nullptr;
    int size = 0;
    ASSERT_EQ(PdfGetPdf(nullptr, 0, 0, nullptr, 0, 0, "one", 3, &first, &size), 1);
    // Reads the buffer after the call has returned, while the builder still owns it.
    const std::vector<BYTE> copy(first, first + size);
    EXPECT_EQ(copy.front(), '%');
    // 13 characters reach exactly to the 4; the newline in the search below proves that the rest
    // was cut.
    PdfSetCreatorString("Teller desk 4 and more", 13);
    PdfSetProducerString(nullptr, 5);  // ignored
    const Result second = Build(nullptr, 0, nullptr, 0, "two");
    ASSERT_EQ(second.ok, 1);
    const std::string info = PdfInfo(second.pdf);
    EXPECT_NE(info.find("Creator:         Teller desk 4\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer:        Sorvel scanner SDK"), std::string::npos) << info;
    // SetUp does not reset this string, so later tests would otherwise see the changed creator.
    PdfSetCreatorString("Sorvel scanner SDK", 18);
    // TearDown releases again, so this also covers a release when no buffer is left.
    PdfFreeBuffer();
}

}  // namespace
