// The Quirn family's device for one started scanner, over the framework's device core (which
// owns the documents, the worker threads, the buffers, the connection polling and the feeding
// machine): its identity, device state and errors, status words, locks, the USB transport, its
// recognition contexts and what it answers of the scanner.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/DeviceParameters.h"
#include "quirn/device/AcquisitionSettings.h"
#include "quirn/device/DeviceConfiguration.h"
#include "quirn/device/DeviceDiagnostics.h"
#include "quirn/device/DeviceFeatures.h"
#include "quirn/device/DeviceParameterSet.h"
#include "quirn/device/DeviceStatus.h"
#include "device/DeviceCore.h"
#include "device/DeviceState.h"
#include "device/DocTypeParameters.h"
#include "device/DocumentRecord.h"
#include "quirn/flash/FirmwareUpdate.h"
#include "quirn/calibration/ImageCalibration.h"
#include "device/EngineServices.h"
#include "device/ErrorCodes.h"
#include "quirn/device/ImageSizeRecords.h"
#include "quirn/device/MagneticReading.h"
#include "device/OutsideLibraries.h"
#include "quirn/device/ParameterChecks.h"
#include "quirn/device/ParameterValidation.h"
#include "quirn/device/DeviceServiceData.h"
#include "device/SharedParameters.h"
#include "device/DeviceTrapReceiver.h"
#include "device/ScannerCommands.h"
#include "quirn/print/PrintHeadService.h"
#include "quirn/print/PrinterDevice.h"
#include "quirn/print/PrinterUnit.h"
#include "quirn/device/DeviceWaitSource.h"
#include "quirn/family/QuirnTraits.h"
#include "framework/EntryDevice.h"
#include "pipeline/DocumentEnds.h"
#include "pipeline/EventQueue.h"
#include "pipeline/PipelineThrottle.h"
#include "platform/clocked_sync.h"
#include "settings/IqaContext.h"
#include "settings/OcrContext.h"
#include "snmp/SnmpDevice.h"
#include "transport/DeviceTransport.h"
#include "transport/SerialNumber.h"
#include "transport/UsbDeviceLinux.h"
#include "transport/UsbTransportOwner.h"

class CSnmp;
class COsPwrMsgWindow;

class CSorterDevice final : public CDeviceCore,
                            public UsbTransportOwner,
                            public SnmpDevice,
                            public IPrinterDevice,
                            public IEntryDevice,
                            private ScannerCommands,
                            private ServiceDataDevice,
                            private ParameterChecksDevice,
                            private ICalibrationDevice {
public:
    // A null serial number text stands for "0": the first scanner found. Construction binds
    // the outside libraries, builds the recognition contexts and reserves the rotation buffer;
    // nothing of it can fail the construction.
    explicit CSorterDevice(const char* serialNumber, const EngineServices& services = EngineServices());
    ~CSorterDevice() override;
    CSorterDevice(const CSorterDevice&) = delete;
    CSorterDevice& operator=(const CSorterDevice&) = delete;

    // The path of every exchange with the scanner: direct USB unless another transport (the
    // relay) is set before the device connects.
    void SetTransport(std::unique_ptr<DeviceTransport> transport) { transport_ = std::move(transport); }
    DeviceTransport& Transport() override { return *transport_; }
    void SetTrapReceiver(DeviceTrapReceiver* receiver) { trapReceiver_ = receiver; }

    const char* SerialNumber() const override { return serialNumber_; }
    uint32_t NumericSerial() const { return numericSerial_; }
    bool IsConnected() const override { return connected_; }
    void SetConnected(bool connected) override { connected_ = connected; }
    uint32_t MaxPacketSize() const override { return maxPacketSize_; }
    uint32_t GetDeviceError() const override { return status_.DeviceError(); }
    // 1 when stored; 0 for a code above 55.
    int SetDeviceError(uint32_t code, int line) override { return status_.SetDeviceError(code, line); }
    uint32_t GetDeviceState() const override { return status_.State(); }
    // 1 also when the state is unchanged; 0 for a state above 11.
    int SetDeviceState(uint32_t state, int line, int notify) override;
    const char* GetStateName() const { return status_.StateName(); }
    bool IsShuttingDown() const override { return shuttingDown_; }
    // The text of the sorter error word into `buffer` (cut to `size` - 1 characters); 1.
    int GetSorterErrorString(char* buffer, uint32_t size) const { return status_.SorterErrorText(buffer, size); }
    // Texts read from the scanner at connection; empty until then.
    std::string FirmwareVersionText() const;
    std::string FpgaVersionText() const;
    std::string BoardSerialText() const { return serviceData_->BoardSerialText(); }

    // 0 one-shot transfer, 1 packets of one side, 2 packets of both sides.
    uint32_t GetTransferMode() const override;
    // Bytes of one rotation-buffer reservation (and of an image buffer of the run).
    uint32_t GetRotateBufferSize() const;

    const EngineServices& Services() const { return services_; }
    CSnmp* Snmp() const override { return snmp_; }
    // A consistent copy of the record now in force; the worker threads read it the same way.
    _DeviceParameters CurrentParameters() const override { return parameters_.Current(); }
    const SharedParameters& CurrentRecord() const { return parameters_.CurrentRecord(); }

    // The transfer thread ended on its own (out of memory): the run stops, and none starts.
    void TransferThreadLost() override;
    // Stops the threads in the order polling, bridge, SNMP requests, compression, transfer and
    // lets the scanner go; 1 when every thread ended.
    int DeviceShutdown();

    // Feeding: start, stop, feed command, track and feeders.
    int StartFeeding(uint8_t argument);
    bool PreparePrinting(uint32_t printerWord);
    // The data folder of the device's runs (with a trailing '/'), "" before the first run.
    std::string DeviceFolder() const;
    int StopFeeding();
    int FeedDocument(uint8_t feeder, const ProcessingSettings* type, uint32_t id, uint8_t pocket, uint32_t word,
                     uint8_t byte) override;
    int FreeTrack(uint8_t pocket, uint8_t mode);
    // A run's steps before it starts: the tape, very-long-document and card true-colour modes
    // with the firmware each needs and the resolutions each sets; the run's data folders.
    int PrepareRunModes();
    void CreateRunFolders(const _DeviceParameters& record);
    int ReadDocumentLength(uint32_t* id, uint32_t* length);
    int IsFeederEmpty(int* empty);
    int IsSelectedFeederEmpty(uint32_t feeder, int* empty);
    int IsTrackFree(int* free);
    // Waits `ms`, less when the device shuts down meanwhile; true when the whole pause passed.
    bool PauseUnlessShutDown(DWORD ms) const override;
    // True while FreeTrack talks to the scanner.
    bool FreeTrackRunning() const { return freeTrackBusy_; }
    int SetHandDropDelay(uint32_t milliseconds);
    int SetFeederLimit(uint32_t documents);
    void ResetFeederLimitCount() override;
    void SignalSoftwareOverload(uint32_t code, uint32_t unused, uint32_t documentId) override;

    // The pockets in use and full, and the documents' way to their pockets.
    void ReportFullPocket() override;
    int SetMaxPocket(uint32_t pocket);
    int GetFullPocketStatus(uint32_t* status);
    // A document the scanner reports in its pocket (status word and event data).
    void HandleInPocket(int checkFeeding) override;
    // The length the scanner announces, stored in its document's record.
    int StoreDocumentLength(uint32_t* documentId, uint32_t* length) override;
    int GetEventData(uint32_t kind, uint32_t* first, uint32_t* second) override;
    int WaitUsbChannelsFree() override;

    // The magnetic signal of the document the scanner announces, read and recognised.
    int MICRTransfer() override;
    // Recognises the document's block of the magnetic ring into its code line (SorterDeviceMicr.cpp).
    int MicrProcessing(uint32_t documentId, const _DeviceParameters& parameters);
    // The image spec of slot 0 to 3 (front 1, front 2, rear 1, rear 2) of the current record.
    ImageSpec GetImageSpec(uint32_t slot) const override;
    // The virtual endorsements and the device state the compression thread waits on.
    CDeviceWaitSource& WaitSource() override { return waitSource_; }
    // The header and palette of a side's 8-bit DIB, and the largest such DIB of one line per
    // pixel: 5000 lines of at most 1280 samples (a side of three lines per pixel keeps up to
    // 15000, as far as the buffer it is read into holds them).
    static constexpr uint32_t kSideDibPixelOffset = 40 + 256 * 4;
    static constexpr uint32_t kMaxSideDibBytes = kSideDibPixelOffset + 1280 * 5000;
    // One side's image (side 1 front, any other value rear) as an 8-bit grey DIB into `dib`,
    // which holds `capacity` bytes: the size from the side's event data (packet mode, with the
    // resolution of the document's type) or from the image-size request, cut to the side's
    // limit and to what `dib` and the rotation buffer hold, the lines scaled to the resolution
    // by its code, the native lines read into the rotation buffer and turned a quarter round.
    // 1 when read; 0 when nothing was read.
    int ReadDibImageBuffer(uint8_t side, BYTE* dib, uint32_t capacity, int packetMode, uint32_t documentId);
    // Turns `lines` native lines of `width` samples into the pixels of a DIB `lines` wide and
    // `width` high: line i into column i of the rear and column lines - 1 - i of the front (the
    // other way round for a card that the scanner does not reverse itself), sample j of a line
    // into memory row j; `validWidth` samples of each line, all of them when 0.
    void RotateNativeImage(bool front, const BYTE* native, BYTE* pixels, uint32_t width, uint32_t lines,
                           uint32_t validWidth, uint32_t docType) const;
    // Packet transfer of a document's sides (0 front, 1 rear, 2 both) into their DIBs, each
    // buffer holding `capacity` bytes: while the scanner takes a side, its lines are read in
    // packets as they come (over 128000 new bytes at a time, the sides in turn), its remainder
    // once its final size is known; then each side is turned into its DIB as one shot turns it.
    // 1 when every side taken was read; 0 otherwise.
    int PacketTransfert(int sides, BYTE* frontDib, BYTE* rearDib, uint32_t capacity, uint32_t documentId);
    // One side's image of a document read from the scanner into an image buffer (8-bit DIB):
    // in one shot, or in packets in packet mode.
    int ReadSideImage(ImageBufferDescriptor& descriptor) override;
    // Both sides of a document in packets (transfer mode 2), front and rear buffer.
    int ReadBothSides(ImageBufferDescriptor& front, ImageBufferDescriptor& rear) override;
    // A side's descriptor before its read (resolution and colour of the document's type, no
    // image yet) and after it (the DIB's size, the transfer counted).
    void PrepareSideDescriptor(ImageBufferDescriptor& descriptor);
    void CompleteSideDescriptor(ImageBufferDescriptor& descriptor);
    // The image-pipeline switches of a run's document type.
    ProcessingSettings CurrentProcessing() const override { return parameters_.CurrentProcessing(); }
    uint32_t CurrentProcessingFlags() const override { return parameters_.CurrentProcessingFlags(); }
    ProcessingSettings DocTypeProcessing(uint32_t docType) const override {
        return parameters_.DocTypeProcessing(docType);
    }
    void SendJamTraps(uint32_t documentId, uint32_t paperError, uint32_t sensor) override;
    // The motor history of a document (the setting SaveEncoderHistory).
    void SaveMotorHistory(uint32_t documentId) override;
    // The SNMP device-error trap of this device.
    void SendDeviceErrorTrap(int32_t type, const char* text) override;
    uint32_t StatusWord() const override { return status_.StatusWord(); }
    uint32_t SorterErrorWord() const override { return status_.SorterError(); }
    // The device-features record's inputs now: the scanner's own values, and the settings of the
    // document type selected to be fed next.
    DeviceFeatureInputs FeatureInputsNow() const;

    // Transport.
    int UsbConnect() override;
    int UsbDisconnect(int noEvent, int clearEntry, int hostDisconnection) override;
    void HostDisconnection(int synch) override;
    bool WriteControl(const BYTE* setup, const void* data, DWORD length);
    bool ReadControl(const BYTE* setup, void* buffer, DWORD length, DWORD* received);
    bool WriteBulk(DWORD pipe, const void* data, DWORD length, DWORD timeoutMs) override;
    bool ReadBulk(DWORD pipe, void* buffer, DWORD length, DWORD timeoutMs, DWORD* received);
    int FakeReadBulk(DWORD timeoutMs);

    // Status reads.
    // The status word, also into `word` when given: the caller sees the word of its own read,
    // whatever another thread read meanwhile.
    int ReadSorterStatus(int line, uint32_t* word = nullptr) override { return status_.ReadStatus(line, word); }
    int ReadSorterError(int line) override { return status_.ReadSorterError(line); }
    int GetPhotosStatus(uint32_t* status);
    // Speed: the documents per minute the scanner may feed.
    int SetMaxDpm(int documentsPerMinute);
    int GetMaxDpm(int* documentsPerMinute);
    int SendDPM(uint32_t documentsPerMinute);
    uint32_t SpeedLimit() const override { return speedLimit_; }

    // Firmware, FPGA and flash data blocks.
    int ReadFwVersion() override;
    int ReadFpgaVersion() override;
    uint32_t FpgaVersion() const { return fpgaVersion_; }
    // 1 when the scanner was told to reboot: the connection must be made again.
    int CheckForUpgrades() override;
    int RebootBoard() { return firmware_.RebootBoard(); }
    int TraceFwLogInfo() override { return firmware_.TraceFwLogInfo(); }
    // One whole block of kind 0 to 4 (quirn/protocol/FlashBlocks.h) into or from `block`, which holds its size.
    int ReadNewDataFromFlash(void* block, uint32_t kind) override {
        return firmware_.ReadNewDataFromFlash(block, kind);
    }
    int WriteNewDataToFlash(const void* block, uint32_t kind) { return firmware_.WriteNewDataToFlash(block, kind); }
    // The firmware, FPGA and flash part: downloads, flash blocks and reads, the image-file update.
    CFirmwareUpdate& Firmware() { return firmware_; }
    // The image calibration: offsets at connection, compensation and gamma tables.
    CImageCalibration& Calibration() { return calibration_; }
    int CheckAutoCalibration() override { return calibration_.CheckAutoCalibration(); }

    // Image acquisition settings.
    int SendHWAcquisitionDPI2(uint32_t front, uint32_t frontSecond, uint32_t rear, uint32_t rearSecond,
                              uint32_t listIndex);
    int SendDpiToDevice(uint32_t front, uint32_t frontSecond, uint32_t rear, uint32_t rearSecond) override;
    int SetImageLeds(const void* block, uint32_t length, uint32_t passes) override;
    int SetADGains(const void* block, uint32_t length) override;
    int SetADOffsets(const int32_t* offsets, uint32_t count) override;
    int SendHWAcquisitionParameters(uint32_t frontMode, uint32_t rearMode, uint32_t frontDpi,
                                    uint32_t rearDpi) override;
    // Side 1 front, 0 rear; start 1, stop 0.
    int CaptureImage(uint32_t side, uint32_t start) override;
    int SendPostAcquisitionCommand(uint32_t code, uint8_t value1, uint8_t value2, uint32_t value) override;
    int ReadCISTypes() override;
    // Writes 300 dpi into the resolution-list entries of `setting`.
    void SetImgPassAcqResolution(uint32_t setting);
    // The resolutions of `setting` from the record (base: `overrides` when given, else the
    // current pair); false when the snippet colours do not fit the setting's colours.
    int SetImgAcqResolutions(uint32_t setting, const _DeviceParameters& record, const uint32_t* overrides);
    int GetPassImageInfo(uint32_t logValue1, uint32_t front, uint32_t setting, uint32_t logValue2, uint32_t* mode,
                         uint32_t* resolution);
    // 1 when the scanner holds light values for every side the record enables.
    int CheckCalibrationsParameters(const _DeviceParameters& record, uint32_t frontDpi, uint32_t rearDpi);
    AcquisitionState Acquisition() const override;
    AcquisitionSetting AcquisitionSettingOf(uint32_t index) const override { return Acquisition().settings[index]; }
    // ServiceDataDevice
    bool CodelineOcrAvailable() const override;
    bool FallbackOcrLoaded() const override;
    void SetAcquisitionColours(uint32_t setting, uint32_t front, uint32_t rear);

    // The service data: manufacturing block, usage counters, board information, device
    // configuration and features.
    CDeviceServiceData& ServiceData() { return *serviceData_; }
    int GetHistoricalData(uint32_t row, void* buffer, uint32_t size) {
        return serviceData_->GetHistoricalData(row, buffer, size);
    }
    int ReadBoardInformation() override { return serviceData_->ReadBoardInformation(); }
    // Reads the configuration and takes its pockets and features for the next runs.
    int ReadDeviceConfiguration() override;
    DeviceConfiguration Configuration() const { return serviceData_->Configuration(); }
    int IsSnmpStatusChanged();
    int SnmpSendDeviceStateChangeTrap(int check) override;
    // The scanner was lost: the SNMP state becomes "starting" and the trap goes at once.
    void SnmpReportStartingUp() override;

    // Device parameters.
    int GetDeviceParameters(_DeviceParameters* record);
    int SetDeviceParameters(_DeviceParameters record);
    int SetProcessingParameter(uint32_t docType, uint32_t index, const void* value, uint32_t length);
    int OnLine();
    int CheckDocTypeParameters(uint32_t docType);
    int CheckDocTypeImages(uint32_t docType);
    _DeviceParameters DocTypeRecord(uint32_t docType) const { return parameters_.DocTypeRecord(docType); }
    // A type's record and its row of entries as given (OnLine checks them); 0 for a type out of
    // range.
    int SetDocTypeRecord(uint32_t docType, const _DeviceParameters& record);
    DocTypeRow DocTypeParameters(uint32_t docType) const { return parameters_.DocTypeParameters(docType); }
    // The registry overrides that apply when feeding starts: the sorter parameters, the speed,
    // the pockets in use, the image adjustments and the franking.
    int LoadOverrides();
    // With the OCR ready and the font override in force, the magnetic fonts become MICR+OCR
    // fonts; 1 when the font counts as replaced.
    bool ReplaceCodelineFont(_DeviceParameters& record);
    uint32_t GetDeviceWorkingMode(uint32_t docType);
    int GetCardReverseAcquisition() override;
    bool CardReverseAcquisition() const override { return cardReverseAcquisition_; }
    void SetGlyptorFontOverride(int on);
    // The numbered extended parameters the host sets and reads.
    CExtendedParams& ExtendedParams() override { return parameterChecks_->ExtendedParams(); }
    bool MicrOcr() const;
    int SendSorterParameter(uint32_t number, uint32_t value);
    int GetSorterParameter(uint32_t number, _AParameter* record);
    // The ultrasonic double-feed detector's self-test that a feeding run starts with; 1 when it
    // passed or does not apply (no detector, or it is not enabled).
    int UltrasoundDfdSelfTest();
    void SetImageAdjustment(int contrast, int brightness, int front) {
        parameters_.SetImageAdjustment(contrast, brightness, front);
    }
    // Contrast and brightness of a side (front non-zero).
    std::array<int32_t, 2> ImageAdjustment(int front) const override { return parameters_.ImageAdjustment(front); }
    // The processing settings of every type, derived when feeding starts; SelectDocTypeParameters
    // makes one type's record and settings current.
    void SetDocTypesProcessing() override;
    int SelectDocTypeParameters(uint32_t docType) override;
    uint32_t MaxPocket() const override { return maxPocket_; }

    // Vendor-request commands.
    int ReadE2Prom(uint32_t address, void* buffer, uint32_t length);
    int WriteE2Prom(uint32_t address, const void* data, uint32_t length);
    // Reads one data set of the scanner into `buffer` (`size` bytes, never more).
    int ReadAcquiredData(uint8_t selector, uint32_t unused, void* buffer, uint32_t size, uint32_t* received) override;
    // The configuration now in force, or 255 on failure.
    uint32_t ChangeUserConfiguration(uint32_t configuration, const void* data, uint32_t length);
    int SendDeviceFeatures() override;
    int SendDeviceFlags(const void* context, uint32_t flagA, uint32_t flagB, uint32_t flagC) override;
    int FirmwareSwitchAlign(uint32_t argument) override;
    int EndManufacturingDataTransfer() override;
    int SendFrankingStampParameter(uint32_t percent) override;
    int SendEventData(uint32_t eventNumber, uint32_t value);
    int FPGARs232Write(const void* data, uint32_t length) override;
    int FPGARs232GetLen(uint8_t* waiting);
    int FPGARs232Read(void* buffer, uint32_t length);

    // The diagnostic and test commands, and what they keep of the scanner.
    CDeviceDiagnostics& Diagnostics() { return diagnostics_; }
    // The ink-jet printer and its head's services.
    print::CPrinterUnit& Printer() override { return printerUnit_; }
    print::CPrintHeadService& HeadService() override { return headService_; }
    // IPrinterDevice
    PrinterSwitches PrinterSettings() const override { return parameters_.Printer(); }
    CParamsOverride* ParameterOverrides() override { return &parameterChecks_->Overrides(); }
    bool UltrasoundDfdLogging() const override { return diagnostics_.UltrasoundDfdLogging(); }
    bool FeedingCard() const override {
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        return currentDocType_ == kDocTypeCard;
    }
    bool HasMaintenanceStation() const override {
        const DeviceConfiguration c = Configuration();
        return c.printer == PrinterKind::MultiLine && c.maintenanceStation;
    }
    void BeforeNewDocument() override { printerUnit_.BeforeNewDocument(); }
    void AfterNewDocument(uint32_t) override { printerUnit_.AfterNewDocument(); }
    void AfterSetItemOutput() override { printerUnit_.AfterSetItemOutput(); }
    // Logs the labelled bits of the last status word.
    void TraceSorterStatus() override { status_.TraceStatus(); }

    // The magnetic reading: the code-line head's capture and read-back, the magnetic-stripe
    // card reader, and the code-line reader with the scanner's signal scale.
    CMagneticReading& Magnetic() { return *magnetic_; }

    // What the connection reads of the scanner: its firmware version word, which gates commands.
    uint32_t FirmwareVersion() const override { return firmwareVersion_; }
    void SetFirmwareVersion(uint32_t version) { firmwareVersion_ = version; }
    // At connection, with the MICR head identifier the scanner reports.
    int SelectTrainingSet(uint32_t micrHeadId) override {
        CMicrLineReader::TrainingFileForm form;
        form.retryRejects = quirn::kTraits.retriesMagneticRejects;
        return magnetic_->Reader().SelectTrainingSet(quirn::kTraits.trainingFamily, micrHeadId, form);
    }
    uint32_t MicrHeadId() const override { return Configuration().micrHead; }
    bool HasMultiLinePrinter() const override { return Configuration().printer == PrinterKind::MultiLine; }
    uint32_t CartridgeDropLimit() const override;
    int ReadCartridgeDrops(uint32_t* drops) override;
    // The size of image buffer `image` (1 front, 2 rear, 4 progress; low 4 bits) into `lines`
    // and the optional `geometry`; `flag` asks for the final size.
    int ReadImageSize(uint32_t image, ImageLinesRecord* lines, ImageSizeGeometry* geometry, uint32_t pass,
                      uint32_t flag) override;
    // Page OCR: nothing is processed in this engine; 1.
    int ProcessPage(const void* pageData, const char* fileName);
    int ProcessPageXML(const void* pageData, const char* fileName);
    // Reads a zone image with the OCR or barcode libraries in host font `font` 1..45.
    int GetOCRCodeline(const void* bitmap, char* buffer, int length, int font, int threshold);

    // SNMP reporting (SorterDeviceSnmp.cpp): the device report with `photocells` sensor
    // entries, and what the reporting reads and keeps of the device.
    int SnmpSendDeviceReport(uint32_t photocells) override;
    const char* UsbDriverName() const override { return Traits().usbDriverName; }
    uint32_t SnmpSerialNumber() const override { return numericSerial_; }
    SnmpDeviceStates SnmpStates() const override;
    bool IsSnmpAnnounced() const override { return snmpAnnounced_; }
    void SetSnmpAnnounced(bool announced) override { snmpAnnounced_ = announced; }
    SnmpTrapCounters& SnmpCounters() override { return snmpCounters_; }
    int32_t SnmpMagneticFont() const override;
    bool SnmpCodeline(uint32_t documentId, std::string* line, char* rejectSymbol) override;
    bool SnmpReadHistoricalSet(std::array<uint32_t, 15>& set) override;
    SnmpDeviceFacts SnmpFacts() override;
    std::unique_ptr<SnmpIqaImage> SampleImageQuality(uint32_t documentId, int front, const ImageEntry& image,
                                                     uint32_t resolution) override;
    void QueueImageQualitySample(std::unique_ptr<SnmpIqaImage> sample) override;

    // What the worker threads ask of the device besides its operations above.
    const RegistryParams* RegistrySettings() const override { return services_.params; }
    uint8_t FirstImageBottomCropping(int front) const override {
        return serviceData_->Board().bottomCropping[front ? 3 : 1];
    }
    SnmpDevice& SnmpSubject() override { return *this; }
    uint32_t StatusReads() const override { return status_.StatusReads(); }
    bool CardTrueColour() const override { return cardTrueColour_; }
    bool LongDocumentMode() const override { return longDocumentMode_; }
    uint32_t HandDropDelay() const override { return handDropDelay_; }
    void ClearStatusWord() override { status_.ClearStatusWord(); }
    void ClearSorterError() override { status_.ClearSorterError(); }
    void ResetStatusReads() override { status_.ResetStatusReads(); }
    void ResetStartUpResolutions() override;
    COsPwrMsgWindow* PowerWindow() const override { return services_.powerWindow; }
    bool IsSnmpRegistered() const override { return snmpRegistered_; }
    void SetSnmpRegistered(bool registered) override { snmpRegistered_ = registered; }

    // UsbTransportOwner
    const FamilyTraits& Traits() const override { return quirn::kTraits; }
    uint32_t LogSerial() const override { return numericSerial_; }
    void SendUsbDriverErrorTrap(uint32_t code, const char* callText, const char* message) override;

private:
    // DocumentCodelinesDevice
    bool LogWholeCodelines() const override { return magnetic_->Settings().logWholeCodelines; }
    // When feeding starts: the device's data folder with the waveform and recogniser-debug
    // folders the record asks for.
    void PrepareMicrFolders(const _DeviceParameters& record);
    // True when a MICR+OCR document's magnetic line is to be completed from its image.
    bool NeedsOcrReading(uint32_t documentId, const _DeviceParameters& parameters);

    // ImageQualityDevice
    void SendSoftwareErrorTrap(int32_t code, const char* text) override;
    // ParameterChecksDevice
    DeviceFacts ScannerFacts() const override;
    void SetMicrOcr(bool on) override { micrOcr_ = on; }
    bool TakeDocTypeAcquisition(uint32_t docType, const _DeviceParameters& record, uint32_t front,
                                uint32_t rear) override;

    // ICalibrationDevice: the factory AFE values, the sides' channels, the resolutions, the
    // offsets of the automatic calibration, the dump folder of the compression thread's dumps, the CIS
    // values, the scanner's log and the EEPROM.
    bool FactoryAfeValues(uint32_t dpi, AfeValues& values) override;
    uint32_t SideChannel(bool front) const override;
    void CurrentResolutions(uint32_t* front, uint32_t* rear) const override;
    void RestoreResolutions(uint32_t front, uint32_t rear) override;
    void StoreCalibratedOffsets(uint32_t index, const int32_t (&offsets)[3], bool valid) override;
    std::string NativeDumpPath(const std::string& name) const override;
    int UploadCisValues(CisCalibrationValues* record) override { return diagnostics_.MiniUploadCISValues(record, 1); }
    int TraceFirmwareLog() override { return firmware_.TraceFwLogInfo(); }
    int ReadEeprom(uint32_t address, void* buffer, uint32_t length) override {
        return ReadE2Prom(address, buffer, length);
    }
    // A checked record with its derived settings becomes the device's, for the cheque and card
    // types too.
    void AcceptDeviceParameters(CDeviceParameterSet::Hold& hold, const _DeviceParameters& record,
                                const AcceptedRecord& accepted, bool fontReplaced);

    // One vendor request through the transport methods. An IN request must bring the whole
    // reply unless the caller takes the count.
    bool VendorRequest(bool out, BYTE request, DWORD value, DWORD index, void* data, DWORD length,
                       DWORD* received = nullptr) override;
    // A failed command: device error 2 and, with a call text, the trap that names it.
    void CommandFailed(const char* callText) override;
    // Reads `transfer` bytes from pipe 0x81 keeping the first `size` of them in `buffer`, which
    // takes whole packets only: the rest of a packet goes through a scratch buffer and is
    // dropped. `got` counts the bytes kept. Call with the bulk-data mutex held.
    bool ReadBulkInto(void* buffer, uint32_t size, uint32_t transfer, DWORD timeoutMs, DWORD* got) override;
    platform::RecursiveMutex& CommandMutex() override { return commandMutex_; }
    platform::RecursiveMutex& BulkDataMutex() override { return bulkDataMutex_; }
    // An OUT request with its block under the command mutex; a failure names the call as
    // "`name`(0x%08x,%u)" with `argument` and `count`.
    int SendBlockCommand(BYTE request, DWORD index, void* block, uint32_t length, const char* name,
                         const void* argument, uint32_t count);

    void SendShutdownFailure(const char* text);

    EngineServices services_;
    CSnmp* snmp_ = nullptr;
    char serialNumber_[kSerialTextSize] = {};
    uint32_t numericSerial_ = 0;
    bool serialGiven_ = false;
    CDeviceStatus status_{*this};
    platform::RecursiveMutex commandMutex_;
    platform::RecursiveMutex bulkDataMutex_;
    HANDLE cmc7Mutex_ = nullptr;         // named: shared with every engine of the machine
    mutable platform::Signal shutdown_;  // set while the device shuts down
    std::atomic<bool> connected_{false};
    std::atomic<bool> shuttingDown_{false};
    bool snmpRegistered_ = false;
    std::atomic<bool> snmpAnnounced_{false};
    SnmpTrapCounters snmpCounters_;
    mutable std::mutex snmpStateMutex_;
    int32_t snmpState_ = 0;
    int32_t snmpPreviousState_ = 0;
    std::atomic<uint32_t> fpgaVersion_{0};
    // Identity read at connection, under identityMutex_.
    mutable std::mutex identityMutex_;
    std::string firmwareVersionText_;
    std::string fpgaVersionText_;
    mutable std::mutex acquisitionMutex_;
    AcquisitionState acquisition_;
    // Transfer-mode inputs: tape or very-long-document mode, cards in true colour, and the
    // image pipeline's packet switches.
    std::atomic<bool> longDocumentMode_{false};
    std::atomic<bool> cardTrueColour_{false};
    std::atomic<bool> packetTransfer_{false};
    std::atomic<bool> packetFront_{false};
    std::atomic<bool> packetRear_{false};
    // The reserved range one side's native lines are read into, committed only while they are.
    void ReserveRotationBuffer();
    std::mutex rotationMutex_;
    void* rotationBuffer_ = nullptr;  // under rotationMutex_
    // The rear's range of a packet transfer of both sides, of the same size.
    void* secondaryRotationBuffer_ = nullptr;
    uint32_t rotationBufferSize_ = 0;
    // Parameters: the records in force and of the document types; the settings derived from
    // them below are written under the set's hold.
    CDeviceParameterSet parameters_;
    std::unique_ptr<CParameterChecks> parameterChecks_;  // made once the log serial is known
    std::atomic<bool> micrOcr_{false};
    std::atomic<bool> fontOverride_{true};
    uint32_t hwColour_[2] = {};
    uint32_t hwResolution_[2] = {300, 300};
    uint32_t hwColourDepth_[2] = {8, 8};
    uint8_t workingMode_[kDocTypes] = {0, 2, 2, 2};  // by document type, under acquisitionMutex_
    uint32_t currentDocType_ = 0;                    // selected to be fed next, under acquisitionMutex_
    std::atomic<bool> cardReverseAcquisition_{false};
    std::atomic<uint32_t> maxPocket_{0};  // pockets in use; 0 until the scanner tells how many it has
    std::atomic<uint32_t> speedLimit_{250};
    std::atomic<uint32_t> lastSpeed_{250};
    std::atomic<bool> transferLost_{false};
    std::atomic<uint32_t> maxPacketSize_{0};
    DeviceTrapReceiver* trapReceiver_ = nullptr;
    DeviceFeatureInputs features_;  // what the scanner reported of itself, under acquisitionMutex_
    std::atomic<uint32_t> firmwareVersion_{0};
    std::unique_ptr<CMagneticReading> magnetic_;
    std::unique_ptr<DeviceTransport> transport_;
    std::atomic<uint32_t> handDropDelay_{50};  // 10 ms units
    // The pocket override of FreeTrack from the registry (0 = none).
    std::atomic<uint8_t> freeTrackPocketOverride_{0};
    std::string deviceFolder_;  // the runs' data folder, "" until a run made it; under identityMutex_
    std::atomic<bool> freeTrackBusy_{false};
    CDeviceWaitSource waitSource_{*this};
    CDeviceDiagnostics diagnostics_{*this};
    print::CPrinterUnit printerUnit_{*this, *this, Feeding()};
    print::CPrintHeadService headService_{*this, *this, printerUnit_, Feeding()};
    CFirmwareUpdate firmware_{*this, services_.params};
    CImageCalibration calibration_{*this, *this, services_.params};
    std::unique_ptr<CDeviceServiceData> serviceData_;  // made after the magnetic reading it uses
};
