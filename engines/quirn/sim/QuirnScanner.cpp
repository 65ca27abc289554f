// The simulated Quirn scanner as a family simulator.
#include "quirn/sim/QuirnScanner.h"

#include <algorithm>

#include "platform/clock.h"
#include "quirn/sim/QuirnCommandSet.h"
#include "quirn/sim/TrackStatusBits.h"

namespace sim {

QuirnScanner::QuirnScanner(const ScannerDescription& description, uint32_t serialNumber) : description_(description) {
    state_.serialNumber = serialNumber;
    state_.statusWord = description.idleStatus;
    state_.photocells = description.photocells;
    state_.eeprom.assign(description.eepromSize, 0xFF);
    state_.userConfiguration = description.userConfiguration;
    state_.firmware = BuildFirmwareMemory(description.firmwareVersion);
    state_.firmwareVersion = BootFromFlash(state_.firmware).version;
    state_.firmwareText = description.firmwareText ? description.firmwareText : "";
    const QuirnBoard& board = QuirnBoardOf(description);
    state_.fpgaVersion = board.fpgaVersion;
    state_.sensorTypes[0] = description.frontSensor;
    state_.sensorTypes[1] = description.rearSensor;
    state_.sensorDetails[0] = board.frontSensorDetails;
    state_.sensorDetails[1] = board.rearSensorDetails;
    state_.flash = BuildFlashData(description, serialNumber);
    state_.firmwareLog = "QN firmware log: power-on, sensors calibrated";
    // The board calibrates its sensors as it starts.
    state_.diagnostics.cisCalibratingUntil = platform::NowMs() + state_.diagnostics.cisCalibrationMs;
    state_.track.SetPace(description.maxDocumentsPerMinute);
    state_.track.SetErrorWords(kQuirnTrackErrors);
    // The rear taken again behind the printer shows what the printer put on the document.
    state_.track.SetRearRescan(
        [this](const Document& document, uint32_t id) { return PrintedRear(document, state_.printer.LastJobOf(id)); });
    for (uint32_t channel = 0; channel < 2; ++channel) state_.sensors[channel].seed = serialNumber * 2 + channel + 1;
}

uint32_t QuirnScanner::Control(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred) {
    return QuirnCommandSet::Handle(description_, state_, setup, data, transferred);
}

void QuirnScanner::TakeBulkOut(const uint8_t* data, uint32_t length) {
    QuirnCommandSet::TakeBulkOut(state_, data, length);
}

bool QuirnScanner::Restarts() const { return BootFromFlash(state_.firmware).starts; }

void QuirnScanner::CarryOverRestart(const FamilyScanner& family) {
    const ScannerState& before = dynamic_cast<const QuirnScanner&>(family).state_;
    // The board runs what its flash holds, unless a test set a version to come back with.
    state_.firmware = before.firmware;
    RestartFirmwareMemory(state_.firmware);
    state_.firmwareVersion =
        before.firmwareAfterReboot ? before.firmwareAfterReboot : BootFromFlash(state_.firmware).version;
    state_.firmwareText = before.firmwareText;
    state_.fpgaVersion = before.firmware.fpgaAfterReboot ? before.firmware.fpgaAfterReboot : before.fpgaVersion;
    state_.diagnostics.boardRevision = before.diagnostics.boardRevision;
    state_.diagnostics.cisCalibrationMs = before.diagnostics.cisCalibrationMs;
    state_.diagnostics.cisCalibratingUntil = platform::NowMs() + before.diagnostics.cisCalibrationMs;
    std::copy_n(before.sensorTypes, 2, state_.sensorTypes);
    std::copy_n(before.sensorDetails, 2, state_.sensorDetails);
    state_.flash = before.flash;
    state_.eeprom = before.eeprom;
    state_.diagnostics.photocellDacs = before.diagnostics.photocellDacs;
    state_.firmwareLog = before.firmwareLog;
    std::copy_n(before.sensors, 2, state_.sensors);
    state_.deck = before.deck;
    state_.cards = before.cards;
    state_.reboots = before.reboots;
}

void RegisterQuirnSimulator() {
    RegisterFamilySimulator({kQuirnScanner.family,
                             {&kQuirnScanner, &kQuirnFullSpeedScanner},
                             [](const ScannerDescription& description, uint32_t serialNumber) {
                                 return std::unique_ptr<FamilyScanner>(
                                     std::make_unique<QuirnScanner>(description, serialNumber));
                             }});
}

}  // namespace sim

extern "C" SORVEL_EXPORT void SimFamily_Register() { sim::RegisterQuirnSimulator(); }
