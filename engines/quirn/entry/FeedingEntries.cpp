// The engine's device entries for feeding, the feeders, the track and the pockets, and the
// documents of a run, as rows of the entry frame.
#include "quirn/entry/DeviceEntries.h"
#include "quirn/entry/EngineRowSets.h"
#include "quirn/entry/QuirnEntryRow.h"

namespace {

constexpr StateSet kFeeding = In(kDeviceStateFeeding);
// For results that may be read while documents run and also on line, when nothing is being fed.
constexpr StateSet kRunStates = In(kDeviceStateOnLine, kDeviceStateFeeding);

// FreeTrack of devfunc036 and f131: refused in StandBy and Feeding, a pocket above the highest in
// use refused; a success clears the API error.
constexpr EntrySpec FreeTrackSpec(const char* name, const char* line, bool locked) {
    // Designated initialisers must follow the order in which EntrySpec declares its members.
    // StateThenArguments matters here because the pocket check of both rows asks the device for
    // its highest pocket.
    return {.name = name,
            .line = line,
            .locked = locked,
            .states = NotIn(kDeviceStateStandBy, kDeviceStateFeeding),
            .order = CheckOrder::StateThenArguments,
            .result = ResultMode::OneOr14Clearing};
}

// The limit is inclusive: with a highest pocket of 3, pockets 0 to 3 pass and 4 is refused. It
// reads the device through the frame, so it suits only rows whose order has the device found
// before the arguments are checked.
bool PocketInUse(EntryFrame& frame, unsigned char pocket) { return pocket <= QuirnDevice(frame)->MaxPocket(); }

// A feeder or track query: the output pointer checked and cleared before the identifier.
bool ClearedOutput(EntryFrame&, int* out) {
    // Null is refused before the write below.
    if (!out) return false;
    *out = 0;
    // From here the caller's variable holds 0 even if the call is refused later, for instance for
    // its state. A 0 therefore counts as an answer only when the return value reports success.
    return true;
}

// Feeding starts from OnLine alone, so a second call during Feeding is refused by the state set
// before it reaches the device.
constexpr DeviceEntry<int> kStartFeeding{
    .spec = {.name = "devfunc034", .line = "StartFeeding(%d)", .states = In(kDeviceStateOnLine)},
    .operation = [](EntryFrame&, CSorterDevice& device) { return device.StartFeeding(0); }};

// The counterpart of devfunc034: accepted only while the device is in Feeding.
constexpr DeviceEntry<int> kStopFeeding{
    .spec = {.name = "devfunc035", .line = "StopFeeding(%d)", .states = kFeeding},
    .operation = [](EntryFrame&, CSorterDevice& device) { return device.StopFeeding(); }};

// Passes mode 0 to the device, the same call that f131 makes when its caller gives mode 0. The two
// rows still differ in the locked flag, which is true here and false there.
constexpr DeviceEntry<int, unsigned char> kFreeTrack{
    .spec = FreeTrackSpec("devfunc036", "FreeTrack(%d,%d)", true),
    .check = PocketInUse,
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char pocket) { return device.FreeTrack(pocket, 0); }};

// PocketInUse takes one argument, so the lambda drops the mode, which goes to the device unchecked
// by this row.
constexpr DeviceEntry<int, unsigned char, unsigned char> kFullFreeTrack{
    .spec = FreeTrackSpec("f131", "FULLFREETRACK(%d,%d, %d)", false),
    .check = [](EntryFrame& frame, unsigned char pocket, unsigned char) { return PocketInUse(frame, pocket); },
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char pocket,
                    unsigned char mode) { return device.FreeTrack(pocket, mode); }};

constexpr DeviceEntry<int, uint32_t, unsigned char> kSetPocket{
    .spec = {.name = "devfunc037", .line = "SetPocket(%d,%d,%d)", .states = kFeeding},
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t documentId, unsigned char pocket) {
        // Document and pocket go on as received; the row limits the state only and does not apply
        // PocketInUse.
        return device.Pockets().SetPocketData(documentId, pocket, 1);
    }};

// The pointer is tested but not cleared, unlike in the feeder queries: a call refused for its
// state leaves the caller's length as it was.
constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetDocumentLength{
    .spec = {.name = "devfunc038",
             .line = "GetDocumentLength(%d,%d,0x%08x)",
             .states = kFeeding,
             .order = CheckOrder::ArgumentsFirst},
    .check = [](EntryFrame&, uint32_t, uint32_t* length) { return length != nullptr; },
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t documentId,
                    uint32_t* length) { return device.Pockets().ReturnDocumentLength(documentId, length); }};

// Accepted on line as well as during feeding. The check looks at the buffer only, and the size
// travels with it to GetMicrCodeline.
constexpr DeviceEntry<int, char*, uint32_t> kGetMicrCodeline{
    .spec = {.name = "devfunc039",
             .line = "GetMicrCodeline(%d,0x%08x,%d)",
             .states = kRunStates,
             .order = CheckOrder::ArgumentsFirst},
    .check = [](EntryFrame&, char* buffer, uint32_t) { return buffer != nullptr; },
    .operation = [](EntryFrame&, CSorterDevice& device, char* buffer,
                    uint32_t size) { return device.Codelines().GetMicrCodeline(buffer, size); }};

// OnLine and Feeding are left out, so this entry cannot change the highest pocket in the middle of
// a run.
constexpr DeviceEntry<int, unsigned char> kSetMaxPocket{
    .spec = {.name = "devfunc019",
             .line = "SetMaxPocket(%u,%d)",
             .states = In(kDeviceStateChangeParameters, kDeviceStateOffLine)},
    .operation = [](EntryFrame&, CSorterDevice& device, unsigned char pocket) { return device.SetMaxPocket(pocket); }};

constexpr DeviceEntry<int, uint32_t*> kGetFullPocketStatus{
    .spec = {.name = "devfunc102",
             .line = "GetFullPocketStatus(%d,0x%08x)",
             .states = kRunStates,
             .order = CheckOrder::ArgumentsFirst},
    .check =
        [](EntryFrame&, uint32_t* status) {
            // The same test and clearing as ClearedOutput, written out because that function takes
            // an int pointer and the status is a uint32_t.
            if (!status) return false;
            *status = 0;
            return true;
        },
    .operation = [](EntryFrame&, CSorterDevice& device,
                    uint32_t* status) { return device.GetFullPocketStatus(status); }};

// Shared by the three feeder and track queries, which are answered in OnLine only and thus refused
// during Feeding. ArgumentsFirst lets ClearedOutput zero the result even when the state then
// refuses the call.
constexpr EntrySpec PhotocellSpec(const char* name, const char* line) {
    return {.name = name, .line = line, .states = In(kDeviceStateOnLine), .order = CheckOrder::ArgumentsFirst};
}

constexpr DeviceEntry<int, int*> kIsFeederEmpty{
    .spec = PhotocellSpec("devfunc033", "IsFeederEmpty(%d,0x%08x)"),
    .check = ClearedOutput,
    .operation = [](EntryFrame&, CSorterDevice& device, int* empty) { return device.IsFeederEmpty(empty); }};

// The log line carries the same name as that of devfunc033; the additional feeder number tells the
// two apart. The check skips that number and leaves it to the device.
constexpr DeviceEntry<int, uint32_t, int*> kIsSelectedFeederEmpty{
    .spec = PhotocellSpec("devfunc103", "IsFeederEmpty(%d,%d, 0x%08x)"),
    .check = [](EntryFrame& frame, uint32_t, int* empty) { return ClearedOutput(frame, empty); },
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t feeder,
                    int* empty) { return device.IsSelectedFeederEmpty(feeder, empty); }};

// A refused call leaves 0 in the output, the same value ClearedOutput writes before the device is
// asked, so callers must look at the return value first.
constexpr DeviceEntry<int, int*> kIsTrackFree{
    .spec = PhotocellSpec("devfunc065", "IsTrackFree(%u,0x%08x)"),
    .check = ClearedOutput,
    .operation = [](EntryFrame&, CSorterDevice& device, int* free) { return device.IsTrackFree(free); }};

// As with the document length, a null pointer is refused but the output is not cleared beforehand.
constexpr DeviceEntry<int, uint32_t, uint32_t*> kGetDocumentType{
    .spec = {.name = "devfunc063",
             .line = "GetDocumentType(%u,0x%08x,%p)",
             .states = kFeeding,
             .order = CheckOrder::ArgumentsFirst},
    .check = [](EntryFrame&, uint32_t, uint32_t* type) { return type != nullptr; },
    .operation = [](EntryFrame&, CSorterDevice& device, uint32_t documentId,
                    uint32_t* type) { return device.Progress().ReturnDocType(documentId, type, 1); }};

// All three buffers are required: a caller interested in the front string alone still has to
// supply the rear and ocrb ones, or the call is refused before the device is asked.
constexpr DeviceEntry<int, uint32_t, char*, uint32_t, char*, uint32_t, char*, uint32_t> kGetMicrPerfStrings{
    .spec = {.name = "devfunc100",
             .line = "GetMicrPerfStrings(%d)",
             .states = kRunStates,
             .order = CheckOrder::ArgumentsFirst},
    .check = [](EntryFrame&, uint32_t, char* front, uint32_t, char* rear, uint32_t, char* ocrb,
                uint32_t) { return front && rear && ocrb; },
    .operation =
        [](EntryFrame&, CSorterDevice& device, uint32_t documentId, char* front, uint32_t frontSize, char* rear,
           uint32_t rearSize, char* ocrb, uint32_t ocrbSize) {
            // Each size follows its own buffer. The sizes share one type, so the compiler would
            // not notice two of them swapped.
            return device.Codelines().GetMicrPerfStrings(documentId, front, frontSize, rear, rearSize, ocrb, ocrbSize);
        }};

// These fourteen rows match the fourteen functions below. Leaving a row out keeps its function
// compiling but drops the entry from the engine's export table.
const EntryExport kRows[] = {
    ExportOf(kSetMaxPocket),    ExportOf(kStartFeeding),
    ExportOf(kStopFeeding),     ExportOf(kFreeTrack),
    ExportOf(kSetPocket),       ExportOf(kGetDocumentLength),
    ExportOf(kGetMicrCodeline), ExportOf(kGetFullPocketStatus),
    ExportOf(kIsFeederEmpty),   ExportOf(kIsSelectedFeederEmpty),
    ExportOf(kIsTrackFree),     ExportOf(kFullFreeTrack),
    ExportOf(kGetDocumentType), ExportOf(kGetMicrPerfStrings),
};

}  // namespace

// The span takes its length from the array, so adding a row needs no count to be updated.
constinit const std::span<const EntryExport> kFeedingRows{kRows};

// Plain forwarding, as for the parameter entries: the row decides on states, arguments and
// logging, and the function supplies the exported signature.
int devfunc034(uint32_t id) { return kStartFeeding(id); }
int devfunc035(uint32_t id) { return kStopFeeding(id); }
int devfunc036(uint32_t id, unsigned char pocket) { return kFreeTrack(id, pocket); }
int devfunc037(uint32_t id, uint32_t documentId, unsigned char pocket) { return kSetPocket(id, documentId, pocket); }
int devfunc038(uint32_t id, uint32_t documentId, uint32_t* length) {
    return kGetDocumentLength(id, documentId, length);
}
int devfunc039(uint32_t id, char* buffer, uint32_t size) { return kGetMicrCodeline(id, buffer, size); }
int devfunc019(uint32_t id, unsigned char pocket) { return kSetMaxPocket(id, pocket); }
int devfunc102(uint32_t id, uint32_t* status) { return kGetFullPocketStatus(id, status); }
// The mode comes from the caller here, whereas devfunc036 has no such parameter and its row
// supplies 0.
int f131(uint32_t id, unsigned char pocket, unsigned char mode) { return kFullFreeTrack(id, pocket, mode); }
int devfunc033(uint32_t id, int* empty) { return kIsFeederEmpty(id, empty); }
int devfunc103(uint32_t id, uint32_t feeder, int* empty) { return kIsSelectedFeederEmpty(id, feeder, empty); }
int devfunc065(uint32_t id, int* free) { return kIsTrackFree(id, free); }
int devfunc063(uint32_t id, uint32_t documentId, uint32_t* type) { return kGetDocumentType(id, documentId, type); }
int devfunc100(uint32_t id, uint32_t documentId, char* front, uint32_t frontSize, char* rear, uint32_t rearSize,
               char* ocrb, uint32_t ocrbSize) {
    return kGetMicrPerfStrings(id, documentId, front, frontSize, rear, rearSize, ocrb, ocrbSize);
}
