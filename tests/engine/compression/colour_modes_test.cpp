// Every format in every acquisition colour mode, from a cheque scanned in the mode's native
// layout to the image an independent decoder reads: each format gives exactly the modes it
// accepts, at the document's size, in the colour (or grey level, or black and white) that the
// mode's lights see of the paper; and the snippets of a side are cut from the source their
// colour needs, not from the raw scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/images/ColourFixtures.h"
#include "support/images/ImageFixtures.h"
#include "support/images/TiffFixtures.h"
#include "common/DeviceParameters.h"
#include "compression/DocumentCropper.h"
#include "compression/ImageEncoding.h"
#include "compression/SideSnippets.h"
#include "documents/DocumentMaker.h"
#include "documents/DocumentScan.h"
#include "imaging/DibOperations.h"
#include "imaging/TiffContainer.h"
#include "pipeline/EngineMemory.h"

using namespace compression;
using documents::Channel;
using fixtures::ColouredCheque;
using fixtures::ColourLevelOf;
using fixtures::GreyLevelOf;
using fixtures::LevelsOf;
using fixtures::MedianOfMiddle;
using fixtures::PaperLevels;

namespace {

// A side as the compression thread has it when it encodes: the native image and its cut-out.
struct CroppedSide {
    std::vector<BYTE> native;
    imaging::WorkMemory cropped;
    int phase = 0;
};

CroppedSide CropSide(const documents::DocumentDescription& document, documents::Side side, int mode, uint32_t dpi,
                     bool reversed = false) {
    CroppedSide s;
    documents::SideSettings settings{dpi, mode, documents::kTrackFloorMm};
    settings.reversed = reversed;
    s.native = documents::NativeScanToDib(documents::ScanSide(document, side, settings), side);
    SideCropRequest request;
    request.native = s.native.data();
    request.side = side == documents::Side::Front ? 1 : 0;
    request.colourMode = mode;
    request.kind = document.kind == documents::DocumentKind::Card ? kKindCard : kKindCheque;
    request.acquisitionDpi = dpi;
    // The scanner does not reverse cards: the crop takes their colour phase the other side's way.
    CropContext context;
    context.cardReverseAcquisition = !reversed;
    const SideCropResult crop = CropAndDeskewSide(request, ExtendedParameters{}, context);
    EXPECT_EQ(crop.outcome, SideCropResult::Outcome::Cropped);
    if (crop.outcome != SideCropResult::Outcome::Cropped) return s;
    EXPECT_GT(CropDib8(s.native.data(), s.cropped, crop.rect.left, crop.rect.top, crop.rect.right, crop.rect.bottom),
              0);
    s.phase = crop.colourPhase;
    return s;
}

enum class Kind { Grey, Colour, Bitonal, Native };

// The formats and the acquisition modes each accepts, as the format dispatch is specified;
// a code absent here encodes nothing.
struct FormatRow {
    std::vector<uint32_t> codes;
    std::vector<int> modes;  // empty: every mode
    Kind kind;
    const char* container;  // "jpeg", "png", "bmp", "g4"
    bool toned;             // the family's tone step runs on its image
};
const FormatRow kFormats[] = {
    {{1, 7, 8, 9, 15, 18}, {}, Kind::Bitonal, "g4", false},
    {{2, 16, 19}, {}, Kind::Grey, "jpeg", true},
    {{3}, {}, Kind::Grey, "bmp", true},
    {{4}, {1, 7, 11}, Kind::Native, "bmp", false},
    {{5}, {2}, Kind::Colour, "bmp", true},
    {{6}, {2}, Kind::Colour, "jpeg", true},
    {{10}, {6}, Kind::Colour, "bmp", true},
    {{11}, {6}, Kind::Colour, "jpeg", true},
    {{12, 13, 14}, {6}, Kind::Bitonal, "g4", false},
    {{17}, {10}, Kind::Grey, "jpeg", false},
    {{23}, {}, Kind::Grey, "png", false},
    {{24}, {2}, Kind::Colour, "png", false},
    {{25}, {6}, Kind::Colour, "png", true},
};

const FormatRow* RowOf(uint32_t format) {
    for (const FormatRow& row : kFormats)
        if (std::find(row.codes.begin(), row.codes.end(), format) != row.codes.end()) return &row;
    return nullptr;
}

bool Accepts(const FormatRow& row, int mode) {
    return row.modes.empty() || std::find(row.modes.begin(), row.modes.end(), mode) != row.modes.end();
}

#define EXPECT_IN_RANGE(value, range)                                                \
    do {                                                                             \
        const double v_ = (value);                                                   \
        const fixtures::LevelRange r_ = (range);                                     \
        EXPECT_TRUE(r_.Holds(v_)) << v_ << " outside " << r_.low << ".." << r_.high; \
    } while (0)

// The acquisition resolution each mode is scanned at: fast colour read three samples at a time
// gives its grey images at two thirds of it.
uint32_t AcquisitionDpiOf(int mode) { return mode == 8 ? 300 : 200; }

// Decodes the encoder's output, grey or RGB (bitonal pages as 0 and 255).
fixtures::Decoded Decode(const EncodedImage& out, const char* container) {
    const std::string kind = container;
    if (kind == "jpeg") return fixtures::DecodeJpeg(out.data.get(), size_t(out.size));
    if (kind == "png") {
        const bool colour = out.size > 25 && out.data.get()[25] == 2;  // IHDR colour type
        return fixtures::DecodePng(out.data.get(), size_t(out.size), colour);
    }
    if (kind == "bmp") return fixtures::DecodeBmp(out.data.get(), size_t(out.size));
    fixtures::Decoded d;
    BYTE* tiff = nullptr;
    DWORD capacity = 0;
    const int size =
        AddG4PageToTiff(&tiff, &capacity, int32_t(out.width), int32_t(out.height), out.data.get(), out.size, 200);
    const imaging::ImageMemory owner(tiff);
    if (size <= 0) return d;
    const fixtures::TiffFile file = fixtures::ReadTiff(tiff, size_t(size));
    if (!file.ok || file.pages.size() != 1) return d;
    const fixtures::Bitmap bitmap = fixtures::BitmapOfPage(file.pages[0]);
    d.width = bitmap.width;
    d.height = bitmap.height;
    d.components = 1;
    for (uint8_t white : bitmap.white) d.pixels.push_back(white ? 255 : 0);
    d.ok = true;
    return d;
}

struct ModeCase {
    int mode;
    uint32_t outputDpi;
};
// Every mode at the grey formats' resolution, and the colour modes reduced to 100 dpi too.
const ModeCase kModes[] = {{1, 200}, {2, 200}, {2, 100}, {3, 200}, {4, 200},  {5, 200}, {6, 200},
                           {6, 100}, {7, 200}, {8, 200}, {9, 200}, {10, 200}, {11, 200}};

// One case per face and mode, each encoding every format: the cases run apart.
struct FaceMode {
    documents::Side face;
    ModeCase m;
};
std::vector<FaceMode> EveryFaceAndMode() {
    std::vector<FaceMode> cases;
    for (const documents::Side face : {documents::Side::Front, documents::Side::Rear})
        for (const ModeCase& m : kModes) cases.push_back({face, m});
    return cases;
}
std::string NameOf(const FaceMode& c) {
    return std::string(c.face == documents::Side::Front ? "front" : "rear") + "_mode_" + std::to_string(c.m.mode) +
           "_at_" + std::to_string(c.m.outputDpi) + "_dpi";
}
void PrintTo(const FaceMode& c, std::ostream* out) { *out << NameOf(c); }

class ColourModeFormats : public testing::TestWithParam<FaceMode> {};

TEST_P(ColourModeFormats, EveryFormatDecodesWithTheColoursOfItsMode) {
    const auto cheque = ColouredCheque();
    const double kMm = 1 / documents::kMillimetresPerInch;
    const documents::Side face = GetParam().face;
    const ModeCase& m = GetParam().m;
    const PaperLevels paper = LevelsOf(cheque, face);
    const documents::Colour& colour = face == documents::Side::Front ? fixtures::kFrontPaper : fixtures::kRearPaper;
    // The paper's colours really differ in what the lights see.
    ASSERT_GT(std::abs(paper.level.at(Channel::Red) - paper.level.at(Channel::Blue)), 80);
    const uint32_t acquisitionDpi = AcquisitionDpiOf(m.mode);
    CroppedSide side = CropSide(cheque, face, m.mode, acquisitionDpi);
    ASSERT_TRUE(side.cropped);
    for (uint32_t format = 0; format <= 26; ++format) {
        SCOPED_TRACE(testing::Message() << (face == documents::Side::Front ? "front" : "rear") << " mode " << m.mode
                                        << " format " << format << " at " << m.outputDpi << " dpi");
        const FormatRow* row = RowOf(format);
        const bool accepted = row && Accepts(*row, m.mode);
        EncodeRequest request;
        request.format = format;
        request.colourMode = m.mode;
        request.image = side.cropped.get();
        request.native = side.native.data();
        request.side = face == documents::Side::Front ? 1 : 0;
        const std::string container = row ? row->container : "";
        request.compression = container == "g4" ? 4 : container == "png" ? 1 : 75;  // level or quality
        request.colourPhase = side.phase;
        request.outputDpi = m.outputDpi;
        request.acquisitionDpi = acquisitionDpi;
        // The steps on the image about to be encoded, in their order: the tone step sees the
        // image at the output resolution, true colour as such, before the endorsement.
        std::vector<std::string> steps;
        request.tone = [&](BYTE* dib, bool trueColour) {
            const imaging::BitmapInfoHeader h = imaging::ReadDibHeader(dib);
            steps.push_back(testing::PrintToString(std::make_tuple("tone", trueColour, h.bitCount, h.width, h.height)));
        };
        request.endorse = [&](BYTE*) { steps.push_back("endorse"); };
        EncodedImage out;
        ASSERT_EQ(CompressImage(request, {}, out), accepted ? 1 : 0);
        if (!accepted) {
            EXPECT_FALSE(out.data);
            continue;
        }
        std::vector<std::string> expected;
        const bool colourImage = row->kind == Kind::Colour;
        if (row->toned)
            expected.push_back(testing::PrintToString(std::make_tuple(
                "tone", colourImage, uint16_t(colourImage ? 24 : 8), int32_t(out.width), int32_t(out.height))));
        if (row->kind != Kind::Native) expected.push_back("endorse");
        EXPECT_EQ(steps, expected);
        const fixtures::Decoded decoded = Decode(out, row->container);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, out.width);
        EXPECT_EQ(decoded.height, out.height);
        if (row->kind == Kind::Native) {
            const imaging::BitmapInfoHeader native = imaging::ReadDibHeader(side.native.data());
            EXPECT_EQ(decoded.width, uint32_t(native.width));
            EXPECT_EQ(decoded.height, uint32_t(native.height));
            continue;
        }
        // The document's size at the output resolution, less the crop's margins.
        const double tolerance = 24.0 * m.outputDpi / 200;
        EXPECT_NEAR(decoded.width, cheque.widthMm * kMm * m.outputDpi, tolerance);
        EXPECT_NEAR(decoded.height, cheque.heightMm * kMm * m.outputDpi, tolerance);
        const int channels = decoded.components == 3 ? 3 : 1;
        auto middle = [&](int channel) {
            return double(MedianOfMiddle(decoded.pixels, decoded.width, decoded.height, channels, channel, 0,
                                         decoded.width, 0, decoded.height));
        };
        switch (row->kind) {
            case Kind::Colour:
                ASSERT_EQ(channels, 3);
                EXPECT_IN_RANGE(middle(0), ColourLevelOf(m.mode, paper, Channel::Red));
                EXPECT_IN_RANGE(middle(1), ColourLevelOf(m.mode, paper, Channel::Green));
                EXPECT_IN_RANGE(middle(2), ColourLevelOf(m.mode, paper, Channel::Blue));
                // And in the order of the paper's own colours.
                EXPECT_EQ(middle(0) > middle(2), colour[0] > colour[2]);
                break;
            case Kind::Grey:
                ASSERT_EQ(channels, 1);
                // The ultraviolet image is stretched after its split and the anticopy
                // format is filtered: they only have to be there.
                if (format != 17 && format != 16) EXPECT_IN_RANGE(middle(0), GreyLevelOf(m.mode, paper));
                break;
            case Kind::Bitonal: {
                ASSERT_EQ(channels, 1);
                EXPECT_EQ(middle(0), 255);  // the paper is white
                const long black = std::count(decoded.pixels.begin(), decoded.pixels.end(), 0);
                EXPECT_GT(black, long(decoded.pixels.size() / 1000));  // and the printing black
                EXPECT_LT(black, long(decoded.pixels.size() / 4));
                break;
            }
            case Kind::Native: break;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(EveryMode, ColourModeFormats, testing::ValuesIn(EveryFaceAndMode()),
                         [](const testing::TestParamInfo<FaceMode>& info) { return NameOf(info.param); });

// A card that the scanner does not reverse itself passes the sensors from its far end: each
// pixel's three samples lie the other side's way round. Converted as the other side's, its
// colours come out right; as its own side's, red and blue (or infrared and white) change places.
TEST(ColourModes, ReversedCardsConvertAsTheOtherSidesLayout) {
    auto card = documents::MakeCard(4);
    card.front.background = {fixtures::kFrontPaper, fixtures::kFrontPaper, documents::Background::Pattern::None};
    card.rear.background = {fixtures::kRearPaper, fixtures::kRearPaper, documents::Background::Pattern::None};
    for (const documents::Side face : {documents::Side::Front, documents::Side::Rear}) {
        const PaperLevels paper = LevelsOf(card, face);
        const int own = face == documents::Side::Front ? 1 : 0;
        for (const int mode : {6, 8}) {
            SCOPED_TRACE(testing::Message() << (own ? "front" : "rear") << " mode " << mode);
            const uint32_t dpi = AcquisitionDpiOf(mode);
            CroppedSide side = CropSide(card, face, mode, dpi, true);
            ASSERT_TRUE(side.cropped);
            for (const int layout : {1 - own, own}) {
                EncodeRequest request;
                request.format = mode == 6 ? 11 : 2;  // true-colour JPEG; grey JPEG of the white samples
                request.colourMode = mode;
                request.image = side.cropped.get();
                request.side = layout;
                request.compression = 75;
                request.colourPhase = side.phase;
                request.acquisitionDpi = dpi;
                // Fast colour's grey at full resolution takes its samples by side.
                request.outputDpi = mode == 8 ? 300 : 200;
                EncodedImage out;
                ASSERT_EQ(CompressImage(request, {}, out), 1);
                const fixtures::Decoded d = fixtures::DecodeJpeg(out.data.get(), size_t(out.size));
                ASSERT_TRUE(d.ok);
                EXPECT_NEAR(d.width, card.widthMm / documents::kMillimetresPerInch * request.outputDpi, 36);
                const int channels = d.components;
                auto middle = [&](int c) { return double(MedianOfMiddle(d.pixels, d.width, d.height, channels, c)); };
                const bool right = layout != own;
                if (mode == 6) {
                    const bool redAboveBlue = middle(0) > middle(2) + 40, blueAboveRed = middle(2) > middle(0) + 40;
                    const bool paperRed = paper.level.at(Channel::Red) > paper.level.at(Channel::Blue);
                    EXPECT_TRUE(right ? (paperRed ? redAboveBlue : blueAboveRed)
                                      : (paperRed ? blueAboveRed : redAboveBlue))
                        << (right ? "as the other side" : "as its own side");
                } else {
                    EXPECT_EQ(GreyLevelOf(mode, paper).Holds(middle(0)), right) << middle(0);
                }
            }
        }
    }
}

// One BMP snippet of each colour kind from the middle of each face.
_DeviceParameters MiddleSnippets(int front) {
    _DeviceParameters parameters{};
    for (uint32_t colour = 0; colour < 3; ++colour)
        parameters.Snippets[colour] = SnippetSpec{1, DWORD(front), 55, 25, 40, 20, 0, colour, 0, 1};
    return parameters;
}

TEST(ColourModes, SnippetsAreCutFromTheSourceTheirColourNeeds) {
    const auto cheque = ColouredCheque();
    for (const documents::Side face : {documents::Side::Front, documents::Side::Rear}) {
        const PaperLevels paper = LevelsOf(cheque, face);
        const int front = face == documents::Side::Front ? 1 : 0;
        for (const int mode : {1, 2, 3, 6, 7, 8, 10, 11}) {
            SCOPED_TRACE(testing::Message() << (front ? "front" : "rear") << " mode " << mode);
            const uint32_t acquisitionDpi = AcquisitionDpiOf(mode);
            CroppedSide side = CropSide(cheque, face, mode, acquisitionDpi);
            ASSERT_TRUE(side.cropped);
            SnippetSettings settings;
            settings.dpi = 200;
            _ImagesStruct* record = CreateSnippets(side.cropped.get(), front, 7, MiddleSnippets(front), mode,
                                                   acquisitionDpi, side.phase, settings);
            ASSERT_NE(record, nullptr);
            const ImageEntry* table = record->table;
            std::vector<fixtures::Decoded> snippets;
            for (int i = 0; i < 3; ++i) {
                ASSERT_NE(table[i].buffer, nullptr) << "snippet " << i;
                snippets.push_back(fixtures::DecodeBmp(static_cast<const uint8_t*>(table[i].buffer), table[i].size));
            }
            FreeSnippetRecord(record);
            // 40 x 20 mm at 200 dpi, whatever the source's layout.
            ASSERT_TRUE(snippets[0].ok);
            EXPECT_EQ(snippets[0].width, 320u);
            EXPECT_EQ(snippets[0].height, 160u);
            EXPECT_EQ(snippets[0].components, 1);
            const auto median = [](const fixtures::Decoded& d, int channel) {
                return double(
                    MedianOfMiddle(d.pixels, d.width, d.height, d.components, channel, 0, d.width, 0, d.height));
            };
            EXPECT_IN_RANGE(median(snippets[0], 0), GreyLevelOf(mode, paper));
            // The colour snippet of the colour modes is in colour; the others cut it from the
            // side image as it is.
            ASSERT_TRUE(snippets[2].ok);
            EXPECT_EQ(snippets[2].width, 320u);
            EXPECT_EQ(snippets[2].height, 160u);
            if (mode == 2 || mode == 6) {
                ASSERT_EQ(snippets[2].components, 3);
                EXPECT_IN_RANGE(median(snippets[2], 0), ColourLevelOf(mode, paper, Channel::Red));
                EXPECT_IN_RANGE(median(snippets[2], 1), ColourLevelOf(mode, paper, Channel::Green));
                EXPECT_IN_RANGE(median(snippets[2], 2), ColourLevelOf(mode, paper, Channel::Blue));
            } else {
                EXPECT_EQ(snippets[2].components, 1);
            }
        }
    }
}

}  // namespace
