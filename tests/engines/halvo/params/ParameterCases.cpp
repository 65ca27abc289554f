// The device-parameter records of the Halvo checks.
#include "params/ParameterCases.h"

#include <cstring>

#include "params/ParameterCaseRecords.h"

namespace sorvel::test {

const std::vector<ParameterCase>& ParameterCases() {
    static const std::vector<ParameterCase> cases = {
        {"grey both sides", [](auto&, auto&) {}, nullptr, {{1, 1}, {200, 200}}},
        {"MICR font 9", [](auto& r, auto&) { r.MicrEnable = 1, r.MicrFont = 9; }, kOutOfRange, {}},
        {"MICR spacing 3", [](auto& r, auto&) { r.MicrEnable = 1, r.MicrSpaces = 3; }, kOutOfRange, {}},
        {"reject symbol 50", [](auto& r, auto&) { r.MicrEnable = 1, r.MicrRejectSymbol = 50; }, kOutOfRange, {}},
        {"infrared MICR+OCR font",
         [](auto& r, auto& f) { r.MicrEnable = 1, r.MicrFont = 8, f.ocrEngineStarted = 1; },
         "MICR+OCR IR not avalilable on Kvx",
         {}},
        {"G4 beside a drop-out",
         [](auto& r, auto&) { r.ImgF1 = Image(1, 200, 4), r.ImgF2 = Image(7, 200, 4); },
         kOutOfRange,
         {}},
        {"JPEG grey beside PNG fast colour",
         [](auto& r, auto&) { r.ImgF2 = Image(24, 200, 5); },
         nullptr,
         {{2, 1}, {300, 200}}},
        {"true colour on a full-speed host", [](auto& r, auto&) { r.ImgF1 = Image(10); }, kOutOfRange, {}},
        {"true colour on a high-speed host",
         [](auto& r, auto& f) { r.ImgF1 = Image(10), f.maxPacketSize = 512; },
         nullptr,
         {{6, 6}, {300, 300}}},
        {"ultraviolet never", [](auto& r, auto& f) { r.ImgF1 = Image(17), f.maxPacketSize = 512; }, kOutOfRange, {}},
        {"resolution 150", [](auto& r, auto&) { r.ImgF1.Resolution = 150; }, kOutOfRange, {}},
        {"fast colour in 64 levels", [](auto& r, auto&) { r.ImgF1 = Image(6), r.ImgF1.Clr = 64; }, kOutOfRange, {}},
        {"G4 quality 10", [](auto& r, auto&) { r.ImgF1 = Image(1, 200, 10); }, kOutOfRange, {}},
        {"front G4, no rear",
         [](auto& r, auto&) { r.ImgF1 = Image(1, 200, 4), r.ImgR1 = Image(0); },
         nullptr,
         {{1, 0}, {200, 300}}},
        {"MICR+OCR at 100 dpi",
         [](auto& r, auto& f) { r.MicrEnable = 1, r.MicrFont = 3, r.ImgF1.Resolution = 100, f.modelsState = 2; },
         nullptr,
         {{1, 1}, {200, 200}}},
        {"MICR+OCR without front image",
         [](auto& r, auto& f) {
             r.MicrEnable = 1, r.MicrFont = 4, r.ImgF1 = Image(0), f.ocrEngineStarted = 1, f.fontReplacement = false;
         },
         "MICR+OCR needs Front image enabled",
         {}},
        {"replaced font without front image",
         [](auto& r, auto& f) { r.MicrEnable = 1, r.MicrFont = 1, r.ImgF1 = Image(0), f.ocrEngineStarted = 1; },
         nullptr,
         {{0, 1}, {300, 200}}},
        {"MICR+OCR without libraries",
         [](auto& r, auto&) { r.MicrEnable = 1, r.MicrFont = 5; },
         "MICR+OCR needs OCR libraries. (0)",
         {}},
        {"front snippet raises the front",
         [](auto& r, auto& f) { r.Snippets[0] = Snippet(1, true), f.snippetFrontResolution = 300; },
         nullptr,
         {{1, 1}, {300, 200}}},
        {"rear snippet above the maximum",
         [](auto& r, auto& f) { r.Snippets[0] = Snippet(1, false), f.snippetRearResolution = 600; },
         nullptr,
         {{1, 1}, {200, 300}}},
        {"decision snippet, one pocket", [](auto& r, auto&) { r.Snippets[0] = Snippet(0x101, true); }, kOutOfRange, {}},
        {"decision snippet, two pockets",
         [](auto& r, auto& f) { r.Snippets[0] = Snippet(0x101, true), f.pockets = 2; },
         nullptr,
         {{1, 1}, {200, 200}}},
        {"snippet enable 2", [](auto& r, auto&) { r.Snippets[3] = Snippet(2, true); }, kOutOfRange, {}},
        {"snippet orientation 8",
         [](auto& r, auto&) { r.Snippets[0] = Snippet(1, true), r.Snippets[0].Orientation = 8; },
         kOutOfRange,
         {}},
        {"colour snippet on a grey side",
         [](auto& r, auto&) { r.Snippets[0] = Snippet(1, true, 2); },
         "Snippet color options doesn't match the acquisition color",
         {}},
        {"colour snippet on a colour side",
         [](auto& r, auto&) { r.Snippets[0] = Snippet(1, true, 2), r.ImgF1 = Image(6); },
         nullptr,
         {{2, 1}, {300, 200}}},
        {"feeding mode 0", [](auto& r, auto&) { r.FeedingMode = 0; }, kOutOfRange, {}},
        {"franked rear", [](auto& r, auto&) { r.ImgR1.Format |= kImageFranked; }, kOutOfRange, {}},
        {"franked front for decision",
         [](auto& r, auto& f) { r.ImgF1.Format |= kImageFranked | kImageDecision, r.ImgR1 = Image(0), f.pockets = 2; },
         kOutOfRange,
         {}},
        {"printer quality 3", [](auto& r, auto&) { r.PrtEnable = 1 | 3 << 8; }, "PRINTER quality out of range (3)", {}},
        {"quality 1 without its head",
         [](auto& r, auto& f) { r.PrtEnable = 1 | 1 << 8, f.printerPresent = true; },
         "PRINTER quality not available for this kind of printer (0)",
         {}},
        {"quality 1 with its head",
         [](auto& r, auto& f) { r.PrtEnable = 1 | 1 << 8, f.printerPresent = true, f.printHeadType = 1; },
         nullptr,
         {{1, 1}, {200, 200}}},
        {"virtual endorsement without rear image",
         [](auto& r, auto&) { r.PrtEnable = 1 | kPrinterVirtualEndorsement, r.ImgR1 = Image(0); },
         "VirtualEndorsement needs Rear image enabled",
         {}},
        {"virtual endorsement with a rear decision snippet",
         [](auto& r, auto& f) {
             r.PrtEnable = 1 | kPrinterVirtualEndorsement, r.Snippets[1] = Snippet(0x101, false), f.pockets = 2;
         },
         "VirtualEndorsement is not compatible with Rear snippet for decision",
         {}},
        {"per-document print with MICR+OCR in true colour",
         [](auto& r, auto& f) {
             r.PrtEnable = 1 | kPrinterPirella, r.MicrEnable = 1, r.MicrFont = 3, r.ImgR1 = Image(11);
             f.ocrEngineStarted = 1, f.maxPacketSize = 512;
         },
         "PRINTER Pirella and MICR+OCR not compatible with TrueColor",
         {}},
        {"per-document print from a decision snippet in true colour",
         [](auto& r, auto& f) {
             r.PrtEnable = 1 | kPrinterPirella, r.ImgR1 = Image(11), r.Snippets[0] = Snippet(0x101, true),
             f.maxPacketSize = 512;
         },
         "PRINTER Pirella from Img not compatible with TrueColor",
         {}},
        {"printer off skips the printer rules",
         [](auto& r, auto& f) {
             r.PrtEnable = 3 << 8 | kPrinterPirella, r.ImgR1 = Image(11), r.Snippets[0] = Snippet(0x101, true),
             f.maxPacketSize = 512;
         },
         nullptr,
         {{6, 6}, {300, 300}}},
        {"colour front on a green-only sensor",
         [](auto& r, auto& f) { r.ImgF1 = Image(6), f.sensor.greenOnly = true; },
         "IMAGE Front format is not compatible with the sensor",
         {}},
        {"colour rear on a green sensor with infrared",
         [](auto& r, auto& f) { r.ImgR1 = Image(5), f.sensor.greenInfrared = true; },
         "IMAGE Rear format is not compatible with the sensor",
         {}},
        {"colour on an RGB sensor with infrared",
         [](auto& r, auto& f) { r.ImgR1 = Image(5), f.sensor.rgbInfrared = true; },
         nullptr,
         {{1, 2}, {200, 300}}},
    };
    return cases;
}

namespace {

static_assert(sizeof(_DeviceParameters) == kParameterRecordBytes);

ParameterRecordBytes BytesOf(const _DeviceParameters& record) {
    ParameterRecordBytes bytes;
    std::memcpy(bytes.data(), &record, bytes.size());
    return bytes;
}

}  // namespace

std::vector<ParameterCaseRecord> FullSpeedScannerCases(bool micrOcrAvailable) {
    halvo::ParameterFacts device;
    if (micrOcrAvailable) device.modelsState = 2;
    std::vector<ParameterCaseRecord> cases;
    for (const ParameterCase& c : ParameterCases()) {
        halvo::ParameterFacts facts;
        _DeviceParameters record = BaseRecord();
        c.set(record, facts);
        // The magnetic-plus-optical facts count only for a record that reads the code line.
        if (!record.MicrEnable) {
            facts.ocrEngineStarted = device.ocrEngineStarted;
            facts.modelsState = device.modelsState;
        }
        if (!SameFacts(facts, device)) continue;
        cases.push_back({c.name,
                         BytesOf(record),
                         c.refusal,
                         {c.acquired.colour[0], c.acquired.colour[1]},
                         {c.acquired.resolution[0], c.acquired.resolution[1]}});
    }
    return cases;
}

ParameterRecordBytes BaseRecordBytes() { return BytesOf(BaseRecord()); }

bool SameFacts(const halvo::ParameterFacts& a, const halvo::ParameterFacts& b) {
    return a.maxPacketSize == b.maxPacketSize && a.sensor.greenOnly == b.sensor.greenOnly &&
           a.sensor.greenInfrared == b.sensor.greenInfrared && a.sensor.rgbInfrared == b.sensor.rgbInfrared &&
           a.printerPresent == b.printerPresent && a.printHeadType == b.printHeadType && a.pockets == b.pockets &&
           a.ocrEngineStarted == b.ocrEngineStarted && a.modelsState == b.modelsState &&
           a.fontReplacement == b.fontReplacement && a.snippetFrontResolution == b.snippetFrontResolution &&
           a.snippetRearResolution == b.snippetRearResolution;
}

}  // namespace sorvel::test
