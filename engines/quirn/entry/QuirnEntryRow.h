// The rows of this engine's entries: the entry frame's device rows over the Quirn device
// object, and the frame's application object and device as this engine's own.
#pragma once

#include "entry/EntryRow.h"
#include "quirn/entry/SorterDllApp.h"

template <typename R, typename... A>
using DeviceEntry = DeviceEntryOf<CSorterDevice, R, A...>;

// The frame's application object: this engine's, the only one the frame is given here.
inline CSorterDllApp& QuirnApp(const EntryFrame& frame) { return static_cast<CSorterDllApp&>(frame.App()); }
// The frame's checked device; null before the device object check passed.
inline CSorterDevice* QuirnDevice(const EntryFrame& frame) { return static_cast<CSorterDevice*>(frame.Device()); }
