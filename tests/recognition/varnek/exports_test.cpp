// The exported C interface of libVarnek.so: sessions and their handles, configuration,
// settings, areas, buffers and the binarisation exports, called as the engines call them.
#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/core.hpp>

#include "VarnekTestImages.h"
#include "support/TestFolders.h"
#include "varnek/VarnekApi.h"

namespace {

using varnek::test::BitmapBytes;
using varnek::test::Bytes;

TEST(VarnekSessionsTest, OpensOfOneFontShareASessionUntilTheLastClose) {
    const int first = ocr_open_session(1);
    ASSERT_GE(first, 0);
    EXPECT_EQ(ocr_open_session(1), first);
    EXPECT_EQ(ocr_get_session_type(first), 1);
    ocr_close_session(first);
    EXPECT_EQ(ocr_get_session_type(first), 1);  // one reference dropped
    ocr_close_session(first);
    EXPECT_EQ(ocr_get_session_type(first), 0);  // destroyed
    const int again = ocr_open_session(1);
    EXPECT_GT(again, first);
    ocr_close_session(again);
    ocr_close_session(12345);  // unknown: nothing happens
}

TEST(VarnekSessionsTest, FontCodesWithoutReaderBehaveAsUnknownHandles) {
    for (const int font : {5, 8, 11, 0, -3}) {
        const int handle = ocr_open_session(font);
        ASSERT_GE(handle, 0) << font;
        EXPECT_EQ(ocr_get_session_type(handle), font);
        EXPECT_EQ(ocr_set_config_folder(handle, "/nowhere", 8), 2);
        EXPECT_EQ(ocr_set_rejected_char(handle, '*'), 2);
        EXPECT_EQ(ocr_set_space_settings(handle, 1), 2);
        EXPECT_EQ(ocr_get_space_settings(handle), 2);
        EXPECT_EQ(ocr_add_rect_text(handle, 0, 0, 10, 10), -1);
        EXPECT_EQ(ocr_add_rect_text_ex(handle, 0, 0, 1, 1, 1, 1), -1);
        EXPECT_EQ(ocr_reset_rect_text(handle), 1);
        char text[8] = "keep";
        EXPECT_EQ(ocr_get_text_area(handle, -1, text, sizeof text), 2);
        EXPECT_STREQ(text, "keep");
        ocr_close_session(handle);
    }
    EXPECT_EQ(ocr_get_session_type(987654), 0);
}

TEST(VarnekSessionsTest, ConfiguringIsOnceInASessionsLife) {
    sorvel::test::TestFolders folders;
    const int handle = ocr_open_session(2);
    const std::string missing = folders.Root() + "/model_cmc7";
    EXPECT_EQ(ocr_set_config_folder(handle, missing.c_str(), static_cast<int>(missing.size())), 7);
    // Configured, though nothing loaded: not tried again.
    EXPECT_EQ(ocr_set_config_folder(handle, missing.c_str(), static_cast<int>(missing.size())), 0);
    cv::Mat image(60, 200, CV_8UC1, cv::Scalar(255));
    char text[16];
    for (const int resolution : {1, 2, 0, 3, 4, -1})
        EXPECT_EQ(ocr_read_from_mat(handle, -1, &image, resolution, 0, text, sizeof text), 6) << resolution;
    ocr_close_session(handle);
}

TEST(VarnekSessionsTest, SettingsAndAreas) {
    const int handle = ocr_open_session(3);
    EXPECT_EQ(ocr_get_space_settings(handle), 2);
    EXPECT_EQ(ocr_set_space_settings(handle, 3), 0);
    EXPECT_EQ(ocr_get_space_settings(handle), 2);
    EXPECT_EQ(ocr_set_space_settings(handle, 0), 0);
    EXPECT_EQ(ocr_get_space_settings(handle), 0);
    EXPECT_EQ(ocr_set_rejected_char(handle, '#'), 0);

    EXPECT_EQ(ocr_add_rect_text_ex(handle, 0, 0, 1, 1, 1, 1), 0);
    EXPECT_EQ(ocr_add_rect_text_ex(handle, -10, 0, 1, 1, 1, 1), 1);
    EXPECT_EQ(ocr_add_rect_text(handle, 0, 0, 100, 20), -1);
    EXPECT_EQ(ocr_reset_rect_text(handle), 1);
    EXPECT_EQ(ocr_add_rect_text(handle, 0, 0, 100, 20), 0);
    EXPECT_EQ(ocr_add_rect_text_ex(handle, 0, 0, 1, 1, 1, 1), -1);
    // Areas without pixels are refused.
    EXPECT_EQ(ocr_add_rect_text(handle, 0, 0, 0, 20), -1);
    EXPECT_EQ(ocr_add_rect_text(handle, 0, 0, 10, -5), -1);
    EXPECT_EQ(ocr_add_rect_text(handle, 2000000000, 2000000000, 2000000000, 2000000000), 1);
    ocr_reset_rect_text(handle);
    ocr_close_session(handle);
}

TEST(VarnekReadTest, AnswersBeforeAnyReading) {
    cv::Mat image(60, 200, CV_8UC1, cv::Scalar(255));
    char text[8];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(ocr_read_from_mat(424242, -1, &image, 5, 0, text, sizeof text), 5);  // before the handle
    EXPECT_EQ(ocr_read_from_mat(424242, -1, &image, 1, 0, text, sizeof text), 2);
    EXPECT_EQ(text[0], 'x');  // untouched
    const int handle = ocr_open_session(1);
    const cv::Mat colour(60, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    EXPECT_EQ(ocr_read_from_mat(handle, -1, &colour, 1, 0, text, sizeof text), 3);
    EXPECT_EQ(ocr_read_from_mat(handle, -1, nullptr, 1, 0, text, sizeof text), 3);

    // Bitmaps that cannot be turned into an image; the buffer is zeroed all the same.
    Bytes bitmap = BitmapBytes(image, true);
    EXPECT_EQ(ocr_read_from_bitmap(handle, -1, bitmap.data(), static_cast<int>(bitmap.size()) - 1, 0, 1, 0, text,
                                   sizeof text),
              3);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(ocr_read_from_bitmap(handle, -1, nullptr, 100, 0, 1, 0, text, sizeof text), 3);
    EXPECT_EQ(ocr_read_from_bitmap(handle, -1, bitmap.data(), static_cast<int>(bitmap.size()), 1, 1, 0, nullptr, 0), 3);
    // The resolution from the header: 11000 pixels per metre stands for none.
    Bytes unknown = BitmapBytes(image, true, 11000, 11000);
    EXPECT_EQ(
        ocr_read_from_bitmap(handle, -1, unknown.data(), static_cast<int>(unknown.size()), 0, 5, 0, text, sizeof text),
        5);
    const std::string missing = "/nowhere/band.bmp";
    EXPECT_EQ(
        ocr_read_from_file(handle, -1, missing.c_str(), static_cast<int>(missing.size()), 5, 0, text, sizeof text), 3);
    // A path longer than its text stops at its end.
    EXPECT_EQ(ocr_read_from_file(handle, -1, missing.c_str(), 1000, 5, 0, text, sizeof text), 3);
    EXPECT_EQ(ocr_get_text_area(handle, 0, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    ocr_close_session(handle);
}

TEST(VarnekReadTest, FixedAnswers) {
    EXPECT_STREQ(ocr_get_version(), "1.0.0 XPlatform");
    EXPECT_EQ(ocr_get_scores(), 1);
    EXPECT_EQ(ocr_reset_rect_text(55555), 1);
    EXPECT_EQ(sauvola_bin(nullptr, 40, 0.7, 128), 1);
}

TEST(VarnekBinarisationTest, BitmapIntoBufferOrInPlace) {
    cv::Mat image(40, 50, CV_8UC1, cv::Scalar(200));
    image(cv::Rect(10, 10, 20, 15)).setTo(20);
    for (const bool fileHeader : {true, false}) {
        const Bytes original = BitmapBytes(image, fileHeader);
        Bytes bitmap = original, out(original.size(), 7);
        EXPECT_EQ(sauvola_bin_bitmap(bitmap.data(), static_cast<int>(bitmap.size()), !fileHeader, out.data(), 0, 40,
                                     0.7, 128),
                  0);
        EXPECT_EQ(bitmap, original);
        cv::Mat expected = image.clone();
        ASSERT_EQ(sauvola_bin(&expected, 40, 0.7, 128), 1);
        EXPECT_EQ(out, BitmapBytes(expected, fileHeader));
        EXPECT_EQ(
            sauvola_bin_bitmap(bitmap.data(), static_cast<int>(bitmap.size()), !fileHeader, nullptr, 0, 40, 0.7, 128),
            0);
        EXPECT_EQ(bitmap, out);
    }
    // A bitmap that does not hold its pixels is copied as it is.
    Bytes cut = BitmapBytes(image, true);
    cut.resize(cut.size() - 10);
    Bytes out(cut.size(), 7);
    EXPECT_EQ(sauvola_bin_bitmap(cut.data(), static_cast<int>(cut.size()), 0, out.data(), 0, 40, 0.7, 128), 0);
    EXPECT_EQ(out, cut);
}

}  // namespace
