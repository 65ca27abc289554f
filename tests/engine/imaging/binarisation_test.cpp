// Binarisation: the adaptive threshold against a column-by-column reading of its filter, its
// levels on a known background, the DIBs it writes, the speck filter and the Otsu threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "support/images/TiffFixtures.h"
#include "imaging/Binarisation.h"

namespace {

using namespace imaging::bitonal;
using fixtures::Bitmap;

// The filter as it reads: rows, then each column on its own, in memory row order.
Bitmap ReferenceThreshold(const std::vector<uint8_t>& dib, int level, int speed) {
    // The bitmap header supplies width and height. The reference is kept plain on purpose: one
    // pixel and one column at a time, so that a disagreement points at the block-wise code under
    // test.
    const auto info = fixtures::InfoOf(dib.data());
    const int w = info.width, h = info.height;
    // The pixels start after a 40-byte header and 256 palette entries of 4 bytes, 40 + 1024 =
    // 1064. Rows are read at a stride of exactly w bytes, without padding.
    const uint8_t* grey = dib.data() + 1064;  // memory rows, bottom first
    // A speed of 256 or more asks for a forward and a backward pass whose results are averaged.
    // The shift is then the speed modulo 32, so 256 + 4 gives 4 and 256 + 32 + 2 = 290 gives 2.
    const bool symmetric = speed >= 256;
    const int gain = 1 << (symmetric ? speed % 32 : speed);
    // The state f is a grey level with 10 fractional bits. Each step adds the difference between
    // the sample and the rounded state, times the gain, so it moves by gain / 1024 of that
    // difference: 1/64 at speed 4, and the whole way at speed 10, where the gain is 1024.
    auto step = [gain](int f, int x) { return f + (x - ((f + 512) >> 10)) * gain; };
    auto forward = [&](auto sample, int n, std::vector<int>& states) {
        // The line is run through twice. The first run records nothing and lets the state settle,
        // and the second starts from where the first ended, so the first states recorded already
        // depend on the whole line. A line of one sample skips the settling loop.
        int f = sample(0) * 1024;
        for (int i = 1; i < n; ++i) f = step(f, sample(i));
        for (int i = 0; i < n; ++i) states[i] = f = step(f, sample(i));
    };
    auto backward = [&](auto sample, int n, std::vector<int>& states) {
        // The same two runs from the far end. The states are stored under the sample's own index,
        // so a[i] and b[i] belong to the same pixel and can be averaged.
        int f = sample(n - 1) * 1024;
        for (int i = n - 2; i >= 0; --i) f = step(f, sample(i));
        for (int i = n - 1; i >= 0; --i) states[i] = f = step(f, sample(i));
    };
    // The two state buffers serve the rows first and the columns afterwards, hence the longer of
    // the two sides.
    std::vector<int> work(size_t(w) * h), a(std::max(w, h)), b(std::max(w, h));
    for (int y = 0; y < h; ++y) {
        auto sample = [&](int x) { return int(grey[y * w + x]); };
        forward(sample, w, a);
        if (symmetric) backward(sample, w, b);
        // Two states of scale 1024 add up to a scale of 2048, and the added 1024 rounds to
        // nearest: states for 200 and 201, 204800 and 205824, give 201. The one-way filter rounds
        // its single state in the same way.
        for (int x = 0; x < w; ++x) work[y * w + x] = symmetric ? (a[x] + b[x] + 1024) / 2048 : (a[x] + 512) >> 10;
    }
    Bitmap out{uint32_t(w), uint32_t(h), std::vector<uint8_t>(size_t(w) * h)};
    for (int x = 0; x < w; ++x) {
        // The column pass filters the output of the row pass, not the grey pixels, so the row loop
        // must have finished for the whole page.
        auto sample = [&](int y) { return work[y * w + x]; };
        forward(sample, h, a);
        if (symmetric) backward(sample, h, b);
        for (int y = 0; y < h; ++y) {
            // Unlike the row pass, the one-way column pass truncates: a state of 204799 gives 199
            // here, where the row pass would give 200. The symmetric form still rounds. Making the
            // two passes alike would shift thresholds by one level.
            const int background = std::clamp(symmetric ? (a[y] + b[y] + 1024) / 2048 : a[y] / 1024, 0, 255);
            // Integer division rounds the threshold down, so a background of 200 at level 5 gives
            // 1000 / 6 = 166. A pixel equal to the threshold is white.
            const int threshold = background * level / (level + 1);
            // The DIB's rows run bottom first and the Bitmap's top first, so memory row y lands in
            // row h - 1 - y.
            out.white[size_t(h - 1 - y) * w + x] = grey[y * w + x] >= threshold;
        }
    }
    return out;
}

// Takes the DIB by value, so the conversion works on a copy and a test can pass the same page
// again for the next level, speed or alignment.
std::vector<uint8_t> Binarise(std::vector<uint8_t> dib, int level, int speed, bool aligned, int* length = nullptr) {
    const auto info = fixtures::InfoOf(dib.data());
    // The output has to be sized for the same alignment that is passed to the conversion, as row
    // padding changes the number of bytes needed.
    std::vector<uint8_t> bitonal(DibBytes(uint32_t(info.width), uint32_t(info.height), aligned));
    const int result = WriteAdaptiveBitonal(dib.data(), bitonal.data(), level, speed, aligned);
    if (length) *length = result;
    return bitonal;
}

// Scenes and pure noise, with sizes around the 16- and 32-row, 8- and 32-pixel and 128-column
// blocks the filter and the threshold run in, a single pixel included; speeds inside the range
// whose states run in 16-bit lanes (3..9, both ends) and outside it.
TEST(AdaptiveThreshold, FollowsTheFilterColumnByColumn) {
    struct Page {
        uint32_t width, height;
        bool noise;
    };
    const Page pages[] = {{157, 93, false}, {200, 48, true}, {16, 16, true},  {17, 15, true}, {7, 33, false},
                          {40, 64, true},   {1, 1, true},    {128, 2, false}, {300, 37, true}};
    struct Case {
        int level, speed;
    };
    const Case cases[] = {{1, 0}, {2, 3}, {5, 4}, {9, 9}, {7, 10}, {5, 256 + 4}, {3, 256 + 9}, {8, 256 + 32 + 2}};
    for (const Page& page : pages) {
        const auto dib = fixtures::MakeDib(page.noise ? fixtures::MakeNoise(size_t(page.width) * page.height)
                                                      : fixtures::MakeScene(page.width, page.height, 1, 5),
                                           page.width, page.height, 8);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << page.width << " x " << page.height << " level " << c.level << " speed " << c.speed);
            for (bool aligned : {false, true}) {
                // Both row layouts are held against the same reference: alignment may change the
                // padding of the rows but not a pixel.
                const auto bitonal = Binarise(dib, c.level, c.speed, aligned);
                EXPECT_EQ(fixtures::BitmapOfDib(bitonal.data()).white, ReferenceThreshold(dib, c.level, c.speed).white);
            }
        }
    }
}

// On a flat background of 200 (the slowest filter hardly moves for single dark pixels), level
// L keeps black what is darker than L / (L + 1) of it.
TEST(AdaptiveThreshold, LevelsSetTheShareOfTheBackground) {
    struct Case {
        int level;
        uint8_t value;
        bool white;
    };
    // The values sit on both sides of each threshold: 200 * 1 / 2 = 100, 200 * 9 / 10 = 180 and
    // 200 * 5 / 6 = 166 after truncation. A value equal to the threshold must come out white.
    const Case cases[] = {{1, 99, false}, {1, 100, true}, {9, 179, false},
                          {9, 180, true}, {5, 166, true}, {5, 165, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " value " << int(c.value));
        const uint32_t width = 61, height = 41;  // a width that leaves bits over
        std::vector<uint8_t> rows(width * height, 200);
        // The two test pixels lie in different rows. At speed 0 a pixel of 99 moves the row state
        // by 101 / 1024 of a level in each run, which rounds back to 200, so the column pass sees
        // a flat background and the thresholds stay exact.
        rows[20 * width + 30] = c.value;
        rows[7 * width + width - 1] = c.value;  // the last pixel of a row
        const auto bitonal = Binarise(fixtures::MakeDib(rows, width, height, 8), c.level, 0, false);
        const Bitmap bitmap = fixtures::BitmapOfDib(bitonal.data());
        EXPECT_EQ(bitmap.At(30, 20), c.white);
        EXPECT_EQ(bitmap.At(width - 1, 7), c.white);
        // Counts the black pixels of the whole page, so a changed background pixel fails too and
        // not just a wrong test pixel.
        EXPECT_EQ(std::count(bitmap.white.begin(), bitmap.white.end(), 0), c.white ? 0 : 2);
        // 61 pixels need 8 bytes, which leaves 3 of the 64 bits over: the low three bits of the
        // last byte, mask 0x07. The rows start at byte 48, after the 40-byte header and two
        // palette entries of 4 bytes.
        const size_t stride = (width + 7) / 8;
        for (uint32_t y = 0; y < height; ++y)
            EXPECT_EQ(bitonal[48 + y * stride + stride - 1] & 0x07, 0) << "unused bits";
    }
}

// Covers what the call leaves in both buffers, with and without copying back, and then the inputs
// it refuses.
TEST(AdaptiveThreshold, WritesTheBitonalDibAndRewritesTheGreyOne) {
    const uint32_t width = 45, height = 10;
    const auto source = fixtures::MakeDib(fixtures::MakeScene(width, height, 1), width, height, 8);
    for (bool aligned : {false, true}) {
        for (bool copyBack : {false, true}) {
            SCOPED_TRACE(testing::Message() << "aligned " << aligned << " copy back " << copyBack);
            // A fresh copy for each round, because the call rewrites at least the header of the
            // grey DIB.
            auto grey = source;
            std::vector<uint8_t> bitonal(DibBytes(width, height, aligned));
            // A width of 45 tells the layouts apart: 6 bytes hold the bits, and rounding up to a
            // multiple of 4 gives 8. The returned length is therefore 48 + 60 = 108 or 48 + 80 =
            // 128.
            const uint32_t stride = aligned ? 8 : 6;
            ASSERT_EQ(BinarizeGrayDib(grey.data(), bitonal.data(), 5, 4, aligned, copyBack), int(48 + height * stride));
            const auto info = fixtures::InfoOf(bitonal.data());
            EXPECT_EQ(info.bitCount, 1);
            EXPECT_EQ(info.imageSize, height * stride);
            EXPECT_EQ(info.xPelsPerMeter, 7874);
            // Palette entry 0 is black and entry 1 is white, so a set bit means a white pixel.
            EXPECT_EQ(std::vector<uint8_t>(bitonal.begin() + 40, bitonal.begin() + 48),
                      (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
            // With copy back the grey buffer starts with the complete bitonal DIB. Without it the
            // 40-byte header is still replaced by the bitonal one, while the palette and pixels
            // after it stay as they were. A caller can't read the buffer as an 8-bit DIB
            // afterwards in either case.
            EXPECT_TRUE(std::equal(grey.begin(), grey.begin() + (copyBack ? bitonal.size() : 40), bitonal.begin()));
            if (!copyBack) {
                EXPECT_TRUE(std::equal(grey.begin() + 40, grey.end(), source.begin() + 40));
            }
        }
    }
    std::vector<uint8_t> bitonal(DibBytes(width, height, true));
    auto grey = source;
    // Level 0 lies below the accepted range, and a null source is told apart from it by its own
    // error code.
    EXPECT_EQ(BinarizeGrayDib(grey.data(), bitonal.data(), 0, 4, 1, 0), imaging::kOutOfRange);
    EXPECT_EQ(BinarizeGrayDib(nullptr, bitonal.data(), 5, 4, 1, 0), imaging::kNoImage);
    const auto tooSmall =
        fixtures::MakeDib(fixtures::MakeScene(width, height, 1), width, height, 8, width * height - 1);
    grey = tooSmall;
    // The image size is declared one byte less than the 450 that the rows take. The refusal must
    // come before anything is written, which the comparison with the untouched copy checks.
    EXPECT_EQ(BinarizeGrayDib(grey.data(), bitonal.data(), 5, 4, 1, 0), imaging::kEmptyImage)
        << "rows overrun the image size";
    EXPECT_EQ(grey, tooSmall);
}

// `dots` white pixels, then `rest`: a row of a page wider than a text literal shows well. Built
// in place, as GCC 12 warns about the bounds of `std::string(n, c) + "..."` in the sanitizer
// builds.
std::string Row(size_t dots, const char* rest = "") {
    std::string row(dots, '.');
    row.append(rest);
    return row;
}

// A '#' is a black pixel and any other character a white one. The first row sets the width, so the
// list must not be empty and its rows must be equally long.
Bitmap FromText(const std::vector<std::string>& rows) {
    Bitmap bitmap{uint32_t(rows[0].size()), uint32_t(rows.size()), {}};
    for (const auto& row : rows)
        for (char c : row) bitmap.white.push_back(c != '#');
    return bitmap;
}

// Each page is drawn with the result expected of it. A speck goes when it has fewer pixels than
// the size, with diagonal contact counting as connected.
TEST(SpotNoise, RemovesSpecksSmallerThanTheSize) {
    struct Case {
        const char* name;
        std::vector<std::string> page, cleaned;
        int size;
    };
    const std::vector<std::string> white(5, "..........");
    // The edge cases differ in one point: the corner speck has a pixel at column 1 of row 1, off
    // the border, and goes whole, while pixels with no part off the border stay whatever the size.
    // In the page 70 wide, the lone pixel is at column 64, the first of the second 64-pixel word,
    // and the block ends at column 62 in the first.
    const Case cases[] = {
        {"one pixel at size 2", {"..........", "....#.....", "..........", "..........", ".........."}, white, 2},
        {"one pixel at size 1 stays",
         {"..........", "....#.....", "..........", "..........", ".........."},
         {"..........", "....#.....", "..........", "..........", ".........."},
         1},
        {"a line of the size stays",
         {"..........", "..####....", "..........", "..........", ".........."},
         {"..........", "..####....", "..........", "..........", ".........."},
         4},
        {"a line of one less goes", {"..........", "..####....", "..........", "..........", ".........."}, white, 5},
        {"diagonal neighbours are one speck",
         {"..........", ".#........", "..#.......", "...#......", ".........."},
         {"..........", ".#........", "..#.......", "...#......", ".........."},
         3},
        {"a speck reaching the edge", {"#.........", ".#........", "..........", "..........", ".........."}, white, 3},
        {"outer rows are not searched",
         {"....#.....", "..........", "..........", "..........", "#........#"},
         {"....#.....", "..........", "..........", "..........", "#........#"},
         5},
        {"a pixel two columns from a large speck, across a word of 64",
         {Row(70), Row(60, "###......."), Row(60, "###.#....."), Row(60, "###......."), Row(70)},
         {Row(70), Row(60, "###......."), Row(60, "###......."), Row(60, "###......."), Row(70)},
         2},
        {"larger sizes than the usual list",
         {"..........", ".########.", ".########.", "..........", ".........."},
         white,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dib = fixtures::DibOfBitmap(FromText(c.page));
        // The filter works in place and returns 0 on success, so the same buffer is read back.
        EXPECT_EQ(RemoveSpotNoise(dib.data(), c.size), 0);
        EXPECT_EQ(fixtures::BitmapOfDib(dib.data()).white, FromText(c.cleaned).white);
    }
}

// Any speck of a noisy page either goes whole or stays whole, at every size the 3 x 3 shortcut
// decides differently (up to the 9 pixels of a block, and past it), on rows of several words
// (the shortcut runs four words at a time, then word by word).
TEST(SpotNoise, KeepsOrRemovesWholeSpecks) {
    struct Case {
        uint32_t width, height;
        int size;
    };
    // The widths end in different places within a 64-pixel word: 128 and 256 fill whole words, 193
    // leaves a single pixel over and 300 leaves 44. The sizes run from 2 to 10, on both sides of
    // the 9 pixels of a 3 x 3 block.
    const Case cases[] = {{300, 200, 6}, {300, 200, 2}, {130, 71, 4}, {130, 71, 9},
                          {193, 64, 10}, {128, 90, 5},  {600, 40, 5}, {256, 30, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " size " << c.size);
        const uint32_t width = c.width, height = c.height;
        const auto grey = fixtures::MakeDib(fixtures::MakeScene(width, height, 1, 3), width, height, 8);
        // Level 9 puts the threshold at nine tenths of the background, so slightly darker pixels
        // turn black as well. The page has to yield specks of both fates, which the counts at the
        // end of the loop check.
        auto dib = Binarise(grey, 9, 2, true);
        const Bitmap before = fixtures::BitmapOfDib(dib.data());
        RemoveSpotNoise(dib.data(), c.size);
        const Bitmap after = fixtures::BitmapOfDib(dib.data());
        // Label the black specks of the page before, then compare speck by speck.
        std::vector<int> label(before.white.size(), -1);
        int removed = 0, kept = 0;
        for (uint32_t start = 0; start < label.size(); ++start) {
            // Specks are found in raster order, and a pixel already labelled belongs to one
            // collected earlier.
            if (before.white[start] || label[start] >= 0) continue;
            std::vector<uint32_t> speck{start};
            label[start] = int(start);
            // The list is both the speck and the queue of pixels still to visit. It grows while it
            // is walked, so it is read by index, since push_back may move its storage and
            // invalidate iterators.
            for (size_t i = 0; i < speck.size(); ++i)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = int(speck[i] % width) + dx, y = int(speck[i] / width) + dy;
                        // Coordinates are signed so that -1 can be recognised. Without this test a
                        // neighbour beyond the right edge would become the first pixel of the next
                        // row and join separate specks.
                        if (x < 0 || y < 0 || x >= int(width) || y >= int(height)) continue;
                        const uint32_t at = uint32_t(y) * width + uint32_t(x);
                        if (!before.white[at] && label[at] < 0) {
                            // Labelled before it is queued, so a pixel reached from several
                            // neighbours enters the list once and the speck's size is right.
                            label[at] = int(start);
                            speck.push_back(at);
                        }
                    }
            // One pixel off the outermost rows and columns is enough: the filter starts its search
            // from inner pixels but follows a speck out to the edge.
            const bool inner = std::any_of(speck.begin(), speck.end(), [&](uint32_t p) {
                return p % width > 0 && p % width < width - 1 && p / width > 0 && p / width < height - 1;
            });
            const bool small = speck.size() < size_t(c.size) && inner;
            // A removed speck must be white in every pixel and a kept one black in every pixel, so
            // a speck that is partly erased fails here.
            for (uint32_t p : speck) ASSERT_EQ(after.white[p], small) << "speck at " << start;
            (small ? removed : kept)++;
        }
        // Without a speck of each kind the comparison above would prove nothing about one of the
        // two outcomes.
        EXPECT_GT(removed, 0);
        EXPECT_GT(kept, 0);
        // The filter may turn black into white but not the reverse.
        for (size_t i = 0; i < before.white.size(); ++i)
            if (before.white[i]) {
                ASSERT_TRUE(after.white[i]);
            }
    }
}

TEST(Otsu, ThresholdLoweredByThePercentage) {
    const uint32_t width = 20, height = 10;
    std::vector<uint8_t> rows(width * height, 200);
    // The page has 100 pixels of 60, 99 of 200 and a single one of 57, which is too rare to count
    // for much in the histogram but shows how far the threshold has dropped.
    for (uint32_t i = 0; i < width * height / 2; ++i) rows[i] = 60;
    rows[width * height - 1] = 57;
    struct Case {
        int percentage;
        bool sixtyWhite, fiftySevenWhite;
    };
    // At 0 both dark levels are black. Lowering by 10 must carry the threshold past 60 and 57
    // alike, and a negative percentage must not make either white.
    const Case cases[] = {{0, false, false}, {10, true, true}, {50, true, true}, {-5, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        for (bool aligned : {false, true}) {
            auto dib = fixtures::MakeDib(rows, width, height, 8);
            std::vector<uint8_t> bitonal(DibBytes(width, height, aligned));
            // Success is 0 here, whereas BinarizeGrayDib returns the length of the DIB it wrote.
            EXPECT_EQ(BinarizeOtsu(dib.data(), bitonal.data(), c.percentage, aligned, 1), 0);
            const Bitmap bitmap = fixtures::BitmapOfDib(bitonal.data());
            EXPECT_EQ(bitmap.At(0, 0), c.sixtyWhite);
            EXPECT_EQ(bitmap.At(width - 1, height - 1), c.fiftySevenWhite);
            EXPECT_EQ(bitmap.At(0, height - 1), 1);  // 200
            EXPECT_TRUE(std::equal(bitonal.begin(), bitonal.end(), dib.begin())) << "copied back";
        }
    }
}

TEST(AdaptiveThreshold, BytesOverTheImageOrABand) {
    const uint32_t width = 90, height = 30;
    const auto dib = fixtures::MakeDib(fixtures::MakeScene(width, height, 1, 11), width, height, 8);
    const Bitmap whole = fixtures::BitmapOfDib(Binarise(dib, 6, 5, false).data());
    std::vector<uint8_t> bytes(width * height);
    // This form takes bare pixels with a stride instead of a DIB, so the header and palette are
    // skipped by hand. It writes one byte per pixel, 0 or 255, in the bottom-first order of its
    // input, hence the flipped row below.
    ASSERT_EQ(AdaptiveThresholdToBytes(dib.data() + 1064, width, height, width, bytes.data(), 6, 5), 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            ASSERT_EQ(bytes[(height - 1 - y) * width + x], whole.At(x, y) ? 255 : 0) << x << "," << y;

    // A band is thresholded as an image of its own.
    std::vector<uint8_t> bandRows;
    const auto scene = fixtures::MakeScene(width, height, 1, 11);
    // Cuts columns 20 to 49 out of each row; the end pointer at column 50 is exclusive.
    for (uint32_t y = 0; y < height; ++y)
        bandRows.insert(bandRows.end(), &scene[y * width + 20], &scene[y * width + 50]);
    const Bitmap band = fixtures::BitmapOfDib(Binarise(fixtures::MakeDib(bandRows, 30, height, 8), 6, 5, false).data());
    std::vector<uint8_t> window(30 * height);
    // The window is given by its first column and width, while the stride stays that of the full
    // page. Its output is packed at 30 bytes a row. Pixels beside the window must not influence
    // the filter, or it would differ from the band cut out beforehand.
    ASSERT_EQ(AdaptiveThresholdWindowToBytes(dib.data() + 1064, width, height, width, 20, 30, window.data(), 6, 5), 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < 30; ++x) ASSERT_EQ(window[(height - 1 - y) * 30 + x], band.At(x, y) ? 255 : 0);
    // Columns 70 to 99 would run past a page 90 wide, so the window is refused and not clipped.
    EXPECT_EQ(AdaptiveThresholdWindowToBytes(dib.data() + 1064, width, height, width, 70, 30, window.data(), 6, 5),
              imaging::kEmptyImage);
    // Level 10 is one above the highest level used in the tables here.
    EXPECT_EQ(AdaptiveThresholdToBytes(dib.data() + 1064, width, height, width, bytes.data(), 10, 5),
              imaging::kOutOfRange);
}

}  // namespace
