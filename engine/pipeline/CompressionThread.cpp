// The compression thread's loop and the steps of one side: crop and straighten, adjust, read
// the code line, turn, cut snippets, reduce and encode, and hand everything to the device.
#include "pipeline/CompressionThread.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/EventLogger.h"
#include "device/ImageFormatRules.h"
#include "compression/ImageTreatments.h"
#include "compression/FrontPass.h"
#include "compression/RearPass.h"
#include "compression/Reductions.h"
#include "device/DeviceState.h"
#include "device/DocumentRecord.h"
#include "device/ErrorCodes.h"
#include "imaging/DibOperations.h"
#include "imaging/ImageGeometry.h"
#include "ocr/OcrEngine.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/EngineMemory.h"
#include "pipeline/OutsideLibrarySteps.h"
#include "recognition/CodelineCombiner.h"
#include "recognition/CodelineMask.h"
#include "settings/RegistryParams.h"

using namespace compression;

namespace {

const char* const kOrdinal[2] = {"1st", "2nd"};

}  // namespace

// What one side's steps share.
struct CCompressionThread::Side {
    explicit Side(ImageBufferDescriptor& d) : descriptor(d) {}

    ImageBufferDescriptor& descriptor;
    uint32_t id = 0;
    int front = 1;
    const char* word = "Front";
    char text[32] = {};
    uint32_t docType = 0;
    _DeviceParameters parameters{};
    ExtendedParameters extended;
    uint32_t formats[2] = {};
    ImageSpec specs[2] = {};
    uint32_t reductionCodes[2] = {};
    uint32_t snippets = 0;
    uint32_t snippetDpi = 0;
    uint32_t acquisitionDpi = 200;
    int colourMode = 1;
    int colourPhase = 0;
    float skewDegrees = 0;  // measured by the crop
    // The side whose channel order the native image's colour has (nonzero front), and whether
    // its components lie on three successive rows (ColourLayoutOf).
    int layoutSide = 1;
    compression::NativeColourLayout colourLayout;
    bool snippetsQueued = false;
    // The grey scan asks for the family's tone table (its first image's format word).
    bool toneTable = false;
    // What the shared cropped image has had, so that a second image of it has neither twice.
    bool croppedToned = false;
    bool croppedTabled = false;
    imaging::WorkMemory cropped;
    imaging::WorkMemory outputs[2];
};

void CCompressionThread::SetDevice(ICompressionDevice* device) {
    device_ = device;
    waits_ = std::make_unique<CDocumentWaits>(device->WaitSource(), device->LogSerial(),
                                              [device] { device->MicrWaitTimedOut(); });
}

void CCompressionThread::LoadFeedingSettings() {
    ExtendedParameters cached;
    LoadExtendedParameters(&device_->ExtendedParams(), cached, device_->LogSerial());
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        extended_ = cached;
    }
    const RegistryParams* params = device_->RegistrySettings();
    if (!params) {
        dumps_.SetImageDumpFolder(0, "");
        return;
    }
    dumps_.SetImageDumpFolder(int(params->WriteImageErrEnable), params->WriteImageErrPath.Get().c_str());
    dumps_.SetSettings({params->SaveCroppedImage != 0, params->SaveAntiCopyImage != 0, params->ForceLogOnFile != 0,
                        params->SaveNativeImage != 0, params->SaveFilteredImage != 0});
}

int CCompressionThread::SetImageDumpFolder(int enable, const char* folder) {
    return dumps_.SetImageDumpFolder(enable, folder);
}

int CCompressionThread::WaitForMicr(uint32_t documentId, uint32_t timeoutMs) {
    return waits_->WaitForMicr(documentId, timeoutMs);
}
int CCompressionThread::IsWaitingForVirtualEndorsement() const {
    return waits_ ? waits_->IsWaitingForVirtualEndorsement() : 0;
}
int CCompressionThread::IsWaitingForMicr() const { return waits_ ? waits_->IsWaitingForMicr() : 0; }

void CCompressionThread::LogEvent(const QueuedEvent& event) {
    LOG_LINE(device_->LogSerial(), LOG_EVENT, "COMP EVENT %d, ID %d, Data 0x%08x", event.code, int(event.id),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(event.data)));
}

void CCompressionThread::HandleEvent(const QueuedEvent& event) {
    if (event.code != kCompressSide) return;
    if (event.data) {
        ProcessSide(*static_cast<ImageBufferDescriptor*>(event.data));
        return;
    }
    // No buffer: nothing tells the side; the code line is released for either.
    NotifyImageError(event.id, 1);
    waits_->WaitForMicr(event.id, kMicrWaitMs);
    if (documents_->Codelines().IsGlyptorRequested(event.id)) {
        documents_->Codelines().CompleteMICR(event.id);
        documents_->Codelines().SetGlyptorFlag(event.id, 0);
        device_->PostBridgeEvent(CBridgeThread::kMicrAvailable, event.id, nullptr);
    }
}

EncoderSettings CCompressionThread::EncoderSettingsOf() const {
    EncoderSettings s;
    s.dumps = &dumps_;
    s.logSerial = device_->LogSerial();
    if (const RegistryParams* p = device_->RegistrySettings()) {
        s.g4Speed = int(p->G4Speed.load());
        s.speckFilter = p->SpotNoiseFilterEnable != 0;
        s.speckSize = int(p->SpotNoiseFilterMaxSize.load());
        s.anticopyStrength = AnticopyStrengthOf(p->AnticopyStrength);
    }
    return s;
}

SnippetSettings CCompressionThread::SnippetSettingsOf(uint32_t docType, int front, uint32_t acquisitionDpi) const {
    SnippetSettings s;
    s.logSerial = device_->LogSerial();
    s.dpi = acquisitionDpi;
    s.reductions = device_->Traits().reductions;
    if (const RegistryParams* p = device_->RegistrySettings()) {
        const uint32_t dpi = docType == kDocTypeCheque
                                 ? (front ? p->SnippetFrontResolution : p->SnippetRearResolution)
                                 : (front ? p->SnippetFrontResolutionRigids : p->SnippetRearResolutionRigids);
        if (dpi) s.dpi = dpi;
        s.level = int(p->SnippetThresholdModifier.load());
        s.speed = int16_t(p->SnippetThresholdSpeed.load());
        s.speckFilter = int(p->SnippetSpotNoiseEnable.load());
        s.speckSize = int(p->SnippetSpotNoiseMaxSize.load());
    } else if (acquisitionDpi > 200) {
        s.dpi = 200;
    }
    return s;
}

void CCompressionThread::NotifyImageError(uint32_t documentId, uint32_t code) {
    LOG_LINE(device_->LogSerial(), LOG_ERROR, "COMP NotifyImageError ID %u (%u)", documentId, code);
    documents_->Progress().RecordImageError(code, documentId);
    char text[64];
    std::snprintf(text, sizeof text, "COMP NotifyImageError ID %u", documentId);
    device_->SignalException(kDeviceErrorCompression, documentId, 10, text);
}

void CCompressionThread::ReleaseCodeline(const Side& side) {
    if (!side.front) return;
    waits_->WaitForMicr(side.id, kMicrWaitMs);
    if (!documents_->Codelines().IsGlyptorRequested(side.id)) return;
    documents_->Codelines().CompleteMICR(side.id);
    documents_->Codelines().SetGlyptorFlag(side.id, 0);
    device_->PostBridgeEvent(CBridgeThread::kMicrAvailable, side.id, nullptr);
}

void CCompressionThread::QueueEmptySnippets(uint32_t documentId, int front) {
    const uint32_t start = GetPerformanceTimeMs();
    _ImagesStruct* record = AllocSnippetRecord(documentId, front);
    if (!record || !device_->PostBridgeEvent(front ? CBridgeThread::kFrontSnippets : CBridgeThread::kRearSnippets,
                                             documentId, record)) {
        FreeSnippetRecord(record);
        LOG_LINE(device_->LogSerial(), LOG_ERROR, "COMP %s SNP ID %u not queued", front ? "FRONT" : "REAR", documentId);
        return;
    }
    LOG_LINE(device_->LogSerial(), LOG_MESS, "COMP %s SNP ID %u Done (%.1f ms)", front ? "FRONT" : "REAR", documentId,
             double(GetPerformanceTimeMs() - start));
}

void CCompressionThread::ProduceEmptyResults(Side& side, uint32_t fromImage) {
    if (side.snippets && !side.snippetsQueued && !documents_->Progress().AreSnippetsComplete(side.id, side.front)) {
        QueueEmptySnippets(side.id, side.front);
        side.snippetsQueued = true;
    }
    for (uint32_t n = fromImage; n <= 2; ++n)
        if (side.formats[n - 1]) documents_->Images().AddEmptyCompImage(side.front, side.id, n);
}

void CCompressionThread::ProcessSide(ImageBufferDescriptor& descriptor) {
    const uint32_t serial = device_->LogSerial();
    Side side(descriptor);
    side.id = descriptor.documentId;
    side.front = descriptor.side == 1 ? 1 : 0;
    side.word = side.front ? "Front" : "Rear";
    std::snprintf(side.text, sizeof side.text, "%s ID %u", side.word, side.id);
    documents_->Progress().ReturnDocType(side.id, &side.docType, 0);
    side.parameters = device_->CurrentParameters();
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        side.extended = extended_;
    }
    const ProcessingSettings processing = device_->CurrentProcessing();
    const uint32_t first = side.front ? 0 : 2;
    const ImageSpec* specs[4] = {&side.parameters.ImgF1, &side.parameters.ImgF2, &side.parameters.ImgR1,
                                 &side.parameters.ImgR2};
    for (uint32_t i = 0; i < 2; ++i) {
        side.formats[i] = processing.formats[first + i];
        side.specs[i] = *specs[first + i];
    }
    side.toneTable = AsksToneTable(side.specs[0].Format);
    side.snippets = side.front ? processing.frontSnippets : processing.rearSnippets;
    side.acquisitionDpi = descriptor.resolution > 0 ? uint32_t(descriptor.resolution) : 200;
    side.colourMode = descriptor.colourMode == 0 ? 1 : descriptor.colourMode;
    side.snippetDpi = SnippetSettingsOf(side.docType, side.front, side.acquisitionDpi).dpi;
    LOG_LINE(serial, LOG_MESS, "COMP %s - Fmts: %u, %u; Dpi: %u, %u; Th: %u, %u; Snp: %u,%u, Acq: %u, %u", side.text,
             side.formats[0], side.formats[1], side.specs[0].Resolution, side.specs[1].Resolution, side.specs[0].Comp,
             side.specs[1].Comp, side.snippets, side.snippetDpi, side.acquisitionDpi, unsigned(side.colourMode));
    const ICompressionDevice::ColourLayout layout = device_->ColourLayoutOf(side.front, side.docType, side.colourMode);
    side.layoutSide = layout.order;
    side.colourLayout = layout.native;
    // A scanner that takes the rear again after printing sends the printed rear images on its
    // second rear pass and the others on its first.
    if (!side.front && processing.rearPrinted) {
        uint32_t count = 0, expectation = 0;
        documents_->Progress().ReturnTransferCnt(side.id, 0, &count, &expectation);
        SelectRearPassFormats(count, {side.specs[0].Format, side.specs[1].Format}, side.formats);
    }
    // A scanner that takes the franked front images in a second pass: the pass is the count of
    // the document's fronts taken here, in the order the transfers brought them.
    if (side.front && processing.frankingImages && device_->Traits().frankedFrontSecondPass)
        SelectFrontPassFormats(documents_->Progress().CountSidePass(side.id, 1), processing.frontFirstPass,
                               {side.specs[0].Format, side.specs[1].Format}, side.formats);

    MakeSide(side);

    side.cropped.reset();
    for (auto& output : side.outputs) output.reset();
    if (!bufferManager_->FreeBuffer(&descriptor)) {
        LOG_LINE(serial, LOG_ERROR, "COMP FreeBuffer failed");
        NotifyImageError(side.id, 1);
    }
    waits_->ReleaseVirtualEndorsement(side.id, side.front);
    documents_->Codelines().CheckGlyptorForcedImage(side.id, uint32_t(side.front));
    // A code line that never comes would hold the document back for ever: after the wait it is
    // the document's magnetic exception.
    int completed = 0;
    if (side.front && documents_->Codelines().IsMicrCompleted(side.id, &completed) && !completed) {
        waits_->WaitForMicr(side.id, kMicrWaitMs);
        documents_->Codelines().ReportMissingMicr(side.id);
    }
}

bool CCompressionThread::MakeSide(Side& side) {
    const uint32_t serial = device_->LogSerial();
    ImageBufferDescriptor& descriptor = side.descriptor;
    // Once the device holds an image error for the document, its later sides are dropped.
    if (documents_->Progress().HoldsImageError(side.id)) {
        ReleaseCodeline(side);
        ProduceEmptyResults(side, 1);
        return false;
    }
    if (descriptor.width <= 0 || descriptor.height <= 0) {
        LOG_LINE(serial, LOG_ERROR, "COMP %s has no image", side.text);
        NotifyImageError(side.id, 1);
        ReleaseCodeline(side);
        ProduceEmptyResults(side, 1);
        return false;
    }
    if (!waits_->WaitForVirtualEndorsement(side.id, side.front)) {
        if (documents_->Table().Count()) ReleaseCodeline(side);
        NotifyImageError(side.id, 0);
        ProduceEmptyResults(side, 1);
        return false;
    }

    // Crop and straighten.
    for (uint32_t i = 0; i < 2; ++i)
        side.reductionCodes[i] = device_->Traits().reductions.Code(side.formats[i], side.colourMode,
                                                                   side.specs[i].Resolution, side.acquisitionDpi);
    SideCropRequest request;
    request.native = descriptor.buffer;
    request.side = side.front;
    request.colourMode = side.colourMode;
    request.kind = side.docType == kDocTypeCard ? kKindCard : kKindCheque;
    request.acquisitionDpi = side.acquisitionDpi;
    request.documentId = side.id;
    request.cropping = &device_->Traits().cropping;
    request.documentType = side.docType;
    request.presets = device_->CropPresets(side.front, side.docType, side.acquisitionDpi);
    CropContext context;
    context.bottomOffsetTenthsMm = device_->FirstImageBottomCropping(side.front);
    context.cardReverseAcquisition = device_->CardReverseAcquisition();
    context.logSerial = serial;
    context.dumps = &dumps_;
    const SideCropResult crop = CropAndDeskewSide(request, side.extended, context);
    if (crop.outcome == SideCropResult::Outcome::AllocationFailed) {
        ProduceEmptyResults(side, 1);
        return false;
    }
    if (crop.outcome == SideCropResult::Outcome::Rejected) {
        ReleaseCodeline(side);
        NotifyImageError(side.id, 0);
        ProduceEmptyResults(side, 1);
        return false;
    }
    side.colourPhase = crop.colourPhase;
    side.skewDegrees = crop.skewDegrees;

    const int extracted =
        CropDib8(descriptor.buffer, side.cropped, crop.rect.left, crop.rect.top, crop.rect.right, crop.rect.bottom);
    BYTE* cut = side.cropped.get();
    if (extracted < 0 || !cut) {
        dumps_.DumpErrorImage(descriptor.buffer, DumpName("ErrDIB%s%06d.bmp", side.word, int(side.id)));
        ReleaseCodeline(side);
        NotifyImageError(side.id, 0);
        ProduceEmptyResults(side, 1);
        LOG_LINE(serial, LOG_ERROR, "COMP Extract DIB failed (Err=%d)", extracted);
        return false;
    }
    LOG_LINE(serial, LOG_MESS, "COMP Extract DIB 0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(cut)));
    dumps_.DumpCropImage(cut, DumpName("Cropped%s%06d.bmp", side.word, int(side.id)));
    FilterSpotNoise(device_->Traits().spotNoise, side.acquisitionDpi, cut, side.id, side.front, &dumps_, serial);

    const std::array<int32_t, 2> adjustment = device_->ImageAdjustment(side.front);  // contrast, brightness
    if (adjustment[0] || adjustment[1]) {
        const uint32_t start = GetPerformanceTimeMs();
        AdjustImage(cut, adjustment[1], adjustment[0]);
        LOG_LINE(serial, LOG_MESS, "COMP Img adjustment B %d, C %d (%.2f ms)", adjustment[1], adjustment[0],
                 double(GetPerformanceTimeMs() - start));
    }

    // The code line from the image, and the orientation it was found in.
    if (side.front && side.parameters.MicrFont >= 3 && side.parameters.MicrFont <= 8) MicrOcrStep(side);
    uint32_t orientation = 0;
    documents_->Progress().ReturnOrientation(side.id, &orientation);
    if (orientation == 1) {
        const uint32_t start = GetPerformanceTimeMs();
        Rotate180Dib8(cut);
        LOG_LINE(serial, LOG_MESS, "COMP %s Upsidedown(%u) rotation completed (%.2fms)", side.text, orientation,
                 double(GetPerformanceTimeMs() - start));
        dumps_.DumpCropImage(cut, DumpName("CroppingPostRotation%s%06d.bmp", side.word, int(side.id)));
    }

    OutsideStepSide outside;
    outside.documentId = side.id;
    outside.front = side.front;
    outside.layoutSide = side.layoutSide;
    outside.colourMode = side.colourMode;
    outside.colourPhase = side.colourPhase;
    outside.acquisitionDpi = side.acquisitionDpi;
    outside.cropped = cut;
    ReadMicroPerforationAndPrintQuality(*device_, documents_->Codelines(), outside, side.extended);
    ApplyMoneyOrderFilter(*device_, documents_->Codelines(), outside, side.extended);

    QueueSnippets(side);

    for (uint32_t i = 0; i < 2; ++i) {
        if (!side.reductionCodes[i]) continue;
        const uint32_t start = GetPerformanceTimeMs();
        if (!ReduceImgDpi(side.reductionCodes[i], cut, side.outputs[i], serial) || !side.outputs[i]) {
            LOG_LINE(serial, LOG_ERROR, "COMP ReduceImgDpi %u failed", i + 1);
            NotifyImageError(side.id, 0);
            ProduceEmptyResults(side, 1);
            return false;
        }
        LOG_LINE(serial, LOG_MESS, "ReduceImgDpi %u OK (%.1f ms)", i + 1, double(GetPerformanceTimeMs() - start));
    }
    for (uint32_t n = 1; n <= 2; ++n)
        if (side.formats[n - 1] && !EncodeFormat(side, n)) return false;
    return true;
}

// The code line read from the front image and merged with the magnetic one.
void CCompressionThread::MicrOcrStep(Side& side) {
    const uint32_t serial = device_->LogSerial();
    const int known = waits_->WaitForMicr(side.id, kMicrWaitMs);
    const uint32_t state = device_->GetDeviceState();
    if (state != kDeviceStateFeeding || !known) {
        LOG_LINE(serial, LOG_MESS, "COMP MICR+OCR Waiting for MICR failed (%u,%u)", state, unsigned(known));
        device_->PostBridgeEvent(CBridgeThread::kMicrAvailable, side.id, nullptr);
        return;
    }
    if (!documents_->Codelines().IsGlyptorRequested(side.id)) {
        LOG_LINE(serial, LOG_MESS, "MICR+OCR NOT Requested ID %u", side.id);
        return;
    }
    LOG_LINE(serial, LOG_MESS, "COMP %s MICR+OCR Requested", side.text);
    const uint32_t start = GetPerformanceTimeMs();
    documents_->Codelines().SetGlyptorFlag(side.id, 0);
    // The magnetic line, NUL, its font letter.
    char magnetic[kVstCombinedSize + 2] = {};
    documents_->Codelines().ReturnMICRCodeline(side.id, magnetic, kVstCombinedSize);
    const char letter = magnetic[strnlen(magnetic, kVstCombinedSize - 1) + 1];
    std::string blankFree;
    for (const char* c = magnetic; *c; ++c)
        if (*c != ' ') blankFree.push_back(*c);
    documents_->Codelines().CompleteMICR(side.id);

    const bool cmc7 = letter == 'C';
    int font = int(side.parameters.MicrFont);
    if (cmc7) font = 4;
    if (letter == 'E' || letter == 'V') font = 3;
    const RegistryParams* params = device_->RegistrySettings();
    _ImagesStruct* zone = CutCodelineZone(side, font, cmc7);
    const BYTE* image = zone && zone->table ? zone->table[0].buffer : nullptr;
    if (!image) {
        LOG_LINE(serial, LOG_MESS, "COMP %s MICR+OCR SNIPPET not Available", side.text);
        if (zone) FreeSnippetRecord(zone);
        device_->PostBridgeEvent(CBridgeThread::kMicrAvailable, side.id, nullptr);
        return;
    }
    LOG_LINE(serial, LOG_MESS, "COMP %s MICR+OCR Image %p", side.text, static_cast<const void*>(image));

    char optical[kVstCombinedSize] = {};
    uint32_t orientation = side.extended.enableAutoOrientation ? 1 : 0;
    int frames = 0;
    OcrContext* ocr = device_->OcrRecognition();
    if (!ocr) {
        LOG_LINE(serial, LOG_MESS, "MICR+OCR OCR Engine not Valid");
        orientation = 0;
    } else {
        ocr->rejectSymbol = char(side.parameters.MicrRejectSymbol);
        const int spaces = side.extended.enableAutoOrientation ? int(side.parameters.MicrSpaces) : 0;
        const int threshold = params ? int(cmc7 ? params->Cmc7RejectThreshold : params->E13bRejectThreshold) : 0;
        const uint32_t minScore =
            params ? (cmc7 ? params->Cmc7MinCodelineScore : params->E13bMinCodelineScore).load() : 0;
        const uint32_t maxRejects =
            params ? (cmc7 ? params->Cmc7MaxRejectPercent : params->E13bMaxRejectPercent).load() : 100;
        frames = OCRKetraGetMicr(*ocr, image, optical, sizeof optical, threshold, font, spaces, &orientation, minScore,
                                 maxRejects, side.extended.micrMinLength);
        if (!side.extended.enableAutoOrientation) orientation = 0;
    }
    LOG_LINE(serial, LOG_MESS, "COMP %s MICR+OCR Frames %d (Orientation %u)", side.text, frames, orientation);
    documents_->Progress().SetOrientation(side.id, orientation);
    if (frames > 0) {
        char combined[kVstCombinedSize] = {};
        uint8_t type = uint8_t(letter);
        const bool ocrOnly = side.extended.micrAllowOcrOnly != 0;
        const bool skewed = side.extended.enableAutoDeskew && std::fabs(side.skewDegrees) > side.extended.micrMaxSkew;
        if (ocrOnly && (orientation == 1 || skewed)) {
            LOG_LINE(serial, LOG_MESS,
                     orientation == 1 ? "COMP %s MICR+OCR returns OCR only (orientation)"
                                      : "COMP %s MICR+OCR returns OCR only (deskew)",
                     side.text);
            std::snprintf(combined, sizeof combined, "%s", optical);
            type = 'O';
        } else if (orientation == 1) {
            std::snprintf(combined, sizeof combined, "%s", magnetic);
        } else {
            // The merge rewrites its inputs into aligned forms: it works on copies.
            char aligned[kVstCombinedSize] = {}, read[kVstCombinedSize] = {}, reference[kVstCombinedSize] = {};
            std::snprintf(aligned, sizeof aligned, "%s", blankFree.c_str());
            std::snprintf(read, sizeof read, "%s", optical);
            std::snprintf(reference, sizeof reference, "%s", magnetic);
            VstCombineCodelines(aligned, read, char(side.parameters.MicrRejectSymbol), combined,
                                params ? int(params->GlyptorCons.load()) : 10, reference);
        }
        // The debug file shows whole lines only where the log does: they carry account data.
        const bool whole = params && params->LogWholeCodelines != 0;
        dumps_.AppendCodelineDebug(MaskCodeline(blankFree, whole).c_str(), MaskCodeline(optical, whole).c_str(),
                                   MaskCodeline(combined, whole).c_str());
        LOG_LINE(serial, LOG_MESS, "COMP %s MICR+OCR (%.1f ms)\nMICR %s\nMIOC %s", side.text,
                 double(GetPerformanceTimeMs() - start), MaskCodeline(blankFree, whole).c_str(),
                 MaskCodeline(combined, whole).c_str());
        documents_->Codelines().SetGlyptorCodeline(side.id, combined, magnetic, optical, type);
    } else {
        LOG_LINE(serial, LOG_MESS, "COMP %s MICR+OCR OCR failed", side.text);
    }
    device_->PostBridgeEvent(CBridgeThread::kMicrAvailable, side.id, nullptr);
    FreeSnippetRecord(zone);
}

// The whole front cut as one BMP snippet for the code-line reading: grey for the neural reader
// of the font, else bitonal with the font's code-line binarisation.
_ImagesStruct* CCompressionThread::CutCodelineZone(const Side& side, int font, bool cmc7) {
    _DeviceParameters zone = side.parameters;
    std::memset(zone.Snippets, 0, sizeof zone.Snippets);
    SnippetSpec& spec = zone.Snippets[0];
    spec.Enable = 1;
    spec.Front = 1;
    spec.Color = OCRIsVarnekMicrFontReady(font) ? 0 : 1;
    spec.mm = 1;
    SnippetSettings settings = SnippetSettingsOf(side.docType, side.front, side.acquisitionDpi);
    settings.layoutSide = side.layoutSide;
    settings.colourLayout = side.colourLayout;
    if (const RegistryParams* p = device_->RegistrySettings()) {
        settings.level = int(cmc7 ? p->Cmc7BwDensity : p->E13bBwDensity);
        settings.speed = int16_t(cmc7 ? p->Cmc7BwSpeed : p->E13bBwSpeed);
        settings.speckFilter = int(cmc7 ? p->Cmc7SpotNoiseEnable : p->E13bSpotNoiseEnable);
        settings.speckSize = int(cmc7 ? p->Cmc7SpotNoiseMaxSize : p->E13bSpotNoiseMaxSize);
    }
    return CreateSnippets(side.cropped.get(), 1, side.id, zone, side.colourMode, side.acquisitionDpi, side.colourPhase,
                          settings);
}

void CCompressionThread::QueueSnippets(Side& side) {
    if (!side.snippets || documents_->Progress().AreSnippetsComplete(side.id, side.front)) return;
    const uint32_t start = GetPerformanceTimeMs();
    SnippetSettings settings = SnippetSettingsOf(side.docType, side.front, side.acquisitionDpi);
    settings.layoutSide = side.layoutSide;
    settings.colourLayout = side.colourLayout;
    settings.tone = [&](BYTE* dib, bool colour, uint32_t index) {
        device_->PostProcessTone(dib, colour, {side.id, side.front, side.docType, index}, dumps_);
    };
    _ImagesStruct* record = CreateSnippets(side.cropped.get(), side.front, side.id, side.parameters, side.colourMode,
                                           side.acquisitionDpi, side.colourPhase, settings);
    side.snippetsQueued = true;
    if (!record) {
        QueueEmptySnippets(side.id, side.front);
        return;
    }
    if (!device_->PostBridgeEvent(side.front ? CBridgeThread::kFrontSnippets : CBridgeThread::kRearSnippets, side.id,
                                  record)) {
        FreeSnippetRecord(record);
        return;
    }
    LOG_LINE(device_->LogSerial(), LOG_MESS,
             side.front ? "COMP FRONT SNP ID %d,%d Done (%.1f ms)" : "COMP REAR SNP ID %d,%d Done (%.1f ms)",
             int(side.id), int(side.snippets), double(GetPerformanceTimeMs() - start));
}

bool CCompressionThread::EncodeFormat(Side& side, uint32_t imageNumber) {
    const uint32_t serial = device_->LogSerial();
    const char* ordinal = kOrdinal[imageNumber - 1];
    const uint32_t i = imageNumber - 1;
    const uint32_t start = GetPerformanceTimeMs();
    LOG_LINE(serial, LOG_MESS, "COMP Start %s %s", ordinal, side.text);
    EncodeRequest request;
    request.format = side.formats[i];
    request.colourMode = side.colourMode;
    request.image = side.outputs[i] ? side.outputs[i].get() : side.cropped.get();
    request.native = side.descriptor.buffer;
    request.side = side.layoutSide;
    request.documentId = side.id;
    request.compression = side.specs[i].Comp;
    request.colourPhase = side.colourPhase;
    request.colourLayout = side.colourLayout;
    request.outputDpi = side.specs[i].Resolution;
    request.acquisitionDpi = side.acquisitionDpi;
    request.reductions = device_->Traits().reductions;
    request.endorse = [&](BYTE* dib) { waits_->ApplyVirtualEndorsement(side.id, side.front, dib); };
    // The cropped image that both images of the side may share gets each tone step once.
    BYTE* const shared = side.cropped.get();
    request.tone = [&](BYTE* dib, bool trueColour) {
        if (dib == shared && side.croppedToned) return;
        const int toned = device_->PostProcessTone(dib, trueColour, {side.id, side.front, side.docType, 0}, dumps_);
        if (toned && dib == shared) {
            side.croppedToned = true;
            LOG_LINE(serial, LOG_MESS, "-GVLBC Doc(%d) Native Done", int(side.id));
        }
    };
    if (side.toneTable && side.colourMode == 1 && !(request.image == shared && side.croppedTabled) &&
        device_->ApplyToneTable(request.image) && request.image == shared)
        side.croppedTabled = true;
    EncodedImage encoded;
    if (!CompressImage(request, EncoderSettingsOf(), encoded)) {
        LOG_LINE(serial, LOG_ERROR, "COMP %s Image compression failed", ordinal);
        NotifyImageError(side.id, 0);
        ProduceEmptyResults(side, imageNumber);
        return false;
    }
    LOG_LINE(serial, LOG_MESS, "COMP %s Buffer 0x%08x %d", ordinal,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(encoded.data.get())), encoded.size);
    // An image error recorded meanwhile drops this image; the side still completes.
    if (documents_->Progress().HoldsImageError(side.id)) {
        ProduceEmptyResults(side, imageNumber);
        return false;
    }
    CompressedImage image;
    image.width = encoded.width;
    image.height = encoded.height;
    image.format = request.format;
    image.size = uint32_t(encoded.size);
    image.data = encoded.data.release();
    if (!documents_->Images().AddCompImage(side.id, side.front, imageNumber, image)) {
        NotifyImageError(side.id, 1);
        return false;
    }
    LOG_LINE(serial, LOG_MESS, "COMP End %s %s (%.1f ms)", ordinal, side.text, double(GetPerformanceTimeMs() - start));
    return true;
}
