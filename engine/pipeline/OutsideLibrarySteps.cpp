// The outside libraries' steps of a side, with the log lines of each.
#include "pipeline/OutsideLibrarySteps.h"

#include <climits>
#include <cmath>

#include "common/EventLogger.h"
#include "compression/CompressionImages.h"
#include "compression/DocumentCropper.h"
#include "compression/NativeConverters.h"
#include "compression/Reductions.h"
#include "device/DocumentCodelines.h"
#include "device/OutsideEntries.h"
#include "device/OutsideLibraries.h"
#include "framework/CompressionDevice.h"
#include "imaging/ColourConversions.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/EngineMemory.h"

using namespace compression;

namespace {

// The key the print-quality analysis reads its settings from, and its length.
constexpr char kPqaRegistryKey[] = "SOFTWARE\\Corvan\\SorvelApi\\LxEngine";
constexpr int kPqaRegistryKeyLength = sizeof kPqaRegistryKey - 1;
constexpr uint32_t kUpOcrCodelineSize = 256;
constexpr uint32_t kMoeCodelineSize = 512;
// Money-order document classes: 11 searches the code line, below 10 names the document type.
constexpr uint32_t kMoeCodelineSearch = 11;
constexpr uint32_t kMoeFirstClassWithoutType = 10;

template <typename Fn>
Fn EntryOf(const COutsideLibraries& libraries, COutsideLibraries::Entry entry) {
    return reinterpret_cast<Fn>(libraries.Get(entry));
}

// The bytes of a packed DIB: header, palette and pixels.
uint32_t DibTotalSize(const BYTE* dib) {
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(dib);
    return uint32_t(imaging::kDibHeaderSize + imaging::PaletteSize(header.bitCount)) + header.imageSize;
}

// A library's level as the integer the event carries; what no integer holds is 0.
int LevelOf(float value) {
    return std::isfinite(value) && value > float(INT_MIN) && value < float(INT_MAX) ? int(value) : 0;
}

// The grey image the libraries read; `colourSource` is 0 for a luminance copy of true colour.
WorkImage GreySourceOf(const OutsideStepSide& side, int& colourSource, uint32_t logSerial) {
    colourSource = 1;
    BYTE* image = side.cropped;
    const uint32_t code = GetReductionCode(2, 1, 200, side.acquisitionDpi);
    switch (side.colourMode) {
        case 2:
            return ReduceWorkImage(WorkImage::FromLibrary([&](imaging::WorkMemory& out) {
                                       return FastColorToGrayDib(image, out, 200, side.colourPhase);
                                   }),
                                   code, logSerial);
        case 3:
        case 4:
        case 5:
        case 9:
            return ReduceWorkImage(WorkImage::FromLibrary([&](imaging::WorkMemory& out) {
                                       return SplitTwoChannelEven(image, out, side.colourPhase, 200);
                                   }),
                                   code, logSerial);
        case 6:
            colourSource = 0;
            return WorkImage::FromConverter([&](BmpImage& bmp) {
                return NativeToChannelDib(side.layoutSide, image, bmp, side.colourPhase, kChannelLuminance, 300);
            });
        default: return WorkImage(image);
    }
}

void ReadMicroPerforation(ICompressionDevice& device, CDocumentCodelines& codelines, const OutsideStepSide& side,
                          const BYTE* dib, uint32_t size, int colourSource) {
    const COutsideLibraries& libraries = device.OutsideLibraries();
    const auto setImage = EntryOf<UpOcrSetImageFn>(
        libraries, side.front ? COutsideLibraries::OCR_setFrontImageMeMicr : COutsideLibraries::OCR_setRearImageMeMicr);
    if (!setImage) return;
    char codeline[kUpOcrCodelineSize] = {};
    codelines.ReturnMICRCodeline(side.documentId, codeline, sizeof codeline);
    const char* serial = device.SerialNumber();
    if (!setImage(side.documentId, dib, size, colourSource, serial, codeline, kUpOcrCodelineSize)) return;
    // Strings 0, 1 and 2 of the document: rear, front, OCR-B.
    constexpr COutsideLibraries::Entry kGetters[] = {COutsideLibraries::OCR_getUPerfRearMe,
                                                     COutsideLibraries::OCR_getUPerfFrontMe,
                                                     COutsideLibraries::OCR_getOCRBFrontMe};
    for (uint32_t i = 0; i < 3; ++i) {
        char text[kUpOcrStringSize + 1] = {};
        if (const auto get = EntryOf<UpOcrGetStringFn>(libraries, kGetters[i])) get(text, kUpOcrStringSize, serial);
        text[kUpOcrStringSize] = '\0';
        codelines.setMicroPerforationString(side.documentId, text, kUpOcrStringSize, i);
    }
    device.PostBridgeEvent(CBridgeThread::kMicroPerforation, side.documentId, nullptr);
}

void AnalysePrintQuality(ICompressionDevice& device, const BYTE* dib, uint32_t size, int colourSource) {
    const COutsideLibraries& libraries = device.OutsideLibraries();
    if (const auto setKey = EntryOf<PqaSetRegistryEngineFn>(libraries, COutsideLibraries::PQA_setRegistryEngine))
        setKey(kPqaRegistryKey, kPqaRegistryKeyLength);
    const auto setImage = EntryOf<PqaSetImageFn>(libraries, COutsideLibraries::PQA_setImage);
    const auto analyse = EntryOf<PqaMakeAnalysisFn>(libraries, COutsideLibraries::PQA_makeAnalysis);
    if (!setImage || !setImage(dib, size, colourSource) || !analyse || !analyse()) return;
    const auto alarm = EntryOf<PqaGetAlarmStatusFn>(libraries, COutsideLibraries::PQA_getAlarmStatus);
    const auto nozzles = EntryOf<PqaGetLevelFn>(libraries, COutsideLibraries::PQA_getNozzlesStatus);
    const auto darkness = EntryOf<PqaGetLevelFn>(libraries, COutsideLibraries::PQA_getDarknessStatus);
    if (!alarm || !nozzles || !darkness) return;
    const uint32_t packed = (uint32_t(alarm()) & 0xFF) << 16 | (uint32_t(LevelOf(nozzles())) & 0xFF) << 8 |
                            (uint32_t(LevelOf(darkness())) & 0xFF);
    device.PostBridgeEvent(CBridgeThread::kPrintQuality, packed, nullptr);
}

}  // namespace

void ReadMicroPerforationAndPrintQuality(ICompressionDevice& device, CDocumentCodelines& codelines,
                                         const OutsideStepSide& side, const ExtendedParameters& extended) {
    const COutsideLibraries& libraries = device.OutsideLibraries();
    const auto enabled = EntryOf<PqaIsEnabledFn>(libraries, COutsideLibraries::PQA_isPQAEnabled);
    const auto loadRegistry = EntryOf<PqaSetLoadRegistryFn>(libraries, COutsideLibraries::PQA_setLoadRegistry);
    const bool analysis = enabled && loadRegistry && enabled();
    if (analysis) loadRegistry(1);
    if (!extended.useMicroPerforationOcr && !(analysis && !side.front)) return;

    const uint32_t serial = device.LogSerial();
    const uint32_t start = GetPerformanceTimeMs();
    int colourSource = 1;
    const WorkImage source = GreySourceOf(side, colourSource, serial);
    if (!source) {
        LOG_LINE(serial, LOG_ERROR, "MICROPERFORATION ID %u: no grey image of the side", side.documentId);
        return;
    }
    const uint32_t size = DibTotalSize(source.Dib());
    ReadMicroPerforation(device, codelines, side, source.Dib(), size, colourSource);
    if (analysis) AnalysePrintQuality(device, source.Dib(), size, colourSource);
    LOG_LINE(serial, LOG_MESS, "MICROPERFORATION OVERHEAD (%.2fms)", double(GetPerformanceTimeMs() - start));
}

void ApplyMoneyOrderFilter(ICompressionDevice& device, CDocumentCodelines& codelines, const OutsideStepSide& side,
                           const ExtendedParameters& extended) {
    if (!side.front) return;
    const auto filter = EntryOf<MoeFilterFn>(device.OutsideLibraries(), COutsideLibraries::MoCorvanFilterBuf2Buf);
    if (!filter || !extended.useMoneyOrderFilter) return;
    const uint32_t serial = device.LogSerial();
    const uint32_t docClass = extended.moneyOrderDocClass;
    const uint32_t size = DibTotalSize(side.cropped);
    if (docClass == kMoeCodelineSearch) {
        char codeline[kMoeCodelineSize] = {};
        codelines.ReturnMICRCodeline(side.documentId, codeline, sizeof codeline);
        LOG_LINE(serial, LOG_MESS, " API call MOE Filter With MICR search");
        const int result = filter(side.cropped, size, 0, 0, int(kMoeCodelineSearch), codeline, kMoeCodelineSize, 1);
        LOG_LINE(serial, LOG_MESS, " API call MOE Filter With MICR search Result %i", result);
    } else if (docClass < kMoeFirstClassWithoutType) {
        LOG_LINE(serial, LOG_MESS, " API call MOE Filter With specific doc type (extended parameter): %i ",
                 int(docClass));
        const int result = filter(side.cropped, size, 0, 0, int(docClass), nullptr, 0, 1);
        LOG_LINE(serial, LOG_MESS, " API call MOE Filter With specific doc type (extended parameter) %i Result %i",
                 int(docClass), result);
    }
}
