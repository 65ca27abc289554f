// Snippet cutting: zones by position and content in every unit and orientation, the three
// encodings and their files, the registry's choice of binarisation, and the failures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "support/images/TiffFixtures.h"
#include "imaging/Binarisation.h"
#include "imaging/JpegWriters.h"
#include "imaging/Snippets.h"
#include "platform/registry.h"
#include "platform/virtual_memory.h"
#include "support/TestFolders.h"

namespace {

constexpr uint32_t kWidth = 1240, kHeight = 560;  // a cheque at 200 dpi
// The unit sits in the low bits of unitsAndSide; the tests put a side code above it, from bit 16.
constexpr uint32_t kMillimetres = 1, kThousandths = 0;
// Low byte 1, then the quality, then the two mark bytes that ParseJpegQualityCode expects in this
// order.
constexpr uint32_t kJpeg80 = 1 | 80 << 8 | 0x53 << 16 | 0x55u << 24;

// Source pixel (column, memory row) of the fixtures, per channel.
uint8_t Value(uint32_t x, uint32_t row, int channel = 0) { return uint8_t((x + 7 * row + 50 * channel) % 251); }

// MakeDib takes rows top down while a DIB stores them bottom up. Handing Value the flipped row
// makes its argument the row in memory, so the tests can compute an expected pixel straight from a
// zone's bottom-up position.
std::vector<uint8_t> Source(int channels, uint32_t width = kWidth, uint32_t height = kHeight) {
    std::vector<uint8_t> topDown(size_t(width) * height * channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                topDown[(size_t(y) * width + x) * channels + c] = Value(x, height - 1 - y, c);
    return fixtures::MakeDib(topDown, width, height, 8 * channels);
}

// A snippet handed out, released at the end.
struct Snippet {
    BYTE* data = nullptr;
    int length = 0;
    // A failed call leaves the marker or null behind, and neither is a region that can be
    // released.
    ~Snippet() {
        if (data && data != kUntouched) VirtualFree(data, 0, MEM_RELEASE);
    }
    static inline BYTE* const kUntouched = reinterpret_cast<BYTE*>(0x4321);
    // Copied byte by byte because BMP header fields, such as those at 2, 18 and 22, are not all
    // aligned to 4 bytes.
    uint32_t Get32(size_t at) const {
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    }
    int32_t Width() const { return int32_t(Get32(18)); }
    int32_t Height() const { return int32_t(Get32(22)); }
    uint32_t PixelOffset() const { return Get32(10); }
};

// Prepares a grey BMP request and marks the output as untouched. The request keeps pointers to
// both the source and the snippet, so both must outlive the call it is used in.
SnippetRequest Request(const std::vector<uint8_t>& source, Snippet& out, int32_t x, int32_t y, int32_t w, int32_t h,
                       uint32_t units = kMillimetres, int32_t dpi = 200) {
    out.data = Snippet::kUntouched;
    // Fields not set below stay zero: no mirroring, no turn, no speck filter and no compression,
    // which gives a BMP.
    SnippetRequest r{};
    r.source = source.data();
    r.output = &out.data;
    r.x = x, r.y = y, r.width = w, r.height = h;
    r.colourMode = 0;
    r.unitsAndSide = units;
    r.dpi = dpi;
    // BitonalSnippets repeats these three values (5, 4, 5) when it builds its expected image;
    // change them together.
    r.level = 5;
    r.speed = 4;
    r.speckSize = 5;
    return r;
}

class Snippets : public testing::Test {
protected:
    // Stores the value that selects Otsu's method. ExtractSnippet uses it as the percentage,
    // whereas ExtractSnippetAt200Dpi, given 1, works with 0 percent.
    void SetStaticBinarisation(DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kSnippetBinarisationKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                 nullptr),
                  ERROR_SUCCESS);
        RegSetValueEx(key, kStaticBinarisationValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    const sorvel::test::TestFolders folders_;
    const std::vector<uint8_t> grey_ = Source(1);
    const std::vector<uint8_t> colour_ = Source(3);
};

// Where zones land: in pixels (X, Y from the bottom, W, H), or a failure.
TEST_F(Snippets, ZonesInEveryUnit) {
    struct Case {
        const char* name;
        int32_t x, y, w, h;
        uint32_t units;
        int32_t dpi, mirror;
        int expected;  // 0, or the failure
        // Defaulted so that the failing cases can leave the position out.
        int64_t px = 0, py = 0, pw = 0, ph = 0;
    };
    // At 200 dpi a millimetre is 8 pixels, at 300 dpi 12. Clipping: x 150 starts at 1200 and
    // leaves 40 of 1240 columns; x -5 starts at -40 and leaves 160 of 200. Mirrored, the zone
    // starts at 1240 - 80 - 200 = 960. 984 thousandths are 24.99 mm; the expected 192 pixels are
    // 24 whole millimetres.
    const Case cases[] = {
        {"millimetres", 10, 5, 25, 10, kMillimetres, 200, 0, 0, 80, 40, 200, 80},
        {"thousandths of an inch", 984, 394, 984, 394, kThousandths, 200, 0, 0, 192, 80, 192, 80},
        {"300 dpi", 10, 5, 25, 10, kMillimetres, 300, 0, 0, 120, 60, 300, 120},
        {"whole image", 0, 0, 0, 0, kMillimetres, 200, 0, 0, 0, 0, kWidth, kHeight},
        {"clipped at the right", 150, 0, 25, 10, kMillimetres, 200, 0, 0, 1200, 0, 40, 80},
        {"clipped at the left and bottom", -5, -2, 25, 10, kMillimetres, 200, 0, 0, 0, 0, 160, 64},
        {"clipped at the top", 0, 60, 10, 20, kMillimetres, 200, 0, 0, 0, 480, 80, 80},
        {"starting past the right", 160, 0, 25, 10, kMillimetres, 200, 0, -9},
        {"starting past the top", 0, 71, 25, 10, kMillimetres, 200, 0, -9},
        {"ending left of the image", -30, 0, 25, 10, kMillimetres, 200, 0, -9},
        {"negative height", 0, 0, 25, -1, kMillimetres, 200, 0, -9},
        {"no height", 10, 0, 25, 0, kMillimetres, 200, 0, -9},
        {"no width", 10, 0, 0, 10, kMillimetres, 200, 0, -9},
        {"front side mirrors", 10, 5, 25, 10, kMillimetres | 1u << 16, 200, 0, 0, 960, 40, 200, 80},
        {"mirror flag", 10, 5, 25, 10, kMillimetres, 200, 1, 0, 960, 40, 200, 80},
        {"rear side ignores the flag", 10, 5, 25, 10, kMillimetres | 2u << 16, 200, 1, 0, 80, 40, 200, 80},
        {"whole image is not mirrored", 0, 0, 0, 0, kMillimetres | 1u << 16, 200, 0, 0, 0, 0, kWidth, kHeight},
        {"no resolution", 10, 5, 25, 10, kMillimetres, 50, 0, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snippet out;
        SnippetRequest request = Request(grey_, out, c.x, c.y, c.w, c.h, c.units, c.dpi);
        request.mirror = c.mirror;
        out.length = ExtractSnippet(request);
        if (c.expected) {
            EXPECT_EQ(out.length, c.expected);
            // A refused zone must not touch the caller's pointer.
            EXPECT_EQ(out.data, Snippet::kUntouched);
            continue;
        }
        // BMP rows are padded to a multiple of 4 bytes.
        const size_t stride = (size_t(c.pw) + 3) & ~size_t(3);
        // 1078 is the file header (14), the info header (40) and a palette of 256 entries of 4
        // bytes.
        ASSERT_EQ(out.length, int(1078 + stride * c.ph));
        EXPECT_EQ(out.data[0], 'B');
        EXPECT_EQ(out.data[1], 'M');
        EXPECT_EQ(out.Get32(2), uint32_t(out.length));
        EXPECT_EQ(out.PixelOffset(), 1078u);
        EXPECT_EQ(out.Width(), c.pw);
        EXPECT_EQ(out.Height(), c.ph);
        EXPECT_EQ(out.Get32(14 + 20), stride * c.ph) << "image size";
        // Whole hundreds of dpi times 3937 pixels per metre: 200 gives 7874, 300 gives 11811.
        EXPECT_EQ(out.Get32(14 + 24), uint32_t(c.dpi / 100 * 3937));
        // The four corners are enough to catch a shifted, mirrored or upside-down zone.
        for (int64_t row : {int64_t(0), c.ph - 1})
            for (int64_t col : {int64_t(0), c.pw - 1})
                ASSERT_EQ(out.data[1078 + row * stride + col], Value(uint32_t(c.px + col), uint32_t(c.py + row)));
    }
}

// Turns and flips built from the plain operations, applied to the zone as seen top down.
using Matrix = std::vector<std::vector<uint8_t>>;
// The pixel in column x goes to row width - 1 - x, so the top right corner becomes the top left
// one. Width and height change places, and the matrix needs at least one row.
Matrix TurnAnticlockwise(const Matrix& m) {
    Matrix out(m[0].size(), std::vector<uint8_t>(m.size()));
    for (size_t y = 0; y < m.size(); ++y)
        for (size_t x = 0; x < m[0].size(); ++x) out[m[0].size() - 1 - x][y] = m[y][x];
    return out;
}
Matrix FlipTopToBottom(Matrix m) { return Matrix(m.rbegin(), m.rend()); }

TEST_F(Snippets, OrientationsTurnAndFlipTheZone) {
    // A zone of 2 x 1 mm at 100 dpi: 8 x 4 pixels at column 40, memory row 20.
    const auto source = Source(1, 200, 100);
    Matrix zone(4, std::vector<uint8_t>(8));
    // The zone is built top down, so its first row is the highest memory row, 23.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) zone[y][x] = Value(40 + x, 20 + 3 - y);
    for (int32_t orientation = 0; orientation < 8; ++orientation) {
        SCOPED_TRACE(orientation);
        Matrix expected = zone;
        // Orientations 0 to 3 are that many quarter turns; 4 to 7 are the same turns followed by a
        // flip. The order counts: flipping before an odd number of turns would give a different
        // image.
        for (int turn = 0; turn < orientation % 4; ++turn) expected = TurnAnticlockwise(expected);
        if (orientation >= 4) expected = FlipTopToBottom(expected);
        Snippet out;
        SnippetRequest request = Request(source, out, 10, 5, 2, 1, kMillimetres, 100);
        request.orientation = orientation;
        out.length = ExtractSnippet(request);
        ASSERT_GT(out.length, 0);
        // After an odd number of turns the 8 x 4 zone is 4 wide and 8 high.
        ASSERT_EQ(out.Width(), int32_t(expected[0].size()));
        ASSERT_EQ(out.Height(), int32_t(expected.size()));
        const size_t stride = (expected[0].size() + 3) & ~size_t(3);
        // Snippet rows are bottom up, so expected row y is found at height - 1 - y.
        for (size_t y = 0; y < expected.size(); ++y)
            for (size_t x = 0; x < expected[0].size(); ++x)
                EXPECT_EQ(out.data[1078 + (expected.size() - 1 - y) * stride + x], expected[y][x]) << x << "," << y;
    }
}

TEST_F(Snippets, ColourAndJpegSnippets) {
    // A 24-bit BMP: no palette, 3 bytes a pixel.
    Snippet bmp;
    SnippetRequest request = Request(colour_, bmp, 10, 5, 25, 10);
    request.colourMode = 2;
    bmp.length = ExtractSnippet(request);
    // 200 pixels of 3 bytes make 600, already a multiple of 4, behind 54 bytes of headers without
    // a palette.
    ASSERT_EQ(bmp.length, 54 + 600 * 80);
    EXPECT_EQ(bmp.PixelOffset(), 54u);
    // The bit count is a 16-bit field; the mask drops the half of the next field that Get32 reads
    // with it.
    EXPECT_EQ(bmp.Get32(14 + 14) & 0xFFFF, 24u);
    // Checks the last pixel of the first stored row, which is source column 279 in memory row 40.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(bmp.data[54 + 3 * 199 + c], Value(80 + 199, 40, c));

    // JPEG streams are the writer's streams of the cut zone.
    for (int channels : {1, 3}) {
        SCOPED_TRACE(channels);
        const auto& source = channels == 1 ? grey_ : colour_;
        Snippet plain, jpeg;
        SnippetRequest cut = Request(source, plain, 10, 5, 25, 10);
        cut.colourMode = channels == 1 ? 0 : 2;
        ASSERT_GT(plain.length = ExtractSnippet(cut), 0);
        // The same zone and colour mode with only the output and the compression changed, so a
        // difference can come only from the coding.
        SnippetRequest coded = cut;
        coded.output = &jpeg.data;
        coded.compression = kJpeg80;
        jpeg.length = ExtractSnippet(coded);
        ASSERT_GT(jpeg.length, 0);
        BYTE* reference = nullptr;
        // Past the 14-byte file header a BMP is the packed DIB that the JPEG writers take.
        const BYTE* dib = plain.data + 14;
        const int length =
            channels == 1 ? GrayDibToJpeg(dib, 80, &reference, 200) : ColorDibToJpeg(dib, 80, &reference, 200);
        // Has to come before the comparison of bytes, which would otherwise read past the shorter
        // stream.
        ASSERT_EQ(length, jpeg.length);
        EXPECT_EQ(std::memcmp(reference, jpeg.data, size_t(length)), 0);
        VirtualFree(reference, 0, MEM_RELEASE);
        const auto decoded = fixtures::DecodeJpeg(jpeg.data, size_t(jpeg.length));
        EXPECT_EQ(decoded.width, 200u);
        EXPECT_EQ(decoded.height, 80u);
    }
}

TEST_F(Snippets, QualityCodes) {
    auto code = [](uint32_t low, uint32_t quality, uint32_t third, uint32_t high) {
        return low | quality << 8 | third << 16 | high << 24;
    };
    struct Case {
        uint32_t compression;
        int quality;
    };
    // Accepted are qualities 1 to 99 with a low byte of 1 and the marks in order. A code that
    // breaks one of these rules yields 0.
    const Case cases[] = {{code(1, 80, 0x53, 0x55), 80}, {code(1, 1, 0x53, 0x55), 1},
                          {code(1, 99, 0x53, 0x55), 99}, {code(1, 0, 0x53, 0x55), 0},
                          {code(1, 100, 0x53, 0x55), 0}, {code(2, 80, 0x53, 0x55), 0},
                          {code(1, 80, 0x55, 0x53), 0},  {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(ParseJpegQualityCode(c.compression), c.quality) << std::hex << c.compression;
    Snippet out;
    SnippetRequest request = Request(grey_, out, 10, 5, 25, 10);
    request.compression = code(1, 100, 0x53, 0x55);
    out.length = ExtractSnippet(request);
    EXPECT_EQ(out.data[0], 'B') << "quality 100 gives a BMP";
}

// Bitonal snippets: 4-byte rows behind a two-colour palette; the binarisation of the cut
// grey zone, whichever method the registry chooses.
TEST_F(Snippets, BitonalSnippets) {
    const auto scene = fixtures::MakeDib(fixtures::MakeScene(kWidth, kHeight, 1, 8), kWidth, kHeight, 8);
    // Cuts the same zone in grey and drops the file header, leaving a DIB for the binarisation
    // calls. The bytes are copied because the snippet is released when the lambda returns.
    auto cutGrey = [&](int32_t w) {
        Snippet grey;
        grey.length = ExtractSnippet(Request(scene, grey, 10, 5, w, 10));
        std::vector<uint8_t> dib(grey.data + 14, grey.data + grey.length);
        return dib;
    };
    struct Case {
        const char* name;
        int32_t widthMm;
        bool registry;
        DWORD percentage;
        bool speckFilter;
    };
    // The registry case has to stay last: the loop never removes the value, so a case after it
    // would use Otsu too.
    const Case cases[] = {
        {"adaptive", 25, false, 0, false},
        {"adaptive, specks removed", 25, false, 0, true},
        {"narrow zone", 1, false, 0, false},  // 8 pixels: a bitonal DIB larger than a quarter of the grey one
        {"Otsu from the registry", 25, true, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.registry) SetStaticBinarisation(c.percentage);
        Snippet out;
        SnippetRequest request = Request(scene, out, 10, 5, c.widthMm, 10);
        request.colourMode = 1;
        request.speckFilter = c.speckFilter;
        out.length = ExtractSnippet(request);
        // Rows are padded to 32 bits: 200 pixels take 28 bytes, 8 pixels take 4.
        const uint32_t w = uint32_t(c.widthMm) * 8, h = 80, stride = (w + 31) / 32 * 4;
        // 62 is 14 + 40 bytes of headers and two palette entries of 4 bytes.
        ASSERT_EQ(out.length, int(62 + h * stride));
        EXPECT_EQ(out.PixelOffset(), 62u);
        EXPECT_EQ(out.Get32(2), uint32_t(out.length));
        EXPECT_EQ(out.Get32(14 + 14) & 0xFFFF, 1u);

        auto grey = cutGrey(c.widthMm);
        std::vector<uint8_t> expected(imaging::bitonal::DibBytes(w, h, true));
        if (c.registry) BinarizeOtsu(grey.data(), expected.data(), int(c.percentage), 1, 0);
        else imaging::bitonal::WriteAdaptiveBitonal(grey.data(), expected.data(), 5, 4, true);
        // Specks are removed from the finished bitonal image, so this must follow the
        // binarisation.
        if (c.speckFilter) RemoveSpotNoise(expected.data(), 5);
        // Skips the info header and palette (48 bytes) on both sides, so only pixels are compared.
        EXPECT_EQ(std::vector<uint8_t>(out.data + 14 + 48, out.data + out.length),
                  std::vector<uint8_t>(expected.begin() + 48, expected.end()));
    }
}

TEST_F(Snippets, FailuresAndWhatTheyLeave) {
    Snippet none;
    SnippetRequest request = Request(grey_, none, 10, 5, 25, 10);
    request.source = nullptr;
    EXPECT_EQ(ExtractSnippet(request), -1);
    EXPECT_EQ(none.data, Snippet::kUntouched);

    Snippet bitonalOfColour;
    request = Request(colour_, bitonalOfColour, 10, 5, 25, 10);
    request.colourMode = 1;
    // Binarisation needs a grey source; a colour one is refused before the output is touched.
    EXPECT_EQ(ExtractSnippet(request), -1);
    EXPECT_EQ(bitonalOfColour.data, Snippet::kUntouched);

    Snippet badLevel;
    request = Request(grey_, badLevel, 10, 5, 25, 10);
    request.colourMode = 1;
    request.level = 0;
    EXPECT_EQ(ExtractSnippet(request), -2);
    // Unlike the failures above, a bad level leaves null in the output, not the caller's old
    // pointer.
    EXPECT_EQ(badLevel.data, nullptr);
}

TEST_F(Snippets, At200DpiUnits) {
    struct Case {
        const char* name;
        int32_t x, y, w, h;
        uint32_t units;
        int32_t dpi, mirror;
        int64_t px, py, pw, ph;
        uint32_t pelsPerMeter;
    };
    // Here 5 thousandths make one pixel, so 985 gives 197 without rounding to whole millimetres as
    // ExtractSnippet's cases do. Mirrored, the zone starts at (6200 - 985 - 1000) / 5 = 843. At
    // 100 dpi a millimetre is 4 pixels, so doubled coordinates reach the same pixels.
    const Case cases[] = {
        {"millimetres", 10, 5, 25, 10, kMillimetres, 200, 0, 80, 40, 200, 80, 7874},
        {"thousandths", 1000, 500, 985, 395, kThousandths, 200, 0, 200, 100, 197, 79, 7874},
        {"halved at 100 dpi", 20, 10, 50, 20, kMillimetres, 100, 0, 80, 40, 200, 80, 3937},
        {"mirrored millimetres", 10, 5, 25, 10, kMillimetres, 200, 1, 960, 40, 200, 80, 7874},
        {"mirrored thousandths", 1000, 500, 985, 395, kThousandths, 200, 1, (kWidth * 5 - 985 - 1000) / 5, 100, 197, 79,
         7874},
        {"the side code does not mirror", 10, 5, 25, 10, kMillimetres | 1u << 16, 200, 0, 80, 40, 200, 80, 7874},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snippet out;
        SnippetRequest request = Request(grey_, out, c.x, c.y, c.w, c.h, c.units, c.dpi);
        request.mirror = c.mirror;
        out.length = ExtractSnippetAt200Dpi(request);
        ASSERT_GT(out.length, 0);
        EXPECT_EQ(out.Width(), c.pw);
        EXPECT_EQ(out.Height(), c.ph);
        EXPECT_EQ(out.Get32(14 + 24), c.pelsPerMeter);
        // 197 pixels are stored in rows of 200 bytes, so the last pixel is found by stride and not
        // by width.
        const size_t stride = (size_t(c.pw) + 3) & ~size_t(3);
        EXPECT_EQ(out.data[1078], Value(uint32_t(c.px), uint32_t(c.py)));
        EXPECT_EQ(out.data[1078 + (c.ph - 1) * stride + c.pw - 1],
                  Value(uint32_t(c.px + c.pw - 1), uint32_t(c.py + c.ph - 1)));
    }
    // "staticBinarization" set: Otsu at 0 percent.
    SetStaticBinarisation(1);
    Snippet out;
    SnippetRequest request = Request(grey_, out, 10, 5, 25, 10);
    request.colourMode = 1;
    out.length = ExtractSnippetAt200Dpi(request);
    ASSERT_GT(out.length, 0);
    Snippet cut;
    // Cut in grey with the same zone, to give the binarisation below the input that the bitonal
    // snippet had.
    cut.length = ExtractSnippetAt200Dpi(Request(grey_, cut, 10, 5, 25, 10));
    std::vector<uint8_t> grey(cut.data + 14, cut.data + cut.length),
        expected(imaging::bitonal::DibBytes(200, 80, true));
    BinarizeOtsu(grey.data(), expected.data(), 0, 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(out.data + 62, out.data + out.length),
              std::vector<uint8_t>(expected.begin() + 48, expected.end()));
}

TEST_F(Snippets, FromRawBuffers) {
    // The stride is 20 bytes longer than a row. That tail keeps the fill value, so rows stepped by
    // the width would read wrong pixels.
    const int width = 300, height = 120, stride = 320;
    std::vector<uint8_t> raw(size_t(stride) * height, 0xEE);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) raw[size_t(row) * stride + x] = Value(uint32_t(x), uint32_t(row));
    // Clipped at the right edge (column 280 on), cut down to whole 4-pixel units.
    Snippet out;
    // At 8 pixels a millimetre the zone starts at column 280, row 16. Of its 80 columns 20 remain,
    // and its 40 rows fit.
    SnippetRequest request = Request(raw, out, 35, 2, 10, 5);
    out.length = ExtractSnippetFromRaw(request, width, height, stride, 8);
    ASSERT_GT(out.length, 0);
    EXPECT_EQ(out.Width(), 20);
    EXPECT_EQ(out.Height(), 40);
    EXPECT_EQ(out.data[1078], Value(280, 16));
    EXPECT_EQ(out.data[1078 + 19], Value(299, 16));

    // Bitonal from a raw bitonal buffer: sample 0 is black.
    std::vector<uint8_t> bits(size_t(stride) * height, 255);
    // Row 16 is the zone's first row (2 mm), so this is its pixel 3.
    bits[size_t(16) * stride + 3] = 0;
    Snippet bitonal;
    request = Request(bits, bitonal, 0, 2, 5, 5);
    request.colourMode = 1;
    bitonal.length = ExtractSnippetFromRaw(request, width, height, stride, 8);
    // 40 pixels need 5 bytes, padded to 8, for each of 40 rows.
    ASSERT_EQ(bitonal.length, 62 + 40 * 8);
    // The leftmost pixel is the highest bit, so pixel 3 clears 0x10 and leaves 0xEF.
    EXPECT_EQ(bitonal.data[62], 0xEF) << "pixel 3 of the first row black";
    EXPECT_EQ(bitonal.data[62 + 8], 0xFF);
    // Samples of 16 bits are refused with the code for bad input, not with the one for a bad zone.
    EXPECT_EQ(ExtractSnippetFromRaw(request, width, height, stride, 16), -1);
    EXPECT_EQ(ExtractSnippetFromRaw(request, width, height, 100, 8), -9) << "stride shorter than a row";
}

}  // namespace
