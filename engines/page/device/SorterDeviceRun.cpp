// The page scanner's start of a feeding run, over the branch's steps where they are the same,
// and the feeder's motor-control table.
#include <cstdio>
#include <string>

#include "common/EventLogger.h"
#include "device/ErrorCodes.h"
#include "device/ImageFormatRules.h"
#include "flash/FlashWords.h"
#include "halvo/protocol/Requests.h"
#include "page/device/SorterDevice.h"
#include "page/flash/PageFlashImage.h"
#include "page/family/EngineRow.h"
#include "page/params/PassTables.h"
#include "page/protocol/PageStatusBits.h"
#include "settings/RegistryParams.h"

namespace page {

namespace {

// The automatic document feeder is feeder 1; the feeding run switches it on when it feeds.
constexpr uint16_t kAdfFeeder = 1;
// Sorter errors 256 and 257: the sensors' calibration failed.
constexpr uint32_t kLastSensorCalibrationError = 257;
constexpr int32_t kTrapNotEnabled = 12;
// Motor-control words: P2.StopPulses (table 0) and P2.StopPulses Flip (table 2).
constexpr uint32_t kP2StopPulsesWord = 8;
// PrepareMotorsForRun copies this word over word 8 of table 0 before a run.
constexpr uint32_t kP2StopPulsesFlipWord = 4;
// The feeder's values: speeds 1 and 2, time-outs 1 and 2, exit check, first-roller stop.
constexpr uint32_t kAdfEndFirstRollerWord = 5;
// In the word order of adfMotor_. LoadParametersFromFlash indexes this list with the same counter,
// so it needs a name for each of the six words.
constexpr const char* kAdfMotorNames[] = {"Adf Speed 1",   "Adf Speed 2",    "Adf Timeout 1",
                                          "Adf Timeout 2", "Adf Check Exit", "Adf End First Roller"};

}  // namespace

// Runs the start as a chain in which a failing step ends it, mostly through RefuseStart with its
// own error code. The device's state and options are checked first, then settings and motors are
// loaded, then the colours, compensation tables, dark offsets and resolutions are sent, and
// EnterFeeding comes last. The mode is only logged.
int CSorterDevice::StartFeeding(uint32_t mode) {
    const uint32_t tag = LogSerial();
    LOG_LINE(tag, LOG_CALL, "-StartFeeding(%u)", mode);
    TraceFwLogInfo();
    if (Row().adf) Commands().EnableFeeder(0, kAdfFeeder);
    // Done before the checks and LoadRunSettings, so that the run works with the reloaded
    // settings.
    if (Services().reloadSettings) Services().reloadSettings();
    uint32_t status = 0;
    if (!CheckScannerAtStart({"-Failed: the Lid is closed", false, kLastSensorCalibrationError}, &status)) return 0;
    if (!CompareDeviceParametersWithDeviceOptions(tag, CurrentParameters())) {
        SendDeviceErrorTrap(kTrapNotEnabled, "A device is not enabled");
        return RefuseStart(kDeviceErrorNotEnabled, "-A device is not enabled");
    }
    if (!LoadRunSettings()) return 0;
    // Motors are left alone only when the scanner is not idle and a document is already in the
    // feeder. An idle scanner gets them prepared even with a document waiting.
    if (((status & kStatusIdle) || !(status & kStatusDocumentInFeeder)) && !PrepareMotorsForRun())
        return RefuseStart(kDeviceErrorUsbCommunication, "-UpdateMotorControlParams failed!");
    if (!Commands().SendPause(1, nullptr)) return RefuseStart(kDeviceErrorUsbCommunication, "-SendPause failed!");
    const PassTables passes = RunPasses();
    // Derived once and used by both loops, so the colours and the resolutions are sent for the
    // same setting numbers.
    const auto settings = PassSettingRequests(passes);
    for (const PassSettingRequest& s : settings)
        if (!Commands().SendSettingScanColour(s.colour[0], s.colour[1], static_cast<uint16_t>(s.setting)))
            return RefuseStart(kDeviceErrorUsbCommunication, "-Color mode list failed!");
    TraceFwLogInfo();
    if (!CreateCompensantionTablesForEachPass(passes))
        return RefuseStart(kDeviceErrorCompensationTables, "-CreateCompensantionTablesForEachPass failed!");
    // Gives no result, so unlike its neighbours it can't refuse the start.
    UpdateDarkCalibration();
    TraceFwLogInfo();
    for (const PassSettingRequest& s : settings) {
        const uint32_t* dpi = s.resolution;
        if (!Commands().SendSettingDpi(dpi[0], dpi[1], dpi[2], dpi[3], static_cast<uint16_t>(s.setting)))
            return RefuseStart(kDeviceErrorUsbCommunication, "-DPI list failed!");
    }
    TraceFwLogInfo();
    if (!CheckPrintDataAtStart(false)) return 0;
    PrepareRun();
    // The compression thread's settings of the run (its image-error dumps among them), once the
    // run's overrides are loaded.
    LoadCompressionSettings();
    PrepareRunFolders();
    return EnterFeeding();
}

// Changes the motor values kept in memory, then sends them with store 0. On a scanner with a
// document feeder the first-roller stop is settled before the send, since UpdateMotorControlParams
// sends the feeder's table too.
int CSorterDevice::PrepareMotorsForRun() {
    ChangeMotorValues([](halvo::MotorControlValues& m) {
        m.tables[0][kP2StopPulsesWord] = m.tables[2][kP2StopPulsesFlipWord];
        m.p1StopAfter = m.p2StopAfter = m.flipScanner = m.p1StopFromFrontNip = false;
    });
    if (!Row().adf) return UpdateMotorControlParams(0);
    const uint32_t stop = Services().params ? Services().params->StopADFAtFirstRoller.load() : 0;
    uint32_t endFirstRoller;
    {
        // This block must end before UpdateMotorControlParams is called: that reads the values
        // through AdfMotorValues, which takes the same non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> lock(adfMotorMutex_);
        // Setting 1 turns the stop on and 2 turns it off. Any other value, including the 0 used
        // without registry parameters, keeps the word as it was, for instance as loaded from
        // flash.
        if (stop == 1 || stop == 2) adfMotor_[kAdfEndFirstRollerWord] = stop == 1 ? 1 : 0;
        endFirstRoller = adfMotor_[kAdfEndFirstRollerWord];
    }
    LOG_LINE(LogSerial(), LOG_MESS, "-StopAdfAtFirstRoller brought to %u", endFirstRoller);
    return UpdateMotorControlParams(0);
}

// Loads the common parameters, then the feeder's table if the scanner has a feeder and its
// firmware is above kAdfFirmware. Otherwise the common result is returned and adfMotor_ is
// unchanged, as it also is when the table can't be read.
int CSorterDevice::LoadParametersFromFlash() {
    int result = halvo::CSorterDevice::LoadParametersFromFlash();
    if (!result || !Row().adf || FirmwareVersion() <= kAdfFirmware) return result;
    uint8_t bytes[halvo::kMotorTableBytes] = {};
    result = Commands().ReadMotorControlParams(halvo::kAdfMotorTable, bytes);
    if (!result) return 0;
    std::string text = "-ADF MOTOR CONTROL PARAMS";
    std::lock_guard<std::mutex> lock(adfMotorMutex_);
    for (uint32_t w = 0; w < adfMotor_.size(); ++w) {
        // Words are little-endian and packed from the start of the table: word 5, the first-roller
        // stop, is bytes 20 to 23.
        adfMotor_[w] = flash::ReadLe32(bytes + 4 * w);
        char line[64];
        std::snprintf(line, sizeof line, "\n%-21s%u", kAdfMotorNames[w], adfMotor_[w]);
        text += line;
    }
    LOG_LINE(LogSerial(), LOG_MESS, "%s", text.c_str());
    return 1;
}

CSorterDevice::FlashDump CSorterDevice::FlashDumpOf() {
    CFlashUtils& image = pageUpdate_.OnBoardImage();
    return {image, image.ImageBytes(), kPagePartitionDumps};
}

// Sends the common tables, then the feeder's under the same feeder and firmware condition as the
// load, so a table that was never read is not written. The store argument applies to both. A
// failure in the second send returns 0 although the first has taken place.
int CSorterDevice::UpdateMotorControlParams(int store) {
    if (!Diagnostics().UpdateMotorControlParams(store)) return 0;
    if (!Row().adf || FirmwareVersion() <= kAdfFirmware) return 1;
    // Zeroed because the whole table is sent while only its first 24 bytes are filled from the six
    // words.
    uint8_t bytes[halvo::kMotorTableBytes] = {};
    const std::array<uint32_t, 6> values = AdfMotorValues();
    for (uint32_t w = 0; w < values.size(); ++w) flash::WriteLe32(bytes + 4 * w, values[w]);
    return Commands().SendMotorControlParams(halvo::kAdfMotorTable, store, bytes);
}

// Copies under the lock so that the caller can send the values to the device without holding it.
std::array<uint32_t, 6> CSorterDevice::AdfMotorValues() const {
    std::lock_guard<std::mutex> lock(adfMotorMutex_);
    return adfMotor_;
}

PassTables CSorterDevice::RunPasses() const { return parameters_.CurrentPasses(); }

}  // namespace page
