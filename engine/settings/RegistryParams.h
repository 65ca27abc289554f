// The engine-wide settings read from the registry. Which of them a family reads, with its
// default, accepted values and fall-back, is its table of the registry frame (RegistrySettings.h).
//
// The application object owns one RegistryParams and one EngineRegistry and loads its family's
// table into them when the library loads and at every device start-up.
// Worker threads read the settings while a start-up may load them again: numbers are atomic,
// texts are copied out under their own lock.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/wintypes.h"
#include "settings/EngineRegistry.h"

// A text setting that one thread may replace while others read it.
class SettingText {
public:
    std::string Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    void Set(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = text;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

struct RegistryParams {
    using Number = std::atomic<DWORD>;

    // "Micr+Ocr": the CMC-7 and E-13B parameter sets of the image code-line reader. Each
    // "CodelineThreshold" value is read twice: as the minimum score and as the largest share of
    // rejected characters.
    Number Cmc7FullBinarization;
    Number Cmc7BwSpeed;
    Number Cmc7BwDensity;
    Number Cmc7BwDensity2;
    Number Cmc7SpotNoiseEnable;
    Number Cmc7SpotNoiseMaxSize;
    Number Cmc7RejectThreshold;
    Number Cmc7RejectThreshold2;
    Number Cmc7MinCodelineScore;
    Number Cmc7MaxRejectPercent;
    Number E13bFullBinarization;
    Number E13bBwSpeed;
    Number E13bBwDensity;
    Number E13bSpotNoiseEnable;
    Number E13bSpotNoiseMaxSize;
    Number E13bRejectThreshold;
    Number E13bMinCodelineScore;
    Number E13bMaxRejectPercent;
    // Names of files and folders: only ever opened as such, never handed to a shell.
    SettingText ParamsPath;   // parameter folder of the recognition front end
    SettingText ConfigPath;   // document-table path of the recognition context
    SettingText EnginePath;   // library file of the recognition front end, loaded from the library folder
    SettingText LibraryPath;  // folder of the recognition libraries; empty: the engine's own folder
    Number RejectsCorrectionPolicy;
    Number GlyptorCons;
    Number SaveBmp;
    Number SaveBmpIr;
    Number ForceEveryDoc;
    Number ForceLogOnFile;
    Number AllowMissingCorvanOCR;

    // "Dravex": image processing.
    Number G4Speed;
    Number SpotNoiseFilterEnable;
    Number SpotNoiseFilterMaxSize;
    Number SnippetFrontResolution;
    Number SnippetRearResolution;
    Number SnippetFrontResolutionRigids;
    Number SnippetRearResolutionRigids;
    Number AutoCalibEnable;
    Number AutoCalibFrequencyMs;  // read in minutes
    Number SaveNativeImage;
    // Packet transfer: of true-colour cards, and of each side (packets of both sides at once
    // when both are on).
    Number PacketTransfer;
    Number PacketTransferFront;
    Number PacketTransferRear;
    Number SaveCroppedImage;
    Number SaveFilteredImage;
    Number SaveAntiCopyImage;
    Number AnticopyStrength;

    // "SnippetSpotNoiseFilter" and "SnippetThreshold".
    Number SnippetSpotNoiseEnable;
    Number SnippetSpotNoiseMaxSize;
    Number SnippetThresholdModifier;  // the registry's -2..6 plus 3
    Number SnippetThresholdSpeed;

    // "WriteImageErr": saving of images that failed to be written.
    Number WriteImageErrEnable;
    SettingText WriteImageErrPath;

    // "Firmware": scanner behaviour.
    Number ErrPrinter;
    Number FeedAttemptCnt;
    Number FeedAttemptDly;
    Number FeederDrivingMode;
    Number TrackDrivingMode;
    Number MicrSamplingTime;
    Number MicrHRSamplingTime;
    Number DFDType;
    Number DfdUsPaperThickness;
    Number DFDUsEnableSelfTest;
    Number DFDUsSelfTestRetries;
    Number DFDUsSelfTestRetriesDelay;
    Number DisablePowerSaving;
    Number FeedingDelay;
    Number PostAcqDelay;

    // "Trelvin": the magnetic code-line recogniser.
    Number TrelvinEngine;
    Number MicrGainFactorPercent;  // 2..99, else 100
    Number MicrMaxAllowedRejects;
    Number LogWholeCodelines;  // debug: code lines unmasked in the log and the waveform files
    double MicrGainFactor() const { return MicrGainFactorPercent / 100.0; }

    // The engine key itself.
    Number DisableFullPocketAutoStop;
    Number AutoUpdate;
    Number SaveFlash;
    Number ResetBoardAfterFpgaUpdate;
    Number QVTWarmingTargetTemp;
    Number SaveEncoderHistory;
    Number ConnectionAttempts;
    Number EnableAlignment;  // a signed number: -1 (0xFFFFFFFF) when not set
    Number EnableWMI;
    Number StopADFAtFirstRoller;  // the automatic document feeder stops at its first roller
    Number SaveMagCardBitStream;
    Number KvxDPMLengthDependent;
    Number FlashCISLedCurrentsFront;
    Number FlashCISLedCurrentsRear;
    Number FlashMicrADCGain;
    Number FlashOptionsBaudrate;
    Number SaveCompensationTables;
    Number EnableVLD;
    Number Purge0;
    Number Purge1;
    Number Purge2;
    Number Purge3;
    Number Purge4;
    Number PurgeUncappedDrops;
    Number PurgeCappedDrops;
    Number PurgeMidprintingDrops;
    Number PurgeUncappedTimeout;
    Number PurgeCappedTimeout;
    Number PurgeBatchEndTimeout;
    Number BarcodeOCRTimeout;
    Number WaitPocketTimeOut;
    // How long a run waits for a pocket decision, and for the scanner's data channels, before
    // it gives the document up with an exception; how long a code line waits for the CMC-7
    // decoder that every process shares.
    Number WaitPocketLimit;
    Number ChannelWaitLimit;
    Number Cmc7WaitLimit;
    // Manufacturing data (serial number, factory fields) may be written only in service mode.
    Number ServiceMode;
    // The file a full image calibration appends its results line to; empty for none.
    SettingText ImageCalibResultsReport;

    // "..": the API-wide key.
    Number UpdateMessageLevel;
    Number UsbDriverTimeout;

    // "Test" (the engine key itself in machine mode).
    Number VpTarget;

    // Not read from the registry; the extended parameters replace the last four.
    Number FeederLimitType{0};
    Number PurgeMidprintingThres{100};
    Number CleanMidprintingThres{200};
    Number CappingIdleTimeout{300};
    Number CappingDisconnectTimeout{0};
};
