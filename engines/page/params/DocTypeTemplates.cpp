// A page-scanner document type's template and its operations-flags request.
#include "page/params/DocTypeTemplates.h"

#include "common/EventLogger.h"
#include "device/ImageFormatRules.h"
#include "halvo/protocol/Requests.h"

namespace page {

namespace {

constexpr uint32_t kTrueColourMode = 6;
constexpr DWORD kFirstOcrFont = 3;
constexpr DWORD kLastOcrFont = 5;

// Absent things of a document, each a bit of request 96.
constexpr uint8_t kNoMicr = 0x01;
constexpr uint8_t kNoFirstPassFront = 0x02;
constexpr uint8_t kNoRearImages = 0x04;
constexpr uint8_t kNoFrankedFront = 0x10;
constexpr uint8_t kNoPrinting = 0x80;
constexpr uint8_t kNothingOfADocument = kNoMicr | kNoFirstPassFront | kNoRearImages | kNoFrankedFront | kNoPrinting;

}  // namespace

DocTypeTemplate SetDocTypeProcessing(const _DeviceParameters& r, const TemplateInputs& in, uint32_t logSerial) {
    DocTypeTemplate t;
    ProcessingSettings& s = t.settings;
    if (r.MicrEnable) {
        t.imageFlags = kImageFlagMicr;
        s.micr = true;
        s.micrOcr = r.MicrFont >= kFirstOcrFont && r.MicrFont <= kLastOcrFont;
    }
    s.printer.printerEnabled = (r.PrtEnable & kPrinterEnableMask) != 0;
    if (s.printer.printerEnabled) {
        s.printer.printQuality = r.PrtEnable >> kPrinterQualityShift & 0xFF;
        s.printer.trailingEdge = (r.PrtEnable & kPrinterTrailingEdge) != 0;
        s.printer.pirella = (r.PrtEnable & kPrinterPirella) != 0;
        s.printer.virtualEndorsement = (r.PrtEnable & kPrinterVirtualEndorsement) != 0;
    }
    const ImageSpec* images[4] = {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2};
    bool decision[2] = {};
    for (int i = 0; i < 4; ++i) {
        s.formats[i] = FormatCode(images[i]->Format);
        if (!IsImageEnabled(images[i]->Format)) continue;
        ++s.imagesPerSide[i / 2];
        decision[i / 2] = decision[i / 2] || IsDecisionImage(images[i]->Format);
    }
    // The rear decides when one of its images carries the decision flag, else the front may.
    t.decisionRear = decision[1];
    t.decisionImage[1] = decision[1];
    t.decisionImage[0] = !decision[1] && decision[0];
    t.decisionImageCount = CountImages(r, logSerial).decision;
    s.decisionImages = t.decisionImageCount != 0;
    s.highDefinition = in.colourMode[0] == kTrueColourMode || in.colourMode[1] == kTrueColourMode;

    uint32_t* const counts[2] = {&s.frontSnippets, &s.rearSnippets};
    uint32_t* const decisionCounts[2] = {&s.frontDecisionSnippets, &s.rearDecisionSnippets};
    for (int side = 0; side < 2; ++side) {
        t.sideImages[side] = s.imagesPerSide[side] != 0;
        if (t.sideImages[side]) {
            t.imageFlags |= side == 0 ? kImageFlagFront : kImageFlagRear;
            for (const SnippetSpec& snippet : r.Snippets) {
                if (snippet.Enable == 0 || (snippet.Front != 0) != (side == 0)) continue;
                ++*counts[side];
                if (in.mechanicalReversibility && snippet.Enable == kSnippetForDecision) ++*decisionCounts[side];
            }
            if (side == 1 && s.rearDecisionSnippets) t.imageFlags |= kImageFlagRearDecisionSnippet;
        }
        LOG_LINE(logSerial, LOG_MESS, side == 0 ? "-FRONT SNIPPETS %d, [%d of %d] " : "-REAR SNIPPETS %d, [%d of %d] ",
                 *counts[side] ? 1 : 0, static_cast<int>(*decisionCounts[side]), static_cast<int>(*counts[side]));
    }
    if (t.sideImages[0]) {
        for (int i = 0; i < 2; ++i) {
            if (!IsImageEnabled(images[i]->Format)) continue;
            s.frontFranked[i] = IsFrankedImage(images[i]->Format);
            if (s.frontFranked[i]) s.frankingImages = true;
            else s.frontFirstPass = true;
        }
        if (s.frontSnippets) s.frontFirstPass = true;
    }
    s.decisionSnippets = s.frontDecisionSnippets + s.rearDecisionSnippets > 0;

    if (s.micr && s.micrOcr && in.forcedFrontImage) {
        if (!t.sideImages[0]) {
            t.imageFlags |= kImageFlagFront;
            t.sideImages[0] = true;
            s.frontImageForMicrOcr = true;
            s.frontFirstPass = true;
            LOG_LINE(logSerial, LOG_MESS, "-MICR+OCR: Enable Front image");
        } else if (!s.frontFirstPass) {
            s.frontFirstPass = true;
            LOG_LINE(logSerial, LOG_MESS, "-MICR+OCR: Enable Front image on 1st pass");
        }
    }
    return t;
}

uint16_t DocTypeCode(uint32_t docType) {
    switch (docType) {
        case kDocTypeCheque: return 1;
        case kDocTypeCard: return 2;
        case kDocTypePage: return 3;
        default: return 0;
    }
}

uint8_t OperationsFlags(const OperationsDocument* d, uint32_t first, uint32_t second, uint32_t third) {
    uint8_t flags = kNothingOfADocument;
    if (d) {
        flags = 0;
        if (!d->magneticReading) flags |= kNoMicr;
        if (!d->frontAcquired) flags |= kNoFirstPassFront;
        if (!d->rearAcquired) flags |= kNoRearImages;
        if (!d->frontOutput) flags |= kNoFrankedFront;
        if (!d->endorsement) flags |= kNoPrinting;
    }
    return static_cast<uint8_t>(flags | halvo::OperationsCallerFlags(first, second, third));
}

OperationsFlagsRequest OperationsFlags(uint32_t docType, const DocTypeTemplate* t, uint32_t first, uint32_t second,
                                       uint32_t third) {
    OperationsDocument d;
    if (t) {
        const ProcessingSettings& s = t->settings;
        d = OperationsDocument{s.micr, s.frontFirstPass, t->sideImages[1], s.frankingImages, s.printer.printerEnabled};
    }
    return OperationsFlagsRequest{OperationsFlags(t ? &d : nullptr, first, second, third), DocTypeCode(docType)};
}

}  // namespace page
