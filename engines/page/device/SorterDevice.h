// The page-scanner family's device for one started scanner: the Halvo branch's device object
// (halvo/device/SorterDevice.h) with the page scanner's row (its traits, a 76 MB rotation range,
// 600 dpi at connection, the firmware gate that always applies, the overrides' option, the
// 4-byte status word) and what only the page scanner keeps: its parameters per document type
// (the record in force among them), the acquisition settings of its ten passes, the sides'
// acquisition, its LED currents and whether its automatic document feeder has been seen.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "halvo/device/SorterDevice.h"
#include "page/diagnostics/PageDiagnostics.h"
#include "page/family/EngineRow.h"
#include "page/feeding/PageFeedingStep.h"
#include "page/flash/PageFirmwareUpdate.h"
#include "page/images/ToneSettings.h"
#include "page/device/ImageCalib.h"
#include "page/params/PageParameters.h"
#include "page/device/PageCompensationTables.h"

namespace page {

class CSorterDevice final : public halvo::CSorterDevice, private PageFirmwareOwner {
public:
    // The range reserved once for turning a side's lines into its image.
    static constexpr uint32_t kRotationReserveBytes = 0x4C00000;
    static constexpr uint32_t kPasses = 10;
    static constexpr uint32_t kDefaultResolution = 600;
    static constexpr uint32_t kGreyColourMode = 1;
    static constexpr uint32_t kSampleBits = 8;
    static constexpr uint8_t kDefaultLedCurrent = 70;

    // The acquisition of a side: its resolution, colour mode and bits per sample.
    struct SideAcquisition {
        uint32_t resolution = kDefaultResolution;
        uint32_t colourMode = kGreyColourMode;
        uint32_t sampleBits = kSampleBits;
    };
    // The acquisition setting of one numbered pass.
    struct PassSetting {
        uint32_t resolution = kDefaultResolution;
        uint32_t colourMode = kGreyColourMode;
    };

    explicit CSorterDevice(const char* serialNumber, const EngineServices& services = EngineServices());

    SideAcquisition FrontAcquisition() const { return front_; }
    SideAcquisition RearAcquisition() const { return rear_; }
    uint32_t CurrentResolution() const { return currentResolution_; }
    // The setting of pass 0 to 9; a number past them gives the defaults.
    PassSetting Pass(uint32_t pass) const { return pass < kPasses ? passes_[pass] : PassSetting{}; }
    // Front red, green, blue, infrared, then the rear's.
    const std::array<uint8_t, 8>& LedCurrents() const { return ledCurrents_; }
    // True once a status word showed the automatic document feeder, until a feeding run
    // reported it lost; never on an engine whose scanners have no feeder.
    bool AdfSeen() const { return adfSeen_; }

    // The automatic document feeder's replies are polled this often, at most this many times.
    static constexpr uint32_t kAdfPollMs = 50;
    static constexpr uint32_t kAdfPolls = 100;
    // The firmware that carries the feeder's commands to it.
    static constexpr uint32_t kAdfFirmware = 0x02010000;

    // Command 1 to 9 to the automatic document feeder with its parameter byte; its status byte
    // and result (what the command's answer character means) into the two pointers. 1 when the
    // feeder answered; 0 with device error 2 when a pointer is null, the command cannot be sent
    // or no answer came in time, or without error when the firmware cannot reach the feeder.
    int SendToAdf(uint8_t command, uint8_t parameter, uint8_t* status, uint8_t* result);

    // The manufacturing record read into `description` and the tone settings (every field its
    // default when the record cannot be read), then the photocell DACs read; 1 when they were
    // read, 0 when not or at once for a null description (SorterDeviceManufacturing.cpp).
    int ReadManufacturingInfo(DeviceDescription* description);
    DeviceDescription Description() const;
    GvlbcSettings Gvlbc() const;
    // The franking geometry of a run: the description's, as the connection read it.
    halvo::ScannerFranking ReadFranking() override { return Description().franking; }
    // The start of a feeding run (SorterDeviceRun.cpp): the branch's checks of the scanner, the
    // parameters checked against it, the motor settings of a feeder at rest, the ten acquisition
    // settings with their compensation sets, the run's folders. 1, or 0 with the failing step's
    // device error; the mode is only logged.
    int StartFeeding(uint32_t mode) override;
    // The feeder's motor-control table (its speeds, time-outs, exit check and first-roller stop)
    // read after the branch's three, and sent after them, on a firmware newer than 02.01.00.00
    // of an engine whose scanners have the feeder.
    int LoadParametersFromFlash() override;
    // The dumps read the whole flash into the update's on-board image, in the page layout.
    FlashDump FlashDumpOf() override;
    int UpdateMotorControlParams(int store);
    // The feeder's six motor values, as last read or set.
    std::array<uint32_t, 6> AdfMotorValues() const;
    // The acquisition settings of the ten passes, in setting order.
    PassTables RunPasses() const;
    // The setting the next transfer of a document's side takes: the second pass's once the side
    // was transferred, a card's side always its one pass (SorterDeviceSideImage.cpp).
    PassSetting SidePass(uint32_t documentId, bool front);
    // The side of the descriptor at its pass's setting, moved in slices while it is scanned, its
    // native image built into the input buffer: 1, or 0 when it could not be read whole (a
    // failed request, a side that would pass its buffer, a pass without an image).
    int ReadSideImage(ImageBufferDescriptor& descriptor) override;
    // The start pixels of the description as the search's presets: a page's at the floor's side
    // (left of the front, right of the rear; the reverse where the row's page sides come
    // mirrored), a cheque's or card's bottom; none at a resolution
    // other than 300 and 600 dpi.
    DocumentRectangle CropPresets(int front, uint32_t documentType, uint32_t dpi) const override;
    // Both sides' lines are turned alike, so that three bytes a pixel read blue, green, red on
    // either; a page's lines stay its rows, on a sensor of one sample per pixel one component a
    // row: red, then blue on the front (its lines from the last), green on the rear. Colour at
    // 600 dpi comes at the 300-dpi line rate.
    ColourLayout ColourLayoutOf(int front, uint32_t documentType, int colourMode) const override;
    // The tone steps of the page scanner's images: the GVLBC set of the image's kind from the
    // manufacturing record, and the fixed tone table on the engines whose row has it.
    int PostProcessTone(BYTE* image, bool trueColour, const compression::ToneTarget& target,
                        const compression::CDebugDumps& dumps) override;
    bool ApplyToneTable(BYTE* image) override;
    // A wait for a document's magnetic line that ran out of time traces the firmware's log.
    void MicrWaitTimedOut() override { TraceFwLogInfo(); }
    // The branch's processing of a document, each side read on its own whatever its colour: the
    // page scanner takes a true-colour side as any other.
    halvo::DocProcessing BeginDocProcessing() override;

    int ReadSorterStatus(int line, uint32_t* word = nullptr) override;
    // Every side and the current acquisition back at 600 dpi, then the start-up's settings sent.
    void ResetStartUpResolutions() override;
    // The firmware check of every connection (SorterDeviceFlash.cpp) reads the manufacturing
    // record first, whether an update follows or not; 1 when the board reboots (after an update
    // from the flash image the engine carries, or once when only its boot firmware ran), so
    // that the connection is made again.
    int CheckForUpgrades() override;
    CPageFirmwareUpdate& PageUpdate() { return pageUpdate_; }
    int FlashUpdateFromFile(const char* path) override { return pageUpdate_.FlashUpdateFromFile(path); }
    // The print data of each document while the printer is on (SorterDevicePrintData.cpp): the
    // new document asks for them, and finds them missing when the last one's are still asked
    // for; the item output takes the document's virtual endorsement given so far, as the new
    // document does, and finds the data missing when they are still asked for. Missing data
    // stop the run with exception 35.
    void BeforeNewDocument() override;
    void AfterSetItemOutput() override;
    // The page scanner prints with its own heads, a 19-byte job header with the print mode, a
    // trailing-edge print from 35 mm on, and queues a job of the HP96 head in its nozzle order.
    halvo::PrinterSettings Printing() const override;
    int QueuePrintJob(const uint8_t* block, uint32_t length, const ::PrintJob& descriptor) override;
    // The cartridge as the status word shows it (bit 25); the page scanner reports no cartridge
    // identifier. 0 with device error 37 and its trap when an output is null.
    int GetCartridgeInfo(int* present, uint32_t* identifier);

    // The parameters of cheque, card and page (SorterDeviceParameters.cpp); one value of one
    // type changed as the host's SetDocProcessingParam asks.
    CPageParameters& PageParameters() { return parameters_; }
    // The code-line font override (1 from construction; the host's SetGlyptorFontOverride): 0
    // keeps the magnetic font of the whole records set from then on.
    void SetFontOverride(int value) { fontOverride_ = static_cast<uint32_t>(value); }
    // The templates of cheque, card and page built from their records as a run starts, each
    // type's operations flags sent to the scanner with it (a failed request is logged).
    void SetDocTypesProcessing() override;
    // The type's record, template and switches made current for the documents fed from now on.
    bool SelectDocumentType(uint32_t docType) override;
    // The operations flags of the run's document processing (none: 0x97), index 0.
    int SendRunOperationsFlags(const halvo::DocProcessing* processing, uint32_t first, uint32_t second,
                               uint32_t third) override;

    // The service side (SorterDeviceDiagnostics.cpp): the page scanner's service operations,
    // its feature items, its operations flags (`context` a page::OperationsDocument or null),
    // the sensor's own calibration (1 when its error word is 0) and the command set's limits.
    CPageDiagnostics& PageDiagnostics() { return static_cast<CPageDiagnostics&>(Diagnostics()); }
    int GetDeviceFeature(uint32_t item, void* buffer, uint32_t size) override;
    int SendDeviceFlags(const void* context, uint32_t a, uint32_t b, uint32_t c) override;
    int MiniCISCalibration(uint32_t on);
    HalvoCommandSettings CommandSettings() const override;

    // The image calibration (SorterDeviceCalibration.cpp). The dark offsets found at connection
    // for 600 and 300 dpi, each with whether it is valid.
    struct DarkOffsets {
        bool valid600 = false, valid300 = false;
        uint32_t offset600 = 0, offset300 = 0;
    };
    DarkOffsets Dark() const;
    // Sends each valid dark offset to the sensor, with the sensor's values of its resolution.
    void UpdateDarkCalibration();
    // Reads (flags bit 0x80) the stored set or writes working set `setting` of the resolution of
    // bit 0x20 (26400 bytes, else 52272) from or into `tables`; a write with bit 0x40 ends once
    // the scanner has programmed it. 1, or 0 with device error 2 (37 for null tables).
    int SendCompensationTables(uint8_t* tables, uint8_t flags, uint8_t secondFlags, uint16_t setting);
    // The working sets of the ten acquisition settings, composed from the stored sets.
    int CreateCompensantionTablesForEachPass(const PassTables& passes);
    // The CIS values of mode 0 for the host, in record order, each widened to 32 bits, into
    // at least kCisCalibValues values.
    static constexpr uint32_t kCisCalibValues = 11;
    int GetCisCalibration(uint32_t* values, uint32_t count);
    // Both sides' acquisition resolutions set and sent as the current setting (setting 0).
    int SetAcquisitionResolutions(uint32_t front, uint32_t rear);
    // The last acquired image of side 1 (front) or 2 into the 8-bit DIB `image` of `capacity`
    // bytes, a row per sensor position.
    int ReadDibImageBuffer(uint32_t side, BYTE* image, uint32_t capacity);
    // A disconnection forgets the dark offsets and the time of the last calibration.
    int UsbDisconnect(int noEvent, int clearEntry, int hostDisconnection) override;

private:
    // The dark-offset calibration at 600 then 300 dpi, when CheckAutoCalibration finds it due;
    // the running result: 1 when both resolutions were calibrated.
    int RunOffsetCalibration() override;
    // Each side is read on its own, at its own pass's setting, true colour too.
    uint32_t GetTransferMode() const override { return 0; }
    uint32_t CisRecordBytes() const override { return halvo::kExtendedCisRecordBytes; }

    // What the parameters ask of the device: the branch's own faces, the page scanner's facts.
    class ParametersFace final : public page::ParametersOwner {
    public:
        explicit ParametersFace(CSorterDevice& device) : device_(device) {}
        uint32_t LogSerial() const override { return device_.LogSerial(); }
        int SetDeviceError(uint32_t code, int line) override { return device_.SetDeviceError(code, line); }
        void SendDeviceErrorTrap(int32_t type, const char* text) override { device_.SendDeviceErrorTrap(type, text); }
        page::ParameterFacts Facts() const override { return device_.PageFacts(); }

    private:
        CSorterDevice& device_;
    };
    page::ParameterFacts PageFacts() const;
    // The slice loop's view of the device: its feeding state and the scanner's image requests.
    class SliceReader;

    // The optical code lines of fonts 1 to 34 (the override's too).
    halvo::CodelineReadingOwner::OcrFontRange OcrFonts() const override { return {kLastOcrFont, kLastOcrFont}; }
    static constexpr int kLastOcrFont = 34;

    // PageFirmwareOwner (SorterDeviceFlash.cpp)
    uint32_t RunningFirmware() const override { return FirmwareVersion(); }
    uint32_t RequiredFirmware() const override;
    uint32_t AutoUpdateSetting() const override { return AutoUpdate(); }
    bool BoardLevel(uint32_t* major, uint32_t* minor) const override;
    int TraceFirmwareLog() override { return TraceFwLogInfo(); }
    uint32_t LogTag() const override { return LogSerial(); }

    void MissingPrintData(const char* where);
    // Step 9 of the start: the feeder at rest stops its flip, and the automatic document
    // feeder's first-roller stop (where there is one) follows StopADFAtFirstRoller.
    int PrepareMotorsForRun();

    SideAcquisition front_;
    SideAcquisition rear_;
    uint32_t currentResolution_ = kDefaultResolution;
    std::array<PassSetting, kPasses> passes_{};
    std::array<uint8_t, 8> ledCurrents_;
    std::atomic<bool> adfSeen_{false};
    std::atomic<uint32_t> fontOverride_{1};
    CPageFeedingStep feedingStep_{*this, adfSeen_};
    ParametersFace parametersFace_{*this};
    CPageParameters parameters_{parametersFace_, Overrides()};
    mutable std::mutex manufacturingMutex_;
    DeviceDescription description_;         // under manufacturingMutex_
    bool recordRead_ = false;               // under manufacturingMutex_: at this connection
    GvlbcSettings gvlbc_ = DefaultGvlbc();  // under manufacturingMutex_
    mutable std::mutex adfMotorMutex_;
    std::array<uint32_t, 6> adfMotor_{};  // under adfMotorMutex_
    ImageCalib imageCalib_;
    mutable std::mutex darkMutex_;
    DarkOffsets dark_;  // under darkMutex_
    CPageFirmwareUpdate pageUpdate_{Commands(), FlashAccess(), *this, *Row().update};
};

// The page scanner's row of the branch's device.
const halvo::BranchDeviceTraits& DeviceTraits();

}  // namespace page
