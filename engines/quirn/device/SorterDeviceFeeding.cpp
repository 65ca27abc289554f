// The device's feeding commands: start and stop of a run, the feed command with its record, the
// track and feeder queries, the hand-drop and feeder-limit settings and the software overload.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/EventLogger.h"
#include "common/OmnelUtils.h"
#include "quirn/device/SorterDevice.h"
#include "pipeline/BridgeThread.h"
#include "pipeline/CompressionThread.h"
#include "pipeline/TransferThread.h"
#include "pipeline/USBPollingThread.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "quirn/protocol/CommandRecords.h"
#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "settings/RegistryParams.h"
#include "snmp/Snmp.h"
#include "transport/MutexHold.h"

namespace {

namespace feed_record = quirn::feed_record;

// Bounds the wait in FreeTrack: 100 reads with a 100 ms pause between them give at most 99 pauses,
// about 9.9 seconds plus the time of the requests.
constexpr uint32_t kFreeTrackReads = 100;
constexpr DWORD kFreeTrackPollMs = 100;
constexpr DWORD kRecalibrationMs = 1500;
// Versions are compared as plain 32-bit numbers, with the highest byte weighing most. 0x02010200
// is shown by ReadFwVersion as Rel. 01.02.00 (2).
constexpr uint32_t kFirmwareAreasInRecord = 0x02010200;
// Nozzle-use codes by the first print area's index 0, 1, 2: 3, 2, 1.
constexpr uint8_t kSingleAreaNozzleCode = 2;
constexpr uint32_t kDeviceFamilyCode = 7;
constexpr uint32_t kTrueColour = 6;

// What the coming run asks for, gathered first so that PrepareRunModes can test it against the
// firmware before it changes any member of the device.
struct RunModes {
    bool tape = false;
    bool veryLongDocument = false;
    bool cardTrueColour = false;
};

// The firmware a run mode needs: the oldest release of the first generation (third byte of
// the version 0 or 1), and of the later ones.
struct ModeGate {
    // A pointer to member, so that one loop can test a different RunModes flag for each row; a new
    // mode needs a flag and a row, and no new branch.
    bool RunModes::*mode;
    uint32_t firstGeneration;
    uint32_t laterGenerations;
    const char* refusal;
};

// Status and photocell bits.

const ModeGate kModeGates[] = {
    {&RunModes::tape, 0x0201000F, 0x0201000F, "-TAPE is requested but FW version does not support that feature"},
    {&RunModes::veryLongDocument, 0x0201020E, 0x02020100,
     "-Very Long Document is requested but FW version does not support that feature"},
    {&RunModes::cardTrueColour, 0x02010300, 0x02020100,
     "-True color for Card document is requested but FW version does not support that feature"},
};

// Writes the lowest byte first whatever the host's byte order: 0x02010200 becomes 00 02 01 02. The
// caller must leave four bytes free at the address.
void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The document flags of the feed record, from the type's settings.
uint32_t DocumentFlags(const ProcessingSettings* s, uint32_t firmware, bool cardReverse) {
    // Without settings the flags are 0, and the card-reverse flag is left out too, even if the
    // caller asks for it.
    if (!s) return 0;
    uint32_t flags = 0;
    if (s->micr) flags |= feed_record::kMicr;
    if (s->frontFirstPass) flags |= feed_record::kFrontFirstPass;
    if (s->imagesPerSide[1]) flags |= feed_record::kRearImage;
    if (s->rearPrinted) flags |= feed_record::kRearPrinted;
    if (s->printer.printerEnabled) flags |= feed_record::kInkJet;
    // The trailing-edge flag is held back just when multi-area printing and the printer are both
    // on; with the printer off it still goes out if the setting is on.
    if (!s->printer.multiArea || !s->printer.printerEnabled) {
        if (s->printer.trailingEdge) flags |= feed_record::kTrailingEdge;
    }
    if (s->printer.pirella) {
        flags |= feed_record::kPirella;
        if (s->micrOcr || s->decisionImages || s->decisionSnippets) flags |= feed_record::kPirellaWithReading;
        // Comes on top of the reading flag set above: code-line reading alone sets both, while
        // reading together with decision images or snippets sets just the first.
        if (s->micrOcr && !s->decisionImages && !s->decisionSnippets) flags |= feed_record::kPirellaMicrOcrOnly;
    }
    // Counterpart of the version test in FeedDocument: from this firmware on the flag announces
    // areas sent by command, and below it the record itself carries the area bytes.
    if (s->printer.printerEnabled && (s->printer.multiArea || s->printer.pirella) && firmware >= kFirmwareAreasInRecord)
        flags |= feed_record::kPrintAreasInCommands;
    if (cardReverse) flags |= feed_record::kCardReverse;
    return flags;
}

}  // namespace

// Does nothing when there is no SNMP object. The error the two calls hand back is dropped, so a
// failed trap does not disturb the handling of the jam.
void CSorterDevice::SendJamTraps(uint32_t documentId, uint32_t paperError, uint32_t sensor) {
    if (!snmp_) return;
    int32_t error = 0;
    snmp_->SnmpSendJamTrap(this, quirn::kTraits.snmpType, documentId, &error);
    snmp_->SnmpSendPaperErrorTrap(this, quirn::kTraits.snmpType, static_cast<int32_t>(paperError), sensor, &error);
}

// Runs its checks from the cheapest state tests to the scanner's own answers, then sets up modes,
// resolutions, printing, buffers and folders, and switches the state to feeding last. Each refusal
// returns 0 before that switch, so the device does not count as feeding after a failed start.
int CSorterDevice::StartFeeding(uint8_t argument) {
    const uint32_t tag = numericSerial_;
    LOG_LINE(tag, LOG_CALL, "-StartFeeding(%u)", static_cast<unsigned>(argument));
    // The request server starts its runs past the entry's state check: a run still under way
    // keeps the scanner and its image buffers, which a new start would rebuild under the
    // workers still reading into them.
    if (status_.State() == kDeviceStateFeeding) {
        LOG_LINE(tag, LOG_ERROR, "-Failed: a run is under way");
        return 0;
    }
    TraceFwLogInfo();
    if (services_.reloadSettings) services_.reloadSettings();
    if (transferLost_) {
        SetDeviceError(kDeviceErrorAcquisition, __LINE__);
        LOG_LINE(tag, LOG_ERROR, "-Failed: the transfer thread ended");
        return 0;
    }
    if (!ReadSorterStatus(__LINE__)) {
        printerUnit_.ResetPrinterSequence(__LINE__);
        LOG_LINE(tag, LOG_ERROR, "-Failed: cannot read status");
        return 0;
    }
    const uint32_t status = status_.StatusWord();
    // The status bit alone does not refuse the start. The error word is read anew, and if it has
    // become 0 in the meantime the start goes on.
    if (status & quirn::kStatusSorterError) {
        ReadSorterError(__LINE__);
        LOG_LINE(tag, LOG_ERROR, "-Pending error: %08X", status_.SorterError());
        if (status_.SorterError()) {
            SignalException(kDeviceErrorSorterErrorPending, 0, -1, nullptr);
            return 0;
        }
    }
    if (status & quirn::kStatusLiftError) {
        ReadSorterError(__LINE__);
        if (status_.SorterError()) {
            LOG_LINE(tag, LOG_ERROR, "-Mobile QVT lift error: %X", status_.SorterError());
            SignalException(kDeviceErrorPrinterMovement, 0, -1, nullptr);
            return 0;
        }
    }
    // SignalSoftwareOverload sets this flag and a successful FreeTrack clears it, so after an
    // overload the track has to be freed before a new run is accepted.
    if (feeding_.errorStop) {
        ReadSorterError(__LINE__);
        printerUnit_.ResetPrinterSequence(__LINE__);
        SetDeviceError(kDeviceErrorDocumentInTrack, __LINE__);
        LOG_LINE(tag, LOG_ERROR, "-Device in JAM status");
        return 0;
    }
    uint32_t photo = 0;
    if (!GetPhotosStatus(&photo)) {
        SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
        LOG_LINE(tag, LOG_ERROR, "-Failed: cannot read photo status");
        return 0;
    }
    LOG_LINE(tag, LOG_MESS, "-Track status 0x%08x", photo);
    // A document still under the track sensors would run into the first one fed, so the run is
    // refused until the track is clear.
    if (photo & quirn::kPhotoTrack) {
        printerUnit_.ResetPrinterSequence(__LINE__);
        SetDeviceError(kDeviceErrorDocumentInTrack, __LINE__);
        LOG_LINE(tag, LOG_ERROR, "-Track BUSY");
        return 0;
    }
    if (photo & quirn::kPhotoExceptionPocketFull) {
        printerUnit_.ResetPrinterSequence(__LINE__);
        SetDeviceError(kDeviceErrorFullPocket, __LINE__);
        LOG_LINE(tag, LOG_ERROR, "-Exception Pocket FULL");
        return 0;
    }
    // A local copy, so the option check, the printer word, the folders and the one-document choice
    // below all work from the same values even if the parameters are changed during the start.
    const _DeviceParameters record = CurrentParameters();
    {
        CParameterValidator validator(parameterChecks_->Facts(), numericSerial_);
        if (!validator.CompareDeviceParametersWithDeviceOptions(record)) {
            printerUnit_.ResetPrinterSequence(__LINE__);
            SetDeviceError(kDeviceErrorNotEnabled, __LINE__);
            SendDeviceErrorTrap(12, "CompareDeviceParametersWithDeviceOptions");
            return 0;
        }
    }
    SetDocTypesProcessing();
    parameterChecks_->LoadExtendedParamsOverrides();
    if (!parameterChecks_->CheckExtendedParameters(CurrentParameters(), MicrOcr(), Acquisition().settings[0])) {
        printerUnit_.ResetPrinterSequence(__LINE__);
        SetDeviceError(kDeviceErrorExtendedParameters, __LINE__);
        return 0;
    }
    // Without one AFE channel for each side no acquisition can be set up.
    if (!serviceData_->Board().channelsValid) {
        LOG_LINE(tag, LOG_ERROR, "-StartFeeding: AFE channels not valid");
        SetDeviceError(kDeviceErrorNotCalibrated, __LINE__);
        return 0;
    }
    // PrepareRunModes sets the device error and resets the printer sequence itself on refusal, so
    // nothing is added here.
    if (!PrepareRunModes()) return 0;
    LoadOverrides();
    if (!UltrasoundDfdSelfTest()) {
        SetDeviceError(kDeviceErrorUltrasonicSelfTest, __LINE__);
        LOG_LINE(tag, LOG_ERROR, "-US DFD Self-Test failed");
        printerUnit_.ResetPrinterSequence(__LINE__);
        SendDeviceErrorTrap(21, "US DFD Self-Test failed");
        return 0;
    }
    for (uint32_t t = kDocTypeCheque; t <= kDocTypeCard; ++t) {
        // The mode is worked out before the mutex is taken, so the lock covers nothing but the
        // store.
        const uint8_t mode = static_cast<uint8_t>(GetDeviceWorkingMode(t));
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        workingMode_[t] = mode;
    }
    SendDeviceFeatures();
    // Works on a copy, so the acquisition mutex is not held while the list goes out to the
    // scanner.
    const AcquisitionState acquisition = Acquisition();
    for (uint32_t i = 0; i < kResolutionListEntries; ++i) {
        const uint32_t dpi = acquisition.resolutionList[i];
        if (!SendHWAcquisitionDPI2(dpi, 300, dpi, 300, i)) {
            printerUnit_.ResetPrinterSequence(__LINE__);
            SetDeviceError(kDeviceErrorUsbCommunication, __LINE__);
            LOG_LINE(tag, LOG_ERROR, "-DPI list failed!");
            return 0;
        }
    }
    if (!PreparePrinting(record.PrtEnable)) return 0;
    printerUnit_.TakeNextVirtualEndorsement();
    // These marks may be left from the run before; SignalSoftwareOverload, for one, sets
    // printerFailure. They are cleared before the state changes, so the new run does not inherit
    // them.
    feeding_.printerFailure = false;
    feeding_.imageAbort = false;
    feeding_.imageErrorCount = 0;
    bufferManager_.ReallocateBuffers(GetRotateBufferSize());
    ReserveRotationBuffer();
    bufferManager_.MICRBuffersReset();
    SelectDocTypeParameters(kDocTypeCheque);
    PrepareMicrFolders(record);
    feeding_.BeginRun(record.OneDoc != 0);
    CreateRunFolders(record);
    // The compression worker may be absent, and the start goes on without it.
    if (workers_.Compression()) workers_.Compression()->LoadFeedingSettings();
    // A pending sorter error is the one code that is kept; any other code from before the start is
    // wiped now that the checks have passed.
    if (status_.DeviceError() != kDeviceErrorSorterErrorPending) SetDeviceError(kDeviceErrorNone, __LINE__);
    // Must stay the last step: whoever sees the feeding state may rely on buffers, folders and
    // modes being ready, and StopFeeding refuses until it is set.
    SetDeviceState(kDeviceStateFeeding, __LINE__, 1);
    LOG_LINE(tag, LOG_RETURN, "-DeviceState : DeviceFeeding");
    return 1;
}

// Collects the wanted modes, tests them against the firmware and stores them after that. A refused
// start therefore leaves the modes and resolutions of the device as they were.
int CSorterDevice::PrepareRunModes() {
    RunModes modes;
    modes.tape = parameterChecks_->ExtendedValue(CExtendedParams::kTapeMode, 0) != 0;
    modes.veryLongDocument = parameterChecks_->ExtendedValue(CExtendedParams::kEnableVLD, 0) != 0;
    const uint32_t firmware = firmwareVersion_;
    {
        // The lock ends with this block, so the refusal path below runs without the acquisition
        // mutex.
        std::lock_guard<std::mutex> lock(acquisitionMutex_);
        const AcquisitionSetting& card = acquisition_.settings[1];
        // True colour on either side makes it a true-colour card run.
        modes.cardTrueColour = card.colour[0] == kTrueColour || card.colour[1] == kTrueColour;
    }
    // The generation decides which limit applies, because the numbers alone would mislead. For
    // very long documents 0x0201020E is enough, but 0x02020000, though larger, is refused: its
    // third byte is 2, so it needs 0x02020100.
    const bool firstGeneration = (firmware >> 16 & 0xFF) <= 1;
    for (const ModeGate& gate : kModeGates) {
        if (modes.*gate.mode && firmware < (firstGeneration ? gate.firstGeneration : gate.laterGenerations)) {
            LOG_LINE(numericSerial_, LOG_ERROR, "%s", gate.refusal);
            SetDeviceError(kDeviceErrorFirmwareNotCompatible, __LINE__);
            printerUnit_.ResetPrinterSequence(__LINE__);
            return 0;
        }
    }
    longDocumentMode_ = modes.tape || modes.veryLongDocument;
    cardTrueColour_ = modes.cardTrueColour;
    // The packet switches are the engine's settings; without them cards go in one shot and
    // long documents in packets of both sides.
    const RegistryParams* params = services_.params;
    // With no parameter object packet transfer is off while both side switches are on; a parameter
    // object replaces all three values.
    packetTransfer_ = params && params->PacketTransfer != 0;
    packetFront_ = !params || params->PacketTransferFront != 0;
    packetRear_ = !params || params->PacketTransferRear != 0;
    std::lock_guard<std::mutex> lock(acquisitionMutex_);
    // Long documents run at 300 dpi on both sides, whatever resolution was set before.
    if (longDocumentMode_) acquisition_.settings[0].resolution[0] = acquisition_.settings[0].resolution[1] = 300;
    if (cardTrueColour_) {
        uint32_t* dpi = acquisition_.settings[1].resolution;
        // Raises each side to at least 300 dpi first; if the sides then still differ, both go to
        // 600. So 200/200 becomes 300/300, and 200/600 becomes 300/600 and then 600/600.
        for (int side = 0; side < 2; ++side) dpi[side] = std::max<uint32_t>(dpi[side], 300);
        if (dpi[0] != dpi[1]) dpi[0] = dpi[1] = 600;
    }
    return 1;
}

// <data folder>/Corvan/<family><serial>/, with the folders of the magnetic-signal dumps the
// parameters ask for; without it no dump is written.
void CSorterDevice::CreateRunFolders(const _DeviceParameters& record) {
    char folder[260];
    std::string path;
    if (COmnelUtils().CreateDeviceFolder("Corvan", kDeviceFamilyCode, BoardSerialText().c_str(), folder, sizeof folder))
        path = folder;
    else LOG_LINE(numericSerial_, LOG_ERROR, "-Device folder not created");
    magnetic_->Reader().PrepareFolders(path, record);
    // Taken after the folder work, so readers of the identity texts do not wait for the disk.
    std::lock_guard<std::mutex> lock(identityMutex_);
    deviceFolder_ = path;
}

// Returns a copy made under the lock, so the caller's text stays valid when the next run replaces
// the folder.
std::string CSorterDevice::DeviceFolder() const {
    std::lock_guard<std::mutex> lock(identityMutex_);
    return deviceFolder_;
}

// Just leaves a request and returns. The state is still feeding at that moment, so a result of 1
// means that the stop was accepted, not that the run has ended.
int CSorterDevice::StopFeeding() {
    LOG_LINE(numericSerial_, LOG_CALL, "-StopFeeding()");
    if (status_.State() != kDeviceStateFeeding || feeding_.waitingEmptyFeeder) {
        LOG_LINE(numericSerial_, LOG_ERROR, "-DeviceState is %d", static_cast<int>(status_.State()));
        // While the run waits for an empty feeder a stop is refused, and this exception tells the
        // host why; in the other case the state is logged and nothing is reported.
        if (feeding_.waitingEmptyFeeder) ReportException(kDeviceErrorFeederLimitWait, 0, -1, nullptr);
        return 0;
    }
    feeding_.stopRequest = true;
    return 1;
}

int CSorterDevice::FeedDocument(uint8_t feeder, const ProcessingSettings* type, uint32_t id, uint8_t pocket,
                                uint32_t word, uint8_t byte) {
    // Starts as zeros, so any field not filled in below reaches the scanner as 0. The last two
    // parameters of the method go into the log line and not into the record.
    uint8_t feed[feed_record::kBytes] = {};
    feed[feed_record::kFeeder] = feeder;
    Put32(feed + feed_record::kFlags, DocumentFlags(type, firmwareVersion_, cardReverseAcquisition_));
    Put32(feed + feed_record::kDocumentId, id);
    feed[feed_record::kPocket] = pocket;
    // Older firmware takes the print areas in the record: without multi-area printing one area,
    // and the nozzle-use code of the first area of the single-area layout (index 1).
    if (firmwareVersion_ < kFirmwareAreasInRecord) {
        feed[feed_record::kPrintAreas] = 1;
        feed[feed_record::kNozzleCode] = kSingleAreaNozzleCode;
    }
    LOG_LINE(numericSerial_, LOG_CALL, "-FeedDocument(%u,0x%X,%u,%u,%u,%u)", static_cast<unsigned>(feeder),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(type)), id, static_cast<unsigned>(pocket), word,
             static_cast<unsigned>(byte));
    return VendorCommand(true, quirn::kFeedDocument, 0, 0, feed, sizeof feed) ? 1 : 0;
}

// Asks the scanner to clear the track and polls until it gives a final answer. Success lifts the
// error stop that blocks StartFeeding; failure sets a device error and sends a trap.
int CSorterDevice::FreeTrack(uint8_t pocket, uint8_t mode) {
    const uint32_t tag = numericSerial_;
    const uint8_t override = freeTrackPocketOverride_;
    // An override of 0 means none, and one above the number of pockets is ignored: with two
    // pockets, 3 leaves the caller's choice in place.
    if (override && override <= Configuration().pockets) pocket = override;
    LOG_LINE(tag, LOG_CALL, "-FreeTrack(%u)", static_cast<unsigned>(pocket));
    // Stays set for the whole operation. There is no return between here and the line that clears
    // it, and a new early exit would have to clear it as well.
    freeTrackBusy_ = true;
    // Photo sensors re-calibrating: their error clears by itself.
    if ((status_.SorterError() & 0xFFFF0000) == kSorterErrorSensorRecalibration && ReadSorterError(__LINE__)) {
        LOG_LINE(tag, LOG_MESS, "-FreeTrack() Wait for photo re-calibration to complete");
        uint32_t status = 0;
        // The stored error is dropped only if the pause was not cut short by a shut-down, the
        // status could be read and its error bit is gone. Otherwise it stays and the freeing is
        // tried all the same.
        if (PauseUnlessShutDown(kRecalibrationMs) && ReadSorterStatus(__LINE__, &status) &&
            !(status & quirn::kStatusSorterError)) {
            status_.ClearSorterError();
            LOG_LINE(tag, LOG_MESS, "-FreeTrack() SorterError reset -> 0x%08x", 0u);
        }
    }
    // The scanner answers 2 while it clears the track. Each read takes the command mutex alone:
    // the polling thread's requests go on between them, and a shut-down ends the wait.
    bool ok = false, read = true;
    uint32_t answer = 0;
    uint32_t left = kFreeTrackReads;
    while (left > 0) {
        // Counted down before the read, so 0 marks the last try. An answer on the third read
        // leaves 97, which the log line below prints as the timeout figure.
        --left;
        {
            MutexHold command(commandMutex_);
            read = VendorRequest(false, quirn::kFreeTrack, pocket, mode, &answer, 4);
        }
        // Any answer other than 2 is final: 0 means failure and another value success.
        if (!read || answer != 2) break;
        // Still busy on the last read: the 2 must become 0, or the test below would take it for
        // success.
        if (left == 0) answer = 0;
        else if (!PauseUnlessShutDown(kFreeTrackPollMs)) {
            answer = 0;
            break;
        }
    }
    if (read) {
        LOG_LINE(tag, LOG_MESS, "-FreeTrack() Ret %08x (timeout:%u)", answer, left);
        if (answer) {
            ok = true;
            feeding_.errorStop = false;
            headService_.ClearMaintenancePending();
        }
    }
    freeTrackBusy_ = false;
    // The device error is cleared only if a fresh read shows no sorter error. If one remains, the
    // method still returns 1, since the track itself was freed.
    if (ok && ReadSorterError(__LINE__) && status_.SorterError() == 0) SetDeviceError(kDeviceErrorNone, __LINE__);
    if (!ok) {
        SetDeviceError(kDeviceErrorFreeTrack, __LINE__);
        LOG_LINE(tag, LOG_ERROR, "-FreeTrack failed");
        SendDeviceErrorTrap(13, "FreeTrack failed");
        return 0;
    }
    LOG_LINE(tag, LOG_RETURN, "-FreeTrack completed");
    return 1;
}

// Fetches both words in one request. Either pointer may be null if that word is not wanted, and on
// failure neither target is written.
int CSorterDevice::GetEventData(uint32_t kind, uint32_t* first, uint32_t* second) {
    LOG_LINE(numericSerial_, LOG_CALL, "-GetEventData(%u,%p,%p)", kind, static_cast<void*>(first),
             static_cast<void*>(second));
    uint32_t words[2] = {};
    if (!VendorCommand(false, quirn::kEventData, 0, kind, words, sizeof words)) return 0;
    if (first) *first = words[0];
    if (second) *second = words[1];
    LOG_LINE(numericSerial_, LOG_RETURN, "-EventData: %u,%u,%u", kind, words[0], words[1]);
    return 1;
}

int CSorterDevice::ReadDocumentLength(uint32_t* id, uint32_t* length) {
    LOG_LINE(numericSerial_, LOG_CALL, "-ReadDocumentLength(%p,%p)", static_cast<void*>(id),
             static_cast<void*>(length));
    *id = 0;
    *length = 0;
    // Both results were set to 0 beforehand, so a failed request leaves zeros and not old values.
    // Unlike in GetEventData, both pointers must be valid.
    return GetEventData(1, id, length);
}

// The photocell bit is set while a document lies in the feeder, hence the inversion. If the read
// fails the result is left untouched.
int CSorterDevice::IsFeederEmpty(int* empty) {
    uint32_t photo = 0;
    if (!GetPhotosStatus(&photo)) return 0;
    *empty = (photo & quirn::kPhotoChequeFeeder) ? 0 : 1;
    return 1;
}

int CSorterDevice::IsSelectedFeederEmpty(uint32_t feeder, int* empty) {
    *empty = 1;
    // Feeder 0 is the cheque feeder and 1 the card feeder. For another number or a failed read the
    // result already says empty, so callers must look at the return value first.
    if (feeder > 1) return 0;
    uint32_t photo = 0;
    if (!GetPhotosStatus(&photo)) return 0;
    *empty = (photo & (feeder == 0 ? quirn::kPhotoChequeFeeder : quirn::kPhotoCardFeeder)) ? 0 : 1;
    return 1;
}

// A full exception pocket also counts as not free, so the answer matches the two photocell tests
// that StartFeeding makes.
int CSorterDevice::IsTrackFree(int* free) {
    if (!free) {
        SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    TraceSorterStatus();
    uint32_t photo = 0;
    if (!GetPhotosStatus(&photo)) return 0;
    LOG_LINE(numericSerial_, LOG_MESS, "-Track status 0x%08x", photo);
    *free = (photo & (quirn::kPhotoTrack | quirn::kPhotoExceptionPocketFull)) ? 0 : 1;
    return 1;
}

// The first document's print data must be there before a printing run starts: queued by the
// host, or made now from the committed print areas.
bool CSorterDevice::PreparePrinting(uint32_t printerWord) {
    const PrinterSwitches s = DocTypeProcessing(kDocTypeCheque).printer;
    if (!s.printerEnabled) return true;
    // This kind of printing skips the check for queued data; the areas are prepared if there are
    // several, and their number does not matter here.
    if (s.pirella) {
        if (s.multiArea) printerUnit_.PrepareAreas();
        return true;
    }
    if (printerUnit_.DataSent()) return true;
    // Having no committed area is not a formatting failure: it falls through to the sequence error
    // below, as a host that sent nothing does.
    if (s.multiArea && printerUnit_.PrepareAreas() != 0) {
        if (printerUnit_.FormatPrintingBuffers()) return true;
        LOG_LINE(numericSerial_, LOG_ERROR, "-PRINTER error creating printer data occurred");
        return false;
    }
    char text[64];
    std::snprintf(text, sizeof text, "PRINTER Sequence error (0x%08x,%d)", printerWord, 0);
    printerUnit_.ResetPrinterSequence(__LINE__);
    SetDeviceError(kDeviceErrorPrinterSequence, __LINE__);
    SendDeviceErrorTrap(18, text);
    LOG_LINE(numericSerial_, LOG_ERROR, "-%s", text);
    return false;
}

// Kept in units of 10 ms, so the accepted range is stored as 1 to 6000 and a remainder is lost:
// 255 becomes 25. A value out of range returns 0 and keeps the old delay.
int CSorterDevice::SetHandDropDelay(uint32_t milliseconds) {
    if (milliseconds < 10 || milliseconds > 60000) return 0;
    handDropDelay_ = milliseconds / 10;
    return 1;
}

// Just the low byte is kept, so limits run from 0 to 255 and 300 would be stored as 44.
int CSorterDevice::SetFeederLimit(uint32_t documents) {
    feeding_.feederLimit = documents & 0xFF;
    return 1;
}

void CSorterDevice::ResetFeederLimitCount() {
    // With a limit of 0 the count is left alone.
    if (feeding_.feederLimit && feeding_.sinceLimit) feeding_.sinceLimit = 0;
}

void CSorterDevice::SignalSoftwareOverload(uint32_t code, uint32_t /*unused*/, uint32_t documentId) {
    // Both flags are set before the stop is requested, so code that reacts to the stop already
    // finds its reason.
    feeding_.printerFailure = true;
    feeding_.errorStop = true;
    feeding_.RequestStop(__LINE__);
    ReportException(code, documentId, static_cast<int32_t>(code), "Software Overload Condition");
}
