// The Halvo engine's numbered service entries that every binder of the device API library
// requires: diagnostics of the CIS, test modes, motor, LEDs, solenoid, photocells, power and
// jumpers, the magnetic-signal measure and capture, and the exports without action, as rows of
// the entry frame. The CIS test, the photocells' levels and the off-line state run on the Halvo
// device object; the other rows have no operation yet and answer API error 14 once their checks
// pass.
#include "device/DeviceState.h"
#include "halvo/entry/EngineRowSets.h"
#include "halvo/entry/HalvoEntryRow.h"
#include "halvo/entry/HalvoExports.h"

namespace halvo {

namespace {

constexpr uint32_t kMinTestBlock = 4;
constexpr uint32_t kCisBlockBytes = 16;
constexpr uint32_t kLedBitsLimit = 64;
constexpr uint32_t kDacLevelLimit = 221;
constexpr unsigned char kMaxMeasureTime = 100;

constexpr StateSet kOffLine = In(kDeviceStateOffLine);

constexpr EntrySpec Service(const char* name, const char* line, StateSet states) {
    return Row({.name = name, .line = line, .states = states, .order = CheckOrder::ArgumentsThenState});
}

// The block's 16-bit words, little-endian as the host lays them out.
constexpr DeviceEntry<int, unsigned char*, uint32_t> kCisTest{
    .spec = Service("f2", nullptr, NotIn(kDeviceStateOnLine)),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, unsigned char* block, uint32_t length) {
        uint16_t words[kCisBlockBytes / 2] = {};
        if (block && length >= kCisBlockBytes)
            for (uint32_t i = 0; i < kCisBlockBytes / 2; ++i)
                words[i] = static_cast<uint16_t>(block[2 * i] | block[2 * i + 1] << 8);
        return d.Diagnostics().CisTest(block ? words : nullptr, length);
    }>};
constexpr DeviceEntry<int, unsigned char*, uint32_t> kSendTestMode{
    .spec = Service("f3", nullptr, NotIn(kDeviceStateFeeding)),
    .check = [](EntryFrame&, unsigned char* block, uint32_t length) { return block && length >= kMinTestBlock; }};
constexpr DeviceEntry<int, int*, uint32_t> kF4{.spec = Service("f4", nullptr, kAnyState)};
constexpr DeviceEntry<int, int> kFpgaProgram{.spec = Service("f5", "FpgaProgram(%d)", kAnyState)};
constexpr DeviceEntry<int, uint32_t, unsigned char*, uint32_t> kF6{.spec = Service("f6", nullptr, kAnyState)};
constexpr DeviceEntry<int, uint32_t, unsigned char*, uint32_t> kF7{.spec = Service("f7", nullptr, kAnyState)};
constexpr DeviceEntry<int, uint32_t, int, int, uint32_t> kMotorCommand{
    .spec = Service("f8", nullptr, kOffLine),
    .check = [](EntryFrame&, uint32_t motor, int, int, uint32_t) { return motor == 0; }};
constexpr DeviceEntry<int, uint32_t> kLedCommand{
    .spec = Service("f9", nullptr, kOffLine), .check = [](EntryFrame&, uint32_t bits) { return bits < kLedBitsLimit; }};
constexpr DeviceEntry<int, uint32_t> kSolenoidCommand{.spec = Service("f10", nullptr, kOffLine)};
constexpr DeviceEntry<int> kSafetyEnable{.spec = Service("f11", "SafetyEnable(%d)", kOffLine)};
constexpr DeviceEntry<int, uint32_t, uint32_t> kSetPhotocellDac{
    .spec = Service("f12", nullptr, kOffLine),
    .check = [](EntryFrame& frame, uint32_t photocell,
                uint32_t level) { return photocell < HalvoApp(frame).Limits().photocells && level < kDacLevelLimit; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t photocell, uint32_t level) {
        return d.Commands().SetPhotocellDac(photocell, level);
    }>};
constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetPhotocellDac{
    .spec = Service("f13", nullptr, kOffLine),
    .check = [](EntryFrame& frame, uint32_t photocell,
                uint32_t* level) { return photocell < HalvoApp(frame).Limits().photocells && level; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t photocell, uint32_t* level) {
        uint8_t byte = 0;
        if (!d.Commands().GetPhotocellByte(photocell, &byte)) return 0;
        *level = byte;
        return 1;
    }>};
constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetPowerVoltage{
    .spec = Service("f14", "GetPowerVoltage(%d,%d,0x%08x)", kOffLine)};
constexpr DeviceEntry<int, uint32_t*> kGetJumpersStatus{.spec =
                                                            Service("f16", "GetJumpersStatus(%d,0x%08x)", kOffLine)};
constexpr DeviceEntry<int, uint32_t*> kF17{.spec = Service("f17", nullptr, kOffLine)};
constexpr DeviceEntry<int, unsigned char, int32_t*, int32_t*, int32_t*> kMeasureMicrSignal{
    .spec = Service("f18", nullptr, kOffLine),
    .check = [](EntryFrame&, unsigned char time, int32_t* power, int32_t* offset, int32_t* maximum) {
        return power && offset && maximum && time >= 1 && time <= kMaxMeasureTime;
    }};
constexpr DeviceEntry<int> kSetOffLine{.spec = Service("f19", nullptr, kIdleStates),
                                       .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d) {
                                           d.SetDeviceState(kDeviceStateOffLine, __LINE__, 1);
                                           frame.Log(__LINE__, LOG_RETURN, "DeviceState : DeviceOffLine");
                                           return 1;
                                       }>};
constexpr DeviceEntry<int, uint32_t*> kF28{.spec = Service("f28", nullptr, kAnyState)};
constexpr DeviceEntry<int, double*, uint32_t, uint32_t*> kGetMicrWaveform{
    .spec = Service("f37", nullptr, In(kDeviceStateOnLine, kDeviceStateFeeding)),
    .check = [](EntryFrame&, double* samples, uint32_t, uint32_t*) { return samples != nullptr; }};

const EntryExport kRows[] = {
    ExportOf(kCisTest),
    ExportOf(kSendTestMode),
    ExportOf(kF4),
    ExportOf(kFpgaProgram),
    ExportOf(kF6),
    ExportOf(kF7),
    ExportOf(kMotorCommand),
    ExportOf(kLedCommand),
    ExportOf(kSolenoidCommand),
    ExportOf(kSafetyEnable),
    ExportOf(kSetPhotocellDac),
    ExportOf(kGetPhotocellDac),
    ExportOf(kGetPowerVoltage),
    ExportOf(kGetJumpersStatus),
    ExportOf(kF17),
    ExportOf(kMeasureMicrSignal),
    ExportOf(kSetOffLine),
    ExportOf(kF28),
    ExportOf(kGetMicrWaveform),
};

}  // namespace

constinit const std::span<const EntryExport> kServiceRows{kRows};

}  // namespace halvo

using namespace halvo;

int f2(uint32_t id, unsigned char* block, uint32_t length) { return kCisTest(id, block, length); }
int f3(uint32_t id, unsigned char* block, uint32_t length) { return kSendTestMode(id, block, length); }
int f4(uint32_t id, int* values, uint32_t count) { return kF4(id, values, count); }
int f5(uint32_t id, int value) { return kFpgaProgram(id, value); }
int f6(uint32_t id, uint32_t address, unsigned char* data, uint32_t length) { return kF6(id, address, data, length); }
int f7(uint32_t id, uint32_t address, unsigned char* data, uint32_t length) { return kF7(id, address, data, length); }
int f8(uint32_t id, uint32_t motor, int first, int second, uint32_t third) {
    return kMotorCommand(id, motor, first, second, third);
}
int f9(uint32_t id, uint32_t bits) { return kLedCommand(id, bits); }
int f10(uint32_t id, uint32_t value) { return kSolenoidCommand(id, value); }
int f11(uint32_t id) { return kSafetyEnable(id); }
int f12(uint32_t id, uint32_t photocell, uint32_t level) { return kSetPhotocellDac(id, photocell, level); }
int f13(uint32_t id, uint32_t photocell, uint32_t* level) { return kGetPhotocellDac(id, photocell, level); }
int f14(uint32_t id, uint32_t channel, uint32_t* voltage) { return kGetPowerVoltage(id, channel, voltage); }
int f16(uint32_t id, uint32_t* jumpers) { return kGetJumpersStatus(id, jumpers); }
int f17(uint32_t id, uint32_t* value) { return kF17(id, value); }
int f18(uint32_t id, unsigned char time, int32_t* power, int32_t* offset, int32_t* maximum) {
    return kMeasureMicrSignal(id, time, power, offset, maximum);
}
int f19(uint32_t id) { return kSetOffLine(id); }
int f28(uint32_t id, uint32_t* value) { return kF28(id, value); }
int f37(uint32_t id, double* samples, uint32_t capacity, uint32_t* count) {
    return kGetMicrWaveform(id, samples, capacity, count);
}
