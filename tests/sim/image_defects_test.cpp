// The image defects of a deck row reach the rendered sides where the row puts them: folds,
// tears and a second document in the outline, faded ink, the sensor's exposure, noise, dead
// and stuck pixels, black specks and blur, a carbon strip on the rear, what the rear sensor
// misses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "documents/DocumentMaker.h"
#include "documents/ImageDefects.h"
#include "documents/SideRenderer.h"
#include "sim/DocumentDeck.h"

namespace {

using namespace documents;

constexpr uint32_t kDpi = 200;
constexpr double kPerMm = kDpi / 25.4;

// A straight cheque of the deck row, both sides rendered in white light at 200 dpi.
struct Rendered {
    DocumentDescription document;
    SidePicture front, rear;
    Placement frontPlace, rearPlace;

    // The sample at face point (u, v) millimetres from the side's bottom-left corner as printed.
    int At(Side side, double u, double v) const {
        const Placement& place = side == Side::Front ? frontPlace : rearPlace;
        const SidePicture& picture = side == Side::Front ? front : rear;
        const double a = u / document.widthMm, b = v / document.heightMm;
        const PicturePoint &bl = place.corners[0], &br = place.corners[1], &tl = place.corners[3];
        const double column = bl.column + a * (br.column - bl.column) + b * (tl.column - bl.column);
        const double row = bl.row + a * (br.row - bl.row) + b * (tl.row - bl.row);
        if (column < 0 || row < 0 || column >= picture.columns || row >= picture.rows) {
            ADD_FAILURE() << "(" << u << ", " << v << ") mm lies outside the picture";
            return -1;
        }
        return picture.At(Channel::White, static_cast<uint32_t>(column), static_cast<uint32_t>(row));
    }
};

Rendered Render(const std::string& settings) {
    std::string error;
    const auto deck = sim::DocumentDeck::Parse("cheque font=e13b tilt=0 offset=6,2,6 " + settings, 4, &error);
    EXPECT_TRUE(deck) << error;
    Rendered r{*deck->At(0).description, {}, {}, {}, {}};
    const TrackGeometry track{kDpi, kDpi, 852, kTrackFloorMm};
    r.front = RenderSide(r.document, Side::Front, track, {Channel::White});
    r.rear = RenderSide(r.document, Side::Rear, track, {Channel::White});
    r.frontPlace = PlaceDocument(r.document, Side::Front, track);
    r.rearPlace = PlaceDocument(r.document, Side::Rear, track);
    return r;
}

constexpr int kDark = 40;     // the track reads about 19
constexpr int kBright = 150;  // paper reads above 200

TEST(ImageDefects, TheOutlineLosesWhatIsFoldedTornOrMissedAndGainsASecondDocument) {
    struct Case {
        const char* settings;
        Side side;
        double u, v;  // millimetres; negative v counts from the top
        bool dark;
    };
    const double h = 69.85, w = 152.4;
    const Case cases[] = {
        // A top-left fold 10 mm along the top and 6 mm down the left edge.
        {"corner=tl,10,6", Side::Front, 1, -1, true},
        {"corner=tl,10,6", Side::Front, 12, -1, false},
        {"corner=tl,10,6", Side::Front, 1, -8, false},
        // The rear shows the same corner at its top right.
        {"corner=tl,10,6", Side::Rear, w - 1, -1, true},
        {"corner=tl,10,6", Side::Rear, 1, -1, false},
        {"corner=br,20,10", Side::Front, w - 2, 2, true},
        // A notch 8 mm wide and 4 mm deep, centred 50 mm along the top edge.
        {"notch=top,50,8,4", Side::Front, 50, -2, true},
        {"notch=top,50,8,4", Side::Front, 40, -2, false},
        {"notch=top,50,8,4", Side::Front, 50, -6, false},
        {"notch=left,30,10,5", Side::Front, 2, 30, true},
        // The rear sensor stopped 20 mm before the trailing edge, the front's left end.
        {"rearshort=20", Side::Rear, w - 10, h / 2, true},
        {"rearshort=20", Side::Rear, w - 30, h / 2, false},
        {"rearshort=20", Side::Front, 10, h / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.side == Side::Front ? " front" : " rear"));
        const Rendered r = Render(c.settings);
        const double v = c.v < 0 ? r.document.heightMm + c.v : c.v;
        const int sample = r.At(c.side, c.u, v);
        if (c.dark) EXPECT_LT(sample, kDark) << c.u << ", " << v;
        else EXPECT_GT(sample, kBright) << c.u << ", " << v;
    }
}

TEST(ImageDefects, APiggybackIsTwoDocumentsTogetherWithTheFirstKeepingItsPrint) {
    const Rendered clean = Render("");
    const Rendered r = Render("piggyback=60,3");
    EXPECT_DOUBLE_EQ(r.document.widthMm, clean.document.widthMm + 60);
    EXPECT_DOUBLE_EQ(r.document.heightMm, clean.document.heightMm + 3);
    const double w = r.document.widthMm, h = r.document.heightMm;
    // The second document lies at the left and top, the first at the right and bottom.
    EXPECT_GT(r.At(Side::Front, 30, h - 1), kBright);
    EXPECT_GT(r.At(Side::Front, w - 30, 1), kBright);
    EXPECT_LT(r.At(Side::Front, 30, 1), kDark);
    EXPECT_LT(r.At(Side::Front, w - 30, h - 1), kDark);
    // Mirrored on the rear.
    EXPECT_LT(r.At(Side::Rear, w - 30, 1), kDark);
    EXPECT_LT(r.At(Side::Rear, 30, h - 1), kDark);
    // The first document's print moved with it.
    for (size_t i = 0; i < clean.document.front.texts.size(); ++i)
        EXPECT_DOUBLE_EQ(r.document.front.texts[i].leftMm, clean.document.front.texts[i].leftMm + 60);
}

// The samples of a box of the front, millimetres from its bottom-left corner.
std::vector<int> Box(const Rendered& r, Side side, double u0, double v0, double u1, double v1) {
    std::vector<int> samples;
    for (double v = v0; v < v1; v += 1 / kPerMm)
        for (double u = u0; u < u1; u += 1 / kPerMm) samples.push_back(r.At(side, u, v));
    return samples;
}

double Mean(const std::vector<int>& samples) {
    double sum = 0;
    for (const int s : samples) sum += s;
    return sum / static_cast<double>(samples.size());
}

double Deviation(const std::vector<int>& samples) {
    const double mean = Mean(samples);
    double sum = 0;
    for (const int s : samples) sum += (s - mean) * (s - mean);
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(ImageDefects, TheSensorsExposureNoiseAndBlurChangeWhatItReads) {
    const Rendered clean = Render("");
    // A patch of the rear's paper (nothing printed there) and the front's code line.
    const auto paper = [](const Rendered& r) { return Box(r, Side::Rear, 100, 5, 140, 15); };
    const auto codeline = [](const Rendered& r) { return Box(r, Side::Front, 20, 4.5, 130, 7.5); };
    const double black = 8;

    const Rendered dim = Render("exposure=0.5");
    EXPECT_NEAR((Mean(paper(dim)) - black) / (Mean(paper(clean)) - black), 0.5, 0.02);
    EXPECT_LT(Mean(Box(dim, Side::Front, 10, 75, 20, 80)), kDark);  // the track above stays dark

    const Rendered noisy = Render("noise=10");
    EXPECT_LT(Deviation(paper(clean)), 3.0);
    EXPECT_NEAR(Deviation(paper(noisy)), 10, 1.5);

    const Rendered faded = Render("fade=0.9");
    const auto darkest = [](const std::vector<int>& s) { return *std::min_element(s.begin(), s.end()); };
    EXPECT_LT(darkest(codeline(clean)), 60);
    EXPECT_GT(darkest(codeline(faded)), 170);

    // Blur flattens the steepest step between neighbouring samples of the code line.
    const auto steepest = [](const Rendered& r) {
        int step = 0;
        for (double v = 4.5; v < 7.5; v += 1 / kPerMm)
            for (double u = 20; u < 130; u += 1 / kPerMm)
                step = std::max(step, std::abs(r.At(Side::Front, u, v) - r.At(Side::Front, u + 1 / kPerMm, v)));
        return step;
    };
    EXPECT_GT(steepest(clean), 120);
    EXPECT_LT(steepest(Render("blur=0.5")), 60);
}

TEST(ImageDefects, DeadAndStuckSensorPixelsReadTheSameAlongTheWholeSide) {
    const Rendered r = Render("streak=20,1 streak=40,0.5,grey");
    for (const auto& [fromMm, heightMm, level] : {std::tuple{20.0, 1.0, 8}, std::tuple{40.0, 0.5, 80}}) {
        const auto first = static_cast<uint32_t>(std::ceil(fromMm * kPerMm));
        const auto last = static_cast<uint32_t>(std::floor((fromMm + heightMm) * kPerMm));
        for (uint32_t row = first; row < last; ++row)
            for (uint32_t column = 0; column < r.front.columns; column += 7) {
                EXPECT_NEAR(r.front.At(Channel::White, column, row), level, 6) << row << ", " << column;
                EXPECT_NEAR(r.rear.At(Channel::White, column, row), level, 6) << row << ", " << column;
            }
        EXPECT_GT(r.front.At(Channel::White, r.front.columns / 2, last + 2), kBright);
    }
}

TEST(ImageDefects, ACarbonStripCrossesTheRearAndSpecksAreSingleBlackSamples) {
    const Rendered clean = Render("");
    const Rendered r = Render("carbon=20,9");
    for (double u = 1; u < r.document.widthMm - 1; u += 5) EXPECT_LT(r.At(Side::Rear, u, 24), kDark) << u;
    EXPECT_GT(Mean(Box(r, Side::Rear, 100, 30, 140, 33)), kBright);
    EXPECT_EQ(r.document.rear.boxes.size(), clean.document.rear.boxes.size() + 1);
    EXPECT_EQ(r.document.front.boxes.size(), clean.document.front.boxes.size());

    // 1000 black samples per square inch: over a patch of plain rear paper of 40 x 10 mm.
    const Rendered specked = Render("specks=1000");
    const std::vector<int> patch = Box(specked, Side::Rear, 100, 5, 140, 15);
    const auto black = std::count_if(patch.begin(), patch.end(), [](int s) { return s < kDark; });
    const double expected = 1000 * 40 * 10 / (25.4 * 25.4);
    EXPECT_NEAR(static_cast<double>(black), expected, expected * 0.25);
    const std::vector<int> cleanPatch = Box(clean, Side::Rear, 100, 5, 140, 15);
    EXPECT_EQ(std::count_if(cleanPatch.begin(), cleanPatch.end(), [](int s) { return s < kDark; }), 0);
}

TEST(ImageDefects, ADeckRowRefusesDefectsThatDoNotFit) {
    const char* const bad[] = {
        "cheque fade=1.5",          "cheque exposure=0",      "cheque corner=xx,5,5",   "cheque corner=tl,5",
        "cheque streak=5",          "cheque streak=5,1,red",  "cheque size=10,10",      "cheque carbon=60,20",
        "cheque rearshort=100",     "cheque piggyback=10,50", "cheque piggyback=10,39", "cheque notch=top,500,5,5",
        "cheque lines=10 fade=0.2", "cheque blur=",           "cheque corner=tl,160,5",
    };
    for (const char* row : bad) {
        std::string error;
        EXPECT_FALSE(sim::DocumentDeck::Parse(row, 1, &error)) << row;
        EXPECT_FALSE(error.empty()) << row;
    }
    std::string error;
    const auto deck = sim::DocumentDeck::Parse("cheque size=140,60 frame=1,2,3,4 noise=3", 1, &error);
    ASSERT_TRUE(deck) << error;
    const DocumentDescription& d = *deck->At(0).description;
    EXPECT_DOUBLE_EQ(d.widthMm, 140);
    EXPECT_DOUBLE_EQ(d.heightMm, 60);
    EXPECT_DOUBLE_EQ(d.defects.frameTopMm, 1);
    EXPECT_DOUBLE_EQ(d.defects.frameLeftMm, 4);
    EXPECT_DOUBLE_EQ(d.defects.noiseLevels, 3);
}

}  // namespace
