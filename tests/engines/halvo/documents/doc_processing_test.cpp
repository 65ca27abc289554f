// The Halvo document-processing flags of a feeding run and the switches derived with them, for
// records of each kind: magnetic reading, images of each side and in true colour, printing and
// its switches, snippets for optical reading, the magnetic line read optically as well.
#include <gtest/gtest.h>

#include <functional>

#include "device/ImageFormatRules.h"
#include "halvo/documents/HalvoDocProcessing.h"

namespace {

using namespace halvo;

constexpr DWORD kG4 = 1, kJpeg = 2;

void Snip(SnippetSpec& snippet, DWORD enable, DWORD front) {
    snippet = {};
    snippet.Enable = enable;
    snippet.Front = front;
}

_DeviceParameters Blank() {
    _DeviceParameters r{};
    return r;
}

TEST(HalvoDocProcessing, FlagsFollowTheRecord) {
    const struct {
        const char* name;
        std::function<void(_DeviceParameters&, DocProcessingInputs&)> set;
        uint16_t flags;
    } cases[] = {
        {"nothing", [](auto&, auto&) {}, 0},
        {"MICR", [](auto& r, auto&) { r.MicrEnable = 1; }, kDocMicr},
        {"front G4, rear JPEG",
         [](auto& r, auto&) {
             r.ImgF1.Format = kG4;
             r.ImgR1.Format = kJpeg;
         },
         kDocFront | kDocRear},
        {"front in true colour",
         [](auto& r, auto& in) {
             r.ImgF2.Format = kJpeg;
             in.colourMode[0] = 6;
         },
         kDocFront | kDocFrontTrueColour},
        {"rear in true colour without a rear image", [](auto&, auto& in) { in.colourMode[1] = 6; }, 0},
        {"printing at the trailing edge, Pirella",
         [](auto& r, auto&) { r.PrtEnable = 1 | kPrinterTrailingEdge | kPrinterPirella; },
         kDocPrinting | kDocPrintTrailingEdge | kDocPrintPirella},
        {"printing switched off by bit 24",
         [](auto& r, auto&) { r.PrtEnable = 1 | kPrinterTrailingEdge | kPrinterPirella | kPrinterOff; }, 0},
        {"a printer word without its low byte", [](auto& r, auto&) { r.PrtEnable = kPrinterPirella | 0x100; }, 0},
        {"a front snippet for optical reading",
         [](auto& r, auto&) {
             r.ImgF1.Format = kG4;
             Snip(r.Snippets[3], 0x101, 1);
         },
         kDocFront | kDocFrontOcr},
        {"a front snippet without a front image", [](auto& r, auto&) { Snip(r.Snippets[0], 0x101, 1); }, 0},
        {"a rear snippet for optical reading and a plain front one",
         [](auto& r, auto&) {
             r.ImgF1.Format = kG4;
             r.ImgR1.Format = kG4;
             Snip(r.Snippets[0], 0x001, 1);
             Snip(r.Snippets[9], 0x201, 0);
         },
         kDocFront | kDocRear | kDocRearOcr},
        {"MICR+OCR for the decision of two pockets",
         [](auto& r, auto& in) {
             r.MicrEnable = 1;
             in.micrOcrOn = true;
             in.pockets = 2;
         },
         kDocMicr | kDocMicrOcrDecision | kDocFrontOcr},
        {"MICR+OCR with a snippet for optical reading: no decision flag",
         [](auto& r, auto& in) {
             r.MicrEnable = 1;
             r.ImgF1.Format = kG4;
             Snip(r.Snippets[0], 0x101, 1);
             in.micrOcrOn = true;
             in.pockets = 2;
         },
         kDocMicr | kDocFront | kDocFrontOcr},
        {"MICR+OCR reading on one pocket takes the front for the code line",
         [](auto& r, auto& in) {
             r.MicrEnable = 1;
             in.micrOcrOn = in.micrOcrActive = true;
         },
         kDocMicr | kDocFront},
        {"MICR+OCR without MICR", [](auto&, auto& in) { in.micrOcrOn = in.micrOcrActive = true; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _DeviceParameters record = Blank();
        DocProcessingInputs in;
        c.set(record, in);
        const DocProcessing p = SetDocProcessing(record, in, 0);
        EXPECT_EQ(p.flags, c.flags) << std::hex << p.flags;
    }
}

// The template's passes: a front output taken after franking is the second pass; any other
// front output, a front snippet or the code line's optical reading the first.
TEST(HalvoDocProcessing, TheFrontPassesAndTheCodeLineFront) {
    _DeviceParameters r = Blank();
    r.ImgF1.Format = kG4 | kImageFranked;
    DocProcessing p = SetDocProcessing(r, {}, 0);
    EXPECT_TRUE(p.part.frontSecondPass);
    EXPECT_FALSE(p.settings.frontFirstPass);
    EXPECT_TRUE(p.settings.frontFranked[0]);

    Snip(r.Snippets[0], 0x001, 1);
    p = SetDocProcessing(r, {}, 0);
    EXPECT_TRUE(p.settings.frontFirstPass) << "a front snippet is cut on the first pass";
    EXPECT_EQ(p.part.snippets[0], 1u);

    r = Blank();
    r.MicrEnable = 1;
    r.ImgF1.Format = kG4 | kImageFranked;
    DocProcessingInputs in;
    in.micrOcrOn = in.micrOcrActive = true;
    p = SetDocProcessing(r, in, 0);
    EXPECT_TRUE(p.settings.frontFirstPass) << "the code line is read from the first pass";
    EXPECT_FALSE(p.frontOnlyForCodeline);

    r.ImgF1.Format = 0;
    p = SetDocProcessing(r, in, 0);
    EXPECT_TRUE(p.frontOnlyForCodeline);
    EXPECT_TRUE(p.settings.frontImageForMicrOcr);
    EXPECT_TRUE(p.settings.micrOcr);
}

// Decision images: the rear's when the rear has one, else the front's; true colour on either
// side reads both sides together.
TEST(HalvoDocProcessing, DecisionImagesAndTrueColour) {
    _DeviceParameters r = Blank();
    r.ImgF1.Format = kG4 | kImageDecision;
    r.ImgR1.Format = kJpeg;
    DocProcessing p = SetDocProcessing(r, {}, 0);
    EXPECT_TRUE(p.settings.decisionImages);
    EXPECT_GT(p.decisionImages, 0u);
    r.ImgF1.Format = kG4;
    p = SetDocProcessing(r, {}, 0);
    EXPECT_FALSE(p.settings.decisionImages);
    DocProcessingInputs in;
    in.colourMode[1] = 6;
    p = SetDocProcessing(r, in, 0);
    EXPECT_TRUE(p.trueColour);
    EXPECT_EQ(p.flags, kDocFront | kDocRear | kDocRearTrueColour);
}

}  // namespace
