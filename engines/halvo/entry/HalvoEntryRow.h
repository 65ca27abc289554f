// The rows of the Halvo engine's entries: the entry frame's rows without the engine-wide lock
// (the engine takes none around its entries), over the frame's device, and the frame's
// application object as this engine's own.
#pragma once

#include "entry/EntryRow.h"
#include "halvo/entry/SorterDllApp.h"

namespace halvo {

// No Halvo device object exists yet: the rows see the frame's device as it is.
template <typename R, typename... A>
using DeviceEntry = DeviceEntryOf<IEntryDevice, R, A...>;

// A row's spec without the engine-wide lock.
constexpr EntrySpec Row(EntrySpec spec) {
    spec.locked = false;
    return spec;
}

// A row whose state is checked before its arguments (the engine's usual order).
constexpr EntrySpec StateFirst(const char* name, const char* line, StateSet states) {
    return Row({.name = name, .line = line, .states = states, .order = CheckOrder::StateThenArguments});
}
// A row whose arguments are checked before its state.
constexpr EntrySpec ArgumentsFirst(const char* name, const char* line, StateSet states) {
    return Row({.name = name, .line = line, .states = states, .order = CheckOrder::ArgumentsThenState});
}

// The check of an entry whose only argument to check is an out pointer.
template <typename T>
bool Out(EntryFrame&, T* out) {
    return out != nullptr;
}

// The frame's application object: this engine's (a Halvo one, or one of an engine built on
// the Halvo branch), the only one the frame is given here.
inline CSorterDllApp& HalvoApp(const EntryFrame& frame) { return static_cast<CSorterDllApp&>(frame.App()); }

}  // namespace halvo
