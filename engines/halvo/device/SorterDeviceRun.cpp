// The Halvo device's run: the start of feeding with its checks of the scanner, the stop
// request, what the feeding step reads of the device, and the run's document processing.
#include <cstdio>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "halvo/device/SorterDevice.h"
#include "halvo/family/HalvoTraits.h"
#include "halvo/params/HalvoFormatRules.h"
#include "halvo/protocol/StatusBits.h"
#include "pipeline/CompressionThread.h"
#include "settings/RegistryParams.h"

namespace halvo {

namespace {

constexpr uint32_t kSensorCalibrationFailed = 256;
constexpr int32_t kTrapJam = 4;
constexpr int32_t kTrapFlashReading = 25;

}  // namespace

int CSorterDevice::RefuseStart(uint32_t error, const char* line, bool reset) {
    if (reset) printer_.ResetPrinterSequence(__LINE__);
    if (error != kDeviceErrorNone) SetDeviceError(error, __LINE__);
    LOG_LINE(numericSerial_, LOG_ERROR, "%s", line);
    return 0;
}

int CSorterDevice::CheckScannerAtStart(const StartChecks& checks, uint32_t* status) {
    uint32_t free = 0;
    if (!readings_.IsTrackFree(&free) || !free) return RefuseStart(kDeviceErrorDocumentInTrack, "-Busy track");
    if (!readings_.ReadJamDetails()) return RefuseStart(kDeviceErrorNone, "-Failed: cannot read JAM details");
    if (!readings_.ReadSorterStatus(__LINE__)) return RefuseStart(kDeviceErrorNone, "-Failed: cannot read status");
    readings_.TraceStatus();
    *status = readings_.StatusWord();
    if (*status & kStatusCover) return RefuseStart(kDeviceErrorCoverOpened, checks.coverText, checks.resetOnCoverOrJam);
    if (*status & (kStatusJam | kStatusSecondJam))
        return RefuseStart(kDeviceErrorSorterErrorPending, "-Failed: JAM error", checks.resetOnCoverOrJam);
    feeding_.errorStop = false;
    if (*status & kStatusSorterError) {
        readings_.ReadSorterError(__LINE__);
        if (const uint32_t code = readings_.SorterErrorCode()) {
            if (code >= kSensorCalibrationFailed && code <= checks.lastSensorCalibrationCode)
                SignalException(kDeviceErrorSorterErrorPending, 0, kTrapJam, "Sensor calibration failed");
            LOG_LINE(numericSerial_, LOG_ERROR, "-Sorter error: %u", code);
            return 0;
        }
    }
    return 1;
}

int CSorterDevice::LoadRunSettings() {
    FeedingOverrides overrides;
    inForce_->LoadOverrides(&overrides);
    for (int front = 0; front < 2; ++front)
        if (const auto& pair = overrides.adjustment[front ? 0 : 1])  // brightness, contrast
            SetImageAdjustment((*pair)[1], (*pair)[0], front);
    Pockets().SetOverrides(overrides.destPocket, overrides.frankingTrailingEdgeAlign, overrides.frankingStartPos);
    extendedParams_->LoadOverrides();
    if (!LoadParametersFromFlash()) {
        SendDeviceErrorTrap(kTrapFlashReading, "Flash reading failed!");
        return RefuseStart(kDeviceErrorUsbCommunication, "-Flash reading failed!");
    }
    const ScannerFranking franking = ReadFranking();
    LOG_LINE(numericSerial_, LOG_MESS,
             "-Franking geometry: Len %u mm, Extra %u mm, Sensor-Franking %u mm, Step %.3f mm", franking.lengthMm,
             franking.extraLengthMm, franking.sensorToFrankingMm, franking.stepMm);
    std::lock_guard<std::mutex> lock(runMutex_);
    runFranking_ = franking;
    return 1;
}

ScannerFranking CSorterDevice::ReadFranking() {
    uint8_t record[kManufacturingBlockBytes] = {};
    if (diagnostics_->FlashReadManufacturingData(record, sizeof record)) return ReadScannerFranking(record);
    LOG_LINE(numericSerial_, LOG_ERROR, "-Franking geometry: the manufacturing data cannot be read");
    return ReadScannerFranking(nullptr);
}

int CSorterDevice::CheckPrintDataAtStart(bool reset) {
    const PrintingSwitches printing = inForce_->Printing();
    if (printing.printerEnabled && !printing.perDocument && !printer_.PrintDataAvailable()) {
        char line[64];
        std::snprintf(line, sizeof line, "-PRINTER Sequence error (0x%08x,%d)",
                      static_cast<unsigned>(inForce_->Current().PrtEnable), 0);
        return RefuseStart(kDeviceErrorPrinterSequence, line, reset);
    }
    return 1;
}

void CSorterDevice::PrepareRun() {
    printer_.TakeNextVirtualEndorsement();
    bufferManager_.ReallocateBuffers(Traits().buffers.imageBufferBytes);
    bufferManager_.MICRBuffersReset();
    runStep_->BeginRun(inForce_->Current().OneDoc != 0);
}

void CSorterDevice::LoadCompressionSettings() {
    if (workers_.Compression()) workers_.Compression()->LoadFeedingSettings();
}

void CSorterDevice::PrepareRunFolders() {
    char folder[260] = {};
    if (!COmnelUtils().CreateDeviceFolder("Corvan", branch_.deviceFolderCode, SerialNumber(), folder, sizeof folder)) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-Device folder not created");
        folder[0] = '\0';
    }
    micrReader_.PrepareFolders(folder, CurrentParameters());
}

int CSorterDevice::EnterFeeding() {
    SetDeviceError(kDeviceErrorNone, __LINE__);
    SetDeviceState(kDeviceStateFeeding, __LINE__, 1);
    LOG_LINE(numericSerial_, LOG_RETURN, "-DeviceState : DeviceFeeding");
    return 1;
}

int CSorterDevice::StartFeeding(uint32_t mode) {
    LOG_LINE(numericSerial_, LOG_CALL, "-StartFeeding(%u)", mode);
    TraceFwLogInfo();
    if (services_.reloadSettings) services_.reloadSettings();
    uint32_t status = 0;
    if (!CheckScannerAtStart({"-Failed: Lid is closed", true, kSensorCalibrationFailed}, &status)) return 0;
    if (!LoadRunSettings()) return 0;
    if (!(status & kStatusDocumentInFeeder) || (status & kStatusIdle)) {
        if (!diagnostics_->UpdateMotorControlParams(0))
            return RefuseStart(kDeviceErrorUsbCommunication, "-UpdateMotorControlParams failed!");
    }
    if (!commands_.SendPause(1, nullptr)) return RefuseStart(kDeviceErrorUsbCommunication, "-SendPause failed!");
    const Acquisition acquisition = inForce_->CurrentAcquisition();
    if (!commands_.SendScanColour(acquisition.colour[0], acquisition.colour[1]))
        return RefuseStart(kDeviceErrorUsbCommunication, "-Lights set failed!");
    if (!commands_.SendHWAcquisitionDPI2(acquisition.resolution[0], acquisition.resolution[0],
                                         acquisition.resolution[1], acquisition.resolution[1]))
        return RefuseStart(kDeviceErrorUsbCommunication, "-DPI params set failed!");
    if (!CheckPrintDataAtStart(true)) return 0;
    PrepareRun();
    PrepareRunFolders();
    // The compression thread's settings of the run, its image-error dumps among them.
    LoadCompressionSettings();
    return EnterFeeding();
}

int CSorterDevice::StopFeeding() {
    LOG_LINE(numericSerial_, LOG_CALL, "-StopFeeding()");
    feeding_.stopRequest = true;
    return 1;
}

HalvoRunSettings CSorterDevice::RunSettings() const {
    HalvoRunSettings run;
    const PrintingSwitches printing = inForce_->Printing();
    run.pockets = kPockets;
    run.printerEnabled = printing.printerEnabled;
    run.perDocumentPrinting = printing.perDocument;
    run.virtualEndorsement = printing.virtualEndorsement;
    run.micrOcr = inForce_->MicrOcr();
    run.handDropTicks = inForce_->HandDropDelayTicks();
    run.snmpType = Traits().snmpType;
    if (const RegistryParams* p = services_.params) {
        run.feedingDelaySeconds = p->FeedingDelay;
        run.saveEncoderHistory = p->SaveEncoderHistory != 0;
    }
    std::lock_guard<std::mutex> lock(runMutex_);
    run.franking = runFranking_;
    return run;
}

DocProcessing CSorterDevice::BeginDocProcessing() {
    const Acquisition acquisition = inForce_->CurrentAcquisition();
    DocProcessingInputs in;
    in.pockets = kPockets;
    in.micrOcrOn = inForce_->MicrOcr();
    in.micrOcrActive = in.micrOcrOn && IsOcrReady();
    in.colourMode[0] = acquisition.colour[0];
    in.colourMode[1] = acquisition.colour[1];
    DocProcessing processing = SetDocProcessing(inForce_->Current(), in, numericSerial_);
    std::lock_guard<std::mutex> lock(runMutex_);
    runProcessing_ = processing;
    return processing;
}

int CSorterDevice::SendRunOperationsFlags(const DocProcessing* processing, uint32_t first, uint32_t second,
                                          uint32_t third) {
    if (!processing) return commands_.SendOperationsFlags(nullptr, first, second, third);
    const auto on = [&](uint16_t flag) { return (processing->flags & flag) != 0 ? 1u : 0u; };
    const uint32_t switches[4] = {on(kDocMicr), on(kDocFront), on(kDocRear), on(kDocPrinting)};
    return commands_.SendOperationsFlags(switches, first, second, third);
}

ProcessingSettings CSorterDevice::CurrentProcessing() const {
    std::lock_guard<std::mutex> lock(runMutex_);
    return runProcessing_.settings;
}

std::unique_ptr<DocumentExtension> CSorterDevice::NewDocumentExtension(uint32_t) {
    std::lock_guard<std::mutex> lock(runMutex_);
    return runProcessing_.part.Clone();
}

int CSorterDevice::MICRTransfer() {
    {
        std::lock_guard<std::mutex> lock(runMutex_);
        if (!(runProcessing_.flags & kDocMicr)) return 1;
    }
    return magnetic_.MICRTransfer(readings_.StatusWord());
}

}  // namespace halvo
