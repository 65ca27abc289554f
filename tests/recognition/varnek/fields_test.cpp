// Reading rendered fields through libVarnek.so with the shipped models: E-13B, CMC-7 and OCR-B
// to their exact text at 200 and 300 dpi, from a host written in C; the resolution from the
// header, upside-down fields, the engines' reading band, buffers, two threads at once, and the
// diagnostic dumps only under their configured folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <random>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "FieldRenderer.h"
#include "OcrBGlyphs.h"
#include "VarnekTestImages.h"
#include "c_reader.h"
#include "codeline/HeldOutGlyphs.h"
#include "documents/DocumentMaker.h"
#include "documents/FrontImage.h"
#include "support/TestFolders.h"
#include "varnek/VarnekApi.h"

namespace {

namespace fs = std::filesystem;
using varnek::test::BitmapBytes;
using varnek::test::Bytes;
using namespace varnek::tools;

const std::string kModels = VARNEK_MODELS_DIR;

// A field as a cheque scanner gives it: some blur, sensor noise, tinted paper with light lines.
Degradation Scanned() {
    Degradation d;
    d.blur = 0.5;
    d.noise = 2;
    d.paper = 215;
    d.ink = 35;
    d.pattern = 12;
    d.degrees = 0.3;
    return d;
}

Bytes FieldBitmap(FieldFont font, const std::string& text, int dpi, bool upsideDown = false) {
    static OcrBGlyphs glyphs;
    cv::Mat grey = RenderField(font, text, dpi, Scanned(), 7, 0.2, &glyphs).grey;
    if (upsideDown) cv::flip(grey, grey, -1);
    const int32_t ppm = dpi == 300 ? varnek::tools::kPelsPerMetre300 : varnek::tools::kPelsPerMetre200;
    return BitmapBytes(grey, true, ppm, ppm);
}

std::string WithoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

struct Field {
    int font;
    const char* folder;
    FieldFont rendered;
    const char* text;
    const char* expected;  // the code-line readers write no spaces
};

const Field kFields[] = {
    {1, "model_e13b", FieldFont::E13B, ":123456780: 12345678902< 4567", ":123456780:12345678902<4567"},
    {1, "model_e13b", FieldFont::E13B, "<0042< ;0000012345; 7=9", "<0042<;0000012345;7=9"},
    {2, "model_cmc7", FieldFont::CMC7, "1234567 <012345678901> 123456789012:", "1234567<012345678901>123456789012:"},
    {2, "model_cmc7", FieldFont::CMC7, "9876543 =210987654321; 012345678912<", "9876543=210987654321;012345678912<"},
    {3, "model_ocrb_alpha", FieldFont::OcrB, "AB12CD<<789", "AB12CD<<789"},
    {3, "model_ocrb_alpha", FieldFont::OcrB, "XYZ+45$#(6)", "XYZ+45$#(6)"},
    {4, "model_ocrb_numeric", FieldFont::OcrB, "0123456789", "0123456789"},
    {4, "model_ocrb_numeric", FieldFont::OcrB, "24#68+=3<5", "24#68+=3<5"},
};

TEST(VarnekFieldsTest, RenderedFieldsReadToTheirText) {
    for (const Field& f : kFields)
        for (const int dpi : {200, 300})
            for (const bool upsideDown : {false, true}) {
                Bytes bitmap = FieldBitmap(f.rendered, f.text, dpi, upsideDown);
                char text[128];
                const std::string folder = kModels + "/" + f.folder;
                ASSERT_EQ(c_read_bitmap(f.font, folder.c_str(), bitmap.data(), static_cast<int>(bitmap.size()), 5,
                                        upsideDown, text, sizeof text),
                          0)
                    << f.text;
                EXPECT_EQ(f.font >= 3 ? std::string(text) : WithoutSpaces(text), f.expected)
                    << f.folder << " at " << dpi << (upsideDown ? " upside down" : "");
            }
}

// A CMC-7 field printed from another drawing of the font than the networks learnt (the same
// bars at the font's intervals, other shapes, the outer bars' pieces short), on grey paper with
// a light blur: the bars' intervals give each character.
Bytes HeldOutCmc7Field(const std::string& text, int dpi) {
    const int pitch = static_cast<int>(std::lround(0.125 * dpi)), margin = dpi / 5;
    cv::Mat coverage(static_cast<int>(std::ceil(codeline::Geometry(codeline::Font::CMC7).height * dpi)) + 2 * margin,
                     static_cast<int>(text.size()) * pitch + 2 * margin, CV_32FC1, cv::Scalar(0));
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const codeline::GlyphBitmap glyph = codeline::RenderHeldOutGlyph(codeline::Font::CMC7, text[i], dpi);
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x)
                coverage.at<float>(margin + y, margin + static_cast<int>(i) * pitch + x) =
                    glyph.coverage[static_cast<size_t>(y) * glyph.width + x] / 255.0f;
    }
    cv::GaussianBlur(coverage, coverage, cv::Size(0, 0), 0.5);
    cv::Mat grey;
    coverage.convertTo(grey, CV_8UC1, 35.0 - 215.0, 215.0);
    const int32_t ppm = dpi == 300 ? varnek::tools::kPelsPerMetre300 : varnek::tools::kPelsPerMetre200;
    return BitmapBytes(grey, true, ppm, ppm);
}

TEST(VarnekFieldsTest, Cmc7OfAnotherDrawingReadsFromItsBars) {
    const std::string folder = kModels + "/model_cmc7";
    for (const char* printed : {"1234567 <012345678901> 123456789012:", "9876543 =210987654321; 696969858585<"})
        for (const int dpi : {200, 300}) {
            Bytes bitmap = HeldOutCmc7Field(printed, dpi);
            char text[128];
            ASSERT_EQ(c_read_bitmap(2, folder.c_str(), bitmap.data(), static_cast<int>(bitmap.size()), 5, 0, text,
                                    sizeof text),
                      0);
            EXPECT_EQ(std::string(text), WithoutSpaces(printed)) << dpi << " dpi";
        }
}

// A CMC-7 session reading the engine's band above the front's bottom edge, and the cheques of
// the other drawing it reads, untilted.
class Cmc7FrontBand {
public:
    Cmc7FrontBand() {
        const std::string folder = kModels + "/model_cmc7";
        EXPECT_EQ(ocr_set_config_folder(session_, folder.c_str(), static_cast<int>(folder.size())), 0);
        ocr_reset_rect_text(session_);
        ocr_add_rect_text_ex(session_, 0, 0, 1, 1, 1, 1);
        band_ = ocr_add_rect_text_ex(session_, -10, 0, 1, 1, 1, 1);
    }
    ~Cmc7FrontBand() { ocr_close_session(session_); }
    Cmc7FrontBand(const Cmc7FrontBand&) = delete;
    Cmc7FrontBand& operator=(const Cmc7FrontBand&) = delete;

    static documents::DocumentDescription Cheque(uint32_t seed) {
        documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::CMC7, 0x7e570000 + seed);
        cheque.tiltDegrees = 0;
        cheque.heldOutGlyphs = true;
        return cheque;
    }
    std::string Read(const documents::GreyImage& front) const {
        std::vector<uint8_t> bitmap = documents::GreyBmpFile(front);
        char text[256];
        const int answer = ocr_read_from_bitmap(session_, band_, bitmap.data(), static_cast<int>(bitmap.size()), 0, 5,
                                                0, text, sizeof text);
        EXPECT_EQ(answer, 0);
        return answer == 0 ? text : "";
    }

private:
    int session_ = ocr_open_session(2);
    int band_ = 0;
};

// Simulated cheques' CMC-7 lines at 200 dpi printed from the other drawing, as the engine reads
// them (the front's band above its bottom edge). At 200 dpi a bar is about a pixel wide: the
// binarisation boxes a character's bars apart, in pieces that are no character of their own
// (the bars before a long interval boxed apart from the rest, a one-column sliver beside a
// character), which are read with the character whose bars they are.
TEST(VarnekFieldsTest, Cmc7ChequesOfAnotherDrawingAt200DpiReadExactly) {
    const Cmc7FrontBand reader;
    // Cheques of this drawing whose lines a reader of whole boxes left with rejects in excess
    // (352 and 386: where a big box trimmed to one column was read at the region's corner).
    for (const uint32_t seed : {8, 73, 110, 135, 143, 156, 159, 180, 185, 250, 269, 352, 386}) {
        const documents::DocumentDescription cheque = Cmc7FrontBand::Cheque(seed);
        EXPECT_EQ(reader.Read(documents::FrontImage(cheque, 200)), WithoutSpaces(cheque.codeline)) << "cheque " << seed;
    }
}

// The same lines with isolated specks, one pixel each (0.5 % black, 0.5 % white, as dust and the
// sensor's faults leave them): a black speck between two bars is no bar, a white one in a bar no
// interval, and each line still reads exactly.
TEST(VarnekFieldsTest, IsolatedSpecksInCmc7LinesAt200DpiAreNoBars) {
    const Cmc7FrontBand reader;
    for (uint32_t seed = 400; seed < 410; ++seed) {
        const documents::DocumentDescription cheque = Cmc7FrontBand::Cheque(seed);
        documents::GreyImage front = documents::FrontImage(cheque, 200);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> share(0, 199);
        for (uint8_t& pixel : front.pixels)
            if (const int p = share(random); p < 2) pixel = p == 0 ? 0 : 255;
        EXPECT_EQ(reader.Read(front), WithoutSpaces(cheque.codeline)) << "cheque " << seed;
    }
}

// A character whose ink the binarisation leaves in pieces too small to box (here every third
// row of its cell printed white, in pieces two rows high) still has its bars, which are read
// between the characters boxed on either side of it: it is never missing from the line.
TEST(VarnekFieldsTest, ACmc7CharacterLeftWithoutABoxIsReadFromItsBars) {
    const Cmc7FrontBand reader;
    for (uint32_t seed = 420; seed < 426; ++seed) {
        const documents::DocumentDescription cheque = Cmc7FrontBand::Cheque(seed);
        documents::GreyImage front = documents::FrontImage(cheque, 200);
        // The code line ends kCodelineRightInches before the right edge, one pitch a character.
        const size_t n = cheque.codeline.size() - 6 - seed % 5;  // a digit of the last field
        ASSERT_NE(cheque.codeline[n], ' ');
        const double pitch = codeline::Geometry(codeline::Font::CMC7).pitch;
        const double right = static_cast<double>(front.width) / 200 - documents::kCodelineRightInches;
        const double cell = right - static_cast<double>(cheque.codeline.size() - n) * pitch;
        const auto from = static_cast<uint32_t>(cell * 200), to = static_cast<uint32_t>((cell + pitch) * 200);
        for (uint32_t y = front.height - front.height / 3; y < front.height; y += 3)
            for (uint32_t x = from; x < to; ++x) front.pixels[static_cast<size_t>(y) * front.width + x] = 255;
        EXPECT_EQ(reader.Read(front), WithoutSpaces(cheque.codeline)) << "cheque " << seed << " character " << n;
    }
}

TEST(VarnekFieldsTest, OnlyTheLoadedResolutionReads) {
    sorvel::test::TestFolders folders;
    const std::string folder = folders.Root() + "/model_e13b";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(kModels + "/model_e13b"))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
    const int session = ocr_open_session(1);
    ASSERT_EQ(ocr_set_config_folder(session, folder.c_str(), static_cast<int>(folder.size())), 0);
    Bytes at300 = FieldBitmap(FieldFont::E13B, ":123456780:", 300);
    char text[64];
    EXPECT_EQ(
        ocr_read_from_bitmap(session, -1, at300.data(), static_cast<int>(at300.size()), 0, 1, 0, text, sizeof text), 6);
    EXPECT_EQ(
        ocr_read_from_bitmap(session, -1, at300.data(), static_cast<int>(at300.size()), 0, 5, 0, text, sizeof text), 0);
    EXPECT_STREQ(text, ":123456780:");
    // An eight-byte buffer takes seven characters and the terminating zero.
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(
        ocr_read_from_bitmap(session, -1, at300.data(), static_cast<int>(at300.size()), 0, 2, 0, small, sizeof small),
        0);
    EXPECT_EQ(std::string(small, 8), std::string(":123456\0", 8));
    ocr_close_session(session);
}

TEST(VarnekFieldsTest, AChangedByteInEitherNetworkLeavesTheFontWithoutNetworks) {
    Bytes at200 = FieldBitmap(FieldFont::E13B, ":123456780:", 200);
    for (const char* changed : {"w1k.txt", "200/b3.txt"}) {
        sorvel::test::TestFolders folders;
        const std::string folder = folders.Root() + "/model_e13b";
        fs::copy(kModels + "/model_e13b", folder, fs::copy_options::recursive);
        {
            std::fstream file(folder + "/" + changed, std::ios::in | std::ios::out | std::ios::binary);
            file.seekg(20);
            const char byte = static_cast<char>(file.get());
            file.seekp(20);
            file.put(byte == '1' ? '2' : '1');
        }
        const int session = ocr_open_session(1);
        EXPECT_EQ(ocr_set_config_folder(session, folder.c_str(), static_cast<int>(folder.size())), 7) << changed;
        char text[64];
        for (const int resolution : {1, 2, 5})
            EXPECT_EQ(ocr_read_from_bitmap(session, -1, at200.data(), static_cast<int>(at200.size()), 0, resolution, 0,
                                           text, sizeof text),
                      6)
                << changed << " at code " << resolution;
        ocr_close_session(session);
    }
}

TEST(VarnekFieldsTest, TheEnginesBandAboveTheBottomEdge) {
    // A cheque-sized front at 200 dpi: text above, the code line 4.8 mm above the bottom edge.
    static OcrBGlyphs glyphs;
    cv::Mat front(550, 1200, CV_8UC1, cv::Scalar(215));
    const cv::Mat above =
        RenderField(FieldFont::OcrB, "PAY TO THE ORDER OF 1234", 200, Scanned(), 3, 0.05, &glyphs).grey;
    above.copyTo(front(cv::Rect(100, 200, above.cols, above.rows)));
    const cv::Mat line = RenderField(FieldFont::E13B, ":123456780: 1234567<", 200, Scanned(), 4, 0.05).grey;
    line.copyTo(front(cv::Rect(300, 550 - 38 - line.rows, line.cols, line.rows)));
    Bytes bitmap = BitmapBytes(front, true);
    const int session = ocr_open_session(1);
    const std::string folder = kModels + "/model_e13b";
    ASSERT_EQ(ocr_set_config_folder(session, folder.c_str(), static_cast<int>(folder.size())), 0);
    ocr_reset_rect_text(session);
    EXPECT_EQ(ocr_add_rect_text_ex(session, 0, 0, 1, 1, 1, 1), 0);
    EXPECT_EQ(ocr_add_rect_text_ex(session, -10, 0, 5, 5, 1, 1), 1);
    char text[128];
    EXPECT_EQ(
        ocr_read_from_bitmap(session, 1, bitmap.data(), static_cast<int>(bitmap.size()), 0, 5, 0, text, sizeof text),
        0);
    EXPECT_STREQ(text, ":123456780:1234567<");
    EXPECT_EQ(ocr_get_text_area(session, 1, text, sizeof text), 0);
    EXPECT_STREQ(text, ":123456780:1234567<");
    ocr_reset_rect_text(session);
    ocr_close_session(session);
}

// The engine's band leaves 5 mm of the front's left edge out: a line whose first character
// lies across that edge is read with a reject in that character's place, wherever the edge cuts
// it, never without it; also when a narrow digit that the row leaves to its gaps follows.
TEST(VarnekFieldsTest, AFirstCharacterTheAreasEdgeCutsIsARejectNotNothing) {
    const int session = ocr_open_session(1);
    const std::string folder = kModels + "/model_e13b";
    ASSERT_EQ(ocr_set_config_folder(session, folder.c_str(), static_cast<int>(folder.size())), 0);
    ocr_reset_rect_text(session);
    ocr_add_rect_text_ex(session, 0, 0, 1, 1, 1, 1);
    const int band = ocr_add_rect_text_ex(session, -10, 0, 5, 5, 1, 1);
    for (const std::string printed : {":123456780: 1234567<", ":213456780: 1234567<"}) {
        const cv::Mat line = RenderField(FieldFont::E13B, printed, 200, Scanned(), 4, 0.05).grey;
        const std::string whole = WithoutSpaces(printed), cut = "?" + whole.substr(1);
        // The transit symbol's ink begins 13 columns into the rendered line and is 18 wide; the
        // band's edge lies 39 columns into the front: from its left bar to its last column.
        for (int into = 0; into < 19; ++into) {
            cv::Mat front(300, 700, CV_8UC1, cv::Scalar(215));
            line.copyTo(front(cv::Rect(39 - 13 - into, 300 - 38 - line.rows, line.cols, line.rows)));
            Bytes bitmap = BitmapBytes(front, true);
            char text[128];
            ASSERT_EQ(ocr_read_from_bitmap(session, band, bitmap.data(), static_cast<int>(bitmap.size()), 0, 5, 0, text,
                                           sizeof text),
                      0);
            EXPECT_TRUE(text == whole || text == cut) << text << ", the edge " << into << " columns into the symbol";
        }
    }
    ocr_close_session(session);
}

TEST(VarnekFieldsTest, TwoThreadsReadingAtOnceGetTheirOwnResults) {
    struct Reader {
        int font;
        const char* folder;
        FieldFont rendered;
        const char* text;
        const char* expected;
    };
    const Reader readers[] = {{1, "model_e13b", FieldFont::E13B, ":123456780: 1234567<", ":123456780:1234567<"},
                              {2, "model_cmc7", FieldFont::CMC7, "1234567 <012345678901>", "1234567<012345678901>"},
                              {1, "model_e13b", FieldFont::E13B, "<0042< 7=9 ;00012;", "<0042<7=9;00012;"}};
    std::vector<Bytes> bitmaps;
    for (const Reader& r : readers) bitmaps.push_back(FieldBitmap(r.rendered, r.text, 200));
    std::vector<int> mismatches(3, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            const int session = ocr_open_session(readers[t].font);  // the two E-13B threads share one
            const std::string folder = kModels + "/" + readers[t].folder;
            ocr_set_config_folder(session, folder.c_str(), static_cast<int>(folder.size()));
            for (int i = 0; i < 15; ++i) {
                char text[64];
                if (ocr_read_from_bitmap(session, -1, bitmaps[t].data(), static_cast<int>(bitmaps[t].size()), 0, 5, 0,
                                         text, sizeof text) != 0 ||
                    WithoutSpaces(text) != readers[t].expected)
                    ++mismatches[t];
            }
            ocr_close_session(session);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, (std::vector<int>{0, 0, 0}));
}

TEST(VarnekFieldsTest, DumpsOnlyUnderTheirConfiguredFolder) {
    sorvel::test::TestFolders folders;
    const int session = ocr_open_session(1);
    const std::string models = kModels + "/model_e13b";
    ASSERT_EQ(ocr_set_config_folder(session, models.c_str(), static_cast<int>(models.size())), 0);
    Bytes bitmap = FieldBitmap(FieldFont::E13B, ":123456780:", 200);
    char text[64];
    ASSERT_EQ(
        ocr_read_from_bitmap(session, -1, bitmap.data(), static_cast<int>(bitmap.size()), 0, 5, 0, text, sizeof text),
        0);

    unsetenv("SORVEL_VARNEK_DUMP_DIR");
    const std::string unconfigured = folders.Root() + "/unconfigured";
    ocr_save_chars(session, unconfigured.c_str());
    EXPECT_FALSE(fs::exists(unconfigured));

    const std::string root = folders.Root() + "/dumps";
    fs::create_directories(root);
    setenv("SORVEL_VARNEK_DUMP_DIR", root.c_str(), 1);
    ocr_save_chars(session, "first");
    EXPECT_TRUE(fs::exists(root + "/first/0area0riga0ch.bmp"));
    ocr_save_chars(session, (root + "/second").c_str());
    EXPECT_TRUE(fs::exists(root + "/second/0area0riga0ch.bmp"));
    for (const std::string& outside :
         {std::string("../escaped"), folders.Root() + "/elsewhere", std::string("a/../../up")})
        ocr_save_chars(session, outside.c_str());
    EXPECT_FALSE(fs::exists(folders.Root() + "/escaped"));
    EXPECT_FALSE(fs::exists(folders.Root() + "/elsewhere"));
    EXPECT_FALSE(fs::exists(folders.Root() + "/up"));
    ocr_save_chars(session, nullptr);
    unsetenv("SORVEL_VARNEK_DUMP_DIR");
    ocr_close_session(session);
}

}  // namespace
