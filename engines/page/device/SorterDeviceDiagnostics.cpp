// The page-scanner device's service side: its feature items, its operations flags, the
// sensor's own calibration and the limits of its command set.
#include <mutex>

#include "page/device/SorterDevice.h"
#include "page/family/EngineRow.h"
#include "page/protocol/PageStatusBits.h"
#include "page/protocol/PageAcquisition.h"
#include "page/diagnostics/PageFeatures.h"
#include "halvo/print/HalvoStringFormat.h"
#include "print/HeadGeometry.h"

namespace page {

namespace {

constexpr uint32_t kSpeedClass = 60;  // documents a minute

}  // namespace

int CSorterDevice::GetDeviceFeature(uint32_t item, void* buffer, uint32_t size) {
    const halvo::ParameterFacts facts = DeviceFacts();
    PageFeatureFacts f;
    f.serialText = SerialNumber();
    f.speedClass = kSpeedClass;
    f.printer = facts.printerPresent != 0;
    f.printerKind = facts.printHeadType;
    f.printerLines = PrinterLines();
    f.bitmapHeight = static_cast<uint32_t>(
        print::GeometryOf(halvo::HeadTypeOf(static_cast<uint8_t>(f.printerKind)), f.printerLines).rowsUsed);
    f.pockets = MaxPocket();
    f.ocrEngineLoaded = IsOcrReady();
    f.glyptorEngine = facts.MicrOcrAvailable() ? 1 : 0;
    f.frankingLengthMm = Description().franking.lengthMm;
    f.feederFitted = AdfSeen();
    f.deviceKind = Row().features.deviceKind;
    f.franking = Row().features.franking;
    return GetFeature(*this, f, item, buffer, size);
}

int CSorterDevice::SendDeviceFlags(const void* context, uint32_t a, uint32_t b, uint32_t c) {
    return PageDiagnostics().SendOperationsFlags(static_cast<const OperationsDocument*>(context), a, b, c);
}

int CSorterDevice::MiniCISCalibration(uint32_t on) {
    std::lock_guard<platform::RecursiveMutex> command(CommandMutex());
    if (!Commands().StartMiniCisCalibration(on ? 1 : 0, 0) || !MiniUploadCISValues()) {
        SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        return 0;
    }
    TraceFwLogInfo();
    return KeptCisValues().error == 0 ? 1 : 0;
}

HalvoCommandSettings CSorterDevice::CommandSettings() const {
    HalvoCommandSettings s = halvo::CSorterDevice::CommandSettings();
    s.photocellDacs = kPhotocellDacs;
    s.maxPostAcquisitionCode = kMaxPostAcquisitionCode;
    s.photocellBytes = kPhotocellBytes;
    s.trackPhotocells = Row().trackPhotocells;
    // A side is read in whole 512-byte blocks; a slice while it is still scanned has bit 15 of
    // its selector set.
    s.imageBlockBytes = kImageBlockBytes;
    s.imageSpareBlock = false;
    s.moreDataBit = kMoreDataBit;
    return s;
}

}  // namespace page
