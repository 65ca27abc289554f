// What the Halvo device reads from its scanner at each connection beside its status: the
// motor-control tables of its flash parameters (with the flash's partitions dumped when flash
// dumping is on) and the automatic offset calibration of the front sensor when it is due; and
// what the full image calibration reads of the device: its report file and LED current words.
#include <cstdio>
#include <string>

#include "common/EventLogger.h"
#include "flash/FlashUtils.h"
#include "flash/FlashWords.h"
#include "halvo/device/SorterDevice.h"
#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/protocol/Requests.h"
#include "platform/clock.h"
#include "settings/RegistryParams.h"

namespace halvo {

namespace {

constexpr uint32_t kP1FullSpeedWord = 3;
constexpr uint32_t kTable1GainsWord = 4;  // Kp 1, Ki 1, Kd 1, Kavg 1

// The traced values: table and word, by name, in the trace's order (the switches between).
struct TracedWord {
    const char* name;
    uint32_t table, word;
};
constexpr TracedWord kTable0Words[] = {
    {"P1.StartPWM", 0, 0},     {"P1.StartSpeed", 0, 1},  {"P1.FullPWM", 0, 2},       {"P1.FullSpeed", 0, 3},
    {"P2.PWM", 0, 4},          {"P2.Speed", 0, 5},       {"P2.FrankingStart", 0, 6}, {"P2.FrankingStop", 0, 7},
    {"P2.StopPulses", 0, 8},   {"P3.StartPWM", 0, 9},    {"P3.StartSpeed", 0, 10},   {"P3.PocketPWM", 0, 11},
    {"P3.PocketSpeed", 0, 12}, {"P3.StopPulses", 0, 13},
};
constexpr TracedWord kLaterWords[] = {
    {"P1.StopPulses", 0, 15},
    {"BrakingPWM", 1, 0},
    {"SpeedCorefficient1", 1, 2},
    {"P1.MicrStartPos", 1, 3},
    {"Kp 1", 1, 4},
    {"Ki 1", 1, 5},
    {"Kd 1", 1, 6},
    {"Kavg 1", 1, 7},
    {"P1.CCStopPulses", 1, 8},
    {"HigherMicrRate", 1, 9},
    {"Kp 2", 1, 10},
    {"Ki 2", 1, 11},
    {"Kd 2", 1, 12},
    {"Kavg 2", 1, 13},
    {"Kp 3", 1, 14},
    {"Ki 3", 1, 15},
    {"Kd 3", 2, 0},
    {"Kavg 3", 2, 1},
    {"PID 1 thresh", 2, 2},
    {"PID 2 thresh", 2, 3},
    {"P2.StopPulses Flip", 2, 4},
    {"P2.StopPulses Return", 2, 5},
};

void AppendValue(std::string& text, const char* name, uint32_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "\n%-21s%u", name, value);
    text += line;
}

}  // namespace

int CSorterDevice::LoadParametersFromFlash() {
    LOG_LINE(numericSerial_, LOG_CALL, "-LoadParametersFromFlash()");
    if (SaveFlash()) {
        const FlashDump dump = FlashDumpOf();
        uint32_t size = dump.size;
        std::memset(dump.image.GetImageData(), 0, dump.image.ImageBytes());
        const bool read =
            dump.image.SetImageSize(size) && FlashAccess().FPGAReadFlash(dump.image.GetImageData(), &size);
        FlashAccess().DumpPartitions(dump.image, read, dump.parts);
    }
    int result = 0;
    for (uint32_t table = 0; table < kMotorTables; ++table) {
        uint8_t bytes[kMotorTableWords * 4] = {};
        result = commands_.ReadMotorControlParams(table, bytes);
        if (!result) break;
        StoreMotorTable(table, bytes);
    }
    TraceMotorControlParams();
    return result;
}

CSorterDevice::FlashDump CSorterDevice::FlashDumpOf() {
    return {update_.Image(), DeviceVariant() == 1 ? kVariantFlashBytes : kFlashImageBytes, kPartitionDumps};
}

void CSorterDevice::StoreMotorTable(uint32_t table, const uint8_t* bytes) {
    std::lock_guard<std::mutex> lock(motorMutex_);
    for (uint32_t w = 0; w < kMotorTableWords; ++w) motor_.tables[table][w] = flash::ReadLe32(bytes + 4 * w);
    const auto& words = motor_.tables[table];
    if (table == 0) {
        const uint32_t switches = words[kMotorSwitchesWord];
        motor_.p1StopAfter = (switches & kMotorP1StopAfterBit) != 0;
        motor_.p2StopAfter = (switches & kMotorP2StopAfterBit) != 0;
        motor_.flipScanner = (switches & kMotorFlipScannerBit) != 0;
        motor_.storeMotorStats = (switches & kMotorStoreStatsBit) != 0;
        motor_.p1StopFromFrontNip = (switches & kMotorNotFromFrontNipBit) == 0;
        motor_.p1FullSpeed = static_cast<uint16_t>(words[kP1FullSpeedWord]);
    } else if (table == 1) {
        for (uint32_t i = 0; i < motor_.table1Gains.size(); ++i) motor_.table1Gains[i] = words[kTable1GainsWord + i];
    }
}

// The timer periods are shown as the scanner gives them.
void CSorterDevice::TraceMotorControlParams() const {
    std::lock_guard<std::mutex> lock(motorMutex_);
    std::string text = "-MOTOR CONTROL PARAMS";
    for (const TracedWord& w : kTable0Words) AppendValue(text, w.name, motor_.tables[w.table][w.word]);
    AppendValue(text, "P1.StopAfter", motor_.p1StopAfter);
    AppendValue(text, "P2.StopAfter", motor_.p2StopAfter);
    AppendValue(text, "FlipScanner", motor_.flipScanner);
    AppendValue(text, "StoreMtrStats", motor_.storeMotorStats);
    AppendValue(text, "P1.StopFromFrontNip", motor_.p1StopFromFrontNip);
    for (const TracedWord& w : kLaterWords) AppendValue(text, w.name, motor_.tables[w.table][w.word]);
    LOG_LINE(numericSerial_, LOG_MESS, "%s", text.c_str());
}

int CSorterDevice::CheckAutoCalibration() {
    const RegistryParams* p = services_.params;
    if (p && p->AutoCalibEnable.load() == 0) return 1;
    const uint64_t now = platform::NowMs();
    const uint64_t period = p ? p->AutoCalibFrequencyMs.load() : 0;
    if (autoCalibrated_ && now - lastAutoCalibrationMs_ <= period) return 1;
    const int result = RunOffsetCalibration();
    autoCalibrated_ = true;
    lastAutoCalibrationMs_ = now;
    return result;
}

std::string CSorterDevice::ReportPath() const {
    return services_.params ? services_.params->ImageCalibResultsReport.Get() : std::string();
}

void CSorterDevice::LedCurrentWords(uint32_t& front, uint32_t& rear) const {
    // The CIS LED current words: 70 in every byte, as the device starts with them.
    constexpr uint32_t kCisLedCurrents = 0x46464646;
    front = rear = kCisLedCurrents;
}

}  // namespace halvo
