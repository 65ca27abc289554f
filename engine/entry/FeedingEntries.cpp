// The engine's device entries for feeding, the track and the pockets, and the documents of a
// run, each inside the entry frame.
#include "entry/DeviceEntries.h"
#include "entry/EntryFrame.h"

namespace {

unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

int devfunc034(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, true, "StartFeeding(%d)", static_cast<int>(id));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateOnLine});
    return device ? Result(frame, device->StartFeeding(0)) : 0;
}

int devfunc035(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, true, "StopFeeding(%d)", static_cast<int>(id));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateFeeding});
    return device ? Result(frame, device->StopFeeding()) : 0;
}

int devfunc036(uint32_t id, unsigned char pocket) {
    EntryFrame frame(__FILE__, __LINE__, true, "FreeTrack(%d,%d)", static_cast<int>(id), pocket);
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (EntryFrame::InState(*device, {kDeviceStateStandBy, kDeviceStateFeeding})) return frame.InvalidState(*device, id);
    if (pocket > device->MaxPocket()) return frame.InvalidParameter();
    return Result(frame, device->FreeTrack(pocket, 0));
}

int devfunc037(uint32_t id, uint32_t documentId, unsigned char pocket) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetPocket(%d,%d,%d)", static_cast<int>(id),
                     static_cast<int>(documentId), pocket);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateFeeding});
    return device ? Result(frame, device->SetPocketData(documentId, pocket, 1)) : 0;
}

int devfunc038(uint32_t id, uint32_t documentId, uint32_t* length) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetDocumentLength(%d,%d,0x%08x)", static_cast<int>(id),
                     static_cast<int>(documentId), Hex(length));
    if (!frame) return 0;
    if (!length) return frame.InvalidParameter();
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateFeeding});
    return device ? Result(frame, device->ReturnDocumentLength(documentId, length)) : 0;
}

int devfunc039(uint32_t id, char* buffer, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetMicrCodeline(%d,0x%08x,%d)", static_cast<int>(id), Hex(buffer),
                     static_cast<int>(size));
    if (!frame) return 0;
    if (!buffer) return frame.InvalidParameter();
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateOnLine, kDeviceStateFeeding});
    return device ? Result(frame, device->GetMicrCodeline(buffer, size)) : 0;
}

int devfunc019(uint32_t id, unsigned char pocket) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetMaxPocket(%u,%d)", id, pocket);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateChangeParameters, kDeviceStateOffLine});
    return device ? Result(frame, device->SetMaxPocket(pocket)) : 0;
}

int devfunc102(uint32_t id, uint32_t* status) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetFullPocketStatus(%d,0x%08x)", static_cast<int>(id), Hex(status));
    if (!frame) return 0;
    if (!status) return frame.InvalidParameter();
    *status = 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateOnLine, kDeviceStateFeeding});
    return device ? Result(frame, device->GetFullPocketStatus(status)) : 0;
}
