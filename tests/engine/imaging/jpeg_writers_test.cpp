// The JPEG writers: each writer's order of checks, identical streams from the three buffer
// strategies, streams that do not fit their buffer, and the fast-colour writers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "imaging/ColourConversions.h"
#include "imaging/JpegWriters.h"
#include "platform/virtual_memory.h"

namespace {

using Writer = std::function<int(const BYTE* dib, BYTE quality, BYTE** out)>;

struct Region {
    void operator()(BYTE* p) const { EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE)); }
};
using Stream = std::unique_ptr<BYTE, Region>;

// One work buffer for the whole test program, as a page-scanner engine keeps one.
BYTE* WorkBuffer() {
    static BYTE* buffer =
        static_cast<BYTE*>(VirtualAlloc(nullptr, imaging::jpeg::kWorkBufferSize, MEM_COMMIT, PAGE_READWRITE));
    return buffer;
}

struct NamedWriter {
    const char* name;
    Writer write;
    bool colour;
};

const std::vector<NamedWriter>& Writers() {
    static const std::vector<NamedWriter> writers = {
        {"GrayDibToJpeg", [](const BYTE* d, BYTE q, BYTE** o) { return GrayDibToJpeg(d, q, o, 200); }, false},
        {"GrayDibToJpegSized", [](const BYTE* d, BYTE q, BYTE** o) { return GrayDibToJpegSized(d, q, o, 200); }, false},
        {"GrayDibToJpegInBuffer",
         [](const BYTE* d, BYTE q, BYTE** o) { return GrayDibToJpegInBuffer(d, q, o, 200, WorkBuffer()); }, false},
        {"ColorDibToJpeg", [](const BYTE* d, BYTE q, BYTE** o) { return ColorDibToJpeg(d, q, o, 200); }, true},
        {"ColorDibToJpegSized", [](const BYTE* d, BYTE q, BYTE** o) { return ColorDibToJpegSized(d, q, o, 200); },
         true},
        {"ColorDibToJpegInBuffer",
         [](const BYTE* d, BYTE q, BYTE** o) { return ColorDibToJpegInBuffer(d, q, o, 200, WorkBuffer()); }, true},
    };
    return writers;
}

BYTE* const kUntouched = reinterpret_cast<BYTE*>(0x1234);

TEST(JpegWriters, ChecksInEachWritersOrder) {
    const auto grey = fixtures::MakeDib(fixtures::MakeScene(16, 16, 1), 16, 16, 8);
    const auto colour = fixtures::MakeDib(fixtures::MakeScene(16, 16, 3), 16, 16, 24);
    const auto emptyGrey = fixtures::MakeDib({}, 16, 0, 8);
    const auto emptyColour = fixtures::MakeDib({}, 16, 0, 24);
    enum Image { kNone, kEmpty, kValid };
    struct Case {
        Image image;
        BYTE quality;
        int grey, colour;  // expected results
    };
    const Case cases[] = {
        {kNone, 0, -2, -1},   {kNone, 50, -1, -1}, {kEmpty, 0, -2, -2},   {kEmpty, 100, -2, -2},
        {kEmpty, 50, -5, -5}, {kValid, 0, -2, -2}, {kValid, 255, -2, -2}, {kNone, 99, -1, -1},
    };
    for (const NamedWriter& writer : Writers()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << writer.name << " image " << c.image << " quality " << int(c.quality));
            const auto& valid = writer.colour ? colour : grey;
            const auto& empty = writer.colour ? emptyColour : emptyGrey;
            const BYTE* dib = c.image == kNone ? nullptr : c.image == kEmpty ? empty.data() : valid.data();
            BYTE* out = kUntouched;
            EXPECT_EQ(writer.write(dib, c.quality, &out), writer.colour ? c.colour : c.grey);
            EXPECT_EQ(out, kUntouched);
        }
    }
    BYTE* out = kUntouched;
    EXPECT_EQ(GrayDibToJpegInBuffer(grey.data(), 50, &out, 200, nullptr), -1);
    EXPECT_EQ(GrayDibToJpegInBuffer(grey.data(), 0, &out, 200, nullptr), -2);
    EXPECT_EQ(ColorDibToJpegInBuffer(colour.data(), 0, &out, 200, nullptr), -1);
    EXPECT_EQ(FastColorToJpeg(nullptr, 0, &out, 200, 0), -2);
    EXPECT_EQ(FastColorToJpeg(nullptr, 50, &out, 200, 0), -1);
    EXPECT_EQ(FastColorToJpeg(emptyGrey.data(), 50, &out, 200, 0), -5);
    EXPECT_EQ(FastColorToJpegHalf(nullptr, 0, &out, 200, 0), -1);  // the conversion's result first
    EXPECT_EQ(out, kUntouched);
}

TEST(JpegWriters, ThreeStrategiesGiveOneStream) {
    const uint32_t width = 203, height = 67;
    const auto grey = fixtures::MakeDib(fixtures::MakeScene(width, height, 1), width, height, 8);
    const auto colour = fixtures::MakeDib(fixtures::MakeScene(width, height, 3), width, height, 24);
    for (bool isColour : {false, true}) {
        std::vector<std::vector<BYTE>> streams;
        for (const NamedWriter& writer : Writers()) {
            if (writer.colour != isColour) continue;
            SCOPED_TRACE(writer.name);
            BYTE* out = nullptr;
            const int length = writer.write(isColour ? colour.data() : grey.data(), 80, &out);
            ASSERT_GT(length, 0);
            const Stream stream(out);
            streams.emplace_back(out, out + length);
        }
        ASSERT_EQ(streams.size(), 3u);
        EXPECT_EQ(streams[0], streams[1]);
        EXPECT_EQ(streams[0], streams[2]);
        const auto decoded = fixtures::DecodeJpeg(streams[0]);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.height, height);
        EXPECT_EQ(decoded.components, isColour ? 3 : 1);
    }
}

// Noise codes to more than a buffer holds: the writer fails and frees it.
TEST(JpegWriters, StreamsThatDoNotFitFail) {
    BYTE* out = kUntouched;
    const auto noise = fixtures::MakeDib(fixtures::MakeNoise(1400 * 1200), 1400, 1200, 8);  // over 1.5 MiB at 99
    EXPECT_EQ(GrayDibToJpeg(noise.data(), 99, &out, 200), -3);
    EXPECT_EQ(out, kUntouched);

    // The sized writer reserves from the header's image size field (2.8 MB: 3 MiB here), so it
    // holds a stream the fixed buffer could not, unless the field understates the image.
    const uint32_t width = 2000, height = 1400;
    const auto pixels = fixtures::MakeNoise(size_t(width) * height);
    const auto understated = fixtures::MakeDib(pixels, width, height, 8, 0);
    EXPECT_EQ(GrayDibToJpegSized(understated.data(), 90, &out, 200), -3);
    EXPECT_EQ(out, kUntouched);
    const auto large = fixtures::MakeDib(pixels, width, height, 8);
    const int length = GrayDibToJpegSized(large.data(), 90, &out, 200);
    ASSERT_GT(length, int(imaging::jpeg::kFixedBufferSize));
    const Stream stream(out);
    EXPECT_TRUE(fixtures::DecodeJpeg(out, size_t(length)).ok);
}

// A block row of 30000 noise pixels codes to about 300 KiB, more than the 128 KiB the sized
// writer keeps committed ahead of each row: the second row has to grow the committed part
// while it is coded.
TEST(JpegWriters, SizedBufferGrowsWithinARow) {
    const uint32_t width = 30000, height = 16;
    const auto noise = fixtures::MakeDib(fixtures::MakeNoise(size_t(width) * height), width, height, 8);
    BYTE* out = nullptr;
    const int length = GrayDibToJpegSized(noise.data(), 99, &out, 200);
    ASSERT_GT(length, 512 * 1024);
    const Stream stream(out);
    const auto decoded = fixtures::DecodeJpeg(out, size_t(length));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, width);
}

// A scan whose columns carry constant red, green and blue in the cycle of its phase: the
// stream's luminance is the green sample in green columns and the colour's table luminance in
// the others, its chrominance that of the colour.
TEST(JpegWriters, FastColourStreamsCarryTheScannedColour) {
    const uint32_t width = 48, height = 40;
    const double red = 200, green = 120, blue = 40;
    const double luma = 0.299 * red + 0.587 * green + 0.114 * blue;
    const double cb = 128 - 0.1687 * red - 0.3313 * green + 0.5 * blue;
    const double cr = 128 + 0.5 * red - 0.4187 * green - 0.0813 * blue;
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        std::vector<uint8_t> samples(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const int cycle = (phase + int(x)) & 3;
                samples[y * width + x] = uint8_t(cycle == 1 ? red : cycle == 3 ? blue : green);
            }
        const auto scan = fixtures::MakeDib(samples, width, height, 8);
        BYTE* out = nullptr;
        const int length = FastColorToJpeg(scan.data(), 95, &out, 200, phase);
        ASSERT_GT(length, 0);
        const Stream stream(out);
        const auto decoded = fixtures::DecodeJpeg(out, size_t(length));
        ASSERT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.width, width);
        for (uint32_t x = 4; x < width - 4; ++x) {
            const uint8_t* p = &decoded.pixels[(size_t(height / 2) * width + x) * 3];
            const double y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            EXPECT_NEAR(y, ((phase + x) & 1) ? luma : green, 5) << x;
            EXPECT_NEAR(128 - 0.1687 * p[0] - 0.3313 * p[1] + 0.5 * p[2], cb, 5) << x;
            EXPECT_NEAR(128 + 0.5 * p[0] - 0.4187 * p[1] - 0.0813 * p[2], cr, 5) << x;
        }
    }
}

TEST(JpegWriters, HalfFastColourIsTheHalvedImageCoded) {
    const uint32_t width = 72, height = 56;
    const auto scan = fixtures::MakeDib(fixtures::MakeScene(width, height, 1), width, height, 8);
    imaging::WorkMemory halfImage;
    ASSERT_GT(FastColorToHalfRgb24(scan.data(), halfImage, 3), 0);
    const BYTE* half = halfImage.get();
    BYTE* expected = nullptr;
    const int expectedLength = ColorDibToJpeg(half, 70, &expected, 100);
    ASSERT_GT(expectedLength, 0);
    const Stream expectedStream(expected);
    BYTE* out = nullptr;
    ASSERT_EQ(FastColorToJpegHalf(scan.data(), 70, &out, 100, 3), expectedLength);
    const Stream stream(out);
    EXPECT_EQ(std::vector<BYTE>(out, out + expectedLength), std::vector<BYTE>(expected, expected + expectedLength));
}

}  // namespace
