// The read steps of the recognisers: regions from text areas, the choice of network, big-box
// splitting, pitch analysis, classification rules over rows and the diagnostic dumps.
#include <gtest/gtest.h>

#include <filesystem>

#include "ModelFixtures.h"
#include "OcrB.h"
#include "OcrCMC7.h"
#include "OcrE13B.h"
#include "FieldRenderer.h"
#include "PitchAnalyser.h"
#include "imagedecoder/ImageDecoder.h"
#include "support/TestFolders.h"

namespace varnek {
namespace {

namespace fs = std::filesystem;

std::vector<int> Corners(const CBox& b) { return {b.top_left.x, b.top_left.y, b.bottom_right.x, b.bottom_right.y}; }

// Opens the protected steps, and records the counts the splitter is asked for.
template <typename Reader>
struct Probe : Reader {
    using COcr::BuildRegions;
    using COcr::HysteresisSegments;
    using COcr::MergeCandidates;
    std::vector<int> counts;
    std::vector<CBox> SplitIntoCharacters(std::vector<CBox>& big, int count, int minWidth, int maxWidth, int minGap,
                                          cv::Mat region) override {
        counts.push_back(count);
        return Reader::SplitIntoCharacters(big, count, minWidth, maxWidth, minGap, region);
    }
    // One region over the whole image and one row holding `row`.
    void OneRow(const cv::Mat& picture, const CBoxList& row) {
        this->image = picture;
        this->input_image = picture;
        this->roi_list.boxes = {CBox(0, 0, picture.cols - 1, picture.rows - 1)};
        this->wl = {Rows{row}};
    }
    // Loads the hand network (the first class wins at `classBias`) as the 300-dpi network.
    void LoadHandNetwork(const std::string& root, const std::string& font, double classBias) {
        const test::ModelTexts texts = test::HandNetwork(classBias);
        test::WriteTexts(texts, root + "/" + font);
        test::ForgetApproved(*this->net_300);
        test::Register(*this->net_300, texts, font + "\\");
        ASSERT_TRUE(this->SetConfigFolder(root + "/" + font + "/"));
    }
};

TEST(ReaderRegionsTest, AreasBecomeRegionsOfTheImage) {
    struct Case {
        const char* name;
        std::vector<int> ex;    // height, width, left, right, top, bottom (mm); empty for none
        std::vector<int> rect;  // x, y, width, height (pixels)
        int area;
        std::vector<std::vector<int>> regions;
    };
    const Case cases[] = {
        {"no area: the whole image", {}, {}, -1, {{0, 0, 999, 199}}},
        {"margins of 1 mm at 200 dpi", {0, 0, 1, 1, 1, 1}, {}, -1, {{7, 7, 992, 192}}},
        {"a band of 10 mm above the bottom margin", {-10, 0, 1, 1, 1, 1}, {}, -1, {{7, 115, 992, 192}}},
        {"a height reaching into the bottom margin", {30, 0, 0, 0, 10, 1}, {}, -1, {{0, 78, 999, 192}}},
        {"an area index beyond the areas", {0, 0, 1, 1, 1, 1}, {}, 3, {}},
        {"pixels beyond the image are cut", {}, {900, 150, 500, 500}, 0, {{900, 150, 999, 199}}},
        {"a rectangle as large as an int holds", {}, {2000000000, 5, 2000000000, 10}, -1, {{998, 5, 999, 14}}},
    };
    for (const Case& c : cases) {
        Probe<COcrE13B> reader;
        reader.image = cv::Mat(200, 1000, CV_8UC1, cv::Scalar(255));
        reader.SetDpiCode(1);
        if (!c.ex.empty()) reader.AddRectTextEx(c.ex[0], c.ex[1], c.ex[2], c.ex[3], c.ex[4], c.ex[5]);
        if (!c.rect.empty()) {
            ASSERT_EQ(reader.AddRectText(c.rect[0], c.rect[1], c.rect[2], c.rect[3]), 0);
        }
        reader.BuildRegions(c.area);
        std::vector<std::vector<int>> regions;
        for (const CBox& box : reader.roi_list.boxes) regions.push_back(Corners(box));
        EXPECT_EQ(regions, c.regions) << c.name;
    }
}

TEST(ReaderRegionsTest, ReadWithoutRegionsHasNoText) {
    COcrE13B reader;
    reader.AddRectTextEx(0, 0, 1, 1, 1, 1);
    reader.SetImage(cv::Mat(200, 1000, CV_8UC1, cv::Scalar(255)));
    EXPECT_TRUE(reader.Read(false, 5));
    EXPECT_TRUE(reader.texts.empty());
    EXPECT_EQ(reader.GetTextArea(-1), "");
    reader.SetImage(cv::Mat());
    EXPECT_TRUE(reader.Read(false, -1));
    EXPECT_TRUE(reader.texts.empty());
}

TEST(ReaderStateTest, TextsAreasAndNetworks) {
    COcrBAlpha reader;
    reader.texts = {"first", "second"};
    EXPECT_EQ(reader.GetTextArea(1), "second");
    EXPECT_EQ(reader.GetTextArea(-1), "first");
    EXPECT_EQ(reader.GetTextArea(7), "first");
    EXPECT_EQ(reader.AddRectText(0, 0, 5, 5), 0);
    EXPECT_EQ(reader.AddRectTextEx(0, 0, 1, 1, 1, 1), -1);
    reader.ResetRectText();
    EXPECT_EQ(reader.AddRectTextEx(0, 0, 1, 1, 1, 1), 0);

    sorvel::test::TestFolders folders;
    Probe<COcrE13B> e13b;
    e13b.LoadHandNetwork(folders.Root(), "model_e13b", 0);
    EXPECT_EQ(e13b.config_folder, folders.Root() + "/model_e13b");
    EXPECT_EQ(e13b.GetDpiCode(), 2);
    EXPECT_TRUE(e13b.HasNetwork(2));
    EXPECT_FALSE(e13b.HasNetwork(1));  // no "200" folder
    int size = 0;
    EXPECT_EQ(e13b.SelectNetwork(1, size), e13b.net_300.get());
    EXPECT_EQ(size, 44);
    EXPECT_EQ(e13b.SelectNetwork(3, size), nullptr);
}

TEST(ReaderSplittingTest, HysteresisAndMergingOfCandidates) {
    const std::vector<int> profile{0, 3, 2, 1, 0, 4, 4, 1, 2, 5};
    // On at 3, off at 1 or below: columns 1-2, 5-6 and 9 (8 is below the on level).
    std::vector<std::vector<int>> runs;
    using Probe = Probe<COcrE13B>;
    for (const CBox& b : Probe::HysteresisSegments(profile, 3, 1, 4, 20)) runs.push_back(Corners(b));
    EXPECT_EQ(runs, (std::vector<std::vector<int>>{{1, 4, 2, 20}, {5, 4, 6, 20}, {9, 4, 9, 20}}));
    EXPECT_TRUE(Probe::HysteresisSegments({}, 1, 0, 0, 5).empty());

    const std::vector<CBox> narrow{CBox(0, 0, 3, 9), CBox(5, 0, 8, 9), CBox(10, 0, 13, 9), CBox(30, 0, 43, 9)};
    // Three narrow pieces within the widths make one character, the wide one stays itself.
    std::vector<std::vector<int>> merged;
    for (const CBox& b : Probe::MergeCandidates(narrow, 12, 16, 5, false)) merged.push_back(Corners(b));
    EXPECT_EQ(merged, (std::vector<std::vector<int>>{{0, 0, 13, 9}, {30, 0, 43, 9}}));
    // Skipping the first: the pair (5-13) is wide enough; then the last.
    merged.clear();
    for (const CBox& b : Probe::MergeCandidates(narrow, 6, 16, 5, true)) merged.push_back(Corners(b));
    EXPECT_EQ(merged, (std::vector<std::vector<int>>{{5, 0, 13, 9}, {30, 0, 43, 9}}));
    // Pieces starting closer than the minimum gap: no split at all.
    EXPECT_TRUE(Probe::MergeCandidates({CBox(0, 0, 11, 9), CBox(14, 0, 25, 9)}, 10, 14, 15, false).empty());
}

TEST(ReaderSplittingTest, CharactersOfABigBoxFromTheRowsPattern) {
    cv::Mat picture(40, 200, CV_8UC1, cv::Scalar(255));
    picture(cv::Rect(10, 5, 40, 20)).setTo(0);
    CBoxList row;
    row.min_gap = 4;
    row.mean_width = 15.0;
    row.min_width = 10;
    row.max_width = 20;
    row.big_boxes = {CBox(10, 5, 49, 24)};
    Probe<COcrE13B> reader;
    reader.OneRow(picture, row);
    reader.SplitBigBoxes(reader.wl);
    // 4.8 (gap), 19.8 (one), 24.6 (gap), 39.6 (two); 44.4 passes 40 and 10 + 39.6 does not fit.
    EXPECT_EQ(reader.counts, std::vector<int>{2});

    // One character narrower than 1.2 times the widest: taken whole, marked, not split.
    row.big_boxes = {CBox(10, 5, 27, 24)};
    Probe<COcrE13B> single;
    single.OneRow(picture, row);
    single.SplitBigBoxes(single.wl);
    EXPECT_TRUE(single.counts.empty());
    ASSERT_EQ(single.wl[0][0].boxes.size(), 1u);
    EXPECT_TRUE(single.wl[0][0].boxes[0].is_single);

    // Two rows high: no threshold can be tried, the box stays big.
    row.big_boxes = {CBox(10, 5, 60, 6)};
    Probe<COcrE13B> flat;
    flat.OneRow(picture, row);
    flat.SplitBigBoxes(flat.wl);
    EXPECT_EQ(flat.wl[0][0].big_boxes.size(), 1u);
    EXPECT_TRUE(flat.wl[0][0].boxes.empty());
}

TEST(ReaderSplittingTest, Cmc7CountsByPitchAfterTrimming) {
    cv::Mat picture(40, 200, CV_8UC1, cv::Scalar(230));
    picture(cv::Rect(20, 5, 50, 20)).setTo(10);
    CBoxList row;
    row.min_gap = 4;
    row.mean_width = 16.0;
    row.max_width = 20;
    row.big_boxes = {CBox(15, 5, 75, 24)};  // five paper columns on either side are trimmed
    Probe<COcrCMC7> reader;
    reader.OneRow(picture, row);
    reader.SplitBigBoxes(reader.wl);
    // floor((50 + 8) / 20 + 0.5) = 3.
    EXPECT_EQ(reader.counts, std::vector<int>{3});
}

TEST(PitchAnalyserTest, CutsWherePiecesHaveOneCharactersWidth) {
    const auto image = [](const std::vector<std::pair<int, int>>& inkColumns, int columns) {
        cv::Mat m(10, columns, CV_8UC1, cv::Scalar(255));
        for (const auto& [first, last] : inkColumns) m.colRange(first, last + 1).setTo(0);
        return m;
    };
    struct Case {
        const char* name;
        cv::Mat picture;
        int width;
        bool found;
        std::vector<int> cuts;
    };
    const Case cases[] = {
        {"no ink", image({}, 30), 12, false, {}},
        {"one blob", image({{2, 20}}, 30), 12, false, {}},
        {"two characters, a gap of 3", image({{0, 11}, {15, 26}}, 30), 12, true, {0, 12, 15, 27}},
        {"a piece too wide", image({{0, 25}, {29, 40}}, 45), 12, false, {}},
        // The first piece is measured from column 0: 4 + 10 columns are too many for w = 10.
        {"first piece from column 0", image({{4, 13}, {16, 25}}, 30), 10, false, {}},
    };
    for (const Case& c : cases) {
        PitchAnalyser analyser(c.picture, c.width);
        EXPECT_EQ(analyser.FindCuts(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(analyser.Cuts(), c.cuts) << c.name;
        }
    }
}

TEST(ReaderClassifyTest, E13bRejectsBigBoxesByPitchAndSkipsSmallBoxes) {
    sorvel::test::TestFolders folders;
    Probe<COcrE13B> reader;
    reader.LoadHandNetwork(folders.Root(), "model_e13b", 20);  // every character reads '8'
    cv::Mat picture(60, 400, CV_8UC1, cv::Scalar(255));
    CBoxList row;
    row.min_width = 18;
    row.max_width = 22;
    row.min_gap = 3;
    row.max_gap = 6;
    for (int x = 10; x < 160; x += 30) row.boxes.emplace_back(x, 10, x + 19, 39);
    row.boxes.emplace_back(160, 30, 179, 39);  // too low to be a character
    row.big_boxes = {CBox(200, 10, 299, 39)};  // 100 wide at a pitch of 20 + 4: four rejects
    reader.OneRow(picture, row);
    reader.Classify();
    ASSERT_EQ(reader.texts.size(), 1u);
    EXPECT_EQ(reader.texts[0], "88888????");
}

// A 1 at 300 dpi whose box runs on past its ink to a speck, as the splitter leaves it when a
// speck in the gap joins the 1 and its neighbour into one big box: the shipped network reads
// the 1 once the box is trimmed to the character's own ink.
TEST(ReaderClassifyTest, E13bBoxThatTookInASpeckReadsItsCharacter) {
    Probe<COcrE13B> reader;
    ASSERT_TRUE(reader.SetConfigFolder(std::string(VARNEK_MODELS_DIR) + "/model_e13b/"));
    reader.SetDpiCode(2);
    tools::Degradation print;
    print.paper = 225;
    print.ink = 35;
    const tools::RenderedField field = tools::RenderField(tools::FieldFont::E13B, "1", 300, print, 3, 0.15);
    cv::Mat picture = field.grey < 128;  // ink 255
    picture = 255 - picture;             // ink 0, as the read's binarised regions hold it
    const cv::Rect ink = field.ink[0];
    for (const int beyond : {0, 16}) {
        cv::Mat withSpeck = picture.clone();
        const int right = ink.x + ink.width - 1 + beyond;
        if (beyond > 0) withSpeck.at<uint8_t>(ink.y + ink.height / 2, right) = 0;
        CBoxList row;
        row.min_width = 16;
        row.max_width = 28;
        row.min_gap = 10;
        row.max_gap = 14;
        row.boxes = {CBox(ink.x, ink.y, right, ink.y + ink.height - 1)};
        reader.OneRow(withSpeck, row);
        reader.Classify();
        ASSERT_EQ(reader.texts.size(), 1u);
        EXPECT_EQ(reader.texts[0], "1") << "box " << beyond << " px beyond the ink";
        reader.texts.clear();
    }
}

// CMC-7 bars at 200 dpi that the row took as one big box: the characters are read from their
// bars one after the other, and what no bars can be read from is a reject for each pitch.
TEST(ReaderClassifyTest, Cmc7BigBoxIsReadFromItsBars) {
    Probe<COcrCMC7> reader;
    ASSERT_TRUE(reader.SetConfigFolder(std::string(VARNEK_MODELS_DIR) + "/model_cmc7/"));
    reader.SetDpiCode(1);
    const double px = 200 / 25.4, pitch = 3.175;
    const auto draw = [&](cv::Mat& picture, int position, std::pair<int, int> longIntervals) {
        double axis = 1.0 + position * pitch;  // millimetres
        for (int bar = 0; bar < 7; ++bar) {
            const int column = static_cast<int>(std::lround(axis * px));
            picture(cv::Rect(column, 10, 1, 22)).setTo(30);
            axis += bar + 1 == longIntervals.first || bar + 1 == longIntervals.second ? 0.5 : 0.3;
        }
    };
    cv::Mat picture(45, 120, CV_8UC1, cv::Scalar(230));
    draw(picture, 0, {1, 5});                                                           // 1
    draw(picture, 1, {2, 3});                                                           // 2
    picture(cv::Rect(static_cast<int>((1.0 + 2 * pitch) * px), 10, 14, 22)).setTo(30);  // a blot
    CBoxList row;
    row.min_width = 16;
    row.max_width = 19;
    row.min_gap = 5;
    row.max_gap = 7;
    row.big_boxes = {CBox(static_cast<int>(px) - 1, 10, static_cast<int>((1.0 + 2 * pitch) * px) + 14, 31)};
    reader.OneRow(picture, row);
    reader.Classify();
    ASSERT_EQ(reader.texts.size(), 1u);
    EXPECT_EQ(reader.texts[0], "12?");
}

TEST(ReaderClassifyTest, OcrBSpacesFollowTheSetting) {
    sorvel::test::TestFolders folders;
    // Boxes 11 wide (right - left = 10): T = 10 * 80 / 100 + 10 = 18. Gaps 17, 18 and 40.
    CBoxList row;
    row.boxes = {CBox(0, 10, 10, 39), CBox(27, 10, 37, 39), CBox(55, 10, 65, 39), CBox(105, 10, 115, 39)};
    row.row_box = CBox(0, 10, 115, 39);
    const cv::Mat picture(60, 200, CV_8UC1, cv::Scalar(255));
    struct Case {
        int setting;
        const char* text;
    };
    for (const Case c : {Case{2, "##  #   #"}, Case{1, "## # #"}, Case{0, "####"}}) {
        Probe<COcrBNumeric> reader;
        reader.LoadHandNetwork(folders.Root(), "model_ocrb_numeric", 20);  // every character reads '#'
        reader.SetSpaceSetting(c.setting);
        reader.OneRow(picture, row);
        reader.Classify();
        ASSERT_EQ(reader.texts.size(), 1u);
        EXPECT_EQ(reader.texts[0], c.text) << c.setting;
    }
    // A big box repeating a character box is read once.
    Probe<COcrBNumeric> reader;
    reader.LoadHandNetwork(folders.Root(), "model_ocrb_numeric", 20);
    reader.SetSpaceSetting(0);
    CBoxList repeated = row;
    repeated.big_boxes = {row.boxes[1]};
    reader.OneRow(picture, repeated);
    reader.Classify();
    EXPECT_EQ(reader.texts[0], "####");
}

TEST(ReaderDumpTest, BoxesAreWrittenByRegionRowAndPlace) {
    sorvel::test::TestFolders folders;
    Probe<COcrE13B> reader;
    cv::Mat picture(60, 300, CV_8UC1, cv::Scalar(255));
    picture(cv::Rect(12, 7, 5, 9)).setTo(0);
    picture(cv::Rect(20, 20, 3, 4)).setTo(100);
    CBoxList first, second;
    first.boxes = {CBox(40, 5, 59, 30), CBox(10, 5, 29, 30)};
    second.boxes = {CBox(10, 32, 29, 55)};
    second.big_boxes = {CBox(200, 32, 260, 55), CBox(100, 32, 160, 55), CBox(150, 32, 190, 55)};
    second.big_boxes[0].is_big = true;
    reader.image = picture;
    reader.roi_list.boxes = {CBox(0, 0, 299, 59)};
    reader.wl = {Rows{first, second}};
    const std::string folder = folders.Root() + "/dumps";
    reader.SaveChars(folder);
    for (const char* name : {"0area0riga0ch.bmp", "0area0riga1ch.bmp", "0area1riga0ch.bmp", "0area1riga0bigbox.bmp",
                             "0area1riga1bigbox.bmp", "0area1riga2bigbox_and_flagged.bmp"})
        EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 6);
    // A dump holds the box's pixels, read back top row first.
    imagedecoder::DecodedImage dump;
    ASSERT_EQ(imagedecoder::LoadImageFromFile((folder + "/0area0riga0ch.bmp").c_str(), &dump), 0);
    ASSERT_EQ(dump.width, 20u);
    ASSERT_EQ(dump.height, 26u);
    for (uint32_t y = 0; y < dump.height; ++y)
        for (uint32_t x = 0; x < dump.width; ++x)
            ASSERT_EQ(dump.pixels[y * dump.stride + x], picture.at<uint8_t>(int(y) + 5, int(x) + 10)) << x << "," << y;
    imagedecoder::FreeImageBuffMemory(&dump);
    // Numbered after sorting: the first character file is the leftmost box.
    EXPECT_EQ(reader.wl[0][0].boxes[0].top_left.x, 10);
}

}  // namespace
}  // namespace varnek
