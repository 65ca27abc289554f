// The engine's device entries for feeding, the feeders, the track and the pockets, and the
// documents of a run, each inside the entry frame.
#include <functional>

#include "entry/DeviceEntries.h"
#include "entry/EntryFrame.h"

namespace {

// Keeps the low 32 bits of the address, the width that 0x%08x prints in the entry lines; in a
// 64-bit process the upper half is not shown.
unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

// FreeTrack of devfunc036 and f131: refused in StandBy and Feeding, a pocket above the highest in
// use refused; a success clears the API error.
int FreeTrackEntry(EntryFrame& frame, uint32_t id, unsigned char pocket, unsigned char mode) {
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    // The state is judged before the pocket, so a pocket out of range during Feeding is reported
    // as a state error.
    if (EntryFrame::InState(*device, {kDeviceStateStandBy, kDeviceStateFeeding})) return frame.InvalidState(*device, id);
    // The highest pocket itself passes: with a highest pocket of 2, pocket 2 is accepted and 3
    // refused. Pocket 0 passes too.
    if (pocket > device->MaxPocket()) return frame.InvalidParameter();
    if (!device->FreeTrack(pocket, mode)) return frame.OperationFailed();
    // Reached only after FreeTrack has succeeded, so a refusal or a failed operation keeps its API
    // error.
    frame.App().SetApiError(0);
    return 1;
}

// A feeder or track query: the output pointer checked and cleared before the state.
int PhotocellQuery(EntryFrame& frame, uint32_t id, int* out, const std::function<int(CSorterDevice&)>& query) {
    // A null pointer is refused before the device is looked up, so it takes precedence over a bad
    // identifier or a wrong state. Once the value is cleared, a caller whose device is refused
    // reads 0, not an old value.
    if (!out) return frame.InvalidParameter();
    *out = 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateOnLine});
    return device ? Result(frame, query(*device)) : 0;
}

}  // namespace

// Admitted in OnLine alone, so a second start while the device is Feeding does not reach
// StartFeeding.
int devfunc034(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, true, "StartFeeding(%d)", static_cast<int>(id));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateOnLine});
    return device ? Result(frame, device->StartFeeding(0)) : 0;
}

// The counterpart of devfunc034: admitted in Feeding alone, so a stop without a run is a state
// error.
int devfunc035(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, true, "StopFeeding(%d)", static_cast<int>(id));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateFeeding});
    return device ? Result(frame, device->StopFeeding()) : 0;
}

// Shares FreeTrackEntry with f131 and fixes the mode at 0.
int devfunc036(uint32_t id, unsigned char pocket) {
    EntryFrame frame(__FILE__, __LINE__, true, "FreeTrack(%d,%d)", static_cast<int>(id), pocket);
    return frame ? FreeTrackEntry(frame, id, pocket, 0) : 0;
}

int devfunc037(uint32_t id, uint32_t documentId, unsigned char pocket) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetPocket(%d,%d,%d)", static_cast<int>(id),
                     static_cast<int>(documentId), pocket);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateFeeding});
    return device ? Result(frame, device->SetPocketData(documentId, pocket, 1)) : 0;
}

// A null length is refused before the identifier is looked at. The value is not cleared first, so
// after a refusal it holds what the caller put there.
int devfunc038(uint32_t id, uint32_t documentId, uint32_t* length) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetDocumentLength(%d,%d,0x%08x)", static_cast<int>(id),
                     static_cast<int>(documentId), Hex(length));
    if (!frame) return 0;
    if (!length) return frame.InvalidParameter();
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateFeeding});
    return device ? Result(frame, device->ReturnDocumentLength(documentId, length)) : 0;
}

// Only the pointer is judged here; the size goes on to GetMicrCodeline as given, 0 included.
int devfunc039(uint32_t id, char* buffer, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetMicrCodeline(%d,0x%08x,%d)", static_cast<int>(id), Hex(buffer),
                     static_cast<int>(size));
    if (!frame) return 0;
    if (!buffer) return frame.InvalidParameter();
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateOnLine, kDeviceStateFeeding});
    return device ? Result(frame, device->GetMicrCodeline(buffer, size)) : 0;
}

// OnLine and Feeding are not among the admitted states, so the highest pocket cannot be changed
// through this entry during a run.
int devfunc019(uint32_t id, unsigned char pocket) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetMaxPocket(%u,%d)", id, pocket);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateChangeParameters, kDeviceStateOffLine});
    return device ? Result(frame, device->SetMaxPocket(pocket)) : 0;
}

// The status is cleared after the null check and before the state check, so a refused device
// leaves 0 in it.
int devfunc102(uint32_t id, uint32_t* status) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetFullPocketStatus(%d,0x%08x)", static_cast<int>(id), Hex(status));
    if (!frame) return 0;
    if (!status) return frame.InvalidParameter();
    *status = 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateOnLine, kDeviceStateFeeding});
    return device ? Result(frame, device->GetFullPocketStatus(status)) : 0;
}

int f131(uint32_t id, unsigned char pocket, unsigned char mode) {
    EntryFrame frame(__FILE__, __LINE__, false, "FULLFREETRACK(%d,%d, %d)", static_cast<int>(id), pocket, mode);
    return frame ? FreeTrackEntry(frame, id, pocket, mode) : 0;
}

// The lambda captures by reference, which holds because PhotocellQuery runs it before returning
// and does not keep it.
int devfunc033(uint32_t id, int* empty) {
    EntryFrame frame(__FILE__, __LINE__, true, "IsFeederEmpty(%d,0x%08x)", static_cast<int>(id), Hex(empty));
    if (!frame) return 0;
    return PhotocellQuery(frame, id, empty, [&](CSorterDevice& d) { return d.IsFeederEmpty(empty); });
}

// As devfunc033 for one chosen feeder; the feeder number goes to the device as given.
int devfunc103(uint32_t id, uint32_t feeder, int* empty) {
    EntryFrame frame(__FILE__, __LINE__, true, "IsFeederEmpty(%d,%d, 0x%08x)", static_cast<int>(id),
                     static_cast<int>(feeder), Hex(empty));
    if (!frame) return 0;
    return PhotocellQuery(frame, id, empty, [&](CSorterDevice& d) { return d.IsSelectedFeederEmpty(feeder, empty); });
}

int devfunc065(uint32_t id, int* free) {
    EntryFrame frame(__FILE__, __LINE__, true, "IsTrackFree(%u,0x%08x)", id, Hex(free));
    if (!frame) return 0;
    return PhotocellQuery(frame, id, free, [&](CSorterDevice& d) { return d.IsTrackFree(free); });
}

int devfunc063(uint32_t id, uint32_t documentId, uint32_t* type) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetDocumentType(%u,0x%08x,%p)", id, documentId,
                     static_cast<void*>(type));
    if (!frame) return 0;
    if (!type) return frame.InvalidParameter();
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateFeeding});
    return device ? Result(frame, device->ReturnDocType(documentId, type, 1)) : 0;
}

// All three buffers are required, even from a caller that wants one string; their sizes are passed
// on as given.
int devfunc100(uint32_t id, uint32_t documentId, char* front, uint32_t frontSize, char* rear, uint32_t rearSize,
               char* ocrb, uint32_t ocrbSize) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetMicrPerfStrings(%d)", static_cast<int>(id));
    if (!frame) return 0;
    if (!front || !rear || !ocrb) return frame.InvalidParameter();
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateOnLine, kDeviceStateFeeding});
    return device ? Result(frame, device->GetMicrPerfStrings(documentId, front, frontSize, rear, rearSize, ocrb, ocrbSize))
                  : 0;
}
