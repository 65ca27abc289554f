// The Halvo engine's numbered service entries, as rows of the entry frame: diagnostics of the
// CIS, test modes, motor, LEDs, solenoid and photocells, the magnetic-signal measure and
// capture, the status words, a side's image, the flash read, write and update, the CIS
// calibration, values and compensation tables, the resolutions, the reboot, the manufacturing
// and historical records, the motor-control tables and statistics, the franking parameters and
// the diagnostic block, each bound to its unit of the Halvo device; and the entries without
// action, which answer 0 with the API error as it was once their checks pass. Every entry
// checks the identifier and the device object first, then its arguments, then the state.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/EventLogger.h"
#include "device/DeviceState.h"
#include "halvo/entry/EngineRowSets.h"
#include "halvo/entry/HalvoEntryRow.h"
#include "halvo/entry/HalvoExports.h"
#include "halvo/protocol/Requests.h"
#include "platform/clock.h"

namespace halvo {

namespace {

constexpr uint32_t kMinTestBlock = 4;
constexpr uint32_t kLongestCisRecordBytes = 28;
constexpr uint32_t kLedBitsLimit = 64;
constexpr uint32_t kLedCount = 3;
constexpr uint32_t kDacLevelLimit = 221;
constexpr unsigned char kMaxMeasureTime = 100;
constexpr uint32_t kMaxSampleTime = 500;
constexpr uint32_t kResetGroups = 3;
// A magnetic capture: 64-sample blocks of 16-bit words read into 24576 bytes; the raw samples'
// host gets at least 8192 bytes; a word's 14-bit value is centred on 8192.
constexpr uint32_t kMicrBlockSamples = 64;
constexpr uint32_t kMicrCaptureBytes = 24576;
constexpr uint32_t kMinMicrSampleBytes = 8192;
constexpr int32_t kMicrSampleMidpoint = 8192;

constexpr StateSet kOffLine = In(kDeviceStateOffLine);
constexpr StateSet kOnLine = In(kDeviceStateOnLine);
constexpr StateSet kRunStates = In(kDeviceStateOnLine, kDeviceStateFeeding);

constexpr EntrySpec Service(const char* name, const char* line, StateSet states,
                            ResultMode result = ResultMode::OneOr14) {
    return ArgumentsFirst(name, line, states, result);
}
// An entry without action in this engine: its checks, then 0 with the API error as it was.
constexpr EntrySpec NoAction(const char* name, const char* line, StateSet states) {
    return Service(name, line, states, ResultMode::NotSupported);
}
constexpr EntrySpec WithKind(EntrySpec spec, LogKind kind) {
    spec.kind = kind;
    return spec;
}
constexpr EntrySpec WithForm(EntrySpec spec, const char* form) {
    spec.form = form;
    return spec;
}

// A magnetic-signal capture: started, waited for, its size read and its samples read into a
// zeroed buffer of kMicrCaptureBytes. `Capacity` gives the host's limit once the size is
// known; a capture it refuses reads nothing.
struct MicrCapture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kMicrCaptureBytes);
    uint32_t blockBytes = 0;  // the size read, in whole 64-sample blocks
    uint32_t received = 0;

    // The samples the capture holds: the smaller of the bytes received and the blocks' bytes.
    uint32_t Samples() const { return std::min(received, blockBytes) / 2; }
    // The 14-bit value of sample i.
    uint32_t Value(uint32_t i) const { return (bytes[2 * i] | bytes[2 * i + 1] << 8) >> 2; }
};

bool StartMicrCapture(CSorterDevice& d, DWORD waitMs, MicrCapture& capture) {
    if (!d.Commands().GrabMicr(0, 0xFFFF)) return false;
    Sleep(waitMs);
    uint32_t size = 0;
    if (!d.Commands().ReadMicrSize(&size)) return false;
    const uint32_t blocks = ((size / 2 + kMicrBlockSamples - 1) / kMicrBlockSamples) & 0xFFFF;
    capture.blockBytes = blocks * kMicrBlockSamples * 2;
    return true;
}

bool ReadMicrCapture(CSorterDevice& d, MicrCapture& capture) {
    return d.Commands().ReadMicrWaveform(1, capture.bytes.data(), kMicrCaptureBytes, &capture.received) != 0;
}

// The power, offset and largest swing of a capture of `time` 10-ms steps. A capture without a
// sample has nothing to average: it fails.
int MeasureMicrSignal(CSorterDevice& d, EntryFrame& frame, unsigned char time, int32_t* power, int32_t* offset,
                      int32_t* maximum) {
    MicrCapture capture;
    if (!StartMicrCapture(d, time * 10u, capture) || !ReadMicrCapture(d, capture)) return 0;
    const uint32_t m = capture.Samples();
    if (m == 0) return 0;
    int64_t sum = 0;
    for (uint32_t i = 0; i < m; ++i) sum += capture.Value(i);
    const int32_t mean = static_cast<int32_t>(sum / m);
    int64_t swing = 0;
    int32_t largest = 0;
    for (uint32_t i = 0; i < m; ++i) {
        const int32_t distance = std::abs(static_cast<int32_t>(capture.Value(i)) - mean);
        swing += distance;
        largest = std::max(largest, distance);
    }
    *offset = mean;
    *maximum = largest;
    *power = static_cast<int32_t>(swing / m);
    frame.Log(__LINE__, LOG_MESS, "GETMICRPOWER: Pwr %d, Offset %d, Max %d", *power, *offset, *maximum);
    return 1;
}

// The block's 16-bit words, little-endian as the host lays them out: at most the longest CIS
// parameter record of the branch's scanners, none of the host's bytes past its length.
constexpr DeviceEntry<int, unsigned char*, uint32_t> kCisTestEntry{
    .spec = Service("f2", nullptr, NotIn(kDeviceStateOnLine)),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, unsigned char* block, uint32_t length) {
        uint8_t bytes[kLongestCisRecordBytes] = {};
        if (block) std::copy_n(block, std::min(length, kLongestCisRecordBytes), bytes);
        uint16_t words[kLongestCisRecordBytes / 2] = {};
        for (uint32_t i = 0; i < kLongestCisRecordBytes / 2; ++i)
            words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return d.Diagnostics().CisTest(block ? words : nullptr, length);
    }>};
// The test mode is the block's first little-endian word; its data begin at byte 4.
constexpr DeviceEntry<int, unsigned char*, uint32_t> kSendTestMode{
    .spec = Service("f3", nullptr, NotIn(kDeviceStateFeeding)),
    .check = [](EntryFrame&, unsigned char* block, uint32_t length) { return block && length >= kMinTestBlock; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, unsigned char* block, uint32_t length) {
        const uint32_t mode = block[0] | block[1] << 8;
        return d.Commands().SendTestMode(mode, block + kMinTestBlock, length - kMinTestBlock);
    }>};
constexpr DeviceEntry<int, uint32_t, int, int, uint32_t> kMotorCommand{
    .spec = Service("f8", "MotorCommand(%u,%u,%u,%u,0x%08X)", kOffLine, ResultMode::OneOr15Logged),
    .check = [](EntryFrame&, uint32_t motor, int, int, uint32_t) { return motor == 0; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t, int mode, int index, uint32_t packed) {
        return d.Diagnostics().TestMotor(0, static_cast<uint32_t>(mode), static_cast<uint32_t>(index), packed, nullptr);
    }>};
// LEDs 0 to 2 toggle with requests 246 to 248; bits 3 to 5 are taken and ignored.
constexpr DeviceEntry<int, uint32_t> kLedCommand{
    .spec = Service("f9", "LedCommand(%u,%u)", kOffLine, ResultMode::OneOr15),
    .check = [](EntryFrame&, uint32_t bits) { return bits < kLedBitsLimit; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t bits) {
        for (uint32_t led = 0; led < kLedCount; ++led)
            if ((bits >> led & 1) != 0 && !d.Commands().LedToggle(kLedToggleFirst + led)) return 0;
        return 1;
    }>};
// The value is only shown in the entry line.
constexpr DeviceEntry<int, uint32_t> kSolenoidCommand{
    .spec = Service("f10", "SolenoidCommand(%u,0x%08X)", kOffLine, ResultMode::OneOr15),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t) { return d.Commands().SolenoidCommand(); }>};
constexpr DeviceEntry<int, uint32_t, uint32_t> kSetPhotocellDac{
    .spec = Service("f12", "SetPhotocellDac(%d,%d,%d)", kOffLine),
    .check = [](EntryFrame& frame, uint32_t photocell,
                uint32_t level) { return photocell < HalvoApp(frame).Limits().photocells && level < kDacLevelLimit; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t photocell, uint32_t level) {
        return d.Commands().SetPhotocellDac(photocell, level);
    }>};
constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetPhotocellDac{
    .spec = Service("f13", "GetPhotocellDac(%d,%d,0x%08x)", kOffLine),
    .check = [](EntryFrame& frame, uint32_t photocell,
                uint32_t* level) { return photocell < HalvoApp(frame).Limits().photocells && level; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t photocell, uint32_t* level) {
        uint8_t byte = 0;
        if (!d.Commands().GetPhotocellByte(photocell, &byte)) return 0;
        *level = byte;
        return 1;
    }>};
constexpr DeviceEntry<int, uint32_t*> kGetPhotocellStatus{
    .spec = Service("f15", "GetPhotocellStatus(%d,0x%08x)", kOffLine),
    .check = Out<uint32_t>,
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t* status) {
        uint16_t word = 0;
        if (!d.Readings().GetPhotosStatus(&word)) return 0;
        *status = word;
        return 1;
    }>};
constexpr DeviceEntry<int, unsigned char, int32_t*, int32_t*, int32_t*> kMeasureMicrSignal{
    .spec = Service("f18", nullptr, kOffLine),
    .check = [](EntryFrame&, unsigned char time, int32_t* power, int32_t* offset,
                int32_t* maximum) { return power && offset && maximum && time >= 1 && time <= kMaxMeasureTime; },
    .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d, unsigned char time, int32_t* power, int32_t* offset,
                          int32_t* maximum) { return MeasureMicrSignal(d, frame, time, power, offset, maximum); }>};
constexpr DeviceEntry<int> kSetOffLine{.spec = Service("f19", "OffLine(%d)", kIdleStates),
                                       .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d) {
                                           d.SetDeviceState(kDeviceStateOffLine, __LINE__, 1);
                                           frame.Log(__LINE__, LOG_RETURN, "DeviceState : DeviceOffLine");
                                           return 1;
                                       }>};
// The byte count of the device's last magnetic transfer, which this engine does not make yet.
constexpr DeviceEntry<int, uint32_t*> kMicrTransferBytes{
    .spec = Service("f24", nullptr, kAnyState, ResultMode::NotBuilt), .check = Out<uint32_t>};
constexpr DeviceEntry<int, uint32_t*> kGetSorterStatus{
    .spec = Service("f25", "GetSorterStatus(%d,0x%08x)", kIdleStates),
    .check = Out<uint32_t>,
    .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d, uint32_t* status) {
        *status = d.StatusWord();
        frame.Log(__LINE__, LOG_RETURN, "SorterStatus : 0x%08x", *status);
        return 1;
    }>};
constexpr DeviceEntry<int, double*, uint32_t, uint32_t*> kGetMicrWaveform{
    .spec = Service("f37", "GetMicrWaveform(%d,0x%08x,%d)", kRunStates),
    .check = [](EntryFrame&, double* samples, uint32_t, uint32_t*) { return samples != nullptr; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, double* samples, uint32_t capacity, uint32_t* count) {
        return d.MicrReader().GetMicrWaveform(samples, capacity, count);
    }>};
// 1 when the trained recogniser reports a result, else 0 with the API error as it was.
constexpr DeviceEntry<int, char*, int*, char*, int*, int*> kGetTrelvinResults{
    .spec = Service("f41", nullptr, kAnyState, ResultMode::AsIs),
    .check = [](EntryFrame&, char* first, int* firstScores, char* second, int* secondScores,
                int* count) { return first && firstScores && second && secondScores && count; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, char* first, int* firstScores, char* second, int* secondScores,
                          int* count) {
        return d.MicrReader().GetTrelvinResults(first, firstScores, second, secondScores, count) == 0 ? 1 : 0;
    }>};
// Image-quality analysis can always be used on the scanners of the branch.
constexpr DeviceEntry<int, int*> kIsIqaEnabled{.spec = Service("f43", "IsIQAEnabled(%u,0x%08x)", kIdleOrFeedingStates),
                                               .check = Out<int>,
                                               .operation = [](EntryFrame&, IEntryDevice&, int* enabled) {
                                                   *enabled = 1;
                                                   return 1;
                                               }};
constexpr DeviceEntry<int, uint32_t> kSetDocId{
    .spec = Service("f44", "SETDOCID(%u,%u)", kOnLine),
    .check = [](EntryFrame&, uint32_t documentId) { return documentId != 0; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t documentId) { return d.SetDocId(documentId); }>};
constexpr DeviceEntry<int, char*> kUpdateFlash{
    .spec = Service("f49", "UPDATEFLASH(%u,0x%08x)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, char* path) { return path != nullptr; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, char* path) { return d.FlashUpdateFromFile(path); }>};
constexpr DeviceEntry<int> kImageCalibration{
    .spec = Service("f50", "IMAGECALIBRATION(%u)", kIdleStates, ResultMode::AsIs),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d) { return d.Calibration().MiniCISCalibration(1); }>};
// At least kMinMicrSampleBytes go to the host, never more than the capture's buffer; a
// capacity below what the capture gives is refused before its samples are read. The entry
// sets its own API error (12 or 14), so it fails on a device of another kind as well.
constexpr DeviceEntry<int, uint32_t, unsigned char*, uint32_t*> kGetMicrSamples{
    .spec = WithKind(Service("f51", "GETMICRSAMPLES(%u,%u,0x%08x,0x%08x)", kOffLine, ResultMode::AsIs), LOG_MESS),
    .check = [](EntryFrame&, uint32_t time, unsigned char* buffer,
                uint32_t* length) { return buffer && length && time >= 1 && time <= kMaxSampleTime; },
    .operation =
        [](EntryFrame& frame, IEntryDevice& device, uint32_t time, unsigned char* buffer, uint32_t* length) {
            CSorterDevice* halvo = dynamic_cast<CSorterDevice*>(&device);
            MicrCapture capture;
            if (!halvo || !StartMicrCapture(*halvo, time * 2, capture)) return frame.OperationFailed();
            CSorterDevice& d = *halvo;
            const uint32_t count =
                std::min(std::max(std::min(capture.blockBytes, *length), kMinMicrSampleBytes), kMicrCaptureBytes);
            if (*length < count) return frame.InvalidParameter();
            if (!ReadMicrCapture(d, capture)) return frame.OperationFailed();
            std::memcpy(buffer, capture.bytes.data(), count);
            *length = count;
            return 1;
        }};
// The host gives room for kMicrCaptureBytes / 2 values.
constexpr DeviceEntry<int, unsigned char, int32_t*, int> kGetMicrSampleValues{
    .spec = WithForm(Service("f51", nullptr, kOffLine), "values"),
    .check = [](EntryFrame&, unsigned char, int32_t* values, int) { return values != nullptr; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, unsigned char time, int32_t* values, int) {
        MicrCapture capture;
        if (!StartMicrCapture(d, time * 10u, capture) || !ReadMicrCapture(d, capture)) return 0;
        for (uint32_t i = 0; i < capture.Samples(); ++i)
            values[i] = static_cast<int32_t>(capture.Value(i)) - kMicrSampleMidpoint;
        return 1;
    }>};
constexpr DeviceEntry<int, unsigned char*, uint32_t> kWriteFlash{
    .spec = Service("f53", "WRITEFLASH(%u,0x%08x,%u)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, unsigned char* image, uint32_t size) { return image && size != 0; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, unsigned char* image, uint32_t size) {
        return d.FlashAccess().FPGAWriteFlash(image, size, 1);
    }>};
constexpr DeviceEntry<int, uint32_t, uint32_t> kSendDpi{
    .spec = Service("f86", "SENDDPI(%u,%u,%u)", kIdleStates, ResultMode::AsIs),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t front, uint32_t rear) {
        return d.SendDpiToDevice(front, front, rear, rear);
    }>};
constexpr DeviceEntry<int> kRebootDevice{
    .spec = Service("f104", nullptr, kIdleStates),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d) { return d.Commands().RebootBoard(); }>};
constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kGetHistoricalData{
    .spec = Service("f107", "GETHISTORICALDATA(%u,%u,0x%p,%u)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame& frame, uint32_t row, void* buffer,
                uint32_t length) { return row < HalvoApp(frame).Limits().historicalRows && buffer && length != 0; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t row, void* buffer, uint32_t length) {
        return d.Diagnostics().GetHistoricalData(row, buffer, length);
    }>};
constexpr DeviceEntry<int, uint32_t> kResetHistoricalData{
    .spec = Service("f108", "RESETHISTORICALDATA(%u,%u)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, uint32_t command) { return command < kResetGroups; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t command) {
        return d.Diagnostics().ResetHistoricalData(command);
    }>};
// Its entry line shows the identifier, the buffer and the length, not the table.
constexpr DeviceEntry<int, unsigned char, uint32_t*, uint32_t> kReadMotorControlParams{
    .spec = Service("f109", nullptr, kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, unsigned char, uint32_t* buffer, uint32_t) { return buffer != nullptr; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, unsigned char table, uint32_t* buffer, uint32_t length) {
        return d.Diagnostics().ReadMotorControlParams(table, buffer, length);
    }>,
    .line =
        [](EntryFrame& frame, uint32_t id, unsigned char, uint32_t* buffer, uint32_t length) {
            frame.Log(__LINE__, LOG_EXCALL, "READMOTORCONTROLPARMS(%u,0x%p,%u)", id, static_cast<void*>(buffer),
                      length);
        }};
constexpr DeviceEntry<int, uint32_t*, uint32_t, int> kSendMotorControlParams{
    .spec = Service("f110", "SENDMOTORCONTROLPARMS(%u,0x%p,%u,%d)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, uint32_t* buffer, uint32_t, int) { return buffer != nullptr; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t* buffer, uint32_t length, int store) {
        return d.Diagnostics().SendMotorControlParams(buffer, length, store);
    }>};
constexpr DeviceEntry<int, uint32_t*, uint32_t, uint32_t*, uint32_t*> kGetMotorStats{
    .spec = Service("f112", "GETMOTORSTATS(%u,0x%p,%u,0x%p,0x%p)", kIdleStates, ResultMode::ResultOr14),
    .check = [](EntryFrame&, uint32_t* stats, uint32_t, uint32_t* first,
                uint32_t* second) { return stats && first && second; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t* stats, uint32_t count, uint32_t* first,
                          uint32_t* second) { return d.Diagnostics().GetMotorStats(stats, count, first, second); }>};

// The entries without action.
constexpr DeviceEntry<int> kLoadCompensationTables{
    .spec = WithKind(NoAction("f1", "LoadCompensationTables(%d)", kOffLine), LOG_CALL)};
constexpr DeviceEntry<int, int*, uint32_t> kF4{.spec = NoAction("f4", nullptr, kAnyState)};
constexpr DeviceEntry<int, int> kFpgaProgram{.spec = WithKind(NoAction("f5", "FpgaProgram(%d)", kAnyState), LOG_CALL)};
constexpr DeviceEntry<int, uint32_t, unsigned char*, uint32_t> kF6{.spec = NoAction("f6", nullptr, kAnyState)};
constexpr DeviceEntry<int, uint32_t, unsigned char*, uint32_t> kF7{.spec = NoAction("f7", nullptr, kAnyState)};
constexpr DeviceEntry<int> kSafetyEnable{.spec = NoAction("f11", "SafetyEnable(%d)", kOffLine)};
constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetPowerVoltage{
    .spec = NoAction("f14", "GetPowerVoltage(%d,%d,0x%08x)", kOffLine)};
constexpr DeviceEntry<int, uint32_t*> kGetJumpersStatus{.spec =
                                                            NoAction("f16", "GetJumpersStatus(%d,0x%08x)", kOffLine)};
constexpr DeviceEntry<int, uint32_t*> kF17{.spec = NoAction("f17", nullptr, kOffLine)};
constexpr DeviceEntry<int, int, uint32_t, unsigned char*, uint32_t> kF22{.spec = NoAction("f22", nullptr, kAnyState)};
constexpr DeviceEntry<int, uint32_t, unsigned char*, uint32_t> kWriteInkJetBuffer{
    .spec = NoAction("f23", "WriteInkJetBuffer(%d,%d,0x%08x,%d)", kAnyState)};
constexpr DeviceEntry<int, uint32_t*> kF26{.spec = NoAction("f26", nullptr, kAnyState), .check = Out<uint32_t>};
constexpr DeviceEntry<int, uint32_t*> kF27{.spec = NoAction("f27", nullptr, kAnyState)};
constexpr DeviceEntry<int, uint32_t*> kF28{.spec = NoAction("f28", nullptr, kAnyState)};
constexpr DeviceEntry<int, int> kDoubleFeedingDetection{
    .spec = NoAction("f38", "DOUBLEFEEDINGDETECTION(%d,%d)", kAnyState)};
constexpr DeviceEntry<int, int*> kDoubleFeedingDetectionResult{
    .spec = NoAction("f39", "DOUBLEFEEDINGDETECTIONRESULT(%d,0x%08x)", kAnyState)};
constexpr DeviceEntry<int, unsigned char*, unsigned char> kGetUltrasoundDfd{
    .spec = WithForm(NoAction("f39", "GETULTRASOUNDDFD(%u,0x%08x,%u)", kAnyState), "records")};
constexpr DeviceEntry<int, int, int> kImageAcquire{.spec = NoAction("f40", "IMAGEACQUIRE(%u,%u,%u)", kAnyState)};
constexpr DeviceEntry<int, int> kInkJetPrint{.spec = NoAction("f42", "INKJETPRINT(%d,%d)", kAnyState)};
constexpr DeviceEntry<int, int, unsigned char*, uint32_t> kSendImageCompensation{
    .spec = NoAction("f45", "SENDIMAGECOMPENSATION(%u,%u,0x%08x,%u)", kAnyState)};
constexpr DeviceEntry<int> kFirmwareSwitchAlign{.spec = NoAction("f88", "FWSWITCHALIGN(%u)", kAnyState)};

const EntryExport kRows[] = {
    ExportOf(kLoadCompensationTables),
    ExportOf(kCisTestEntry),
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
    ExportOf(kGetPhotocellStatus),
    ExportOf(kGetJumpersStatus),
    ExportOf(kF17),
    ExportOf(kMeasureMicrSignal),
    ExportOf(kSetOffLine),
    ExportOf(kF22),
    ExportOf(kWriteInkJetBuffer),
    ExportOf(kMicrTransferBytes),
    ExportOf(kGetSorterStatus),
    ExportOf(kF26),
    ExportOf(kF27),
    ExportOf(kF28),
    ExportOf(kGetMicrWaveform),
    ExportOf(kDoubleFeedingDetection),
    ExportOf(kDoubleFeedingDetectionResult),
    ExportOf(kGetUltrasoundDfd),
    ExportOf(kImageAcquire),
    ExportOf(kGetTrelvinResults),
    ExportOf(kInkJetPrint),
    ExportOf(kIsIqaEnabled),
    ExportOf(kSetDocId),
    ExportOf(kSendImageCompensation),
    ExportOf(kUpdateFlash),
    ExportOf(kImageCalibration),
    ExportOf(kGetMicrSamples),
    ExportOf(kGetMicrSampleValues),
    ExportOf(kWriteFlash),
    ExportOf(kSendDpi),
    ExportOf(kFirmwareSwitchAlign),
    ExportOf(kRebootDevice),
    ExportOf(kGetHistoricalData),
    ExportOf(kResetHistoricalData),
    ExportOf(kReadMotorControlParams),
    ExportOf(kSendMotorControlParams),
    ExportOf(kGetMotorStats),
};

}  // namespace

constinit const std::span<const EntryExport> kServiceRows{kRows};

bool InServiceMode(EntryFrame& frame, const char* entry) {
    if (HalvoApp(frame).Params().ServiceMode) return true;
    LOG_LINE(0, LOG_ERROR, "-%s refused: ServiceMode is off", entry);
    frame.OperationFailed();
    return false;
}

}  // namespace halvo

using namespace halvo;

int f1(uint32_t id) { return kLoadCompensationTables(id); }
int f2(uint32_t id, unsigned char* block, uint32_t length) { return kCisTestEntry(id, block, length); }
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
int f15(uint32_t id, uint32_t* status) { return kGetPhotocellStatus(id, status); }
int f16(uint32_t id, uint32_t* jumpers) { return kGetJumpersStatus(id, jumpers); }
int f17(uint32_t id, uint32_t* value) { return kF17(id, value); }
int f18(uint32_t id, unsigned char time, int32_t* power, int32_t* offset, int32_t* maximum) {
    return kMeasureMicrSignal(id, time, power, offset, maximum);
}
int f19(uint32_t id) { return kSetOffLine(id); }
int f22(uint32_t id, int kind, uint32_t value, unsigned char* data, uint32_t length) {
    return kF22(id, kind, value, data, length);
}
int f23(uint32_t id, uint32_t value, unsigned char* data, uint32_t length) {
    return kWriteInkJetBuffer(id, value, data, length);
}
int f24(uint32_t id, uint32_t* bytes) { return kMicrTransferBytes(id, bytes); }
int f25(uint32_t id, uint32_t* status) { return kGetSorterStatus(id, status); }
int f26(uint32_t id, uint32_t* value) { return kF26(id, value); }
int f27(uint32_t id, uint32_t* value) { return kF27(id, value); }
int f28(uint32_t id, uint32_t* value) { return kF28(id, value); }
int f37(uint32_t id, double* samples, uint32_t capacity, uint32_t* count) {
    return kGetMicrWaveform(id, samples, capacity, count);
}
int f38(uint32_t id, int enable) { return kDoubleFeedingDetection(id, enable); }
int f39(uint32_t id, int* result) { return kDoubleFeedingDetectionResult(id, result); }
int f39(uint32_t id, unsigned char* record, unsigned char length) { return kGetUltrasoundDfd(id, record, length); }
int f40(uint32_t id, int first, int second) { return kImageAcquire(id, first, second); }
int f41(uint32_t id, char* first, int* firstScores, char* second, int* secondScores, int* count) {
    return kGetTrelvinResults(id, first, firstScores, second, secondScores, count);
}
int f42(uint32_t id, int value) { return kInkJetPrint(id, value); }
int f43(uint32_t id, int* enabled) { return kIsIqaEnabled(id, enabled); }
int f44(uint32_t id, uint32_t documentId) { return kSetDocId(id, documentId); }
int f45(uint32_t id, int setting, unsigned char* tables, uint32_t length) {
    return kSendImageCompensation(id, setting, tables, length);
}
int f49(uint32_t id, char* path) { return kUpdateFlash(id, path); }
int f50(uint32_t id) { return kImageCalibration(id); }
int f51(uint32_t id, uint32_t time, unsigned char* buffer, uint32_t* length) {
    return kGetMicrSamples(id, time, buffer, length);
}
int f51(uint32_t id, unsigned char time, int32_t* values, int unused) {
    return kGetMicrSampleValues(id, time, values, unused);
}
int f53(uint32_t id, unsigned char* image, uint32_t size) { return kWriteFlash(id, image, size); }
int f86(uint32_t id, uint32_t front, uint32_t rear) { return kSendDpi(id, front, rear); }
int f88(uint32_t id) { return kFirmwareSwitchAlign(id); }
int f104(uint32_t id) { return kRebootDevice(id); }
int f107(uint32_t id, uint32_t row, void* buffer, uint32_t length) {
    return kGetHistoricalData(id, row, buffer, length);
}
int f108(uint32_t id, uint32_t command) { return kResetHistoricalData(id, command); }
int f109(uint32_t id, unsigned char table, uint32_t* buffer, uint32_t length) {
    return kReadMotorControlParams(id, table, buffer, length);
}
int f110(uint32_t id, uint32_t* buffer, uint32_t length, int send) {
    return kSendMotorControlParams(id, buffer, length, send);
}
int f112(uint32_t id, uint32_t* stats, uint32_t count, uint32_t* first, uint32_t* second) {
    return kGetMotorStats(id, stats, count, first, second);
}
