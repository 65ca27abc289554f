// The image-quality checks through the front end's image-quality entries.
#include "ocr/IqaEngine.h"

#include <atomic>
#include <cstring>

#include "common/EventLogger.h"
#include "ocr/KetraEntries.h"
#include "platform/folders.h"
#include "platform/sync.h"

namespace {

// Checks the quality of a front image, with an optional rear one, by sending both as one request
// to the front end and copying a fixed block of results out. EngineLoad has to bind the entries
// first. IQAEngineStartUp then opens a channel, a table and a document for a context, and
// CheckImage reuses them until IQAEngineShutDown closes them. The test settings come from a slot
// of the context, whose words the query functions at the end also read. The bound entries and
// their flag are shared by all contexts.
constexpr uint32_t kResultTimeLimitMs = 10000;
constexpr DWORD kErrorFormat = 7, kErrorLoading = 8, kErrorOpening = 10, kErrorResult = 11, kErrorClosing = 12;
// Indexes of single words within a settings slot, used by the three query functions at the end.
constexpr DWORD kModeWord = 0, kMismatchEnable = 67, kHeightDifference = 69, kWidthDifference = 68, kCarbonEnable = 70;

KetraEntries g_entries;
// Tells whether `g_entries` may be called. EngineLoad sets it after a complete binding, and the
// start-up, the shut-down and the check test it first.
std::atomic<bool> g_bound{false};

enum class ImageFormat { Unknown, Bmp, Jpeg, Tiff };

// Decides by the first two bytes, so an image shorter than that is Unknown. Of the TIFF byte
// orders only "II", little-endian, is accepted; a big-endian file begins with "MM" and comes out
// as Unknown.
ImageFormat FormatOf(const uint8_t* image, uint32_t size) {
    if (!image || size < 2) return ImageFormat::Unknown;
    if (image[0] == 'B' && image[1] == 'M') return ImageFormat::Bmp;
    if (image[0] == 0xFF && image[1] == 0xD8) return ImageFormat::Jpeg;
    if (image[0] == 'I' && image[1] == 'I') return ImageFormat::Tiff;
    return ImageFormat::Unknown;
}

const char* FormatLog(ImageFormat format) {
    switch (format) {
        case ImageFormat::Bmp: return "  IQA - Bitmap Image";
        case ImageFormat::Jpeg: return "  IQA - JPEG Image";
        case ImageFormat::Tiff: return "  IQA - Tiff Image";
        default: return "  IQA - Invalid Input Format";
    }
}

// Whatever is neither BMP nor JPEG becomes TIFF here, so the caller has to turn Unknown away
// first, as CheckImage does for the rear image.
uint32_t DescriptorFormat(ImageFormat format) {
    return format == ImageFormat::Bmp    ? kKetraFormatBmp
           : format == ImageFormat::Jpeg ? kKetraFormatJpeg
                                         : kKetraFormatTiff;
}

// The compressed-size verdict: 0 not evaluated (no size), 1 defect present, 2 not present.
int32_t SizeVerdict(uint32_t size, bool present) { return size == 0 ? 0 : present ? 1 : 2; }

}  // namespace

int EngineLoad(HMODULE* frontEnd) {
    LOG_LINE(0, LOG_CALL, "--EngineLoad(0X%x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(frontEnd)));
    // Cleared first, so that a null handle or a failed binding leaves the checks switched off,
    // even after an earlier success.
    g_bound = false;
    if (!frontEnd || !*frontEnd) return 0;
    if (!g_entries.BindImageQuality(*frontEnd)) {
        LOG_LINE(0, LOG_ERROR, "--Load IQA engine functions failed (Err=%u)", GetLastError());
        return 0;
    }
    g_bound = true;
    return 1;
}

void IQASetLogId(IqaContext& context, const char* logId) { context.logId = logId ? logId : ""; }

void IQASetTablePath(IqaContext& context, const char* path) { context.tablePath = path ? path : ""; }

// Opens the channel, the table, the default document and its input document in this order, since
// the later calls need what the earlier ones gave. A failure closes what is already open in the
// reverse order and returns with `ready` still 0.
int IQAEngineStartUp(IqaContext& context) {
    LOG_LINE(context.logSerial, LOG_CALL, "--IQA EngineStartUp");
    context.ready = 0;
    if (!g_bound) {
        LOG_LINE(context.logSerial, LOG_ERROR, "--IQA not loaded");
        return -1;
    }
    const KetraEntries& k = g_entries;
    if (k.openChannel(&context.channel) != kKetraOk) {
        LOG_LINE(context.logSerial, LOG_ERROR, "--IQA channel failed (%d)", 1);
        context.channel = nullptr;
        return -1;
    }
    // The default path is stored in the context, so a later start-up finds it set and uses the
    // same table.
    if (context.tablePath.empty()) context.tablePath = platform::CommonAppDataFolder() + "/CorvanIQA.tbl";
    if (k.openDocumentTable(&context.table, context.tablePath.c_str()) != kKetraOk) {
        LOG_LINE(context.logSerial, LOG_ERROR, "--IQA table failed (%d, \"%s\")", 1, context.tablePath.c_str());
        k.closeChannel(context.channel);
        context.channel = nullptr;
        return -1;
    }
    RecognitionDocument* document = nullptr;
    if (k.getDefaultDocument(&context.table, &document) != kKetraOk || !document) {
        LOG_LINE(context.logSerial, LOG_ERROR, "--IQA Get Default Document Failed ");
        k.closeDocumentTable(&context.table);
        k.closeChannel(context.channel);
        context.channel = nullptr;
        return -1;
    }
    // The input document is obtained from the default document. The shut-down closes the default
    // document and merely drops this pointer.
    context.inputDocument = k.getInputDocumentAdd(document);
    if (!context.inputDocument) {
        LOG_LINE(context.logSerial, LOG_ERROR, "--IQA Ketra_GetInputDocumentAdd Failed ");
        k.closeDocument(document);
        k.closeDocumentTable(&context.table);
        k.closeChannel(context.channel);
        context.channel = nullptr;
        return -1;
    }
    context.defaultDocument = document;
    context.ready = 1;
    return 0;
}

// Closes in the reverse order of the start-up: the document, its table, then the channel. `ready`
// and the pointers are reset once all three closes have succeeded.
int IQAEngineShutDown(IqaContext& context) {
    LOG_LINE(context.logSerial, LOG_CALL, "--IQA EngineShutDown(%u)", static_cast<unsigned>(context.ready));
    if (!context.ready || !g_bound) return 0;
    const KetraEntries& k = g_entries;
    LOG_LINE(context.logSerial, LOG_TRACE, "--IQAEngineShutDown CloseDocument");
    if (k.closeDocument(context.defaultDocument) != kKetraOk) return -1;
    LOG_LINE(context.logSerial, LOG_TRACE, "--IQAEngineShutDown CloseDocumentTable");
    if (k.closeDocumentTable(&context.table) != kKetraOk) return -1;
    LOG_LINE(context.logSerial, LOG_TRACE, "--IQAEngineShutDown CloseChannel");
    if (k.closeChannel(context.channel) != kKetraOk) return -1;
    LOG_LINE(context.logSerial, LOG_TRACE, "--IQAEngineShutDown Completed");
    context.ready = 0;
    context.channel = nullptr;
    context.defaultDocument = nullptr;
    context.inputDocument = nullptr;
    return 0;
}

// Fills the context's input document with the images and the slot's settings, opens a request on
// it and waits for the result. The two verdicts on the compressed size are worked out here, not
// taken from the front end. `out` is written as the last step, so a failure on the way leaves it
// as it was. Because document and result belong to the context, two checks must not run on one
// context at the same time.
int CheckImage(IqaContext& context, const uint8_t* front, uint32_t frontSize, int frontDpi, const uint8_t* rear,
               uint32_t rearSize, int rearDpi, uint32_t slot, uint8_t out[kIqaResultBlockBytes]) {
    LOG_LINE(context.logSerial, LOG_CALL, "--CheckImage(%p, %u, %d, %p, %u, %d, %d, %p)",
             static_cast<const void*>(front), frontSize, frontDpi, static_cast<const void*>(rear), rearSize, rearDpi,
             static_cast<int>(slot), static_cast<void*>(out));
    RecognitionDocument* document = context.inputDocument;
    if (!context.ready || !g_bound || !document || slot >= IqaContext::kSlots || !out) return 0;
    const KetraEntries& k = g_entries;
    document->frontImage.resolution = static_cast<uint32_t>(frontDpi);
    const ImageFormat frontFormat = FormatOf(front, frontSize);
    LOG_LINE(context.logSerial, LOG_MESS, "%s", FormatLog(frontFormat));
    int defined = kKetraFailed;
    switch (frontFormat) {
        case ImageFormat::Bmp: defined = k.defineImageBmpMemory(document, front, frontSize); break;
        case ImageFormat::Jpeg: defined = k.defineImageJpegMemory(document, front, frontSize); break;
        case ImageFormat::Tiff: defined = k.defineImageTiffMemory(document, front, frontSize); break;
        default: context.SetLastError(kErrorFormat); return 0;
    }
    if (defined != kKetraOk) {
        LOG_LINE(context.logSerial, LOG_ERROR, "  IQA - Error Loading File (Err %u)", GetLastError());
        context.SetLastError(kErrorLoading);
        return 0;
    }
    // The rear image's descriptor lives through the request.
    ImageDescriptor rearImage{};
    ImageQualityBlock settings;
    // The slot is copied byte by byte into the block, so both must have the same size; a change to
    // either one then stops the build.
    static_assert(sizeof settings == sizeof(IqaContext::Slot));
    std::memcpy(static_cast<void*>(&settings), context.GetSlot(slot).data(), sizeof settings);
    if (rear) {
        const ImageFormat rearFormat = FormatOf(rear, rearSize);
        LOG_LINE(context.logSerial, LOG_MESS, "%s", FormatLog(rearFormat));
        // Nothing has been attached to the document yet, so this return has no rear image to
        // detach.
        if (rearFormat == ImageFormat::Unknown) {
            context.SetLastError(kErrorFormat);
            return 0;
        }
        rearImage.kind = kKetraImageMemory;
        rearImage.format = DescriptorFormat(rearFormat);
        rearImage.resolution = static_cast<uint32_t>(rearDpi);
        rearImage.image = rear;
        rearImage.size = rearSize;
        // The document outlives this call but `rearImage` is a local variable, so the pointer has
        // to be cleared again before the function returns.
        document->rearImage = &rearImage;
        document->rearImagePresent = 1;
    } else {
        // Without a rear image this check cannot compare the sides; the slot keeps the
        // host's setting for the next document.
        document->rearImage = nullptr;
        document->rearImagePresent = 0;
        settings.frontRearImageDimensionMismatch.enable = kKetraOff;
    }
    // Has to be set before the block is copied into the document on the next line, or the request
    // would run without the size of this image.
    settings.frontCompressedSize = frontSize;
    document->imageQuality = settings;
    const uint32_t mode = settings.enable;
    LOG_LINE(context.logSerial, LOG_MESS, "  IQA - IMG %d Parameters %s", static_cast<int>(slot),
             mode == 1   ? "Enabled"
             : mode == 2 ? "Disabled"
                         : "Other");
    // Detaches the local rear descriptor from the document. It runs on both failure paths below
    // and, after a result, before the request is closed, so no return from here on leaves a
    // pointer to a dead variable.
    const auto endRequest = [&] {
        document->rearImage = nullptr;
        document->rearImagePresent = 0;
    };
    KetraRC_Request request = nullptr;
    if (k.openRequest(context.channel, &request, document) != kKetraOk) {
        LOG_LINE(context.logSerial, LOG_ERROR, "  IQA - Error Opening Request (Err %u)", GetLastError());
        context.SetLastError(kErrorOpening);
        endRequest();
        return 0;
    }
    // The call below can overwrite this handle with that of the request it answers for. `request`
    // keeps the opened one, for the close and for the comparison afterwards.
    KetraRC_Request resulting = request;
    RecognitionResult& result = context.result;
    if (k.getResult(context.channel, &resulting, &result, kResultTimeLimitMs) != kKetraOk) {
        LOG_LINE(context.logSerial, LOG_ERROR, "  IQA - Error Getting Result (Err %u)", GetLastError());
        context.SetLastError(kErrorResult);
        endRequest();
        return 0;
    }
    result.iqaValue35 = frontSize;
    result.iqaValue36 = rearSize;
    // A TIFF front is measured against the bitonal size limits, a BMP or JPEG front against the
    // gray-level ones.
    const bool tiff = frontFormat == ImageFormat::Tiff;
    const auto& below = settings.belowMinimumCompressedFrontImageSize;
    const auto& above = settings.aboveMaximumCompressedFrontImageSize;
    const uint32_t minimum = tiff ? below.minimumBitonalCompressedImageSize : below.minimumGrayLevelCompressedImageSize;
    const uint32_t maximum = tiff ? above.maximumBitonalCompressedImageSize : above.maximumGrayLevelCompressedImageSize;
    // A size equal to the minimum counts as a defect: with a minimum of 2000, a front of 2000
    // bytes gives 1 and one of 2001 gives 2. A size of 0 gives 0, not evaluated.
    result.iqaResults[10] = SizeVerdict(frontSize, !(minimum < frontSize));
    // The maximum is exclusive in the same way: with a maximum of 50000, 50000 bytes give 1 and
    // 49999 give 2.
    result.iqaResult13 = SizeVerdict(frontSize, !(frontSize < maximum));
    endRequest();
    if (k.closeRequest(context.channel, request) != kKetraOk) {
        LOG_LINE(context.logSerial, LOG_ERROR, "  IQA - Error Closing Request (Err %u)", GetLastError());
        context.SetLastError(kErrorClosing);
        return 0;
    }
    // The result belongs to another request than the one opened here, so it is not handed out,
    // although the close succeeded.
    if (resulting != request) {
        LOG_LINE(context.logSerial, LOG_ERROR, "  IQA - Error Closing Request: (%u != %u)",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(request)),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(resulting)));
        context.SetLastError(kErrorClosing);
        return 0;
    }
    // The block is copied as one run of bytes from `iqaValues` up to `symbols`. The assertion
    // stops the build when a field added or resized between them would change the 228 bytes the
    // caller provides.
    static_assert(offsetof(RecognitionResult, symbols) - offsetof(RecognitionResult, iqaValues) ==
                  kIqaResultBlockBytes);
    std::memcpy(out, reinterpret_cast<const uint8_t*>(&result) + offsetof(RecognitionResult, iqaValues),
                kIqaResultBlockBytes);
    return 1;
}

// The slot number is tested first, so GetSlot is not reached with one out of range. A mode word
// other than 1 counts as off.
int IQAIsImageEnabled(const IqaContext& context, uint32_t slot) {
    return slot < IqaContext::kSlots && context.GetSlot(slot)[kModeWord] == 1 ? 1 : 0;
}

// A pair counts when its word in the slot is 1 and the caller's flag is not zero, and one such
// pair is enough. With word 69 at 1 and the other two at 0, h = 1 gives 1, while e = 1 and w = 1
// with h = 0 give 0.
int IQAIsTest16Active(const IqaContext& context, uint32_t slot, int e, int h, int w) {
    if (slot >= IqaContext::kSlots) return 0;
    const IqaContext::Slot& words = context.GetSlot(slot);
    return (words[kMismatchEnable] == 1 && e) || (words[kHeightDifference] == 1 && h) ||
                   (words[kWidthDifference] == 1 && w)
               ? 1
               : 0;
}

int IQAIsTest17Enabled(const IqaContext& context, uint32_t slot) {
    return slot < IqaContext::kSlots && context.GetSlot(slot)[kCarbonEnable] == 1 ? 1 : 0;
}
