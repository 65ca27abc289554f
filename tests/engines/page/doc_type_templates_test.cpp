// A page-scanner document type's template from its record: the switches, counts and flags each
// kind of record gives, the front image that MICR+OCR forces, and the operations flags of
// request 96 that tell the scanner what the type needs; the parameters' templates of cheque,
// card and page and the selection of one for a document.
#include <gtest/gtest.h>

#include <functional>

#include "device/ErrorCodes.h"
#include "device/ImageFormatRules.h"
#include "page/params/DocTypeTemplates.h"
#include "page/params/PageParameters.h"
#include "support/LogCapture.h"

namespace sorvel::test {
namespace {

using page::DocTypeTemplate;
using page::TemplateInputs;

ImageSpec Image(DWORD format) { return ImageSpec{format, 0, 200, 256, 75}; }

SnippetSpec Snippet(DWORD enable, bool front) {
    return SnippetSpec{enable, front ? 1u : 0u, 10, 10, 50, 20, 0, 0, 50, 1};
}

struct TemplateCase {
    const char* name;
    std::function<void(_DeviceParameters&, TemplateInputs&)> set;
    uint16_t imageFlags;
    bool firstPassFront, frankedFront, decisionRear, decisionFront;
    uint32_t decisionImages;
    uint32_t snippets[2], decisionSnippets[2];
    bool forcedFront;
    uint16_t operationsFlags;  // of request 96 with the caller's flags 1, 1, 1
};

TEST(PageDocTypeTemplate, EachRecordGivesItsSwitchesCountsAndOperationsFlags) {
    const TemplateCase cases[] = {
        {"nothing but MICR",
         [](_DeviceParameters& r, TemplateInputs&) { r.MicrEnable = 1; },
         0x02,
         false,
         false,
         false,
         false,
         0,
         {0, 0},
         {0, 0},
         false,
         0x96},
        {"grey front and rear, printing",
         [](_DeviceParameters& r, TemplateInputs&) {
             r.ImgF1 = Image(2);
             r.ImgR1 = Image(2);
             r.PrtEnable = 1;
         },
         0x0C,
         true,
         false,
         false,
         false,
         0,
         {0, 0},
         {0, 0},
         false,
         0x11},
        {"a franked front alone, for the decision",
         [](_DeviceParameters& r, TemplateInputs&) { r.ImgF2 = Image(2 | kImageFranked | kImageDecision); },
         0x04,
         false,
         true,
         false,
         true,
         1,
         {0, 0},
         {0, 0},
         false,
         0x87},
        {"a front snippet takes the front in the first pass",
         [](_DeviceParameters& r, TemplateInputs&) {
             r.ImgF1 = Image(2 | kImageFranked);
             r.Snippets[3] = Snippet(1, true);
         },
         0x04,
         true,
         true,
         false,
         false,
         0,
         {1, 0},
         {0, 0},
         false,
         0x85},
        {"a rear decision image decides before the front's",
         [](_DeviceParameters& r, TemplateInputs&) {
             r.ImgF1 = Image(2 | kImageDecision);
             r.ImgR1 = Image(2 | kImageDecision);
             r.ImgR2 = Image(1);
         },
         0x0C,
         true,
         false,
         true,
         false,
         3,
         {0, 0},
         {0, 0},
         false,
         0x91},
        {"decision snippets with mechanical reversibility",
         [](_DeviceParameters& r, TemplateInputs& in) {
             r.ImgF1 = Image(2);
             r.ImgR1 = Image(2);
             r.Snippets[0] = Snippet(kSnippetForDecision, true);
             r.Snippets[1] = Snippet(kSnippetForDecision, false);
             r.Snippets[2] = Snippet(1, false);
             in.mechanicalReversibility = true;
         },
         0x8C,
         true,
         false,
         false,
         false,
         0,
         {1, 2},
         {1, 1},
         false,
         0x91},
        {"decision snippets without mechanical reversibility count as snippets",
         [](_DeviceParameters& r, TemplateInputs&) {
             r.ImgR1 = Image(2);
             r.Snippets[1] = Snippet(kSnippetForDecision, false);
         },
         0x08,
         false,
         false,
         false,
         false,
         0,
         {0, 1},
         {0, 0},
         false,
         0x93},
        {"snippets of a side without images are not counted",
         [](_DeviceParameters& r, TemplateInputs&) {
             r.ImgR1 = Image(2);
             r.Snippets[5] = Snippet(1, true);
         },
         0x08,
         false,
         false,
         false,
         false,
         0,
         {0, 0},
         {0, 0},
         false,
         0x93},
        {"MICR+OCR forces a front image the host did not ask for",
         [](_DeviceParameters& r, TemplateInputs& in) {
             r.MicrEnable = 1;
             r.MicrFont = 3;
             r.ImgR1 = Image(2);
             in.forcedFrontImage = true;
         },
         0x0E,
         true,
         false,
         false,
         false,
         0,
         {0, 0},
         {0, 0},
         true,
         0x90},
        {"MICR+OCR takes a franked front in the first pass",
         [](_DeviceParameters& r, TemplateInputs& in) {
             r.MicrEnable = 1;
             r.MicrFont = 5;
             r.ImgF1 = Image(2 | kImageFranked);
             in.forcedFrontImage = true;
         },
         0x06,
         true,
         true,
         false,
         false,
         0,
         {0, 0},
         {0, 0},
         false,
         0x84},
        {"a magnetic font forces nothing",
         [](_DeviceParameters& r, TemplateInputs& in) {
             r.MicrEnable = 1;
             r.MicrFont = 1;
             in.forcedFrontImage = true;
         },
         0x02,
         false,
         false,
         false,
         false,
         0,
         {0, 0},
         {0, 0},
         false,
         0x96},
    };
    LogCapture log;
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.name);
        _DeviceParameters r{};
        TemplateInputs in;
        c.set(r, in);
        const DocTypeTemplate t = page::SetDocTypeProcessing(r, in, 0);
        const ProcessingSettings& s = t.settings;
        EXPECT_EQ(t.imageFlags, c.imageFlags);
        EXPECT_EQ(s.frontFirstPass, c.firstPassFront);
        EXPECT_EQ(s.frankingImages, c.frankedFront);
        EXPECT_EQ(t.decisionRear, c.decisionRear);
        EXPECT_EQ(t.decisionImage[1], c.decisionRear);
        EXPECT_EQ(t.decisionImage[0], c.decisionFront);
        EXPECT_EQ(t.decisionImageCount, c.decisionImages);
        EXPECT_EQ(s.frontSnippets, c.snippets[0]);
        EXPECT_EQ(s.rearSnippets, c.snippets[1]);
        EXPECT_EQ(s.frontDecisionSnippets, c.decisionSnippets[0]);
        EXPECT_EQ(s.rearDecisionSnippets, c.decisionSnippets[1]);
        EXPECT_EQ(s.decisionSnippets, c.decisionSnippets[0] + c.decisionSnippets[1] > 0);
        EXPECT_EQ(s.frontImageForMicrOcr, c.forcedFront);
        EXPECT_EQ(t.sideImages[0], (c.imageFlags & 0x4) != 0);
        EXPECT_EQ(page::OperationsFlags(kDocTypeCheque, &t, 1, 1, 1).flags, c.operationsFlags);
    }
}

TEST(PageDocTypeTemplate, ThePrinterWordsPartsOnlyWhenItPrints) {
    _DeviceParameters r{};
    r.PrtEnable = 1 | kPrinterTrailingEdge | 2u << 8 | kPrinterPirella | kPrinterVirtualEndorsement;
    const PrinterSwitches p = page::SetDocTypeProcessing(r, {}, 0).settings.printer;
    EXPECT_TRUE(p.printerEnabled);
    EXPECT_EQ(p.printQuality, 2u) << "the quality's own byte, without the Pirella bit above it";
    EXPECT_TRUE(p.trailingEdge);
    EXPECT_TRUE(p.pirella);
    EXPECT_TRUE(p.virtualEndorsement);
    r.PrtEnable &= ~kPrinterEnableMask;
    const PrinterSwitches off = page::SetDocTypeProcessing(r, {}, 0).settings.printer;
    EXPECT_FALSE(off.printerEnabled);
    EXPECT_EQ(off.printQuality, 0u);
    EXPECT_FALSE(off.pirella);
    EXPECT_FALSE(off.virtualEndorsement);
}

TEST(PageDocTypeTemplate, OperationsFlagsWithoutATemplateAndTheCallersFlags) {
    struct Case {
        uint32_t docType;
        uint32_t first, second, third;
        uint16_t flags, code;
    };
    const Case cases[] = {{kDocTypeCheque, 1, 1, 1, 0x97, 1},
                          {kDocTypeCard, 0, 1, 1, 0xB7, 2},
                          {kDocTypePage, 1, 0, 1, 0xD7, 3},
                          {page::kDocTypeSpare, 1, 1, 0, 0x9F, 0},
                          {7, 0, 0, 0, 0xFF, 0}};
    for (const Case& c : cases) {
        const page::OperationsFlagsRequest q = page::OperationsFlags(c.docType, nullptr, c.first, c.second, c.third);
        EXPECT_EQ(q.flags, c.flags) << "type " << c.docType;
        EXPECT_EQ(q.docTypeCode, c.code) << "type " << c.docType;
    }
}

}  // namespace
}  // namespace sorvel::test
