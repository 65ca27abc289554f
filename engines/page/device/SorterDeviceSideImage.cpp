// A page-scanner side read while it is being scanned: the acquisition setting of its pass, its
// lines moved in slices into the device's rotation range, committed for the pass's resolution,
// and its native image built from them into the input buffer.
#include <algorithm>

#include "common/EventLogger.h"
#include "compression/DebugDumps.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "imaging/Dib.h"
#include "page/device/SorterDevice.h"
#include "page/family/EngineRow.h"
#include "page/images/NativeImage.h"
#include "page/images/PageBuffers.h"
#include "page/images/SliceTransfer.h"
#include "page/images/TonePostprocessing.h"
#include "page/params/PassTables.h"
#include "pipeline/EngineMemory.h"
#include "platform/virtual_memory.h"
#include "settings/RegistryParams.h"

namespace page {

namespace {

// Fetches one side of a document from the scanner and builds its native image in the caller's
// buffer. ReadSideImage picks the pass setting through SidePass, commits the rotation region under
// a lock, lets ImagePacketTransferProcess fill it through SliceReader, and has BuildNativeImage
// write the result into the descriptor's buffer. The transfer count it raises on success is what
// SidePass reads next time, so a failed read does not advance the pass here. The remaining methods
// supply the crop, colour and tone choices of this device.
constexpr uint32_t kLineUnit = 16;
// Words of the image-size reply: pixels per line, lines, virtual pixels, format.
constexpr uint32_t kLinesWord = 1;

}  // namespace

// The slice loop's view of the device: its feeding state and the scanner's image requests.
class CSorterDevice::SliceReader final : public SliceSource {
public:
    SliceReader(CSorterDevice& device, uint32_t dpi) : device_(device), dpi_(dpi) {}

    // Both outputs are written on every call, so the slice loop can tell an abort from a device
    // that has left the feeding state.
    bool StillFeeding(uint32_t& abortFlag, uint32_t& state) override {
        abortFlag = device_.ImagesAborted() ? 1 : 0;
        state = device_.GetDeviceState();
        return !abortFlag && state == kDeviceStateFeeding;
    }
    bool ReadLineUnits(uint32_t selector, uint32_t& units) override {
        uint8_t reply[8] = {};
        // A failed request sets the USB communication error and leaves units untouched, so the
        // caller must go by the return value.
        if (!device_.Commands().ReadImageSize(static_cast<uint16_t>(selector), reply)) {
            device_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
            return false;
        }
        const uint32_t lines = reply[2 * kLinesWord] | uint32_t(reply[2 * kLinesWord + 1]) << 8;
        LOG_LINE(device_.LogSerial(), LOG_MESS, "-Image Size[%u]: PxL %u, Lns %u, VPxl %u, Fmt %u", selector,
                 reply[0] | uint32_t(reply[1]) << 8, lines, reply[4] | uint32_t(reply[5]) << 8,
                 reply[6] | uint32_t(reply[7]) << 8);
        // Whole units only: reply bytes 0x98 and 0x01 give 408 lines, hence 25 units, and the 8
        // lines left over are not counted.
        units = lines / kLineUnit;
        return true;
    }
    bool ReadAcquiredData(uint32_t selector, BYTE* destination, uint32_t bytes, uint32_t& received,
                          bool moreData) override {
        // Starts the count from zero, not from the value of an earlier slice.
        received = 0;
        if (device_.Commands().ReadAcquiredData(selector, dpi_, destination, bytes, &received, moreData ? 1 : 0))
            return true;
        device_.SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return false;
    }

private:
    CSorterDevice& device_;
    // Resolution sent with each data request; ReadSideImage gives the slice request the same
    // value, and the two must agree.
    uint32_t dpi_;
};

// Finds the setting for the side's next transfer from the document type, the side and the number
// of transfers already counted for it.
CSorterDevice::PassSetting CSorterDevice::SidePass(uint32_t documentId, bool front) {
    uint32_t docType = kDocTypeCheque;
    Bookkeeping().Progress().ReturnDocType(documentId, &docType, 0);
    uint32_t count = 0, expectation = 0;
    Bookkeeping().Progress().ReturnTransferCnt(documentId, front ? 1 : 0, &count, &expectation);
    const PassTables passes = RunPasses();
    const bool firstPassFront = parameters_.DocTypeProcessing(docType).settings.frontFirstPass;
    // The last argument is true only when the engine row has frankedFrontAlone set and the
    // document type's settings do not ask for the front in the first pass.
    const uint32_t entry = PassIndex(docType, front, count, Row().frankedFrontAlone && !firstPassFront);
    // Guards the two table reads below. The colour 0 of the returned pair makes ReadSideImage stop
    // before it takes the lock.
    if (entry >= kPassEntries) return {0, 0};
    const PassSetting pass{passes.resolution[entry], passes.colour[entry]};
    // The lookup that asks whether the document takes a first-pass front logs what it went by.
    if (Row().frankedFrontAlone)
        LOG_LINE(LogSerial(), LOG_MESS, "-GetPassImageInfo[%u]: Color %u, Res %u, TrsfCnt %u, TrsfThrs %u, P1Req %u",
                 entry, pass.colourMode, pass.resolution, count, 1u, firstPassFront ? 1u : 0u);
    else LOG_LINE(LogSerial(), LOG_MESS, "-GetPassImageInfo: Color %u, Res %u", pass.colourMode, pass.resolution);
    return pass;
}

// Returns 1 with the native image in the descriptor's buffer and its size filled in, or 0 with
// width and height left at zero. The rotation region is only a staging area, given back whether or
// not the build succeeds.
int CSorterDevice::ReadSideImage(ImageBufferDescriptor& descriptor) {
    const uint32_t tag = LogSerial();
    const uint32_t id = descriptor.documentId;
    const bool front = descriptor.side == 1;
    uint32_t docType = kDocTypeCheque;
    Bookkeeping().Progress().ReturnDocType(id, &docType, 0);
    const PassSetting pass = SidePass(id, front);
    // Cleared before the first early return, so that no failure leaves an earlier image's size in
    // the descriptor.
    descriptor.width = descriptor.height = 0;
    descriptor.cleared = 0;
    descriptor.resolution = static_cast<int32_t>(pass.resolution);
    descriptor.colourMode = static_cast<int32_t>(pass.colourMode);
    // A resolution without a transfer line length is refused along with a missing setting, before
    // memory is committed.
    if (pass.colourMode == 0 || TransferLineBytes(pass.resolution) == 0) {
        LOG_LINE(tag, LOG_ERROR, "-TRASF ID %u %s: no acquisition setting (%u dpi, colour %u)", id,
                 front ? "Front" : "Rear", pass.resolution, pass.colourMode);
        return 0;
    }
    // The lock lasts until the method returns, so commit, transfer, build and decommit of the
    // rotation region run as one unit towards other holders of this lock.
    const std::unique_lock<std::mutex> held = AcquisitionUnit().HoldRegion();
    BYTE* rotation = static_cast<BYTE*>(RotationReserve());
    // Capped at the reserve because a commit that reaches past the reserved range fails.
    const uint32_t bytes = std::min(InputBufferCommit(pass.resolution), kRotationReserveBytes);
    if (!rotation || !VirtualAlloc(rotation, bytes, MEM_COMMIT, PAGE_READWRITE)) {
        LOG_LINE(tag, LOG_ERROR, "-TRASF Commit unsuccessfull (Rotate - Bytes: %u)", bytes);
        return 0;
    }
    const DeviceDescription description = Description();
    SliceRequest request;
    // Selector 1 means the front and 2 the rear, whereas the description's pixelInterleaved array
    // has the front at index 0.
    request.selector = front ? 1 : 2;
    request.dpi = pass.resolution;
    request.pixelInterleaved = description.pixelInterleaved[front ? 0 : 1];
    request.page = docType == kDocTypePage;
    SliceReader source(*this, pass.resolution);
    const SliceResult result = ImagePacketTransferProcess(source, request, rotation, bytes, tag);
    const bool dump = Services().params && Services().params->SaveNativeImage != 0;
    bool built = false;
    // Any other result skips the build, leaves built false and still passes through the decommit
    // below.
    if (result == SliceResult::Transferred) {
        if (dump) compression::SaveDibToBmpFile(rotation, front ? "FrontNTV.bmp" : "RearNTV.bmp");
        const uint32_t start = GetPerformanceTimeMs();
        built = BuildNativeImage(rotation, {request.pixelInterleaved, request.page, front, Row().pageSidesMirrored},
                                 descriptor.buffer, descriptor.committedBytes);
        if (built) {
            LOG_LINE(tag, LOG_MESS, "-COMP Img Rotate in %.1f ms", double(GetPerformanceTimeMs() - start));
            if (dump)
                compression::SaveDibToBmpFile(descriptor.buffer, front ? "FrontRotation.bmp" : "RearRotation.bmp");
        } else {
            LOG_LINE(tag, LOG_ERROR, "-TRASF ID %u: the native image does not fit its buffer", id);
        }
    }
    // MEM_DECOMMIT gives back the pages but keeps the address range reserved, so a later side can
    // commit there again. It precedes the result check so that a failed transfer or build frees
    // its pages too.
    VirtualFree(rotation, bytes, MEM_DECOMMIT);
    if (!built) return 0;
    // The size comes from the header of the finished image, not from the scanner's size reply.
    const imaging::BitmapInfoHeader header = imaging::ReadDibHeader(descriptor.buffer);
    descriptor.width = header.width;
    descriptor.height = header.height;
    Bookkeeping().Progress().IncTransferCnt(id, front ? 1 : 0);
    return 1;
}

// Turns the description's start pixel into a margin on one edge: left or right for a page, bottom
// for other types. Resolutions other than 300 and 600 get the rectangle as constructed.
DocumentRectangle CSorterDevice::CropPresets(int front, uint32_t documentType, uint32_t dpi) const {
    const DeviceDescription d = Description();
    DocumentRectangle presets;
    if (dpi != 300 && dpi != 600) return presets;
    if (documentType == kDocTypePage) {
        // The margin lies at the floor's side: the left of the page scanner's front, the right of
        // a mirrored front.
        const bool left = front != Row().pageSidesMirrored;
        (left ? presets.left : presets.right) = int32_t(dpi == 300 ? d.startPixel300 : d.startPixel600);
        return presets;
    }
    const bool card = documentType == kDocTypeCard;
    // Cards use the 600 dpi start pixel at both resolutions, halved for 300 dpi: 90 becomes 45.
    if (dpi == 300) presets.bottom = int32_t(card ? d.startPixel600Rigid / 2 : d.startPixel300);
    else presets.bottom = int32_t(card ? d.startPixel600Rigid : d.startPixel600);
    return presets;
}

// The side matters only for a page whose side is not pixel interleaved; all other cases share one
// layout.
CSorterDevice::ColourLayout CSorterDevice::ColourLayoutOf(int front, uint32_t documentType, int) const {
    if (documentType == kDocTypePage && !Description().pixelInterleaved[front ? 0 : 1])
        return {front ? 1 : 0, {true, true}};
    return {1, {false, true}};
}

int CSorterDevice::PostProcessTone(BYTE* image, bool trueColour, const compression::ToneTarget& target,
                                   const compression::CDebugDumps& dumps) {
    return ApplyGVLBCPostproc(image, trueColour, target, Gvlbc(), &dumps, LogSerial());
}

// Returns whether the table was applied; without toneTable in the engine row the image stays as it
// is.
bool CSorterDevice::ApplyToneTable(BYTE* image) {
    if (!Row().toneTable) return false;
    ApplyGammaLUT(image, LogSerial());
    return true;
}

// Keeps the Halvo base settings and switches off only trueColour.
halvo::DocProcessing CSorterDevice::BeginDocProcessing() {
    halvo::DocProcessing processing = halvo::CSorterDevice::BeginDocProcessing();
    processing.trueColour = false;
    return processing;
}

}  // namespace page
