// The parameter documents' reader: what OpenCV's file storage writes reads back the same, and
// damaged text is refused with the line it stopped at, never thrown or looped on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "glyptor/ParamDocument.h"

namespace {

std::string Written(const std::function<void(cv::FileStorage&)>& write) {
    cv::FileStorage out(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    write(out);
    return out.releaseAndGetString();
}

// Equal element type, sizes and values (not-a-number equal to itself).
void ExpectSame(const cv::Mat& read, const cv::Mat& written, const std::string& what) {
    ASSERT_EQ(read.type(), written.type()) << what;
    ASSERT_EQ(read.size(), written.size()) << what;
    cv::Mat a, b;
    read.reshape(1, 1).convertTo(a, CV_64F);
    written.reshape(1, 1).convertTo(b, CV_64F);
    for (int i = 0; i < a.cols; ++i) {
        const double x = a.at<double>(i), y = b.at<double>(i);
        if (std::isnan(y)) EXPECT_TRUE(std::isnan(x)) << what << " value " << i;
        else EXPECT_EQ(x, y) << what << " value " << i;
    }
}

}  // namespace

TEST(GlyptorParamDocument, WhatOpenCvWritesReadsBackTheSame) {
    cv::Mat image(40, 40, CV_8UC1), eigen(40, 40, CV_32FC1), signedShorts(3, 5, CV_16SC1), colour(2, 3, CV_32FC3);
    cv::randu(image, 0, 256);
    cv::randu(eigen, -1.0, 1.0);
    cv::randu(signedShorts, -30000, 30000);
    cv::randu(colour, -5.0, 5.0);
    cv::Mat special = (cv::Mat_<double>(1, 5) << 1e-300, -0.0, std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN());
    const struct {
        const char* name;
        cv::Mat matrix;
    } matrices[] = {
        {"image", image},
        {"eigen", eigen},
        {"shorts", signedShorts},
        {"colour", colour},
        {"special", special},
        {"ints", (cv::Mat_<int>(2, 2) << std::numeric_limits<int>::min(), -1, 0, std::numeric_limits<int>::max())},
        {"chars", (cv::Mat_<schar>(1, 3) << -128, 0, 127)},
        {"words", (cv::Mat_<ushort>(1, 2) << 0, 65535)},
    };
    const std::string text = Written([&](cv::FileStorage& out) {
        out << "width" << 24 << "negative" << -7 << "ratio" << 0.25;
        for (const auto& m : matrices) out << m.name << m.matrix;
    });

    CParamDocument document;
    std::string error;
    ASSERT_TRUE(document.Parse(text, error)) << error;
    int value = 0;
    EXPECT_TRUE(document.Int("width", value));
    EXPECT_EQ(value, 24);
    EXPECT_TRUE(document.Int("negative", value));
    EXPECT_EQ(value, -7);
    EXPECT_FALSE(document.Int("ratio", value)) << "a real is no integer";
    EXPECT_FALSE(document.Int("image", value));
    EXPECT_FALSE(document.Int("absent", value));
    EXPECT_TRUE(document.Matrix("width").empty());
    EXPECT_TRUE(document.Matrix("absent").empty());
    for (const auto& m : matrices) ExpectSame(document.Matrix(m.name), m.matrix, m.name);
}

TEST(GlyptorParamDocument, DamagedDocumentsAreRefusedWithWhereTheyStopped) {
    const std::string head = "%YAML:1.0\n---\n";
    const std::string matrix = "m: !!opencv-matrix\n   rows: 1\n   cols: 2\n   dt: f\n";
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"empty", "", "no \"%YAML\" header"},
        {"no header", "a: 1\n", "no \"%YAML\" header"},
        {"no document start", "%YAML:1.0\na: 1\n", "no \"%YAML\" header"},
        {"a tab", head + "a:\t1\n", "line 3: a tab or control character"},
        {"a zero byte", head + std::string("a: 1\0\n", 6), "line 3: a tab or control character"},
        {"an indented key", head + "a: 1\n  b: 2\n", "line 4: indented where a key was expected"},
        {"no colon", head + "just words\n", "line 3: no \"key: value\""},
        {"a sequence", head + "- 1\n", "line 3: no \"key: value\""},
        {"a key given twice", head + "a: 1\na: 2\n", "line 4: \"a\" given twice"},
        {"a nested map", head + "a:\n   b: 1\n", "line 3: a node of a kind"},
        {"a flow list", head + "a: [ 1, 2 ]\n", "line 3: a node of a kind"},
        {"binary data", head + "a: !!binary |\n", "line 3: a node of a kind"},
        {"no closing bracket", head + matrix + "   data: [ 1., 2.,\n", "line 7: matrix data without its closing ]"},
        {"a key inside open data", head + matrix + "   data: [ 1.,\nb: 2 ]\n", "line 7: matrix data without"},
        {"text after the data", head + matrix + "   data: [ 1., 2. ] 3\n", "line 7: text after the end"},
        {"an empty value", head + matrix + "   data: [ 1.,, 2. ]\n", "line 7: \"\" in matrix data is not a number"},
        {"a trailing comma", head + matrix + "   data: [ 1., 2., ]\n", "line 7: \"\" in matrix data"},
        {"not a number", head + matrix + "   data: [ 1., x ]\n", "line 7: \"x\" in matrix data is not a number"},
        {"a number out of range", head + matrix + "   data: [ 1., 1e999 ]\n", "line 7: \"1e999\" in matrix data"},
        {"fewer values than sizes", head + matrix + "   data: [ 1. ]\n", "line 3: matrix m names 1 x 2 but holds 1"},
        {"more values than sizes", head + matrix + "   data: [ 1., 2., 3. ]\n", "names 1 x 2 but holds 3"},
        {"sizes beyond any count",
         head + "m: !!opencv-matrix\n   rows: 2147483647\n   cols: 2147483647\n"
                "   dt: 4d\n   data: [ 1. ]\n",
         "names 2147483647 x 2147483647"},
        {"no data", head + matrix, "line 3: matrix m lacks rows, cols, dt or data"},
        {"a negative size", head + "m: !!opencv-matrix\n   rows: -1\n",
         "line 4: matrix rows given twice or not a size"},
        {"a size twice", head + "m: !!opencv-matrix\n   rows: 1\n   rows: 1\n", "line 5: matrix rows given twice"},
        {"an unknown type", head + "m: !!opencv-matrix\n   dt: q\n", "line 4: matrix type"},
        {"too many channels", head + "m: !!opencv-matrix\n   dt: 5f\n", "line 4: matrix type"},
        {"an unknown matrix key", head + matrix + "   step: 4\n", "line 7: \"step\" in a matrix"},
        // Texts on which OpenCV 4.6's own parser throws std::length_error or never returns.
        {"a colon as a key", "%YAML:1.\n   s:1\n   :", "no \"%YAML\" header"},
        {"a value after a number", "%YAML:1.\n s:1\n98 -\nd", "no \"%YAML\" header"},
        {"them after a good header", head + "   s:1\n   :", "line 3: indented where a key was expected"},
        {"and the other", head + " s:1\n98 -\nd", "line 3: indented where a key was expected"},
    };
    for (const auto& c : cases) {
        CParamDocument document;
        std::string error;
        EXPECT_FALSE(document.Parse(c.text, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST(GlyptorParamDocument, ARefusedDocumentKeepsNothingAndIntegersMustFitAnInt) {
    CParamDocument document;
    std::string error;
    ASSERT_TRUE(
        document.Parse("%YAML:1.0\n---\nbig: 2147483648\nsmall: -2147483648\n# a comment\n\nn: +5\n...\n"
                       "after the end: ignored [\n",
                       error))
        << error;
    int value = 0;
    EXPECT_FALSE(document.Int("big", value));
    EXPECT_TRUE(document.Int("small", value));
    EXPECT_EQ(value, std::numeric_limits<int>::min());
    EXPECT_TRUE(document.Int("n", value));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(document.Parse("%YAML:1.0\n---\nn: 1\nn: 2\n", error));
    EXPECT_FALSE(document.Int("n", value)) << "a refused document keeps none of its nodes";
}
