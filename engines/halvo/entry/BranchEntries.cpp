// The Halvo branch's entries that the engines built on it export beside the Halvo engine's
// list, as rows of the entry frame: each its entry line, the device states it works in and its
// argument checks before the state. The entries without action in this branch answer 0 with
// the API error as it was once their checks pass; until the device object behind them exists,
// the working ones report their operation's failure as their row says (API error 14, or 0 with
// the API error left to the operation).
#include "device/DeviceState.h"
#include "entry/PrintDataEntry.h"
#include "halvo/entry/BranchExports.h"
#include "halvo/entry/BranchRowSets.h"
#include "halvo/entry/HalvoEntryRow.h"

namespace halvo {

namespace {

constexpr StateSet kOffLine = In(kDeviceStateOffLine);
constexpr StateSet kOnLine = In(kDeviceStateOnLine);
constexpr StateSet kRunStates = In(kDeviceStateOnLine, kDeviceStateFeeding);

// The magnetic capture of GETMICRSAMPLES lasts 1 to this many 2-ms steps.
constexpr uint32_t kMaxSampleTime = 500;
// The historical block's rows run from 0 to this; its counter groups from 0 to kResetGroups - 1.
constexpr uint32_t kMaxHistoricalRow = 39;
constexpr uint32_t kResetGroups = 3;

constexpr EntrySpec WithResult(EntrySpec spec, ResultMode result) {
    spec.result = result;
    return spec;
}
constexpr EntrySpec WithKind(EntrySpec spec, LogKind kind) {
    spec.kind = kind;
    return spec;
}

// An entry without action in this branch: its checks, then 0 with the API error as it was.
constexpr EntrySpec NoAction(const char* name, const char* line, StateSet states) {
    return WithResult(ArgumentsFirst(name, line, states), ResultMode::NotSupported);
}
// A working entry whose arguments are checked before its state.
constexpr EntrySpec Working(const char* name, const char* line, StateSet states,
                            ResultMode result = ResultMode::OneOr14) {
    return WithResult(ArgumentsFirst(name, line, states), result);
}

// The print data's text is shown masked like a code line: it may carry account data.
constexpr DeviceEntry<int, uint32_t, LOGFONTA, char*, uint32_t, char*, uint32_t, uint32_t> kSendPrinterData{
    .spec = StateFirst("devfunc041", nullptr, kRunStates),
    .check = PrintDataValid,
    .line = [](EntryFrame& frame, uint32_t id, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition,
               char* bitmap, uint32_t bitmapPosition, uint32_t bitmapSource) {
        WritePrintDataLine(frame, id, flags, font, text, textPosition, bitmap, bitmapPosition, bitmapSource, false);
    }};

constexpr DeviceEntry<int> kLoadCompensationTables{
    .spec = WithKind(NoAction("f1", "LoadCompensationTables(%d)", kOffLine), LOG_CALL)};
constexpr DeviceEntry<int, int, uint32_t, unsigned char*, uint32_t> kF22{.spec = NoAction("f22", nullptr, kAnyState)};
constexpr DeviceEntry<int, uint32_t, unsigned char*, uint32_t> kWriteInkJetBuffer{
    .spec = NoAction("f23", "WriteInkJetBuffer(%d,%d,0x%08x,%d)", kAnyState)};
constexpr DeviceEntry<int, uint32_t*> kF26{.spec = NoAction("f26", nullptr, kAnyState), .check = Out<uint32_t>};
constexpr DeviceEntry<int, uint32_t*> kF27{.spec = NoAction("f27", nullptr, kAnyState)};
constexpr DeviceEntry<int, int> kDoubleFeedingDetection{
    .spec = NoAction("f38", "DOUBLEFEEDINGDETECTION(%d,%d)", kAnyState)};
constexpr DeviceEntry<int, int*> kDoubleFeedingDetectionResult{
    .spec = NoAction("f39", "DOUBLEFEEDINGDETECTIONRESULT(%d,0x%08x)", kAnyState)};
constexpr DeviceEntry<int, unsigned char*, unsigned char> kGetUltrasoundDfd{.spec = [] {
    EntrySpec spec = NoAction("f39", "GETULTRASOUNDDFD(%u,0x%08x,%u)", kAnyState);
    spec.form = "records";
    return spec;
}()};
constexpr DeviceEntry<int, int, int> kImageAcquire{.spec = NoAction("f40", "IMAGEACQUIRE(%u,%u,%u)", kAnyState)};
constexpr DeviceEntry<int, int> kInkJetPrint{.spec = NoAction("f42", "INKJETPRINT(%d,%d)", kAnyState)};
constexpr DeviceEntry<int, int, unsigned char*, uint32_t> kSendImageCompensation{
    .spec = NoAction("f45", "SENDIMAGECOMPENSATION(%u,%u,0x%08x,%u)", kAnyState)};
constexpr DeviceEntry<int> kFirmwareSwitchAlign{.spec = NoAction("f88", "FWSWITCHALIGN(%u)", kAnyState)};

constexpr DeviceEntry<int, uint32_t*> kGetPhotocellStatus{
    .spec = Working("f15", "GetPhotocellStatus(%d,0x%08x)", kOffLine), .check = Out<uint32_t>};
constexpr DeviceEntry<int, uint32_t*> kF24{.spec = Working("f24", nullptr, kAnyState), .check = Out<uint32_t>};
constexpr DeviceEntry<int, uint32_t*> kGetSorterStatus{
    .spec = Working("f25", "GetSorterStatus(%d,0x%08x)", kIdleStates), .check = Out<uint32_t>};
// 1 when the trained recogniser reports a result, else 0 with the API error as it was.
constexpr DeviceEntry<int, char*, int*, char*, int*, int*> kGetTrelvinResults{
    .spec = Working("f41", nullptr, kAnyState, ResultMode::AsIs),
    .check = [](EntryFrame&, char* first, int* firstScores, char* second, int* secondScores, int* count) {
        return first && firstScores && second && secondScores && count;
    }};
// Image-quality analysis can always be used on the scanners of the branch.
constexpr DeviceEntry<int, int*> kIsIqaEnabled{.spec = Working("f43", "IsIQAEnabled(%u,0x%08x)", kIdleOrFeedingStates),
                                               .check = Out<int>,
                                               .operation = [](EntryFrame&, IEntryDevice&, int* enabled) {
                                                   *enabled = 1;
                                                   return 1;
                                               }};
constexpr DeviceEntry<int, uint32_t> kSetDocId{
    .spec = Working("f44", "SETDOCID(%u,%u)", kOnLine),
    .check = [](EntryFrame&, uint32_t documentId) { return documentId != 0; }};
constexpr DeviceEntry<int, char*> kUpdateFlash{
    .spec = Working("f49", "UPDATEFLASH(%u,0x%08x)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, char* path) { return path != nullptr; }};
constexpr DeviceEntry<int> kImageCalibration{.spec =
                                                 Working("f50", "IMAGECALIBRATION(%u)", kIdleStates, ResultMode::AsIs)};
// The capacity is checked against the capture's size, once that is read.
constexpr DeviceEntry<int, uint32_t, unsigned char*, uint32_t*> kGetMicrSamples{
    .spec = WithKind(Working("f51", "GETMICRSAMPLES(%u,%u,0x%08x,0x%08x)", kOffLine), LOG_MESS),
    .check = [](EntryFrame&, uint32_t time, unsigned char* buffer, uint32_t* length) {
        return buffer && length && time >= 1 && time <= kMaxSampleTime;
    }};
constexpr DeviceEntry<int, unsigned char, int32_t*, int> kGetMicrSampleValues{
    .spec =
        [] {
            EntrySpec spec = Working("f51", nullptr, kOffLine);
            spec.form = "values";
            return spec;
        }(),
    .check = [](EntryFrame&, unsigned char, int32_t* values, int) { return values != nullptr; }};
constexpr DeviceEntry<int, unsigned char*, uint32_t> kWriteFlash{
    .spec = Working("f53", "WRITEFLASH(%u,0x%08x,%u)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, unsigned char* image, uint32_t size) { return image && size != 0; }};
constexpr DeviceEntry<int, uint32_t, uint32_t> kSendDpi{
    .spec = Working("f86", "SENDDPI(%u,%u,%u)", kIdleStates, ResultMode::AsIs)};
constexpr DeviceEntry<int> kRebootDevice{.spec = Working("f104", nullptr, kIdleStates)};
constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kGetHistoricalData{
    .spec = Working("f107", "GETHISTORICALDATA(%u,%u,0x%p,%u)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, uint32_t row, void* buffer, uint32_t length) {
        return row <= kMaxHistoricalRow && buffer && length != 0;
    }};
constexpr DeviceEntry<int, uint32_t> kResetHistoricalData{
    .spec = Working("f108", "RESETHISTORICALDATA(%u,%u)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, uint32_t command) { return command < kResetGroups; }};
// Its entry line shows the identifier, the buffer and the length, not the table.
constexpr DeviceEntry<int, unsigned char, uint32_t*, uint32_t> kReadMotorControlParams{
    .spec = Working("f109", nullptr, kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, unsigned char, uint32_t* buffer, uint32_t) { return buffer != nullptr; },
    .line =
        [](EntryFrame& frame, uint32_t id, unsigned char, uint32_t* buffer, uint32_t length) {
            frame.Log(__LINE__, LOG_EXCALL, "READMOTORCONTROLPARMS(%u,0x%p,%u)", id, static_cast<void*>(buffer),
                      length);
        }};
constexpr DeviceEntry<int, uint32_t*, uint32_t, int> kSendMotorControlParams{
    .spec = Working("f110", "SENDMOTORCONTROLPARMS(%u,0x%p,%u,%d)", kIdleStates, ResultMode::AsIs),
    .check = [](EntryFrame&, uint32_t* buffer, uint32_t, int) { return buffer != nullptr; }};
constexpr DeviceEntry<int, uint32_t*, uint32_t, uint32_t*, uint32_t*> kGetMotorStats{
    .spec = Working("f112", "GETMOTORSTATS(%u,0x%p,%u,0x%p,0x%p)", kIdleStates, ResultMode::ResultOr14),
    .check = [](EntryFrame&, uint32_t* stats, uint32_t, uint32_t* first, uint32_t* second) {
        return stats && first && second;
    }};

const EntryExport kRows[] = {
    ExportOf(kSendPrinterData),
    ExportOf(kLoadCompensationTables),
    ExportOf(kGetPhotocellStatus),
    ExportOf(kF22),
    ExportOf(kWriteInkJetBuffer),
    ExportOf(kF24),
    ExportOf(kGetSorterStatus),
    ExportOf(kF26),
    ExportOf(kF27),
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

constinit const std::span<const EntryExport> kBranchRows{kRows};

}  // namespace halvo

using namespace halvo;

int devfunc041(uint32_t id, uint32_t flags, LOGFONTA font, char* text, uint32_t textPosition, char* bitmap,
               uint32_t bitmapPosition, uint32_t bitmapSource) {
    return kSendPrinterData(id, flags, font, text, textPosition, bitmap, bitmapPosition, bitmapSource);
}
int f1(uint32_t id) { return kLoadCompensationTables(id); }
int f15(uint32_t id, uint32_t* status) { return kGetPhotocellStatus(id, status); }
int f22(uint32_t id, int kind, uint32_t value, unsigned char* data, uint32_t length) {
    return kF22(id, kind, value, data, length);
}
int f23(uint32_t id, uint32_t value, unsigned char* data, uint32_t length) {
    return kWriteInkJetBuffer(id, value, data, length);
}
int f24(uint32_t id, uint32_t* bytes) { return kF24(id, bytes); }
int f25(uint32_t id, uint32_t* status) { return kGetSorterStatus(id, status); }
int f26(uint32_t id, uint32_t* value) { return kF26(id, value); }
int f27(uint32_t id, uint32_t* value) { return kF27(id, value); }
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
