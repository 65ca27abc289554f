// The null engine's two rows of the entry frame and its export table.
#include "null/entry/NullEntries.h"

#include "entry/EngineExports.h"
#include "entry/EntryRow.h"
#include "null/entry/NullApp.h"

namespace {

// Turns the exported C functions into calls on the application object or a device. Each row joins
// a name, a log line and an operation; the exported function of the same name calls the row, and
// kRows offers the same rows as a table. The check refuses a null serial number, which StartUp
// would otherwise pass on to strtoul.
constexpr EngineEntry<uint32_t, char*, HWND, UINT> kStartUp{
    .spec = {.name = "devfunc029", .line = "StartUp(%s,0x%08x,0x%08x)", .result = ResultMode::AsIs},
    .check = [](EntryFrame&, char* serialNumber, HWND, UINT) { return serialNumber != nullptr; },
    .operation = [](EntryFrame&, char* serialNumber, HWND window,
                    UINT message) { return TheNullApp()->StartUp(serialNumber, window, message); }};

// On line is the one state listed, and a feeding device returns to it through EndRun.
constexpr DeviceEntryOf<CNullDevice, int> kStartFeeding{
    .spec = {.name = "devfunc034", .line = "StartFeeding(%d)", .states = In(kDeviceStateOnLine)},
    .operation = [](EntryFrame&, CNullDevice& device) { return device.StartFeeding(); }};

constexpr EntryExport kRows[] = {ExportOf(kStartUp), ExportOf(kStartFeeding)};

}  // namespace

uint32_t devfunc029(char* serialNumber, HWND window, UINT message) { return kStartUp(serialNumber, window, message); }
int devfunc034(uint32_t id) { return kStartFeeding(id); }

const std::vector<EngineExport>& EngineExports() {
    // Built at the first call and kept, so the pointer handed out below stays valid.
    static const std::vector<EngineExport> table = ExportTableOf({kRows});
    return table;
}

const std::vector<EngineExport>* SorvelEngineExports() { return &EngineExports(); }
