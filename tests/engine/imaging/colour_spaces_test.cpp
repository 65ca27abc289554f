// Colour-space routines and their drivers: the named pixel values, the cache, planes, and the
// failures with their library error texts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/images/ImageFixtures.h"
#include "imaging/ColourSpaces.h"
#include "imaging/ImageError.h"
#include "platform/user_prompt.h"

namespace {

using Pixel = std::array<uint8_t, 3>;

// Pixel routines that map three bytes to three bytes are tested alone through Apply, then through
// the drivers that run them over whole images or separate planes, with or without a cache of
// results. The drivers see pixels through ImageView descriptions of vectors owned by the test.
// They return 1 on success; on failure they return 0 and set an error text that outlives the call
// and later successes. That text and the installed prompter are shared beyond a single call, so
// the failure test checks the text after each call and removes its prompter.
Pixel Apply(PixelRoutine routine, Pixel in) {
    Pixel out{};
    routine(in.data(), out.data());
    return out;
}

// Pairs each CreateColourCache with FreeColourCache, also when an ASSERT leaves the test early.
struct CacheDeleter {
    void operator()(ColourCacheEntry* cache) const { FreeColourCache(cache); }
};
using Cache = std::unique_ptr<ColourCacheEntry, CacheDeleter>;

// The view only borrows the vector's memory, so the vector must outlive it and must not be resized
// meanwhile. Rows are packed without padding: 37 pixels of 3 channels take 111 bytes.
ImageView ViewOf(std::vector<uint8_t>& pixels, int width, int height, int channels) {
    ImageView view;
    view.width = width;
    view.height = height;
    view.channels = channels;
    view.rowBytes = width * channels;
    view.pixels = pixels.data();
    return view;
}

TEST(ColourSpaces, NamedPixelValues) {
    struct Case {
        const char* name;
        PixelRoutine routine;
        Pixel in, out;  // blue, green, red for RGB
    };
    // The expected values include the rounding of the integer formulas, so white comes back from
    // YCbCr as 254, 255, 255. HSI results are hue, saturation, intensity: pure red has intensity
    // 255 / 3 = 85, and blue's 240 of 360 degrees become 170 in a byte. Greys have neither hue nor
    // saturation.
    const Case cases[] = {
        {"white to YCbCr", RgbToYCbCrPixel, {255, 255, 255}, {255, 127, 128}},
        {"and back", YCbCrToRgbPixel, {255, 127, 128}, {254, 255, 255}},
        {"black to YCbCr", RgbToYCbCrPixel, {0, 0, 0}, {0, 128, 128}},
        {"and back", YCbCrToRgbPixel, {0, 128, 128}, {1, 0, 1}},
        {"black to HSI", RgbToHsiPixel, {0, 0, 0}, {0, 0, 0}},
        {"grey to HSI", RgbToHsiPixel, {77, 77, 77}, {0, 0, 77}},
        {"white to HSI", RgbToHsiPixel, {255, 255, 255}, {0, 0, 255}},
        {"red to HSI", RgbToHsiPixel, {0, 0, 255}, {0, 255, 85}},
        {"blue to HSI: hue of 240 degrees", RgbToHsiPixel, {255, 0, 0}, {170, 255, 85}},
        {"negative", NegativePixel, {0, 100, 255}, {255, 155, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Apply(c.routine, c.in), c.out) << c.name;
}

TEST(ColourSpaces, HsiRoundTripKeepsSaturatedColours) {
    // Hue, saturation and intensity are each squeezed into one byte, so the way back is only near
    // the start; 4 levels per channel are allowed.
    for (Pixel bgr : {Pixel{0, 0, 255}, Pixel{0, 255, 0}, Pixel{255, 0, 0}, Pixel{40, 200, 120}, Pixel{90, 30, 160}}) {
        const Pixel back = Apply(HsiToRgbPixel, Apply(RgbToHsiPixel, bgr));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back[c], bgr[c], 4) << int(bgr[0]) << "," << int(bgr[1]) << "," << int(bgr[2]);
    }
}

TEST(ColourSpaces, CacheGivesTheSameImageAndKeepsTheFourthByte) {
    const int width = 37, height = 11;
    auto source = fixtures::MakeScene(width, height, 3);
    const Cache cache(CreateColourCache());
    ASSERT_TRUE(cache);
    for (PixelRoutine routine : {RgbToYCbCrPixel, RgbToHsiPixel}) {
        // The cache has one entry for each of the 2^24 colours and is reused for the second
        // routine. Clearing it drops the YCbCr results, which would otherwise be returned as HSI.
        std::fill_n(cache.get(), size_t{1} << 24, 0);
        // Both destinations start with the same fill, so the later whole-vector comparison covers
        // the fourth bytes too.
        std::vector<uint8_t> plain(size_t(width) * height * 4, 0xAB), cached(plain);
        ASSERT_EQ(
            ConvertImageColours(ViewOf(source, width, height, 3), ViewOf(plain, width, height, 4), routine, nullptr),
            1);
        for (int pass = 0; pass < 2; ++pass)  // fills, then reads the cache
            ASSERT_EQ(ConvertImageColours(ViewOf(source, width, height, 3), ViewOf(cached, width, height, 4), routine,
                                          cache.get()),
                      1);
        // Compared after the second pass, so the cached image holds what was read back from the
        // cache.
        EXPECT_EQ(plain, cached);
        for (size_t i = 3; i < plain.size(); i += 4) ASSERT_EQ(plain[i], 0xAB);
        // Steps by source pixel and converts the index to 4-byte pixels: i = 15 is pixel 5, found
        // at plain[20].
        for (size_t i = 0; i < source.size(); i += 3) {
            Pixel expected{};
            routine(&source[i], expected.data());
            ASSERT_EQ(0, std::memcmp(&plain[i / 3 * 4], expected.data(), 3));
        }
    }
}

TEST(ColourSpaces, PlanesRoundTrip) {
    const int width = 20, height = 7;
    auto source = fixtures::MakeScene(width, height, 3, 5);
    std::vector<uint8_t> y(width * height), cb(y.size()), cr(y.size());
    ASSERT_EQ(ConvertImageToPlanes(ViewOf(source, width, height, 3), y.data(), cb.data(), cr.data(), RgbToYCbCrPixel,
                                   nullptr),
              1);
    // Pixel 1 starts at source[3]. The routine's first, second and third output bytes must go to
    // the planes in that order.
    EXPECT_EQ(Apply(RgbToYCbCrPixel, {source[3], source[4], source[5]}), (Pixel{y[1], cb[1], cr[1]}));
    std::vector<uint8_t> back(size_t(width) * height * 4, 0x11);
    const Cache cache(CreateColourCache());
    ASSERT_EQ(ConvertPlanesToImage(y.data(), cb.data(), cr.data(), ViewOf(back, width, height, 4), YCbCrToRgbPixel,
                                   cache.get()),
              1);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        // Two levels of tolerance cover the rounding of the YCbCr round trip, which even white
        // doesn't pass unchanged.
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(back[4 * i + c], source[3 * i + c], 2);
        ASSERT_EQ(back[4 * i + 3], 0x11);
    }
}

TEST(ColourSpaces, FailuresSetTheErrorTextAndLeaveTheImage) {
    // The sizes match the views made below: 4 x 4 with one channel, 4 x 4 with three, and 4 x 5
    // with three.
    std::vector<uint8_t> grey(16, 9), colour(48, 9), other(4 * 3 * 5, 9);
    const auto untouched = colour;
    uint8_t plane[16];
    struct Case {
        const char* name;
        // The calls are stored and run inside the loop, so each text is read before the next call
        // can replace it.
        std::function<int()> call;
        const char* text;
    };
    // The 2-byte destination also has a different height, 2 against 4, yet the format text is
    // expected, so the format must be checked before the sizes. The empty case uses equal sizes of
    // 0 x 0, which rules out the size-difference text.
    const Case cases[] = {
        {"grey source",
         [&] { return ConvertImageColours(ViewOf(grey, 4, 4, 1), ViewOf(colour, 4, 4, 3), NegativePixel, nullptr); },
         "Unsupported pixel format"},
        {"sizes",
         [&] { return ConvertImageColours(ViewOf(other, 4, 5, 3), ViewOf(colour, 4, 4, 3), NegativePixel, nullptr); },
         "Image sizes differ"},
        {"2-byte destination",
         [&] { return ConvertImageColours(ViewOf(colour, 4, 4, 3), ViewOf(grey, 4, 2, 2), NegativePixel, nullptr); },
         "Unsupported pixel format"},
        {"empty",
         [&] { return ConvertImageColours(ViewOf(other, 0, 0, 3), ViewOf(colour, 0, 0, 3), NegativePixel, nullptr); },
         "Invalid image size"},
        {"grey to planes",
         [&] { return ConvertImageToPlanes(ViewOf(grey, 4, 4, 1), plane, plane, plane, NegativePixel, nullptr); },
         "Unsupported pixel format"},
        {"planes to grey",
         [&] { return ConvertPlanesToImage(plane, plane, plane, ViewOf(grey, 4, 4, 1), NegativePixel, nullptr); },
         "Unsupported pixel format"},
        {"image to image", [&] { return RgbToHsiImage(colour.data(), 3, 12, grey.data(), 1, 4, 4, 4, nullptr); },
         "Unsupported pixel format"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_STREQ(LastImageError(), c.text) << c.name;
        EXPECT_EQ(colour, untouched) << c.name;
    }
    // The text stays after a later success, and is what the error box shows.
    ASSERT_EQ(YCbCrToRgbImage(colour.data(), 3, 12, other.data(), 3, 12, 4, 4, nullptr), 1);
    EXPECT_STREQ(LastImageError(), "Unsupported pixel format");
    std::string shown, caption;
    UINT type = 0;
    // Replaces the real message box, which would wait for a user. The lambda writes to locals by
    // reference, so it must be removed again before they go out of scope. The IDOK it returns is
    // what ShowLastImageError is expected to pass on.
    platform::SetPrompter([&](HWND, const std::string& text, const std::string& title, UINT boxType) {
        shown = text;
        caption = title;
        type = boxType;
        return IDOK;
    });
    EXPECT_EQ(ShowLastImageError(), IDOK);
    platform::SetPrompter({});
    EXPECT_EQ(shown, "Unsupported pixel format");
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(type, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace
