// Records and rows of the document types, the default record, image counts, the processing
// settings of a type and the log lines of the parameters.
#include "device/DocTypeParameters.h"

#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "device/ImageFormatRules.h"

namespace {

// Word indexes of the record.
constexpr DWORD kWordFirstSnippet = 27;
constexpr DWORD kWordPrinter = 127;
constexpr DWORD kWordOneDoc = 128;
constexpr DWORD kWordFeedingMode = 129;
constexpr DWORD kSnippetWords = 100;

constexpr uint32_t kFirmwarePirella = 0x02010003;
constexpr uint32_t kFirmwareMultiArea = 0x02010100;
constexpr uint32_t kFirmwareMultiAreaPirella = 0x02010200;
constexpr uint32_t kFirmwarePrintedRear = 0x0202010E;

ImageSpec Image(DWORD format, DWORD comp) { return ImageSpec{format, 0, 200, 256, comp}; }

const char* const kImageNames[4] = {"Front 1", "Front 2", "Rear  1", "Rear  2"};
const char* const kRowImageNames[4] = {"Front 1", "Front 2", "Rear 1", "Rear 2"};

}  // namespace

RecordWords WordsOf(const _DeviceParameters& record) {
    RecordWords words;
    std::memcpy(words.data(), &record, sizeof record);
    return words;
}

_DeviceParameters RecordOf(const RecordWords& words) {
    _DeviceParameters record;
    std::memcpy(&record, words.data(), sizeof record);
    return record;
}

_DeviceParameters DefaultDeviceParameters() {
    _DeviceParameters r{};
    r.MicrFont = 1;
    r.MicrSpaces = 2;
    r.MicrRejectSymbol = '?';
    r.ImgF1 = r.ImgR1 = Image(2, 75);
    r.ImgF2 = r.ImgR2 = Image(1, 4);
    r.FeedingMode = 1;
    return r;
}

DocTypeRow StoreDocTypeRow(const _DeviceParameters& record) {
    const RecordWords w = WordsOf(record);
    DocTypeRow row{};
    row[kEntryMicrEnable] = record.MicrEnable;
    row[kEntryMicrFont] = record.MicrFont;
    row[kEntryMicrSpaces] = record.MicrSpaces;
    row[kEntryMicrSaveSamples] = record.MicrSaveSamples;
    for (DWORD i = 4; i < kEntryPrinterEnable; ++i) row[i] = w[i];
    const DWORD printer = record.PrtEnable;
    row[kEntryPrinterEnable] = printer & kPrinterEnableMask;
    row[kEntryTrailingEdge] = (printer & kPrinterTrailingEdge) ? 1 : 0;
    row[kEntryPrintQuality] = printer >> kPrinterQualityShift & 0xFF;
    row[kEntryPirella] = (printer & kPrinterPirella) ? 1 : 0;
    row[kEntryVirtualEndorsement] = (printer & kPrinterVirtualEndorsement) ? 1 : 0;
    row[kEntryOneDoc] = record.OneDoc;
    for (DWORD i = 0; i < kSnippetWords; ++i) row[kEntryFirstSnippet + i] = w[kWordFirstSnippet + i];
    row[kEntryFeedingMode] = record.FeedingMode;
    return row;
}

_DeviceParameters BuildDocTypeRecord(const DocTypeRow& row) {
    RecordWords w{};
    w[0] = row[kEntryMicrEnable];
    w[1] = row[kEntryMicrFont];
    w[2] = row[kEntryMicrSaveSamples];
    w[3] = row[kEntryMicrSpaces];
    for (DWORD i = 4; i < kEntryPrinterEnable; ++i) w[i] = row[i];
    w[4] = static_cast<DWORD>(static_cast<int32_t>(static_cast<signed char>(row[kEntryRejectSymbol] & 0xFF)));
    for (DWORD i = 0; i < kSnippetWords; ++i) w[kWordFirstSnippet + i] = row[kEntryFirstSnippet + i];
    DWORD printer = 0;
    // An enabled printer always has bit 0; the multi-area bit comes only through the enable entry.
    if (row[kEntryPrinterEnable] != 0) {
        printer = (row[kEntryPrinterEnable] & kPrinterMultiArea) | (row[kEntryTrailingEdge] ? 3u : 1u) |
                  (row[kEntryPirella] ? kPrinterPirella : 0) |
                  (row[kEntryVirtualEndorsement] ? kPrinterVirtualEndorsement : 0) |
                  row[kEntryPrintQuality] << kPrinterQualityShift;
    }
    w[kWordPrinter] = printer;
    w[kWordOneDoc] = row[kEntryOneDoc];
    w[kWordFeedingMode] = row[kEntryFeedingMode];
    return RecordOf(w);
}

ImageCounts CountImages(const _DeviceParameters& record, uint32_t logSerial) {
    ImageCounts c;
    const ImageSpec* images[4] = {&record.ImgF1, &record.ImgF2, &record.ImgR1, &record.ImgR2};
    bool anyDecision = false;
    for (int side = 0; side < 2; ++side) {
        const ImageSpec& a = *images[2 * side];
        const ImageSpec& b = *images[2 * side + 1];
        const bool sideDecision = IsDecisionImage(a.Format) || IsDecisionImage(b.Format);
        anyDecision = anyDecision || sideDecision;
        for (const ImageSpec* image : {&a, &b}) {
            if (!IsImageEnabled(image->Format)) continue;
            ++c.total;
            ++c.perSide[side];
            if (sideDecision) ++c.decisionPerSide[side];
            if (side == 0) ++(IsFrankedImage(image->Format) ? c.franked : c.notFranked);
        }
    }
    if (c.total && anyDecision) c.decision = c.franked == c.total ? c.total : c.total - c.franked;
    LOG_LINE(logSerial, LOG_MESS, "-Image counters %u  (Franked %u, Decision %u)", c.total, c.franked, c.decision);
    return c;
}

uint32_t SetDocProcessing(const _DeviceParameters& r, const ProcessingInputs& in, ProcessingSettings& s,
                          uint32_t logSerial) {
    s = ProcessingSettings();
    uint32_t flags = 0;
    if (r.MicrEnable) {
        flags = kProcessMicr;
        s.micr = true;
        s.micrOcr = r.MicrFont >= 3 && r.MicrFont <= 5;
    }
    s.printer.printerEnabled = (r.PrtEnable & 1) != 0;
    if (s.printer.printerEnabled) {
        s.printer.printQuality = r.PrtEnable >> kPrinterQualityShift & 0xFF;
        s.printer.trailingEdge = (r.PrtEnable & kPrinterTrailingEdge) != 0;
        s.printer.pirella = (r.PrtEnable & kPrinterPirella) != 0;
        if (s.printer.pirella && in.firmware < kFirmwarePirella) {
            s.printer.pirella = false;
            LOG_LINE(logSerial, LOG_MESS, "-PRINTER Pirella is available from FW version %06x", kFirmwarePirella);
        }
        s.printer.virtualEndorsement = (r.PrtEnable & kPrinterVirtualEndorsement) != 0;
        s.printer.multiArea = (r.PrtEnable & kPrinterMultiArea) != 0;
        if (s.printer.multiArea && in.firmware < kFirmwareMultiArea) {
            s.printer.multiArea = false;
            LOG_LINE(logSerial, LOG_MESS, "-PRINTER MultiArea is available from FW version %06x", kFirmwareMultiArea);
        }
        if (s.printer.pirella && s.printer.multiArea && in.firmware < kFirmwareMultiAreaPirella) {
            s.printer.pirella = false;
            LOG_LINE(logSerial, LOG_MESS, "-PRINTER MultiArea Pirella is available from FW version %06x",
                     kFirmwareMultiAreaPirella);
        }
    }
    const ImageSpec* images[4] = {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2};
    for (int i = 0; i < 4; ++i) {
        s.formats[i] = FormatCode(images[i]->Format);
        if (IsImageEnabled(images[i]->Format)) ++s.imagesPerSide[i / 2];
    }
    s.decisionImages = CountImages(r, logSerial).decision != 0;
    for (uint32_t colour : in.acquisitionColour) s.highDefinition = s.highDefinition || colour == 6 || colour == 11;

    if (IsSideImageEnabled(r, true)) {
        flags |= kProcessFront;
        for (const SnippetSpec& snippet : r.Snippets) {
            if ((snippet.Enable & 0xFF) == 0 || snippet.Front == 0) continue;
            ++s.frontSnippets;
            s.frontFirstPass = true;
            if (in.mechanicalReversibility && (snippet.Enable & 0xFF00)) ++s.frontDecisionSnippets;
        }
        LOG_LINE(logSerial, LOG_MESS, "-FRONT SNIPPETS %d  [%d of %d] ", static_cast<int>(s.frontSnippets),
                 static_cast<int>(s.frontDecisionSnippets), static_cast<int>(s.frontSnippets));
        for (int i = 0; i < 2; ++i) {
            s.frontFranked[i] = IsFrankedImage(images[i]->Format);
            if (!IsImageEnabled(images[i]->Format)) continue;
            if (s.frontFranked[i]) s.frankingImages = true;
            else s.frontFirstPass = true;
        }
    }
    if (IsSideImageEnabled(r, false)) {
        flags |= kProcessRear;
        for (const SnippetSpec& snippet : r.Snippets) {
            if (snippet.Enable == 0 || snippet.Front != 0) continue;
            ++s.rearSnippets;
            if (in.mechanicalReversibility && (snippet.Enable & 0xFF00)) {
                flags |= kProcessRearDecisionSnippet;
                ++s.rearDecisionSnippets;
            }
        }
        LOG_LINE(logSerial, LOG_MESS, "-REAR  SNIPPETS %d  [%d of %d] ", static_cast<int>(s.rearSnippets),
                 static_cast<int>(s.rearDecisionSnippets), static_cast<int>(s.rearSnippets));
        s.rearPrinted = IsPrintedImage(r.ImgR1.Format) || IsPrintedImage(r.ImgR2.Format);
        if (s.rearPrinted && in.firmware < kFirmwarePrintedRear) {
            s.rearPrinted = false;
            LOG_LINE(logSerial, LOG_MESS, "-m_bPrintedRequestedRear not supported : forcing to FALSE");
        }
        if (s.rearPrinted) LOG_LINE(logSerial, LOG_MESS, "-REAR PRINTED IMAGE REQUESTED");
    }
    s.decisionSnippets = s.frontDecisionSnippets || s.rearDecisionSnippets;
    if (s.micr && s.micrOcr && in.fontOverrideInForce) {
        if (!IsSideImageEnabled(r, true)) {
            flags |= kProcessFront;
            s.frontImageForMicrOcr = true;
            LOG_LINE(logSerial, LOG_MESS, "-MICR+OCR: Enable Front image");
        } else if (!s.frontFirstPass) {
            s.frontFirstPass = true;
            LOG_LINE(logSerial, LOG_MESS, "-MICR+OCR: Enable Front image on 1st pass");
        }
    }
    LOG_LINE(logSerial, LOG_MESS, "-SetDocProcessing(Flags=0x%X)", flags);
    return flags;
}

void TraceDeviceParameters(const _DeviceParameters& r, uint32_t tag) {
    LOG_LINE(tag, LOG_MESS, "-Device Parameter's members :");
    LOG_LINE(tag, LOG_MESS, "-MICR Enabling : %d", static_cast<int>(r.MicrEnable));
    LOG_LINE(tag, LOG_MESS, "-MICR Font : %d", static_cast<int>(r.MicrFont));
    LOG_LINE(tag, LOG_MESS, "-MICR Save Samples : %d", static_cast<int>(r.MicrSaveSamples));
    LOG_LINE(tag, LOG_MESS, "-MICR Reject Symbol : '%c'", static_cast<char>(r.MicrRejectSymbol));
    LOG_LINE(tag, LOG_MESS, "-MICR nReserved : %d", static_cast<int>(r.Reserved1));
    LOG_LINE(tag, LOG_MESS, "-MICR bReserved : %d", static_cast<int>(r.Reserved2));
    LOG_LINE(tag, LOG_MESS, "-MICR Spaces : %d", static_cast<int>(r.MicrSpaces));
    const ImageSpec* images[4] = {&r.ImgF1, &r.ImgF2, &r.ImgR1, &r.ImgR2};
    for (int i = 0; i < 4; ++i) {
        const ImageSpec& m = *images[i];
        LOG_LINE(tag, LOG_MESS, "-IMAGE %s - Format: 0x%08X, Paging: %d, Resolution: %d, ColorDepth: %d,Threshold: %d",
                 kImageNames[i], m.Format, static_cast<int>(m.Paging), static_cast<int>(m.Resolution),
                 static_cast<int>(m.Clr), static_cast<int>(m.Comp));
    }
    for (unsigned i = 0; i < 10; ++i) {
        const SnippetSpec& s = r.Snippets[i];
        LOG_LINE(tag, LOG_MESS,
                 "-Snippet 0x%08X - Enable: %d, Front: %d, X: %d, Y: %d, W: %d, H: %d, O: %d, Clr: %d, Mm: %d", i,
                 static_cast<int>(s.Enable), static_cast<int>(s.Front), static_cast<int>(s.XPos),
                 static_cast<int>(s.YPos), static_cast<int>(s.Width), static_cast<int>(s.Height),
                 static_cast<int>(s.Orientation), static_cast<int>(s.Color), static_cast<int>(s.mm));
    }
    LOG_LINE(tag, LOG_MESS, "-PRINTER Enabling : 0x%08x", r.PrtEnable);
    LOG_LINE(tag, LOG_MESS, "-WORKING MODE OneDoc : %d", static_cast<int>(r.OneDoc));
    LOG_LINE(tag, LOG_MESS, "-WORKING MODE FeedingMode : %d", static_cast<int>(r.FeedingMode));
}

void TraceDocTypeParameter(uint32_t t, uint32_t index, DWORD v, uint32_t tag) {
    static const char* const kMicr[] = {
        "MICR Enabling : ",  "MICR Font : ",     "MICR Spaces : ", "MICR Save Samples : ", nullptr,
        "MICR nReserved : ", "MICR bReserved : "};
    static const char* const kImage[] = {"Format: ", "Paging: ", "Resolution: ", "ColorDepth: ", "Threshold: "};
    static const char* const kPrinter[] = {
        "PRINTER Enabling : ",         "PRINTER  Trailing/Leading: ", "PRINTER Quality : ",
        "PRINTER Pirella Enabling : ", "PRINTER  Virtual Enabling: ", "WORKING MODE OneDoc : "};
    static const char* const kSnippet[] = {
        "Enable: ", "Front: ",      " X position: ", "Y position: ", "Width: ",
        "Height: ", "Orentation: ", "Color: ",       nullptr,        "Millimeters: "};
    if (index == kEntryRejectSymbol) {
        LOG_LINE(tag, LOG_MESS, "-DOC TYPE %u - MICR Reject Symbol : '%c'", t, static_cast<char>(v));
        return;
    }
    char label[64];
    bool hex = false;
    if (index < kEntryFirstImage) {
        std::snprintf(label, sizeof label, "%s", kMicr[index]);
    } else if (index < kEntryPrinterEnable) {
        const uint32_t k = index - kEntryFirstImage;
        std::snprintf(label, sizeof label, "IMAGE %s - %s", kRowImageNames[k / 5], kImage[k % 5]);
        hex = k % 5 == 0;
    } else if (index < kEntryFirstSnippet) {
        std::snprintf(label, sizeof label, "%s", kPrinter[index - kEntryPrinterEnable]);
    } else if (index < kEntryFeedingMode) {
        const uint32_t k = index - kEntryFirstSnippet;
        if (!kSnippet[k % 10]) return;  // the compression word is not traced
        std::snprintf(label, sizeof label, "Snippet %u - %s", k / 10 + 1, kSnippet[k % 10]);
    } else if (index == kEntryFeedingMode) {
        std::snprintf(label, sizeof label, "WORKING MODE FeedingMode : ");
    } else {
        return;
    }
    if (hex) LOG_LINE(tag, LOG_MESS, "-DOC TYPE %u - %s0x%08X", t, label, v);
    else LOG_LINE(tag, LOG_MESS, "-DOC TYPE %u - %s%u", t, label, v);
}
