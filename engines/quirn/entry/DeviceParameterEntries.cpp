// The engine's device entries for the device state, the parameters, the sorter parameters of
// the firmware, the speed and the scanner's features, as rows of the entry frame.
#include "quirn/entry/DeviceEntries.h"
#include "quirn/entry/EngineRowSets.h"
#include "quirn/entry/QuirnEntryRow.h"

namespace {

// Only ChangeParameters, the state devfunc032 sets, so a caller goes through that entry before
// devfunc025, devfunc026 or devfunc075.
constexpr StateSet kParameterStates = In(kDeviceStateChangeParameters);
// StartingUp is joined to the idle states for the sorter parameters alone. Adding it to
// kIdleStates instead would also change the rows that use that set directly, such as devfunc016
// and devfunc031.
constexpr StateSet kSorterParameterStates = kIdleStates | In(kDeviceStateStartingUp);
// Highest feature number, itself accepted: the check compares with <=, so 61 passes and 62 is
// refused.
constexpr uint32_t kMaxFeature = 61;
// This and the next constant are counts, compared with <: document types run from 0 to 3 and
// processing parameters from 0 to 134.
constexpr uint32_t kDocumentTypes = 4;
constexpr uint32_t kProcessingParameters = 135;

// A row joins the name, the log line and the allowed states with the call on the device. Its
// lambdas capture nothing and get the frame, the device and the arguments as parameters, which
// lets the row be a constexpr object without state between calls.
constexpr DeviceEntry<int, int> kSetMaxDpm{
    .spec = {.name = "devfunc016", .line = "SetMaxDPM(%u,%d)", .states = kIdleStates},
    .operation = [](EntryFrame&, CSorterDevice& device, int documentsPerMinute) {
        return device.SetMaxDpm(documentsPerMinute);
    }};

constexpr DeviceEntry<int, int*> kGetMaxDpm{
    .spec = {.name = "devfunc017", .line = "GetMaxDPM(%u,0x%08x)", .states = kIdleStates, .result = ResultMode::AsIs},
    .operation = [](EntryFrame&, CSorterDevice& device, int* documentsPerMinute) {
        return device.GetMaxDpm(documentsPerMinute);
    }};

// Both arguments are unsigned short, so a wider value is cut in the caller's conversion before the
// row sees it: 65537 arrives as 1.
constexpr DeviceEntry<int, unsigned short, unsigned short> kSetSorterParameter{
    .spec = {.name = "devfunc023", .line = "SetSorterParameter(%u,%u,%u)", .states = kSorterParameterStates},
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned short parameter, unsigned short value) {
        return device.SendSorterParameter(parameter, value);
    }};

// The state is judged before the record, so a null record in a refused state counts as a state
// refusal. In an allowed state the check stops the null before GetSorterParameter gets it.
constexpr DeviceEntry<int, unsigned short, _AParameter*> kGetSorterParameter{
    .spec = {.name = "devfunc024",
             .line = "GetSorterParameter(%d,%d,0x%08x)",
             .states = kSorterParameterStates,
             .order = CheckOrder::StateThenArguments},
    .check = [](EntryFrame&, unsigned short, _AParameter* record) { return record != nullptr; },
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned short parameter,
                    _AParameter* record) { return device.GetSorterParameter(parameter, record); }};

// The log shows the address of the record as received.
constexpr DeviceEntry<int, _DeviceParameters> kSetDeviceParameters{
    .spec = {.name = "devfunc025", .line = "SetDeviceParameters(%d,0x%08x)", .states = kParameterStates},
    .operation = [](EntryFrame&, CSorterDevice& device, _DeviceParameters record) {
        // The record arrives by value, so there is no pointer to check and nothing done to it here
        // reaches the caller's own record.
        return device.SetDeviceParameters(record);
    }};

// Reading needs the same ChangeParameters state as writing. The record is an output here, hence a
// pointer with a null check that the setter does without.
constexpr DeviceEntry<int, _DeviceParameters*> kGetDeviceParameters{
    .spec = {.name = "devfunc026",
             .line = "GetDeviceParameters(%d,0x%08x)",
             .states = kParameterStates,
             .order = CheckOrder::StateThenArguments},
    .check = [](EntryFrame&, _DeviceParameters* record) { return record != nullptr; },
    .operation = [](EntryFrame&, CSorterDevice& device,
                    _DeviceParameters* record) { return device.GetDeviceParameters(record); }};

// The check must refuse null because the operation itself writes through the pointer. No state set
// is named, as the state is what the caller asks for.
constexpr DeviceEntry<int, uint32_t*> kGetDeviceState{
    .spec = {.name = "devfunc027", .line = "GetDeviceState(%d,0x%08x)", .result = ResultMode::AsIs},
    .check = [](EntryFrame&, uint32_t* state) { return state != nullptr; },
    .operation =
        [](EntryFrame& frame, CSorterDevice& device, uint32_t* state) {
            *state = device.GetDeviceState();
            // The cast matches the %d of the format, since a variadic call does not convert the
            // unsigned value itself.
            frame.Log(__LINE__, LOG_RETURN, "Device State : %d", static_cast<int>(*state));
            return 1;
        }};

constexpr DeviceEntry<int> kOnLine{.spec = {.name = "devfunc031", .line = "OnLine(%d)", .states = kIdleStates},
                                   .operation = [](EntryFrame& frame, CSorterDevice& device) {
                                       // A zero from the device ends the call before the log line,
                                       // so the log names DeviceOnLine only after the device
                                       // reported success.
                                       if (!device.OnLine()) return 0;
                                       frame.Log(__LINE__, LOG_RETURN, "DeviceState : DeviceOnLine");
                                       return 1;
                                   }};

constexpr DeviceEntry<int> kChangeParameters{
    .spec = {.name = "devfunc032", .line = "ChangeParameters(%d)", .states = kIdleStates, .result = ResultMode::AsIs},
    .operation = [](EntryFrame& frame, CSorterDevice& device) {
        // Setting this state opens the rows limited to kParameterStates. The operation asks
        // nothing else of the device and answers 1.
        device.SetDeviceState(kDeviceStateChangeParameters, __LINE__, 1);
        frame.Log(__LINE__, LOG_RETURN, "DeviceState : DeviceChangeParameters");
        return 1;
    }};

// Features can be read both while parameters are being changed and on line. The check wants a
// number from 0 to 61, a buffer and a size other than zero; whether the size suits the feature is
// not judged here.
constexpr DeviceEntry<int, uint32_t, void*, uint32_t> kGetDeviceFeature{
    .spec = {.name = "devfunc053",
             .line = "GetDeviceFeature(%u,%u,0x%08x,%u)",
             .states = In(kDeviceStateChangeParameters, kDeviceStateOnLine),
             .result = ResultMode::AsIs},
    .check = [](EntryFrame&, uint32_t feature, void* value,
                uint32_t size) { return feature <= kMaxFeature && value && size != 0; },
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t feature, void* value,
                    uint32_t size) { return device.ServiceData().GetFeature(feature, value, size); }};

// The check covers the two indices only: type 3 with parameter 134 passes, type 4 or parameter 135
// does not. The value and its size go on to SetProcessingParameter as received.
constexpr DeviceEntry<int, uint32_t, uint32_t, void*, uint32_t> kSetDocProcessingParam{
    .spec = {.name = "devfunc075",
             .line = "SetProcessingParameter(%u,%u,%u,%u)",
             .states = kParameterStates,
             .order = CheckOrder::StateThenArguments,
             .result = ResultMode::AsIs},
    .check = [](EntryFrame&, uint32_t documentType, uint32_t parameter, void*,
                uint32_t) { return documentType < kDocumentTypes && parameter < kProcessingParameters; },
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t documentType, uint32_t parameter, void* value,
                    uint32_t size) { return device.SetProcessingParameter(documentType, parameter, value, size); }};

// The engine's export table is built from this list through kDeviceParameterRows. A new entry
// needs its row, its line here and its function below; without the line here it is absent from the
// table.
const EntryExport kRows[] = {
    ExportOf(kSetMaxDpm),
    ExportOf(kGetMaxDpm),
    ExportOf(kSetSorterParameter),
    ExportOf(kGetSorterParameter),
    ExportOf(kSetDeviceParameters),
    ExportOf(kGetDeviceParameters),
    ExportOf(kGetDeviceState),
    ExportOf(kOnLine),
    ExportOf(kChangeParameters),
    ExportOf(kGetDeviceFeature),
    ExportOf(kSetDocProcessingParam),
};

}  // namespace

// The extern declaration in EngineRowSets.h gives this const object external linkage; without it
// the name would be local to this file. constinit makes the compiler refuse a span that needs
// run-time initialisation.
constinit const std::span<const EntryExport> kDeviceParameterRows{kRows};

// The exported functions only forward to their rows, so checks and logging belong in the row.
// Their parameter types are part of the mangled names, and changing one changes the name a caller
// binds.
int devfunc016(uint32_t id, int documentsPerMinute) { return kSetMaxDpm(id, documentsPerMinute); }
int devfunc017(uint32_t id, int* documentsPerMinute) { return kGetMaxDpm(id, documentsPerMinute); }
int devfunc023(uint32_t id, unsigned short parameter, unsigned short value) {
    return kSetSorterParameter(id, parameter, value);
}
int devfunc024(uint32_t id, unsigned short parameter, _AParameter* record) {
    return kGetSorterParameter(id, parameter, record);
}
// The whole record is passed by value; a pointer or reference here would change the call for
// existing callers.
int devfunc025(uint32_t id, _DeviceParameters record) { return kSetDeviceParameters(id, record); }
int devfunc026(uint32_t id, _DeviceParameters* record) { return kGetDeviceParameters(id, record); }
int devfunc027(uint32_t id, uint32_t* state) { return kGetDeviceState(id, state); }
int devfunc031(uint32_t id) { return kOnLine(id); }
int devfunc032(uint32_t id) { return kChangeParameters(id); }
int devfunc053(uint32_t id, uint32_t feature, void* value, uint32_t size) {
    return kGetDeviceFeature(id, feature, value, size);
}
int devfunc075(uint32_t id, uint32_t documentType, uint32_t parameter, void* value, uint32_t size) {
    return kSetDocProcessingParam(id, documentType, parameter, value, size);
}
