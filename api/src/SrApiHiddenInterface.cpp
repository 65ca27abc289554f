// The numbered service exports: each one the door to the engine entry of its name, made from
// the entry table (rows marked Service or Reported), and the three whose call differs.
#include "ExportDoor.h"
#include "NamedParameters.h"

#define SORVEL_EXPORT_Public(slot, exportName, result, parameters)
#define SORVEL_EXPORT_Service(slot, exportName, result, parameters)             \
    result exportName(SORVEL_NAMED parameters) {                                \
        return ThroughDoor<Slot::slot>(#exportName, SORVEL_FORWARD parameters); \
    }
#define SORVEL_EXPORT_Reported SORVEL_EXPORT_Service
#define SORVEL_EXPORT_Own(slot, exportName, result, parameters)
#define SORVEL_SERVICE_EXPORT(slot, entry, exportName, result, parameters, marks, door) \
    SORVEL_EXPORT_##door(slot, exportName, result, parameters)
SORVEL_ENGINE_ENTRIES(SORVEL_SERVICE_EXPORT)
#undef SORVEL_SERVICE_EXPORT

namespace {

bool OnLorixEngine(uint32_t deviceId) {
    const std::optional<DeviceList::Started> device = TheApi()->Resolve(deviceId);
    return device && device->engineType == EngineTypeLorix;
}

}  // namespace

// The Lorix engine's entry takes one result pointer where the export has three: it gets the
// first, and the call matches its parameter list.
int f29(uint32_t DeviceID, uint32_t* first, uint32_t* second, uint32_t* third) {
    if (OnLorixEngine(DeviceID)) return ThroughDoor<Slot::f29_lorix, EntryDoor::Service>("f29", DeviceID, first);
    return ThroughDoor<Slot::f29, EntryDoor::Service>("f29", DeviceID, first, second, third);
}

// The Lorix engine's entry reads the bytes as its jam-document record.
int f30(uint32_t DeviceID, uint32_t value, unsigned char* data) {
    if (OnLorixEngine(DeviceID))
        return ThroughDoor<Slot::f30_lorix, EntryDoor::Service>("f30", DeviceID, value,
                                                                reinterpret_cast<_JamDocumentData*>(data));
    return ThroughDoor<Slot::f30, EntryDoor::Service>("f30", DeviceID, value, data);
}

// Engine-wide: no DeviceID, no lock test, the error cell untouched; nothing while a device is
// selected.
void f100() {
    CApiApp& app = *TheApi();
    if (!app.SelectedSerial().empty()) return;
    const int32_t selected = app.SelectedEngineType();
    if (CDeviceEngine::Call<Slot::f100> reload{app.Binder(selected >= 0 ? selected : 0)}) reload();
}
