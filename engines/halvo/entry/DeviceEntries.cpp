// The Halvo engine's device entries, as rows of the entry frame: each its entry line, the
// device states it works in, its argument checks and their place before or after the state.
// The rows of the device's identity, state, errors and parameters run on the Halvo device
// object, and so do the start and stop of feeding, the pocket, length and franking of a document
// and the host's read of its magnetic code line, the optical reading of a host's image and the
// image-quality rows; the other rows of a run have no operation yet and answer API error 14
// once their checks pass.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "halvo/entry/HalvoErrorTexts.h"
#include "halvo/entry/EngineRowSets.h"
#include "halvo/entry/HalvoEntryRow.h"
#include "halvo/entry/HalvoExports.h"

namespace halvo {

namespace {

constexpr int kMinimumTextBuffer = 256;
constexpr unsigned char kMinimumSerialBuffer = 11;
constexpr uint32_t kMinHandDropMs = 100;
constexpr uint32_t kMaxHandDropMs = 59999;
constexpr int kAdjustmentLimit = 100;
constexpr uint32_t kResettableGroup = 2;
constexpr uint32_t kMaxFeatureItem = 52;
constexpr int kMinOcrValue = 10;
constexpr int kMaxOcrValue = 100;
// The historical rows that GetHistoricalCounter's indexes 0, 1 and 2 read.
constexpr uint32_t kCounterRows[] = {2, 3, 10};

constexpr StateSet kSetUp = In(kDeviceStateChangeParameters);
constexpr StateSet kSetUpOrOffLine = In(kDeviceStateChangeParameters, kDeviceStateOffLine);
constexpr StateSet kOnLineOnly = In(kDeviceStateOnLine);
constexpr StateSet kFeeding = In(kDeviceStateFeeding);
constexpr StateSet kFeedingOrOnLine = In(kDeviceStateFeeding, kDeviceStateOnLine);
constexpr StateSet kOnLineOrSetUp = In(kDeviceStateOnLine, kDeviceStateChangeParameters);

bool TextBuffer(EntryFrame&, char* buffer, int size) { return buffer && size >= kMinimumTextBuffer; }

// Clears `size` bytes of `buffer` and copies `text` into it, at most `size` - 1 characters; 1.
int CopyText(char* buffer, size_t size, const std::string& text) {
    std::memset(buffer, 0, size);
    std::memcpy(buffer, text.data(), std::min(text.size(), size - 1));
    return 1;
}

constexpr DeviceEntry<int, char*, unsigned char> kGetFwVersion{
    .spec = ArgumentsFirst("devfunc003", "GetFwVersion(%d,0x%08x,%d)", kIdleStates),
    .check = [](EntryFrame&, char* buffer, unsigned char size) { return buffer && size > 0; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, char* buffer, unsigned char size) {
        return CopyText(buffer, size, d.Diagnostics().FirmwareText());
    }>};

constexpr DeviceEntry<int, uint32_t*> kGetUsbError{.spec = StateFirst("devfunc006", nullptr, kAnyState),
                                                   .check = Out<uint32_t>};
constexpr DeviceEntry<int, char*, int> kGetUsbErrorString{.spec = StateFirst("devfunc007", nullptr, kAnyState),
                                                          .check = TextBuffer};
constexpr DeviceEntry<int, uint32_t*> kGetDeviceError{
    .spec = StateFirst("devfunc008", nullptr, kAnyState),
    .check = Out<uint32_t>,
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t* error) {
        *error = d.GetDeviceError();
        return 1;
    }>};
constexpr DeviceEntry<int, char*, int> kGetDeviceErrorString{
    .spec = StateFirst("devfunc009", nullptr, kAnyState),
    .check = TextBuffer,
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, char* buffer, int size) {
        return CopyText(buffer, static_cast<size_t>(size), DeviceErrorText(d.GetDeviceError()));
    }>};
constexpr DeviceEntry<int, uint32_t*> kGetSorterError{
    .spec = StateFirst("devfunc010", "GetSorterError(%d,0x%08x)", kAnyState),
    .check = Out<uint32_t>,
    .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d, uint32_t* error) {
        *error = d.SorterErrorWord();
        frame.Log(__LINE__, LOG_RETURN, "SorterError = 0x%08x", *error);
        return 1;
    }>};
constexpr DeviceEntry<int, char*, int> kGetSorterErrorString{
    .spec = StateFirst("devfunc011", nullptr, kAnyState),
    .check = TextBuffer,
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, char* buffer, int size) {
        std::memset(buffer, 0, static_cast<size_t>(size));
        d.Readings().GetSorterErrorString(buffer, size);
        return 1;
    }>};

constexpr DeviceEntry<int, char*, unsigned char> kGetSerialNumber{
    .spec = StateFirst("devfunc012", "GetSerialNumber(%d,0x%08x,%d)", kIdleStates),
    .check = [](EntryFrame&, char* buffer, unsigned char size) { return buffer && size >= kMinimumSerialBuffer; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, char* buffer, unsigned char size) {
        return CopyText(buffer, size, d.SerialNumber());
    }>};

constexpr DeviceEntry<int, int*> kGetMaxDpm{.spec = StateFirst("devfunc017", "GetMaxDPM(%u,0x%08x)", kIdleStates),
                                            .check = Out<int>};

constexpr DeviceEntry<int, uint32_t> kSetHandDropDly{
    .spec = ArgumentsFirst("devfunc020", "SetHandDropDly(%d,%d)", kSetUpOrOffLine),
    .check = [](EntryFrame&, uint32_t ms) { return ms >= kMinHandDropMs && ms <= kMaxHandDropMs; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t ms) { return d.InForce().SetHandDropDelay(ms); }>};

// Its entry line shows the record's address, as the host's call passes it.
constexpr DeviceEntry<int, _DeviceParameters> kSetDeviceParameters{
    .spec = StateFirst("devfunc025", nullptr, kSetUp),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, _DeviceParameters record) {
        return d.InForce().SetDeviceParameters(record);
    }>,
    .line = [](EntryFrame& frame, uint32_t id, _DeviceParameters record) {
        frame.Log(__LINE__, LOG_EXCALL, "SetDeviceParameters(%u,0x%08x)", id,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(&record)));
    }};

constexpr DeviceEntry<int, _DeviceParameters*> kGetDeviceParameters{
    .spec = StateFirst("devfunc026", "GetDeviceParameters(%d,0x%08x)", kSetUp),
    .check = Out<_DeviceParameters>,
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, _DeviceParameters* record) {
        *record = d.CurrentParameters();
        return 1;
    }>};

// The image-quality entries run on the framework's image-quality checks of the device.
constexpr DeviceEntry<int, uint32_t, uint32_t, uint32_t, int> kSetIqaParameter{
    .spec = StateFirst("devfunc061", "SetIQAParameter(%u,%u,%u,%u,%u)", kSetUp),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t slot, uint32_t test, uint32_t kind, int value) {
        return d.ImageQuality().SetIQAParameter(slot, test, kind, value);
    }>};

constexpr DeviceEntry<int, uint32_t, uint32_t, uint32_t, int*> kGetIqaResults{
    .spec = ArgumentsFirst("devfunc062", "GetIQAResults(%u,%u,%u,%u,%p)", kFeeding),
    .check = [](EntryFrame&, uint32_t, uint32_t, uint32_t, int* out) { return out != nullptr; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t documentId, uint32_t slot, uint32_t test, int* out) {
        return d.ImageQuality().GetIQAResults(documentId, slot, test, out);
    }>};

constexpr DeviceEntry<int, uint32_t, uint32_t, uint32_t, int*> kGetIqaValues{
    .spec = ArgumentsFirst("devfunc068", "GetIQAValues(%u,%u,%u,%u,%p)", kFeeding),
    .check = [](EntryFrame&, uint32_t, uint32_t, uint32_t, int* out) { return out != nullptr; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t documentId, uint32_t slot, uint32_t test, int* out) {
        return d.ImageQuality().GetIQAValues(documentId, slot, test, out);
    }>};

// A failure of the image-quality engine: API error 27 and its report.
int IqaResult(EntryFrame& frame, const CSorterDevice& d, int result) {
    if (result) return 1;
    frame.App().SetApiError(kApiErrorIqa);
    HalvoApp(frame).ReportIqaError(static_cast<int32_t>(d.LogSerial()));
    return 0;
}

constexpr DeviceEntry<int, int*> kGetIqaLastError{
    .spec = ResultAsIs(StateFirst("devfunc069", "GetIQALastError(%u,%p)", kAnyState)),
    .check = Out<int>,
    .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d, int* error) {
        return IqaResult(frame, d, d.ImageQuality().GetIQALastError(error));
    }>};

constexpr DeviceEntry<int, char*, uint32_t> kGetIqaLastErrorString{
    .spec = ResultAsIs(StateFirst("devfunc070", "GetIQALastErrorString(%u,%p,%u)", kAnyState)),
    .check = [](EntryFrame&, char* buffer, uint32_t size) { return buffer && size > 0; },
    .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d, char* buffer, uint32_t size) {
        return IqaResult(frame, d, d.ImageQuality().GetIQALastErrorString(buffer, size));
    }>};

constexpr DeviceEntry<int, uint32_t*> kGetDeviceState{
    .spec = StateFirst("devfunc027", "GetDeviceState(%d,0x%08x)", kAnyState),
    .check = Out<uint32_t>,
    .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d, uint32_t* state) {
        *state = d.GetDeviceState();
        frame.Log(__LINE__, LOG_RETURN, "Device State : %u", *state);
        return 1;
    }>};

constexpr DeviceEntry<int, char*, int> kGetDeviceStateString{
    .spec = StateFirst("devfunc028", "GetDeviceStateString(%d,0x%08x,%d)", kAnyState),
    .check = [](EntryFrame&, char* buffer, int size) { return buffer && size > 0; },
    .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d, char* buffer, int size) {
        const char* name = DeviceStateName(d.GetDeviceState());
        frame.Log(__LINE__, LOG_RETURN, "DeviceState : %s", name);
        return CopyText(buffer, static_cast<size_t>(size), name);
    }>};

// The device goes on line only when its parameters' checks of going on line pass.
constexpr DeviceEntry<int> kOnLine{.spec = StateFirst("devfunc031", "OnLine(%d)", kIdleStates),
                                   .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d) {
                                       if (!d.InForce().OnLine()) return 0;
                                       d.SetDeviceState(kDeviceStateOnLine, __LINE__, 1);
                                       frame.Log(__LINE__, LOG_MESS, "DeviceState : DeviceOnLine");
                                       return 1;
                                   }>};
constexpr DeviceEntry<int> kChangeParameters{.spec = StateFirst("devfunc032", "ChangeParameters(%d)", kIdleStates),
                                             .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d) {
                                                 d.SetDeviceState(kDeviceStateChangeParameters, __LINE__, 1);
                                                 frame.Log(__LINE__, LOG_MESS, "DeviceState : DeviceChangeParameters");
                                                 return 1;
                                             }>};

constexpr DeviceEntry<int, int*> kIsFeederEmpty{
    .spec = ArgumentsFirst("devfunc033", "IsFeederEmpty(%d,0x%08x)", kOnLineOnly), .check = Out<int>};
constexpr DeviceEntry<int, int*> kIsTrackFree{
    .spec = ArgumentsFirst("devfunc065", "IsTrackFree(%u,0x%08x)", kOnLineOnly), .check = Out<int>};

constexpr DeviceEntry<int> kStartFeeding{
    .spec = StateFirst("devfunc034", "StartFeeding(%d)", kOnLineOnly),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d) { return d.StartFeeding(0); }>};
constexpr DeviceEntry<int> kStopFeeding{
    .spec = StateFirst("devfunc035", "StopFeeding(%d)", kFeeding),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d) { return d.StopFeeding(); }>};
constexpr DeviceEntry<int, uint32_t, unsigned char> kSetPocket{
    .spec = StateFirst("devfunc037", "SetPocket(%d,%d,%d)", kFeeding),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t documentId, unsigned char pocket) {
        return d.Pockets().SetPocketData(documentId, pocket, 1);
    }>};

// Only while the document's bridge event is being delivered.
constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetDocumentLength{
    .spec = ArgumentsFirst("devfunc038", "GetDocumentLength(%d,%d,0x%08x)", kFeeding),
    .check = [](EntryFrame&, uint32_t, uint32_t* length) { return length != nullptr; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t documentId, uint32_t* length) {
        return d.Pockets().ReturnDocumentLength(documentId, length);
    }>};

constexpr DeviceEntry<int, char*, uint32_t> kGetMicrCodeline{
    .spec = ArgumentsFirst("devfunc039", "GetMicrCodeline(%d,0x%08x,%d)", kFeedingOrOnLine),
    .check = [](EntryFrame&, char* buffer, uint32_t) { return buffer != nullptr; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, char* buffer, uint32_t size) {
        return d.Codelines().GetMicrCodeline(buffer, size);
    }>};

constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetDocumentType{
    .spec = ArgumentsFirst("devfunc063", "GetDocumentType(%u,0x%08x,%p)", kFeeding),
    .check = [](EntryFrame&, uint32_t, uint32_t* type) { return type != nullptr; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t documentId, uint32_t* type) {
        return d.Progress().ReturnDocType(documentId, type, 1);
    }>};

// The document is the one of the downstream-options event being delivered.
constexpr DeviceEntry<int, uint32_t, uint32_t> kEnableFranking{
    .spec = StateFirst("devfunc064", "EnableFranking(%u,%u,%u)", kFeeding),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t alignment, uint32_t position) {
        return d.Pockets().SetFranking(0, alignment, position);
    }>};

constexpr DeviceEntry<int, unsigned char*, char*, uint32_t, int, int> kGetOcrCodeline{
    .spec = ResultAsIs(StateFirst("devfunc040", "GetOCRCodeline(%d,0x%08x,0x%08x,%d,%d,%d)", kAnyState)),
    .check = [](EntryFrame&, unsigned char* image, char* buffer, uint32_t size, int,
                int value) { return image && buffer && size > 0 && value >= kMinOcrValue && value <= kMaxOcrValue; },
    // A failed reading leaves the API error the device set, which its error line names.
    .operation = Halvo<[](EntryFrame& frame, CSorterDevice& d, unsigned char* image, char* buffer, uint32_t size,
                          int font, int value) {
        const int length = static_cast<int>(std::min<uint32_t>(size, INT32_MAX));
        if (d.GetOCRCodeline(image, buffer, length, font, value)) return 1;
        frame.Log(__LINE__, LOG_ERROR, "GetOCRCodeline failed : %d", static_cast<int>(HalvoApp(frame).GetApiError()));
        return 0;
    }>};

constexpr DeviceEntry<int, unsigned char*, char*> kProcessPage{
    .spec = StateFirst("devfunc076", "ProcessPage(%u,0x%08x,0x%08x)", kAnyState),
    .check = [](EntryFrame&, unsigned char* image, char* result) { return image && result; }};

// Its entry line shows the three values, not the identifier.
constexpr DeviceEntry<int, int, int, int> kSetImageAdjustment{
    .spec = ArgumentsFirst("devfunc044", nullptr, kOnLineOrSetUp),
    .check =
        [](EntryFrame&, int first, int second, int) {
            return first >= -kAdjustmentLimit && first <= kAdjustmentLimit && second >= -kAdjustmentLimit &&
                   second <= kAdjustmentLimit;
        },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, int contrast, int brightness, int front) {
        d.SetImageAdjustment(contrast, brightness, front);
        return 1;
    }>,
    .line = [](EntryFrame& frame, uint32_t, int first, int second,
               int front) { frame.Log(__LINE__, LOG_EXCALL, "SetImageAdjustment(%d,%d,%d)", first, second, front); }};

constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetHistoricalCounter{
    .spec = ArgumentsFirst("devfunc066", "GetHistoricalCounter(%u,%u,0x%p)", kIdleStates),
    .check = [](EntryFrame& frame, uint32_t index,
                uint32_t* value) { return index < HalvoApp(frame).Limits().historicalCounters && value; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t index, uint32_t* value) {
        return index < std::size(kCounterRows)
                   ? d.Diagnostics().GetHistoricalData(kCounterRows[index], value, sizeof *value)
                   : 0;
    }>};

constexpr DeviceEntry<int, uint32_t> kResetHistoricalCounter{
    .spec = ArgumentsFirst("devfunc067", "ResetHistoricalCounter(%u,%u)", kIdleStates),
    .check = [](EntryFrame&, uint32_t group) { return group == kResettableGroup; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t) { return d.Diagnostics().ResetHistoricalData(0); }>};

constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kGetDeviceFeature{
    .spec = ResultAsIs(ArgumentsFirst("devfunc053", "GetDeviceFeature(%u,%u,0x%08x,%u)", kOnLineOrSetUp)),
    .check = [](EntryFrame&, uint32_t item, void* value,
                uint32_t size) { return item <= kMaxFeatureItem && value && size > 0; },
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t item, void* value, uint32_t size) {
        return d.GetDeviceFeature(item, value, size);
    }>};

constexpr DeviceEntry<int, uint32_t, uint32_t, void*> kGetVirtualEndorsementAreaProperty{
    .spec = ResultAsIs(StateFirst("devfunc058", "GetVirtualEndorsementAreaProperty(%d,%u,%u,0x%08X)", kIdleStates)),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t area, uint32_t property, void* value) {
        return d.PrinterUnit().GetVEAreaProperty(area, property, value);
    }>};
constexpr DeviceEntry<int, uint32_t, uint32_t, void*> kSetVirtualEndorsementAreaProperty{
    .spec = ResultAsIs(StateFirst("devfunc059", "SetVirtualEndorsementAreaProperty(%d,%u,%u,0x%08X)", kIdleStates)),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t area, uint32_t property, void* value) {
        return d.PrinterUnit().SetVEAreaProperty(area, property, value);
    }>};
// An area's text, or a bitmap file with its source.
constexpr DeviceEntry<int, uint32_t, char*, char*, uint32_t> kSetVirtualEndorsement{
    .spec = ResultAsIs(StateFirst("devfunc060", "SetVirtualEndorsement(%d,%u,0x%08X,0x%08X,%u)",
                                  In(kDeviceStateOnLine, kDeviceStateFeeding))),
    .operation = Halvo<[](EntryFrame&, CSorterDevice& d, uint32_t area, char* text, char* bitmap, uint32_t source) {
        return d.PrinterUnit().SetVE(area, text, bitmap, source);
    }>};

const EntryExport kRows[] = {
    ExportOf(kGetFwVersion),
    ExportOf(kGetUsbError),
    ExportOf(kGetUsbErrorString),
    ExportOf(kGetDeviceError),
    ExportOf(kGetDeviceErrorString),
    ExportOf(kGetSorterError),
    ExportOf(kGetSorterErrorString),
    ExportOf(kGetSerialNumber),
    ExportOf(kGetMaxDpm),
    ExportOf(kSetHandDropDly),
    ExportOf(kSetDeviceParameters),
    ExportOf(kGetDeviceParameters),
    ExportOf(kSetIqaParameter),
    ExportOf(kGetIqaResults),
    ExportOf(kGetIqaValues),
    ExportOf(kGetIqaLastError),
    ExportOf(kGetIqaLastErrorString),
    ExportOf(kGetDeviceState),
    ExportOf(kGetDeviceStateString),
    ExportOf(kOnLine),
    ExportOf(kChangeParameters),
    ExportOf(kIsFeederEmpty),
    ExportOf(kIsTrackFree),
    ExportOf(kStartFeeding),
    ExportOf(kStopFeeding),
    ExportOf(kSetPocket),
    ExportOf(kGetDocumentLength),
    ExportOf(kGetMicrCodeline),
    ExportOf(kGetDocumentType),
    ExportOf(kEnableFranking),
    ExportOf(kGetOcrCodeline),
    ExportOf(kProcessPage),
    ExportOf(kSetImageAdjustment),
    ExportOf(kGetHistoricalCounter),
    ExportOf(kResetHistoricalCounter),
    ExportOf(kGetDeviceFeature),
    ExportOf(kGetVirtualEndorsementAreaProperty),
    ExportOf(kSetVirtualEndorsementAreaProperty),
    ExportOf(kSetVirtualEndorsement),
};

}  // namespace

constinit const std::span<const EntryExport> kDeviceRows{kRows};

}  // namespace halvo

using namespace halvo;

int devfunc003(uint32_t id, char* buffer, unsigned char size) { return kGetFwVersion(id, buffer, size); }
int devfunc006(uint32_t id, uint32_t* error) { return kGetUsbError(id, error); }
int devfunc007(uint32_t id, char* buffer, int size) { return kGetUsbErrorString(id, buffer, size); }
int devfunc008(uint32_t id, uint32_t* error) { return kGetDeviceError(id, error); }
int devfunc009(uint32_t id, char* buffer, int size) { return kGetDeviceErrorString(id, buffer, size); }
int devfunc010(uint32_t id, uint32_t* error) { return kGetSorterError(id, error); }
int devfunc011(uint32_t id, char* buffer, int size) { return kGetSorterErrorString(id, buffer, size); }
int devfunc012(uint32_t id, char* buffer, unsigned char size) { return kGetSerialNumber(id, buffer, size); }
int devfunc017(uint32_t id, int* documentsPerMinute) { return kGetMaxDpm(id, documentsPerMinute); }
int devfunc020(uint32_t id, uint32_t milliseconds) { return kSetHandDropDly(id, milliseconds); }
int devfunc025(uint32_t id, _DeviceParameters record) { return kSetDeviceParameters(id, record); }
int devfunc026(uint32_t id, _DeviceParameters* record) { return kGetDeviceParameters(id, record); }
int devfunc061(uint32_t id, uint32_t image, uint32_t test, uint32_t kind, int value) {
    return kSetIqaParameter(id, image, test, kind, value);
}
int devfunc062(uint32_t id, uint32_t documentId, uint32_t image, uint32_t test, int* results) {
    return kGetIqaResults(id, documentId, image, test, results);
}
int devfunc068(uint32_t id, uint32_t documentId, uint32_t image, uint32_t test, int* values) {
    return kGetIqaValues(id, documentId, image, test, values);
}
int devfunc069(uint32_t id, int* error) { return kGetIqaLastError(id, error); }
int devfunc070(uint32_t id, char* buffer, uint32_t size) { return kGetIqaLastErrorString(id, buffer, size); }
int devfunc027(uint32_t id, uint32_t* state) { return kGetDeviceState(id, state); }
int devfunc028(uint32_t id, char* buffer, int size) { return kGetDeviceStateString(id, buffer, size); }
int devfunc031(uint32_t id) { return kOnLine(id); }
int devfunc032(uint32_t id) { return kChangeParameters(id); }
int devfunc033(uint32_t id, int* empty) { return kIsFeederEmpty(id, empty); }
int devfunc065(uint32_t id, int* free) { return kIsTrackFree(id, free); }
int devfunc034(uint32_t id) { return kStartFeeding(id); }
int devfunc035(uint32_t id) { return kStopFeeding(id); }
int devfunc037(uint32_t id, uint32_t documentId, unsigned char pocket) { return kSetPocket(id, documentId, pocket); }
int devfunc038(uint32_t id, uint32_t documentId, uint32_t* length) {
    return kGetDocumentLength(id, documentId, length);
}
int devfunc039(uint32_t id, char* buffer, uint32_t size) { return kGetMicrCodeline(id, buffer, size); }
int devfunc063(uint32_t id, uint32_t documentId, uint32_t* type) { return kGetDocumentType(id, documentId, type); }
int devfunc064(uint32_t id, uint32_t documentId, uint32_t value) { return kEnableFranking(id, documentId, value); }
int devfunc040(uint32_t id, unsigned char* image, char* buffer, uint32_t size, int font, int value) {
    return kGetOcrCodeline(id, image, buffer, size, font, value);
}
int devfunc076(uint32_t id, unsigned char* image, char* result) { return kProcessPage(id, image, result); }
int devfunc044(uint32_t id, int first, int second, int front) { return kSetImageAdjustment(id, first, second, front); }
int devfunc066(uint32_t id, uint32_t index, uint32_t* value) { return kGetHistoricalCounter(id, index, value); }
int devfunc067(uint32_t id, uint32_t group) { return kResetHistoricalCounter(id, group); }
int devfunc053(uint32_t id, uint32_t item, void* value, uint32_t size) {
    return kGetDeviceFeature(id, item, value, size);
}
int devfunc058(uint32_t id, uint32_t area, uint32_t property, void* value) {
    return kGetVirtualEndorsementAreaProperty(id, area, property, value);
}
int devfunc059(uint32_t id, uint32_t area, uint32_t property, void* value) {
    return kSetVirtualEndorsementAreaProperty(id, area, property, value);
}
int devfunc060(uint32_t id, uint32_t documentId, char* text, char* bitmap, uint32_t size) {
    return kSetVirtualEndorsement(id, documentId, text, bitmap, size);
}
