// The Halvo family's device for one started scanner, over the framework's device core (which
// owns the documents, the worker threads, the buffers, the feeding machine and the exception
// bookkeeping). It holds what needs the Halvo scanner and hands each responsibility to a part of
// its own: the vendor-request commands (CHalvoCommands), the readings of the status, errors and
// photocells (CHalvoReadings), the connection (CHalvoConnection), the polling step
// (CHalvoPolling), the device parameters (CHalvoParameters), the service operations
// (CHalvoDiagnostics), the printer (CHalvoPrinter), the flash and firmware update
// (CHalvoFirmwareUpdate), the CIS calibration (CHalvoCisCalibration) and what SNMP reporting
// reads of it (CHalvoSnmpSubject).
//
// The units of later steps hang on the parts' accessors below. Until they do, the few faces of
// the framework that only a run drives (a feed, a side's image, the magnetic transfer) answer
// once, in Unavailable: device error 27 and a log line naming the operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "common/DeviceParameters.h"
#include "common/ExtendedParams.h"
#include "common/ParamsOverride.h"
#include "device/DeviceCore.h"
#include "device/EngineServices.h"
#include "device/ImageAdjustments.h"
#include "device/MicrLineReader.h"
#include "framework/EntryDevice.h"
#include "halvo/device/BranchDeviceTraits.h"
#include "calibration/ImageCalib.h"
#include "halvo/calibration/HalvoCisCalibration.h"
#include "halvo/calibration/HalvoImageCalibDevice.h"
#include "halvo/device/HalvoConnection.h"
#include "halvo/device/HalvoConnectionDevice.h"
#include "halvo/device/HalvoPolling.h"
#include "halvo/device/HalvoReadings.h"
#include "halvo/device/HalvoSnmpSubject.h"
#include "halvo/device/HalvoWaitSource.h"
#include "halvo/diag/HalvoDiagnostics.h"
#include "halvo/documents/HalvoItemOutputRule.h"
#include "halvo/feeding/HalvoFeedingDevice.h"
#include "halvo/feeding/HalvoFeedingStep.h"
#include "halvo/micr/HalvoMagneticPath.h"
#include "halvo/params/HalvoFeatures.h"
#include "halvo/params/HalvoParameters.h"
#include "halvo/print/HalvoPrinter.h"
#include "halvo/transfer/HalvoAcquisition.h"
#include "halvo/protocol/HalvoCommands.h"
#include "halvo/flash/HalvoFirmwareUpdate.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/protocol/HalvoLink.h"
#include "halvo/results/HalvoCodelineReading.h"
#include "platform/clocked_sync.h"
#include "transport/DirectTransport.h"
#include "transport/UsbTransportOwner.h"

class CSnmp;

namespace halvo {

class CSorterDevice : public CDeviceCore,
                      public IEntryDevice,
                      public HalvoConnectionDevice,
                      public HalvoCommandOwner,
                      public UsbTransportOwner,
                      public HalvoFeedingDevice,
                      private ParametersOwner,
                      private DiagnosticsOwner,
                      protected FeaturesOwner,
                      private PrinterOwner,
                      private FirmwareUpdateOwner,
                      private CisCalibrationOwner,
                      private ImageCalibOwner,
                      private MagneticPathOwner,
                      private CodelineReadingOwner {
public:
    // The size of the range reserved once for turning a side's lines into its image.
    static constexpr uint32_t kRotationReserveBytes = 5 * 1024 * 1024;
    // The device error of an operation a later step of this engine provides.
    static constexpr uint32_t kUnavailableError = kDeviceErrorNotEnabled;
    // The resolution of the sensors' calibration captures.
    static constexpr uint32_t kCalibrationResolution = 300;
    // The Halvo track sorts into two pockets.
    static constexpr uint32_t kPockets = 2;

    // A null serial number text stands for "0": the first Halvo scanner found, whose own
    // number the device then takes. Construction binds the outside libraries of the family,
    // starts the recognition contexts and reserves the rotation range; nothing of it fails the
    // construction (a failed reservation is logged).
    explicit CSorterDevice(const char* serialNumber, const EngineServices& services = EngineServices());
    // The device of an engine built on the branch, with that engine's row.
    CSorterDevice(const char* serialNumber, const EngineServices& services, const BranchDeviceTraits& branch);
    ~CSorterDevice() override;
    CSorterDevice(const CSorterDevice&) = delete;
    CSorterDevice& operator=(const CSorterDevice&) = delete;

    // Stops the polling thread, lets the scanner go (the host hears of it), stops the bridge,
    // SNMP requests, compression and transfer threads and ends the recognition contexts; 1 when
    // every thread ended (a thread that did not is logged and trapped).
    int DeviceShutdown();

    // The parts.
    CHalvoCommands& Commands() override { return commands_; }
    CHalvoReadings& Readings() { return readings_; }
    CHalvoConnection& UsbConnection() { return usbConnection_; }
    // The branch's own parameters: the hand-drop delay and the overrides of a run, and on a
    // Halvo device the record in force too.
    CHalvoParameters& Parameters() { return parameters_; }
    // The record in force and what it derives: the branch's parameters unless the engine's
    // device holds its own.
    ParametersInForce& InForce() const { return *inForce_; }
    CHalvoDiagnostics& Diagnostics() override { return *diagnostics_; }
    CHalvoLink& Link() { return link_; }
    CHalvoPrinter& PrinterUnit() { return printer_; }
    CHalvoAcquisition& AcquisitionUnit() { return acquisition_; }
    CHalvoFirmwareUpdate& Update() { return update_; }
    // The flash image of the file at `path` into the scanner (the UPDATEFLASH service), by the
    // update of the device's kind.
    virtual int FlashUpdateFromFile(const char* path) { return update_.FlashUpdateFromFile(path); }
    CHalvoFlashAccess& FlashAccess() { return update_.Access(); }
    CHalvoCisCalibration& Calibration() { return calibration_; }
    CMicrLineReader& MicrReader() { return micrReader_; }
    const EngineServices& Services() const { return services_; }
    // The reserved rotation range (null when the reservation failed) and its size.
    void* RotationReserve() const { return rotationReserve_; }

    // Identity, state and errors.
    uint32_t LogSerial() const override { return numericSerial_; }
    const char* SerialNumber() const override { return serialNumber_; }
    bool SerialGiven() const override { return serialGiven_; }
    uint32_t GetDeviceState() const override { return state_; }
    // 1 also when the state is unchanged; 0 for a state above 11.
    int SetDeviceState(uint32_t state, int line, int notify) override;
    uint32_t GetDeviceError() const override { return deviceError_; }
    // 1 when stored; 0 for a code above 55.
    int SetDeviceError(uint32_t code, int line) override;
    void SetApiError(uint32_t code) override;
    bool IsShuttingDown() const override { return shuttingDown_; }
    // The item of the features query 0 to 52 into `buffer`: 1, or 0 with device error 37.
    virtual int GetDeviceFeature(uint32_t item, void* buffer, uint32_t size);

    // Exceptions: the core's, the jam details read first for a stopping one (the host asks for
    // them next); a document that is not found is a software overload (exception 32, trap 14).
    void ReportException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) override;
    void SignalSoftwareOverload(uint32_t code, uint32_t unused, uint32_t documentId) override;
    void TransferThreadLost() override;
    void SignalException(uint32_t code, uint32_t documentId, int32_t trapType, const char* text) override {
        CDeviceCore::SignalException(code, documentId, trapType, text);
    }

    // The code line or barcode of a host's image (SorterDeviceResults.cpp).
    int GetOCRCodeline(const void* bitmap, char* text, int length, int kind, int threshold) {
        return halvo::GetOCRCodeline(*this, bitmap, text, length, kind, threshold);
    }

    // The run (SorterDeviceRun.cpp): the start of feeding, 1 started or 0 refused with its
    // device error (the mode has no effect); the stop request; what the feeding step reads.
    virtual int StartFeeding(uint32_t mode);
    int StopFeeding();
    IFeedingDevice& Core() override { return *this; }
    CFeedingStateMachine& Feeding() override { return feeding_; }
    CDocumentBookkeeping& Bookkeeping() override { return bookkeeping_; }
    HalvoRunSettings RunSettings() const override;
    PipelineLoad CurrentPipelineLoad(bool imageSide) override { return CDeviceCore::CurrentPipelineLoad(imageSide); }
    CHalvoReadings::JamDetails ReadJam() override {
        readings_.ReadJamDetails();
        return readings_.Jam();
    }
    int ReadLength(uint32_t documentId, uint32_t* length) override {
        return readings_.ReadDocumentLength(documentId, length);
    }
    DocProcessing BeginDocProcessing() override;
    // One record holds for every type of document on a Halvo scanner.
    bool SelectDocumentType(uint32_t) override { return false; }
    // The MICR, front, rear and printing switches of `processing`.
    int SendRunOperationsFlags(const DocProcessing* processing, uint32_t first, uint32_t second,
                               uint32_t third) override;
    // A card goes to pocket 2, the change only logged.
    CardPocketRule CardPocket() const override { return {2, false}; }
    std::optional<ItemOutputSteps> FamilyItemOutputSteps(const DocumentRecord& record) const override {
        return halvo::DueItemOutputSteps(record);
    }

    // The connection and the polling step.
    DeviceTransport& Transport() override { return transport_; }
    bool IsConnected() const override { return usbConnection_.IsConnected(); }
    void SetConnected(bool connected) override { usbConnection_.SetConnected(connected); }
    uint32_t MaxPacketSize() const override { return usbConnection_.MaxPacketSize(); }
    int UsbConnect() override { return usbConnection_.UsbConnect(); }
    int UsbDisconnect(int noEvent, int clearEntry, int /*hostDisconnection*/) override {
        return usbConnection_.UsbDisconnect(noEvent, clearEntry);
    }
    void HostDisconnection(int /*synch*/) override { usbConnection_.HostDisconnection(); }
    int PollingUSB() override { return polling_.Step(); }
    void AdoptSerial(const char* serialText) override;
    bool AnnounceDisconnected(DWORD ms) override;
    void ForgetConnection() override { update_.CloseNotice(); }
    uint32_t AutoUpdate() const override;
    bool LocksOldFirmware() const override;
    int LoadParametersFromFlash() override;
    // Where the flash dumps of LoadParametersFromFlash (with SaveFlash) read the scanner's
    // flash to, how many bytes, and the partitions they write with their names.
    struct FlashDump {
        CFlashUtils& image;
        uint32_t size;
        std::span<const PartitionDump> parts;
    };
    virtual FlashDump FlashDumpOf();
    int ReadHistoricalData() override;
    int ReadPrinterRecord() override;  // SorterDevicePrinter.cpp
    // The CIS values the scanner reports, kept by the device (errors not reported).
    int MiniUploadCISValues() override { return calibration_.MiniUploadCISValues(&cisValues_, 0); }
    int ReadFwVersion() override { return diagnostics_->ReadFwVersion(); }
    uint32_t FirmwareVersion() const override { return diagnostics_->FirmwareVersion(); }
    // The firmware check with the package library: 1 when the board reboots (its boot loader
    // ran, or its firmware was written), so that the connection is made again.
    int CheckForUpgrades() override { return update_.CheckForFirmwareUpgrade(); }
    // With AutoCalibEnable set, the front sensor's offset calibration at the first connection and
    // at one after AutoCalibFrequency has passed since the last calibration; 1 when none was due.
    int CheckAutoCalibration() override;
    void ResetStartUpResolutions() override;
    uint32_t MicrHeadId() const override { return 0; }
    int SelectTrainingSet(uint32_t micrHeadId) override;
    int TraceFwLogInfo() override { return diagnostics_->TraceFwLogInfo(); }
    // Sends the four acquisition resolutions (SendHWAcquisitionDPI2), with its log line.
    int SendDpiToDevice(uint32_t front1, uint32_t front2, uint32_t rear1, uint32_t rear2);
    // What the framework's own start-up asks; the Halvo start-up does not.
    int ReadFpgaVersion() override { return Unavailable("ReadFpgaVersion"); }
    int ReadBoardInformation() override { return Unavailable("ReadBoardInformation"); }
    int ReadDeviceConfiguration() override { return Unavailable("ReadDeviceConfiguration"); }
    int ReadCISTypes() override { return Unavailable("ReadCISTypes"); }
    int GetCardReverseAcquisition() override { return Unavailable("GetCardReverseAcquisition"); }

    // Status words.
    int ReadSorterStatus(int line, uint32_t* word = nullptr) override;
    int ReadSorterError(int line) override { return readings_.ReadSorterError(line); }
    uint32_t StatusWord() const override { return readings_.StatusWord(); }
    uint32_t SorterErrorWord() const override { return readings_.SorterErrorCode(); }
    uint32_t StatusReads() const override { return readings_.StatusReads(); }
    void ClearStatusWord() override { readings_.ClearStatusWord(); }
    void ClearSorterError() override { readings_.ClearSorterError(); }
    void ResetStatusReads() override { readings_.ResetStatusReads(); }
    void TraceSorterStatus() override { readings_.TraceStatus(); }
    int SendDeviceFlags(const void* context, uint32_t flagA, uint32_t flagB, uint32_t flagC) override;
    int SendDeviceFeatures() override { return commands_.SendDeviceFeatures(); }
    int SendPostAcquisitionCommand(uint32_t code, uint8_t value1, uint8_t value2, uint32_t value) override;
    void SaveMotorHistory(uint32_t documentId) override { diagnostics_->SaveMotorHistory(documentId); }

    // Parameters and settings.
    const RegistryParams* RegistrySettings() const override { return services_.params; }
    COsPwrMsgWindow* PowerWindow() const override { return services_.powerWindow; }
    CExtendedParams& ExtendedParams() override { return *extendedParams_; }
    _DeviceParameters CurrentParameters() const override { return inForce_->Current(); }
    ProcessingSettings CurrentProcessing() const override;
    uint32_t CurrentProcessingFlags() const override { return 0; }
    ProcessingSettings DocTypeProcessing(uint32_t) const override { return {}; }
    ImageSpec GetImageSpec(uint32_t slot) const override;
    uint32_t HandDropDelay() const override;
    uint32_t MaxPocket() const override { return kPockets; }
    uint32_t SpeedLimit() const override { return 0; }
    // 2 (both sides in one transfer) for a run in true colour that takes both sides, else 0.
    uint32_t GetTransferMode() const override;
    bool CardTrueColour() const override { return false; }
    bool LongDocumentMode() const override { return false; }
    bool CardReverseAcquisition() const override { return false; }
    // Contrast and brightness of a side's image, as the host (devfunc044) or the registry
    // overrides at the feeding start set them.
    void SetImageAdjustment(int contrast, int brightness, int front) {
        imageAdjustments_.Set(contrast, brightness, front);
    }
    std::array<int32_t, 2> ImageAdjustment(int front) const override { return imageAdjustments_.Of(front); }
    uint8_t FirstImageBottomCropping(int) const override { return 0; }
    AcquisitionSetting AcquisitionSettingOf(uint32_t) const override { return {}; }
    compression::IDocumentWaitSource& WaitSource() override { return waitSource_; }

    // The printer; its head needs no care beyond its warming.
    print::IFeedingPrinter& Printer() override { return printer_; }
    print::IPrintHeadCare& HeadService() override { return printer_; }
    bool HasMultiLinePrinter() const override { return false; }
    bool HasMaintenanceStation() const override { return false; }
    uint32_t CartridgeDropLimit() const override { return 0; }
    int ReadCartridgeDrops(uint32_t*) override { return Unavailable("ReadCartridgeDrops"); }
    void BeforeNewDocument() override { printer_.BeforeNewDocument(); }
    // The document's item output waits for its new-document event (among others).
    void AfterNewDocument(uint32_t documentId) override {
        printer_.AfterNewDocument();
        bookkeeping_.Pockets().IsUpStreamCompleted(documentId);
    }
    void AfterSetItemOutput() override { printer_.AfterSetItemOutput(); }

    // What a run drives, provided by a later step of this engine.
    int FeedDocument(uint8_t, const ProcessingSettings*, uint32_t, uint8_t, uint32_t, uint8_t) override {
        return Unavailable("FeedDocument");
    }
    // The side of the descriptor at the acquisition in force: in true colour slice by slice,
    // else whole, into the input buffer.
    int ReadSideImage(ImageBufferDescriptor& descriptor) override;
    // Both sides of a run's one transfer: the front as the scanner takes it, then the rear,
    // which the scanner keeps meanwhile.
    int ReadBothSides(ImageBufferDescriptor& front, ImageBufferDescriptor& rear) override;
    // Nothing to do while the run reads no magnetic code line.
    int MICRTransfer() override;
    int SendHWAcquisitionParameters(uint32_t, uint32_t, uint32_t, uint32_t) override {
        return Unavailable("SendHWAcquisitionParameters");
    }
    int FirmwareSwitchAlign(uint32_t) override { return Unavailable("FirmwareSwitchAlign"); }
    int GetEventData(uint32_t, uint32_t*, uint32_t*) override { return Unavailable("GetEventData"); }
    int StoreDocumentLength(uint32_t*, uint32_t*) override { return Unavailable("StoreDocumentLength"); }
    int SelectDocTypeParameters(uint32_t) override { return Unavailable("SelectDocTypeParameters"); }
    // No templates per type: the run's processing comes from the one record.
    void SetDocTypesProcessing() override {}
    void HandleInPocket(int) override { Unavailable("HandleInPocket"); }
    void ReportFullPocket() override { Unavailable("ReportFullPocket"); }
    // The Halvo scanner keeps no feeder limit.
    void ResetFeederLimitCount() override {}
    void SendJamTraps(uint32_t, uint32_t, uint32_t) override { Unavailable("SendJamTraps"); }

    // SNMP reporting.
    CSnmp* Snmp() const override { return snmp_; }
    SnmpDevice& SnmpSubject() override { return snmpSubject_; }
    bool IsSnmpRegistered() const override { return snmpRegistered_; }
    void SetSnmpRegistered(bool registered) override { snmpRegistered_ = registered; }
    int SnmpSendDeviceReport(uint32_t photocells) override;
    int SnmpSendDeviceStateChangeTrap(int check) override;
    void SnmpReportStartingUp() override;
    void SendDeviceErrorTrap(int32_t type, const char* text) override;
    void SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char* message) override;
    std::unique_ptr<SnmpIqaImage> SampleImageQuality(uint32_t documentId, int front, const ImageEntry& image,
                                                     uint32_t resolution) override;
    void QueueImageQualitySample(std::unique_ptr<SnmpIqaImage> sample) override;

    // The command mutex, held around every exchange with the scanner.
    platform::RecursiveMutex& CommandMutex() override { return commandMutex_; }
    HalvoCommandSettings CommandSettings() const override;

protected:
    const BranchDeviceTraits& Branch() const { return branch_; }

    // The steps of the start of feeding every engine of the branch takes, each engine's
    // StartFeeding putting them in its order (SorterDeviceRun.cpp).
    struct StartChecks {
        const char* coverText;               // the log line of a refusal for an open cover
        bool resetOnCoverOrJam;              // the printer sequence reset for those refusals too
        uint32_t lastSensorCalibrationCode;  // sorter errors from 256 to it: the sensor calibration failed
    };
    // A refused start: the printer sequence reset when `reset`, the device error (none for
    // kDeviceErrorNone) and the log line; 0.
    int RefuseStart(uint32_t error, const char* line, bool reset = true);
    // The track free (device error 14), the jam details and the status read, no cover open (11)
    // and no jam (7), no sorter error pending: 1 with the status word read.
    int CheckScannerAtStart(const StartChecks& checks, uint32_t* status);
    // The registry overrides of the run, the flash parameters (device error 2, trap 25) and
    // the scanner's franking geometry.
    int LoadRunSettings();
    // The scanner's franking geometry, from its manufacturing record (the defaults when the
    // record cannot be read).
    virtual ScannerFranking ReadFranking();
    // The print data a printer without per-document data needs before the run (device error 35).
    int CheckPrintDataAtStart(bool reset);
    // The run's first virtual endorsement, its buffers and magnetic ring, the feeding step's start.
    void PrepareRun();
    // The compression thread's settings of the run, its image-error dumps among them.
    void LoadCompressionSettings();
    // The device's data folder with the magnetic reader's folders of the run in it.
    void PrepareRunFolders();
    // No device error, feeding state (8); 1.
    int EnterFeeding();
    // Changes the device's motor-control values (sent by the next UpdateMotorControlParams).
    void ChangeMotorValues(const std::function<void(MotorControlValues&)>& change) {
        std::lock_guard<std::mutex> lock(motorMutex_);
        change(motor_);
    }
    // What the device knows of its printer and recognition, the text lines of its printer
    // record and the CIS values it keeps.
    ParameterFacts DeviceFacts() const { return Facts(); }
    uint32_t PrinterLines() const { return printerRecord_.load().lines; }
    CisValues KeptCisValues() const { return cisValues_; }
    // The offset calibration CheckAutoCalibration runs when it is due: the front sensor's.
    virtual int RunOffsetCalibration() { return calibration_.RunOffsetCalibration(); }
    // The next CheckAutoCalibration calibrates again, whenever the last one was.
    void ForgetAutoCalibration() { autoCalibrated_ = false; }
    // PrinterOwner (SorterDevicePrinter.cpp): how the device prints and queues its jobs.
    PrinterSettings Printing() const override;
    int QueuePrintJob(const uint8_t* block, uint32_t length, const ::PrintJob& descriptor) override;
    std::unique_ptr<DocumentExtension> NewDocumentExtension(uint32_t documentId) override;
    // A family's own feeding step, over the branch's, runs the device's feeding runs from now on.
    void UseFeedingStep(CHalvoFeedingStep& step) {
        runStep_ = &step;
        feeding_.SetFamilyStep(&step);
    }
    // The engine's own parameters hold the record in force from now on (set at construction).
    void UseParameters(ParametersInForce& parameters) { inForce_ = &parameters; }
    // The device's registry overrides (null when there are none).
    CParamsOverride* Overrides() const { return overrides_.get(); }

private:
    // The one answer of an operation a later step provides: device error 27 and the log line
    // "-<what>: not available on this scanner yet"; 0.
    int Unavailable(const char* what);

    // The engine's service operations (its row's, else the branch's).
    std::unique_ptr<CHalvoDiagnostics> MakeDiagnostics();
    // ParametersOwner, DiagnosticsOwner
    ParameterFacts Facts() const override;
    void ClearSoftwareOverload() override {}
    DiagnosticsSettings Settings() const override;
    // The motor-control words of `table` read from the scanner, kept (SorterDeviceCalibration.cpp).
    void StoreMotorTable(uint32_t table, const uint8_t* bytes);
    void TraceMotorControlParams() const;
    // PrinterOwner (SorterDevicePrinter.cpp)
    int32_t CurrentBridgeEvent(uint32_t* documentId) const override {
        return CDeviceCore::CurrentBridgeEvent(documentId);
    }
    uint32_t FeedingDocumentId() const override { return feeding_.currentId; }
    CParamsOverride* ParameterOverrides() override { return overrides_.get(); }
    bool TakePrintJob(print::PrintJob& job) override;
    void ResetPrintJobs() override;
    // MagneticPathOwner
    bool PostBridgeEvent(int32_t code, uint32_t id, void* data) override {
        return CDeviceCore::PostBridgeEvent(code, id, data);
    }
    void SetPollingPeriod(int ms) override { CDeviceCore::SetPollingPeriod(ms); }
    uint32_t MicrDocumentId() const override { return feeding_.currentId; }
    bool FrontImageTransferred() const override {
        return feeding_.imageTransferredId != 0 && feeding_.imageTransferredId == feeding_.currentId;
    }
    std::atomic<bool>& MicrPending() override { return feeding_.micrPending; }
    void SetMicrError(uint32_t documentId) override {
        feeding_.micrExceptionId = documentId;
        feeding_.micrException = true;
    }
    // FirmwareUpdateOwner (SorterDeviceFlash.cpp)
    uint32_t DeviceVariant() const override {
        return branch_.flashVariants && diagnostics_->FirmwareGeneration() ? 1 : 0;
    }
    bool SaveFlash() const override;
    bool ReloadAfterProgramming() const override { return branch_.reloadAfterFlashWrite; }
    std::string FirmwareText() const override { return diagnostics_->FirmwareText(); }
    std::string SerialText() const override { return serialNumber_; }
    uint32_t UpdateMessageLevel() const override;
    UpdatePackageFn UpdatePackage() const override;
    bool ResetBoardAfterUpdate() const override;
    // CisCalibrationOwner (SorterDeviceFlash.cpp)
    uint16_t VpTarget() const override;
    void Resolutions(uint32_t& front, uint32_t& rear) const override;
    uint32_t CalibrationResolution() const override { return kCalibrationResolution; }
    // CodelineReadingOwner (SorterDeviceResults.cpp)
    bool OcrAvailable() const override;
    int ReadOcr(const void* bitmap, char* text, int length, uint32_t code, int threshold) override;
    DWORD OcrFontOverride() const override;
    DWORD OcrThresholdOverride() const override;
    void CountTrap(int32_t counter) override;
    // ImageCalibOwner (SorterDeviceCalibration.cpp)
    std::string ReportPath() const override;
    void LedCurrentWords(uint32_t& front, uint32_t& rear) const override;
    // DocumentCodelinesDevice, ImageQualityDevice
    bool LogWholeCodelines() const override { return false; }
    void SendSoftwareErrorTrap(int32_t code, const char* text) override;

    const BranchDeviceTraits& branch_;
    EngineServices services_;
    CImageAdjustments imageAdjustments_;
    CSnmp* snmp_ = nullptr;
    char serialNumber_[12] = {};
    std::atomic<uint32_t> numericSerial_{0};
    bool serialGiven_ = false;
    std::atomic<uint32_t> state_{kDeviceStateShutDown};
    std::atomic<uint32_t> deviceError_{kDeviceErrorNone};
    std::atomic<bool> shuttingDown_{false};
    std::atomic<bool> snmpRegistered_{false};
    // The printer record read at connection: present, head (non-zero the HP 51645 head) and lines.
    struct alignas(4) PrinterRecord {
        bool present = false;
        uint8_t head = 0;
        uint8_t lines = 0;
    };
    std::atomic<PrinterRecord> printerRecord_{};
    void* rotationReserve_ = nullptr;
    platform::RecursiveMutex commandMutex_;
    CDirectTransport transport_{*this};
    CHalvoCommands commands_{*this};
    CHalvoReadings readings_{commands_};
    CHalvoAcquisition acquisition_{commands_};
    CHalvoConnection usbConnection_{*this, *this};
    CHalvoPolling polling_{*this, *this};
    std::unique_ptr<CParamsOverride> overrides_;
    std::unique_ptr<CExtendedParams> extendedParams_;
    CHalvoParameters parameters_;
    ParametersInForce* inForce_ = &parameters_;
    std::unique_ptr<CHalvoDiagnostics> diagnostics_{MakeDiagnostics()};
    CMicrLineReader micrReader_;
    CHalvoMagneticPath magnetic_{*this,          commands_,  bookkeeping_.Table(), bookkeeping_.Codelines(),
                                 bufferManager_, micrReader_};
    CHalvoSnmpSubject snmpSubject_{*this, bookkeeping_.Table(), *diagnostics_, *this};
    CHalvoLink link_{commands_};
    CHalvoPrinter printer_{commands_, link_, *this};
    CHalvoWaitSource waitSource_{*this, printer_, Codelines()};
    CHalvoFirmwareUpdate update_{commands_, *this};
    CHalvoCisCalibration calibration_{commands_, *this};
    CHalvoImageCalibDevice imageCalibDevice_{commands_, link_, update_.Access(), calibration_, *this};
    // The full image calibration of the sensors; nothing in this engine starts it.
    calibration::ImageCalib imageCalib_{imageCalibDevice_, HalvoImageCalibSequence(), HalvoFlashLayout()};
    CisValues cisValues_;
    mutable std::mutex motorMutex_;
    MotorControlValues motor_;  // under motorMutex_
    std::atomic<bool> autoCalibrated_{false};
    uint64_t lastAutoCalibrationMs_ = 0;
    mutable std::mutex runMutex_;
    DocProcessing runProcessing_;  // under runMutex_
    ScannerFranking runFranking_;  // under runMutex_
    CHalvoFeedingStep feedingStep_{*this};
    CHalvoFeedingStep* runStep_ = &feedingStep_;  // the step the runs go by
};

}  // namespace halvo
