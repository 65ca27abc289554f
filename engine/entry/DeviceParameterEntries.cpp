// The engine's device entries for the device state, the parameters, the sorter parameters of
// the firmware, the speed and the scanner's features, each inside the entry frame.
#include "entry/DeviceEntries.h"
#include "entry/EntryFrame.h"

namespace {

// Lets the host move the device between states and read or write its settings, speed and features.
// An entry opens a frame, gets the device, usually with a state check, and calls one device
// method. The state links the entries: ChangeParameters puts the device in the state that the
// device and processing parameters require, and OnLine asks it to go on line. Hex cuts a pointer
// to 32 bits, so its result is fit for log text only and must not be turned back into a pointer.
unsigned Hex(const void* pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

constexpr std::initializer_list<uint32_t> kParameterStates = {kDeviceStateChangeParameters};
constexpr std::initializer_list<uint32_t> kIdleStates = {kDeviceStateChangeParameters, kDeviceStateOnLine,
                                                         kDeviceStateOffLine};

}  // namespace

int devfunc016(uint32_t id, int documentsPerMinute) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetMaxDPM(%u,%d)", id, documentsPerMinute);
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kIdleStates);
    // The entry sets no range for the speed; the device accepts or refuses the value.
    return device ? Result(frame, device->SetMaxDpm(documentsPerMinute)) : 0;
}

int devfunc017(uint32_t id, int* documentsPerMinute) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetMaxDPM(%u,0x%08x)", id, Hex(documentsPerMinute));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kIdleStates);
    return device ? device->GetMaxDpm(documentsPerMinute) : 0;
}

int devfunc023(uint32_t id, unsigned short parameter, unsigned short value) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetSorterParameter(%u,%u,%u)", id, parameter, value);
    if (!frame) return 0;
    // Unlike the other settings, the firmware's sorter parameters can also be written while the
    // device is still starting up, but not while it is feeding.
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateStartingUp, kDeviceStateChangeParameters,
                                                 kDeviceStateOnLine, kDeviceStateOffLine});
    return device ? Result(frame, device->SendSorterParameter(parameter, value)) : 0;
}

int devfunc024(uint32_t id, unsigned short parameter, _AParameter* record) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetSorterParameter(%d,%d,0x%08x)", static_cast<int>(id), parameter,
                     Hex(record));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, {kDeviceStateStartingUp, kDeviceStateChangeParameters,
                                                 kDeviceStateOnLine, kDeviceStateOffLine});
    if (!device) return 0;
    // The state was checked first, so a null record is reported only for a device in an accepted
    // state.
    if (!record) return frame.InvalidParameter();
    return Result(frame, device->GetSorterParameter(parameter, record));
}

// The record is passed by value: the device works from this call's copy, and the logged address is
// that of the copy.
int devfunc025(uint32_t id, _DeviceParameters record) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetDeviceParameters(%d,0x%08x)", static_cast<int>(id), Hex(&record));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kParameterStates);
    return device ? Result(frame, device->SetDeviceParameters(record)) : 0;
}

int devfunc026(uint32_t id, _DeviceParameters* record) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetDeviceParameters(%d,0x%08x)", static_cast<int>(id), Hex(record));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kParameterStates);
    if (!device) return 0;
    if (!record) return frame.InvalidParameter();
    return Result(frame, device->GetDeviceParameters(record));
}

int devfunc027(uint32_t id, uint32_t* state) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetDeviceState(%d,0x%08x)", static_cast<int>(id), Hex(state));
    if (!frame) return 0;
    // The plain lookup has no state check, as the state must be readable whatever it is.
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    if (!state) return frame.InvalidParameter();
    *state = device->GetDeviceState();
    frame.Log(__LINE__, LOG_RETURN, "Device State : %d", static_cast<int>(*state));
    return 1;
}

int devfunc031(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, true, "OnLine(%d)", static_cast<int>(id));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kIdleStates);
    if (!device) return 0;
    // Going on line can fail in the device, and the state line below is logged only after it has
    // succeeded.
    if (!device->OnLine()) return frame.OperationFailed();
    frame.Log(__LINE__, LOG_RETURN, "DeviceState : DeviceOnLine");
    return 1;
}

int devfunc032(uint32_t id) {
    EntryFrame frame(__FILE__, __LINE__, true, "ChangeParameters(%d)", static_cast<int>(id));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kIdleStates);
    if (!device) return 0;
    // The state is set directly with no result to test, so once the state check has passed this
    // entry succeeds.
    device->SetDeviceState(kDeviceStateChangeParameters, __LINE__, 1);
    frame.Log(__LINE__, LOG_RETURN, "DeviceState : DeviceChangeParameters");
    return 1;
}

int devfunc053(uint32_t id, uint32_t feature, void* value, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, true, "GetDeviceFeature(%u,%u,0x%08x,%u)", id, feature, Hex(value), size);
    if (!frame) return 0;
    CSorterDevice* device = frame.Device(id);
    if (!device) return 0;
    // Feature 61 is the last one accepted and 62 is refused. These checks stand before the state
    // check, so bad arguments are reported in any state.
    if (feature > 61 || !value || size == 0) return frame.InvalidParameter();
    if (!EntryFrame::InState(*device, {kDeviceStateChangeParameters, kDeviceStateOnLine}))
        return frame.InvalidState(*device, id);
    return device->GetFeature(feature, value, size);
}

int devfunc075(uint32_t id, uint32_t documentType, uint32_t parameter, void* value, uint32_t size) {
    EntryFrame frame(__FILE__, __LINE__, true, "SetProcessingParameter(%u,%u,%u,%u)", id, documentType, parameter,
                     Hex(value));
    if (!frame) return 0;
    CSorterDevice* device = DeviceIn(frame, id, kParameterStates);
    if (!device) return 0;
    // Document types run from 0 to 3 and parameters from 0 to 134. The value and size are not
    // tested here and go on to the device, whose result is returned unchanged.
    if (documentType >= 4 || parameter >= 135) return frame.InvalidParameter();
    return device->SetProcessingParameter(documentType, parameter, value, size);
}
