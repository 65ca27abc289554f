// The G4 coder and writers: the codes of small fixtures bit by bit, the same bytes as
// libtiff's coder on pages of every kind, pages that code larger than their first buffer,
// and the writers' checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "support/images/TiffFixtures.h"
#include "imaging/Binarisation.h"
#include "imaging/G4Encoder.h"
#include "imaging/G4Writers.h"
#include "imaging/TiffContainer.h"
#include "platform/virtual_memory.h"

namespace {

using fixtures::Bitmap;

// The writers hand back memory from VirtualAlloc, so the owner must release it with VirtualFree.
// MEM_RELEASE takes the base address and a size of 0, and a refused release fails the test.
// unique_ptr skips the call for a null pointer.
struct Region {
    void operator()(BYTE* p) const { EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE)); }
};
using Stream = std::unique_ptr<BYTE, Region>;

// The predicate is asked once per pixel, row by row from the left, so a predicate that draws
// random numbers gives the same page each time. The bitmap stores the opposite sense, one byte a
// pixel, with 1 for white.
Bitmap MakeBitmap(uint32_t width, uint32_t height, const std::function<bool(uint32_t x, uint32_t y)>& black) {
    Bitmap bitmap{width, height, std::vector<uint8_t>(size_t(width) * height)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) bitmap.white[size_t(y) * width + x] = !black(x, y);
    return bitmap;
}

// The coder writes into a buffer of MaxStreamBytes for the page, and the result is cut to the
// length it returns. A failure yields an empty vector: the check here can only record it, because
// an ASSERT cannot leave a function that returns a value, and max() keeps a negative code from
// becoming a huge size.
std::vector<uint8_t> Encode(const Bitmap& bitmap) {
    const auto dib = fixtures::DibOfBitmap(bitmap);
    std::vector<uint8_t> out(imaging::g4::MaxStreamBytes(bitmap.width, bitmap.height));
    CG4 coder;
    const int length = coder.Encode(dib.data(), out.data(), out.size());
    EXPECT_GT(length, 0);
    out.resize(size_t(std::max(length, 0)));
    return out;
}

// The highest bit of each byte comes first, the order in which the codes are packed: 0x28 gives
// "00101000".
std::string Bits(const std::vector<uint8_t>& bytes) {
    std::string bits;
    for (uint8_t b : bytes)
        for (int i = 7; i >= 0; --i) bits += char('0' + ((b >> i) & 1));
    return bits;
}

// Two end-of-line codes of 12 bits each, eleven zeros and a one, close a G4 stream.
const std::string kEndOfBlock = "000000000001000000000001";

// Row y of the fixture as text: '#' black, '.' white.
Bitmap FromText(const std::vector<std::string>& rows) {
    // The width is taken from the first row, so there must be at least one row and none may be
    // shorter than the first.
    return MakeBitmap(uint32_t(rows[0].size()), uint32_t(rows.size()),
                      [&](uint32_t x, uint32_t y) { return rows[y][x] == '#'; });
}

TEST(G4Coder, FixturesGiveTheirCodes) {
    const std::string longRow = std::string(5200, '.') + std::string(10, '#');
    struct Case {
        const char* name;
        Bitmap page;
        std::string codes;  // before the end-of-facsimile-block
    };
    // The codes can be followed by hand. In "vertical modes right" the first row is horizontal
    // mode 001, white 4 as 1011, black 4 as 011, then V0. In the second row black starts at 5
    // under 4, one to the right, 011, and ends at 10 under 8, two to the right, 000011. The white
    // run of 5200 is 2560 + 2560 + 64 + 16. A row starting black needs a white run of length 0
    // first, 00110101.
    const Case cases[] = {
        {"all white: one V0 a row", MakeBitmap(40, 3, [](uint32_t, uint32_t) { return false; }), "111"},
        {"horizontal over a white line, then V0 to the end", FromText({"..##............"}),
         "001"
         "0111"
         "11"
         "1"},
        {"pass mode under a finished black run", FromText({"..##............", "................"}),
         "0010111111"
         "0001"
         "1"},
        {"vertical modes right", FromText({"....####........", ".....#####......"}),
         "001"
         "1011"
         "011"
         "1"
         "011"
         "000011"
         "1"},
        {"vertical modes left", FromText({"....######......", "...#####........"}),
         "001"
         "1011"
         "0010"
         "1"
         "010"
         "000010"
         "1"},
        {"three to the left and right", FromText({"....######......", ".#########......", "....###........."}),
         "001"
         "1011"
         "0010"
         "1"
         "0000010"
         "1"
         "1"
         "0000011"
         "0000010"
         "1"},
        {"a white run of 5200 pixels", MakeBitmap(5210, 1, [](uint32_t x, uint32_t) { return x >= 5200; }),
         "001"
         "000000011111"
         "000000011111"
         "11011"
         "101010"
         "0000100"},
        {"black first pixel", FromText({"#......."}),
         "001"
         "00110101"
         "010"
         "1"},
        {"last pixel of an odd width", FromText({"..........#"}),
         "010"
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = c.codes + kEndOfBlock;
        std::string padded = expected;
        // Zero bits fill the last byte: three V0 codes and the end of block make 27 bits, so 5 are
        // added. The outer remainder turns 8 into 0 when the bits already fill whole bytes.
        padded.append((8 - padded.size() % 8) % 8, '0');
        EXPECT_EQ(Bits(Encode(c.page)), padded);
    }
}

// Pages of many kinds: our bytes are libtiff's bytes, and libtiff decodes them to the bitmap.
TEST(G4Coder, SameStreamAsLibtiffAndDecodesToThePage) {
    // A fixed seed and wrapping unsigned arithmetic repeat the same noise on each run. The state
    // is shared, so the sparse page continues where the noise page stopped, and reordering those
    // two cases changes both pages.
    uint32_t seed = 99;
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Every run length from 1 to 2700 in both colours, each row against a shifted one.
    auto runs = [](uint32_t x, uint32_t y) {
        // Each pixel walks its row again from the left edge, starting white. In row 1 the first
        // run is 1 + 37 = 38 pixels, the next 1 + (38 * 7 + 1) % 2700 = 268, so pixels 38 to 305
        // are black. A run is at least 1 long, so the walk ends.
        uint32_t position = 0, length = 1 + y * 37 % 2700;
        for (bool black = false;; black = !black, length = 1 + (length * 7 + y) % 2700) {
            if (x < position + length) return black;
            position += length;
        }
    };
    struct Case {
        const char* name;
        Bitmap page;
    };
    std::vector<Case> cases = {
        {"one pixel", MakeBitmap(1, 1, [](uint32_t, uint32_t) { return true; })},
        {"one white column", MakeBitmap(1, 9, [](uint32_t, uint32_t) { return false; })},
        {"all black", MakeBitmap(77, 13, [](uint32_t, uint32_t) { return true; })},
        {"checkerboard", MakeBitmap(63, 31, [](uint32_t x, uint32_t y) { return (x + y) % 2; })},
        {"stripes", MakeBitmap(200, 40, [](uint32_t x, uint32_t y) { return (x / 3 + y / 2) % 4 == 0; })},
        {"noise", MakeBitmap(333, 97, [&](uint32_t, uint32_t) { return random() % 3 == 0; })},
        {"sparse noise", MakeBitmap(1001, 57, [&](uint32_t, uint32_t) { return random() % 97 == 0; })},
        {"every run length", MakeBitmap(6000, 80, runs)},
        {"text-like strokes", MakeBitmap(1240, 560,
                                         [](uint32_t x, uint32_t y) {
                                             // Three patterns overlap: upright bars 4 pixels wide
                                             // every 36 columns in one band of 12 rows out of
                                             // three, lines of 50 pixels with gaps of 20 on every
                                             // 31st row, and curved specks from the sum of
                                             // squares.
                                             return ((x / 4) % 9 == 0 && (y / 12) % 3 == 1) ||
                                                    (y % 31 == 7 && x % 70 < 50) || (x * x + y * y) % 9973 < 40;
                                         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ours = Encode(c.page);
        EXPECT_EQ(ours, fixtures::EncodeG4WithLibtiff(c.page));
        // A null pointer and zero capacity start a new file, which the call allocates and hands
        // over through the pointer.
        BYTE* tiff = nullptr;
        DWORD capacity = 0;
        const int size = AddG4PageToTiff(&tiff, &capacity, int32_t(c.page.width), int32_t(c.page.height), ours.data(),
                                         int32_t(ours.size()), 200);
        ASSERT_GT(size, 0);
        // Ownership is taken only after the size check has passed, and it lasts to the end of the
        // loop body, so the bytes stay readable for ReadTiff.
        const Stream container(tiff);
        const auto file = fixtures::ReadTiff(tiff, size_t(size));
        // This stops the test before pages[0] is read from a file that did not parse.
        ASSERT_TRUE(file.ok) << file.messages;
        ASSERT_EQ(file.pages.size(), 1u);
        EXPECT_EQ(fixtures::BitmapOfPage(file.pages[0]).white, c.page.white);
    }
}

// Rows of single-pixel runs under white lines code in horizontal mode at 6 bits a pixel, the
// white lines under them in pass mode at 2: with one more such row than white lines the page
// codes to more than four times its bitonal size. The writer's region grows; nothing is lost.
TEST(G4Writers, PagesThatCodeLargerThanTheirFirstBufferGrow) {
    // Rows 0, 2 and 4 cost about 1024 * 6 bits each and rows 1 and 3 about 1024 * 2, some 2816
    // bytes in all. The bitonal rows take 128 * 5 = 640 bytes, and four times that is 2560.
    const Bitmap page = MakeBitmap(1024, 5, [](uint32_t x, uint32_t y) { return y % 2 == 0 && x % 2 == 1; });
    const auto dib = fixtures::DibOfBitmap(page);
    // The 48 bytes are the 40-byte bitmap header and two palette entries of 4 bytes.
    const size_t bitonalSize = dib.size() - 48;
    BYTE* out = nullptr;
    const int length = BitonalDibToG4(dib.data(), &out);
    ASSERT_GT(length, 0);
    const Stream stream(out);
    // Without this check a change to the page could bring it under the limit, and the test would
    // pass with no growth needed.
    EXPECT_GT(size_t(length), 4 * bitonalSize);
    EXPECT_EQ(std::vector<uint8_t>(out, out + length), fixtures::EncodeG4WithLibtiff(page));

    // The coder itself works in the buffer it is given: at four times the bitonal size it reports
    // kNoMemory, so the growth seen above is the writer's work.
    std::vector<uint8_t> small(4 * bitonalSize);
    CG4 coder;
    EXPECT_EQ(coder.Encode(dib.data(), small.data(), small.size()), imaging::kNoMemory);
}

// The writer codes what the binarisation (and the speck filter) made of the grey page.
TEST(G4Writers, GreyPageCodesItsBinarisedImage) {
    const uint32_t width = 203, height = 61;  // a width that leaves bits over
    auto grey = fixtures::MakeDib(fixtures::MakeScene(width, height, 1), width, height, 8);
    // The copy shows that the writer leaves its input alone. The second pass and the expected
    // image below are made from the same buffer, so they depend on that too.
    const auto original = grey;
    for (bool speckFilter : {false, true}) {
        SCOPED_TRACE(speckFilter);
        BYTE* out = nullptr;
        const int length = GrayDibToG4(grey.data(), &out, 7, 4, speckFilter, 5);
        ASSERT_GT(length, 0);
        const Stream stream(out);
        EXPECT_EQ(grey, original);

        // The expected image is built in separate steps with the same 7, 4 and 5 that the writer
        // was given. The numbers must change together, or the two streams describe different
        // pages.
        std::vector<uint8_t> bitonal(imaging::bitonal::DibBytes(width, height, true));
        ASSERT_GT(imaging::bitonal::WriteAdaptiveBitonal(grey.data(), bitonal.data(), 7, 4, true), 0);
        if (speckFilter) RemoveSpotNoise(bitonal.data(), 5);
        EXPECT_EQ(std::vector<uint8_t>(out, out + length),
                  fixtures::EncodeG4WithLibtiff(fixtures::BitmapOfDib(bitonal.data())));
    }
}

TEST(G4Writers, RefuseWhatTheyCannotCode) {
    const auto grey = fixtures::MakeDib(fixtures::MakeScene(16, 16, 1), 16, 16, 8);
    const auto empty = fixtures::MakeDib({}, 16, 0, 8);
    const auto bitonal = fixtures::DibOfBitmap(MakeBitmap(8, 8, [](uint32_t x, uint32_t) { return x == 3; }));
    // An address that is never read through. A refused call must leave the pointer as it was, and
    // this value also exposes a writer that sets it to null, which a null start would hide.
    BYTE* const untouched = reinterpret_cast<BYTE*>(0x1234);
    struct Case {
        const char* name;
        std::function<int(BYTE**)> write;
        int expected;
    };
    // The codes also fix the order of the checks: level 10 with no image gives -2, not -1, so the
    // level is tested first. An 8-bit page given to the bitonal writer counts as no usable image,
    // -1.
    const Case cases[] = {
        {"level 0", [&](BYTE** o) { return GrayDibToG4(grey.data(), o, 0, 4, 0, 5); }, -2},
        {"level 10 before a missing image", [&](BYTE** o) { return GrayDibToG4(nullptr, o, 10, 4, 0, 5); }, -2},
        {"no image", [&](BYTE** o) { return GrayDibToG4(nullptr, o, 5, 4, 0, 5); }, -1},
        {"no rows", [&](BYTE** o) { return GrayDibToG4(empty.data(), o, 5, 4, 0, 5); }, -5},
        {"no bitonal image", [&](BYTE** o) { return BitonalDibToG4(nullptr, o); }, -1},
        {"not bitonal", [&](BYTE** o) { return BitonalDibToG4(grey.data(), o); }, -1},
        {"channel letter", [&](BYTE** o) { return NativeDropOutToG4(grey.data(), o, 'x', 0, 5, 4, 0, 5); }, -4},
        {"drop-out level", [&](BYTE** o) { return NativeDropOutToG4(grey.data(), o, 'g', 0, 0, 4, 0, 5); }, -2},
        {"two-channel level", [&](BYTE** o) { return TwoChannelToG4(grey.data(), o, 1, 200, 12, 4, 0, 5); }, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE* out = untouched;
        EXPECT_EQ(c.write(&out), c.expected);
        EXPECT_EQ(out, untouched);
    }
    // A valid bitonal page goes through the same writer, so its -1 above comes from the input and
    // not from a writer that refuses everything.
    BYTE* out = nullptr;
    const int length = BitonalDibToG4(bitonal.data(), &out);
    ASSERT_GT(length, 0);
    const Stream stream(out);
}

// The scan converters feed the same coder: a channel of a uniform scan binarises white.
TEST(G4Writers, ScanChannelsCode) {
    const uint32_t width = 64, height = 32;
    const auto scan = fixtures::MakeDib(std::vector<uint8_t>(width * height, 180), width, height, 8);
    // Each of the 32 white rows is a single 1-bit, so with the 24-bit end of block the expected
    // stream is 7 bytes.
    const auto white =
        fixtures::EncodeG4WithLibtiff(MakeBitmap(width, height, [](uint32_t, uint32_t) { return false; }));
    for (char channel : {'b', 'g', 'r', 'w'}) {
        SCOPED_TRACE(channel);
        BYTE* out = nullptr;
        const int length = NativeDropOutToG4(scan.data(), &out, channel, 1, 5, 4, 1, 5);
        ASSERT_GT(length, 0);
        const Stream stream(out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + length), white);
    }
    // The two-channel writer takes no channel letter but must give the same white page from the
    // same scan.
    BYTE* out = nullptr;
    const int length = TwoChannelToG4(scan.data(), &out, 1, 200, 5, 4, 0, 5);
    ASSERT_GT(length, 0);
    const Stream stream(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + length), white);
}

}  // namespace
