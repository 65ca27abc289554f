// The Halvo document-processing flags and the run's template.
#include "halvo/documents/HalvoDocProcessing.h"

#include "common/EventLogger.h"
#include "device/ImageFormatRules.h"

namespace halvo {

namespace {

constexpr uint32_t kTrueColour = 6;
constexpr DWORD kSnippetOcrShift = 8;

}  // namespace

DocProcessing SetDocProcessing(const _DeviceParameters& record, const DocProcessingInputs& in, uint32_t logSerial) {
    DocProcessing p;
    ProcessingSettings& s = p.settings;
    uint16_t flags = 0;
    if (record.MicrEnable) {
        flags |= kDocMicr;
        s.micr = true;
    }
    const DWORD printer = record.PrtEnable;
    if ((printer & kPrinterEnableMask) && !(printer & kPrinterOff)) {
        flags = static_cast<uint16_t>((flags | kDocPrinting) & ~kDocPrintingOff);
        if (printer & kPrinterTrailingEdge) flags |= kDocPrintTrailingEdge;
        if (printer & kPrinterPirella) flags |= kDocPrintPirella;
        s.printer.printerEnabled = true;
        s.printer.trailingEdge = (printer & kPrinterTrailingEdge) != 0;
        s.printer.pirella = (printer & kPrinterPirella) != 0;
        p.purgePrinter = true;
    }
    s.printer.virtualEndorsement = (printer & kPrinterOff) != 0;
    const ImageSpec* images[4] = {&record.ImgF1, &record.ImgF2, &record.ImgR1, &record.ImgR2};
    for (int i = 0; i < 4; ++i) {
        s.formats[i] = FormatCode(images[i]->Format);
        if (s.formats[i]) ++s.imagesPerSide[i / 2];
    }
    // The decision images are the rear's when it has one, else the front's.
    const bool rearDecision = IsDecisionImage(record.ImgR1.Format) || IsDecisionImage(record.ImgR2.Format);
    const bool frontDecision =
        !rearDecision && (IsDecisionImage(record.ImgF1.Format) || IsDecisionImage(record.ImgF2.Format));
    p.decisionImages = CountImages(record, logSerial).decision;
    s.decisionImages = (rearDecision || frontDecision) && p.decisionImages > 0;
    p.part.frankingComputed = false;
    p.trueColour = in.colourMode[0] == kTrueColour || in.colourMode[1] == kTrueColour;
    s.highDefinition = p.trueColour;

    // Snippets of each side, and those of them for optical reading (their enable word's second byte).
    for (const SnippetSpec& snippet : record.Snippets) {
        if ((snippet.Enable & 0xFF) == 0) continue;
        const int side = snippet.Front ? 0 : 1;
        ++p.part.snippets[side];
        if ((snippet.Enable >> kSnippetOcrShift) & 0xFF) ++p.part.ocrSnippets[side];
    }
    const bool front = s.imagesPerSide[0] > 0;
    if (front) {
        flags |= kDocFront;
        if (in.colourMode[0] == kTrueColour) flags |= kDocFrontTrueColour;
        s.frontSnippets = p.part.snippets[0];
        s.frontDecisionSnippets = p.part.ocrSnippets[0];
        if (p.part.ocrSnippets[0]) flags |= kDocFrontOcr;
        for (int i = 0; i < 2; ++i) {
            if (!s.formats[i]) continue;
            s.frontFranked[i] = IsFrankedImage(images[i]->Format);
            if (s.frontFranked[i]) p.part.frontSecondPass = true;
            else s.frontFirstPass = true;
        }
        if (p.part.snippets[0]) s.frontFirstPass = true;
        s.frankingImages = p.part.frontSecondPass;
    }
    LOG_LINE(logSerial, LOG_MESS, "-FRONT SNIPPETS %d  [%d of %d] ", front && p.part.snippets[0] ? 1 : 0,
             static_cast<int>(p.part.ocrSnippets[0]), static_cast<int>(p.part.snippets[0]));
    const bool rear = s.imagesPerSide[1] > 0;
    if (rear) {
        flags |= kDocRear;
        if (in.colourMode[1] == kTrueColour) flags |= kDocRearTrueColour;
        s.rearSnippets = p.part.snippets[1];
        s.rearDecisionSnippets = p.part.ocrSnippets[1];
        if (p.part.ocrSnippets[1]) flags |= kDocRearOcr;
        s.rearPrinted = IsPrintedImage(record.ImgR1.Format) || IsPrintedImage(record.ImgR2.Format);
    }
    LOG_LINE(logSerial, LOG_MESS, "-REAR  SNIPPETS %d  [%d of %d] ", rear && p.part.snippets[1] ? 1 : 0,
             static_cast<int>(p.part.ocrSnippets[1]), static_cast<int>(p.part.snippets[1]));
    s.decisionSnippets = s.frontDecisionSnippets + s.rearDecisionSnippets > 0;

    if (record.MicrEnable && in.micrOcrOn) {
        const bool ocrSnippet = (front && p.part.ocrSnippets[0]) || (rear && p.part.ocrSnippets[1]);
        if ((in.pockets == 2 || (printer & kPrinterPirella)) && !ocrSnippet)
            flags |= kDocMicrOcrDecision | kDocFrontOcr;
        if (in.micrOcrActive) {
            s.micrOcr = true;
            if (!front) {
                flags |= kDocFront;
                p.frontOnlyForCodeline = true;
                s.frontImageForMicrOcr = true;
                s.frontFirstPass = true;
                LOG_LINE(logSerial, LOG_MESS, "-MICR+OCR: Enable Front image");
            } else if (!s.frontFirstPass) {
                s.frontFirstPass = true;
                LOG_LINE(logSerial, LOG_MESS, "-MICR+OCR: Enable Front image on 1st pass");
            }
        }
    }
    p.flags = flags;
    LOG_LINE(logSerial, LOG_MESS, "-SetDocProcessing(Flags=0x%X)", flags);
    return p;
}

}  // namespace halvo
