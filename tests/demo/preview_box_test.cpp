// The image preview box: which bytes it decodes as what, its zoom, the part of the box the
// picture leaves to the background; the introduction page's layout.
#include <gmock/gmock.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <string>

#include "QtTestApp.h"
#include "ui/ImagePreviewBox.h"
#include "ui/IntroductionPage.h"

namespace sorvel::test {
namespace {

// The picture goes through an in-memory QBuffer, so no file is needed. The bytes are copied into a
// vector because LoadFromMemory takes a pointer and a length.
std::vector<uint8_t> Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// One flat grey value, so a test can look for 90 at a pixel inside the picture without caring
// which source pixel landed there.
QImage Grey(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(90);
    return image;
}

class PreviewBox : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so this call comes before every test body here,
    // including those of Zoom and Bytes, which inherit it.
    PreviewBox() { QtTestApp(); }
};

struct ZoomCase {
    const char* name;
    int imageWidth, imageHeight;
    int shownWidth, shownHeight;
    // Picture pixels per shown pixel: 400 pixels shown on 200 give 2.0, while a picture enlarged
    // from 100 to 200 gives 0.5.
    double zoom;
    QRect uncovered;  // in a box of 200 x 100 at (0, 0)
};

class Zoom : public PreviewBox, public ::testing::WithParamInterface<ZoomCase> {};

// The larger of the two ratios decides. For 400 x 100 in 200 x 100 they are 2 and 1, so both sides
// are divided by 2 and 200 x 50 is shown. Using the smaller ratio would push the picture out of
// the box.
TEST_P(Zoom, OneFactorForBothDirections) {
    const ZoomCase& c = GetParam();
    demo::CImagePreviewBox box(0, 0, 200, 100);
    const auto jpeg = Encoded(Grey(c.imageWidth, c.imageHeight), "JPG");
    ASSERT_EQ(box.LoadFromMemory(jpeg.data(), jpeg.size()), 1);
    int width = 0, height = 0;
    double zoom = 0;
    box.GetImageSize(&width, &height, &zoom);
    EXPECT_EQ(width, c.shownWidth);
    EXPECT_EQ(height, c.shownHeight);
    EXPECT_DOUBLE_EQ(zoom, c.zoom);
    EXPECT_EQ(box.Uncovered(), c.uncovered);
    // Scaling must not replace the loaded picture: Full() still has the source size after the box
    // has worked out its smaller or larger view.
    EXPECT_EQ(box.Full().size(), QSize(c.imageWidth, c.imageHeight)) << "the clipboard gets the whole picture";
}

// The uncovered part is a strip below the picture or to its right. When the picture fills the box,
// the strip is still expected at the bottom edge with height 0, and QRect compares exactly, so
// another empty rectangle would fail. "Smaller" has ratios 0.5 and 0.25; the larger, 0.5, enlarges
// 100 x 25 to 200 x 50.
INSTANTIATE_TEST_SUITE_P(Sizes, Zoom,
                         ::testing::Values(ZoomCase{"TheBoxsOwnSize", 200, 100, 200, 100, 1.0, QRect(0, 100, 200, 0)},
                                           ZoomCase{"TwiceAsWide", 400, 100, 200, 50, 2.0, QRect(0, 50, 200, 50)},
                                           ZoomCase{"Higher", 100, 200, 50, 100, 2.0, QRect(50, 0, 150, 100)},
                                           ZoomCase{"Smaller", 100, 25, 200, 50, 0.5, QRect(0, 50, 200, 50)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewBox, DrawsThePictureAtTheTopLeftAndTheBackgroundElsewhere) {
    demo::CImagePreviewBox box(0, 0, 20, 10);
    box.SetBackground(Qt::white);
    // BMP keeps the grey value exactly, where JPEG could shift it. The 40 x 10 picture is halved
    // to 20 x 5, so rows 0 to 4 hold the picture and rows 5 to 9 the background.
    const auto bmp = Encoded(Grey(40, 10), "BMP");
    ASSERT_EQ(box.LoadFromMemory(bmp.data(), bmp.size()), 1);
    QImage canvas(20, 10, QImage::Format_RGB32);
    // Red is neither the picture's colour nor the background's, so a pixel that Draw leaves
    // untouched fails the checks below.
    canvas.fill(Qt::red);
    QPainter painter(&canvas);
    box.Draw(painter);
    // Painting has to be finished before the canvas is read.
    painter.end();
    EXPECT_EQ(qGray(canvas.pixel(5, 2)), 90);
    EXPECT_EQ(canvas.pixel(5, 8), QColor(Qt::white).rgb());
}

struct BytesCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int loaded;
};

class Bytes : public PreviewBox, public ::testing::WithParamInterface<BytesCase> {};

// The return value and Loaded() must agree on a new box: a refused buffer leaves it without a
// picture.
TEST_P(Bytes, AreToldApartByTheirFirstBytes) {
    demo::CImagePreviewBox box(0, 0, 100, 100);
    EXPECT_EQ(box.LoadFromMemory(GetParam().bytes.data(), GetParam().bytes.size()), GetParam().loaded);
    EXPECT_EQ(box.Loaded(), GetParam().loaded == 1);
}

// These pictures are encoded when gtest registers the parameters, before any PreviewBox fixture
// exists. The truncated BMP has the right first two letters but only eight bytes, so a matching
// signature alone must not count as a loaded picture.
INSTANTIATE_TEST_SUITE_P(
    Formats, Bytes,
    ::testing::Values(BytesCase{"Jpeg", Encoded(Grey(30, 20), "JPG"), 1},
                      BytesCase{"Bmp", Encoded(Grey(30, 20), "BMP"), 1},
                      BytesCase{"Png", Encoded(Grey(30, 20), "PNG"), 1},
                      BytesCase{"TruncatedBmp", std::vector<uint8_t>{'B', 'M', 0x36, 0, 0, 0, 0, 0}, 0},
                      BytesCase{"NeitherIsTriedAsTiff", std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, 0},
                      BytesCase{"Empty", std::vector<uint8_t>{}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewBox, AFailedLoadKeepsWhatTheBoxShowed) {
    demo::CImagePreviewBox box(0, 0, 100, 100);
    const auto jpeg = Encoded(Grey(50, 50), "JPG");
    ASSERT_EQ(box.LoadFromMemory(jpeg.data(), jpeg.size()), 1);
    const uint8_t junk[] = {1, 2, 3, 4};
    EXPECT_EQ(box.LoadFromMemory(junk, sizeof junk), 0);
    EXPECT_TRUE(box.Loaded());
    // 50 x 50 was enlarged to fill the 100 x 100 box, so this size shows that the scaled view of
    // the first picture also outlived the junk.
    EXPECT_EQ(box.Scaled().size(), QSize(100, 100));
}

struct IntroCase {
    int width, height;
    QRect picture, logo;
};

class IntroductionLayout : public ::testing::TestWithParam<IntroCase> {};

// The picture's side is the smaller window dimension: at 1000 x 600 it is 600, so it starts at x =
// 1000 - 600 = 400. The logo's left edge is a fortieth of the window's width, 25 for 1000 and 15
// for 600.
TEST_P(IntroductionLayout, PutsTheSquarePictureBottomRightAndTheLogoTopLeft) {
    const auto layout = demo::ComputeIntroductionLayout(GetParam().width, GetParam().height);
    EXPECT_EQ(layout.picture, GetParam().picture);
    EXPECT_EQ(layout.logo, GetParam().logo);
}

// The rectangles are given by their corner points, and QRect counts both corners as inside: 25 to
// 424 is 400 wide. For 600 x 1000 the logo is 240 wide and 240 / 2.44 = 98 high, rows 0 to 97. In
// the flat window 400 / 2.44 would be 163, more than half of 200, so the height stops at 100 and
// the width becomes 219.
INSTANTIATE_TEST_SUITE_P(
    Windows, IntroductionLayout,
    ::testing::Values(
        // Wider than high: the square at the right; x = 500, logo 25..425 wide, 400 / 2.44 high.
        IntroCase{1000, 600, QRect(QPoint(400, 0), QPoint(999, 599)), QRect(QPoint(25, 0), QPoint(424, 162))},
        // Higher than wide: the square at the bottom.
        IntroCase{600, 1000, QRect(QPoint(0, 400), QPoint(599, 999)), QRect(QPoint(15, 0), QPoint(254, 97))},
        // A flat window: the logo's height is half the window's, its width 2.19 times that.
        IntroCase{1000, 200, QRect(QPoint(800, 0), QPoint(999, 199)), QRect(QPoint(25, 0), QPoint(243, 99))}),
    [](const auto& info) { return std::to_string(info.param.width) + "x" + std::to_string(info.param.height); });

}  // namespace
}  // namespace sorvel::test
