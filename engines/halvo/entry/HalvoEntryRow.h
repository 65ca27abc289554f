// The rows of the Halvo engine's entries: the entry frame's rows without the engine-wide lock
// (the engine takes none around its entries), over the frame's device, and the frame's
// application object as this engine's own.
#pragma once

#include "entry/EntryRow.h"
#include "halvo/entry/SorterDllApp.h"

namespace halvo {

// The rows see the frame's device as it is: the Halvo device object in this engine, another
// kind in an engine built on the branch.
template <typename R, typename... A>
using DeviceEntry = DeviceEntryOf<IEntryDevice, R, A...>;

// A row's operation on a device object of kind D, written OnDeviceOf<D, [](EntryFrame&, D&,
// A...) { ... }>; on a device of another kind it answers 0 (R{}), as a row without operation.
template <typename D, typename F>
struct OnDevice;
template <typename D, typename R, typename... A>
struct OnDevice<D, R (*)(EntryFrame&, D&, A...)> {
    template <R (*F)(EntryFrame&, D&, A...)>
    static R Call(EntryFrame& frame, IEntryDevice& device, A... args) {
        D* d = dynamic_cast<D*>(&device);
        return d ? F(frame, *d, args...) : R{};
    }
};
template <typename D, auto F>
constexpr auto OnDeviceOf = &OnDevice<D, decltype(+F)>::template Call<+F>;
// The same on the Halvo device object.
template <auto F>
constexpr auto Halvo = OnDeviceOf<CSorterDevice, F>;

// A row's spec without the engine-wide lock.
constexpr EntrySpec Row(EntrySpec spec) {
    spec.locked = false;
    return spec;
}

// A row whose state is checked before its arguments (the engine's usual order).
constexpr EntrySpec StateFirst(const char* name, const char* line, StateSet states) {
    return Row({.name = name, .line = line, .states = states, .order = CheckOrder::StateThenArguments});
}
// A row whose arguments are checked before its state (after the identifier and the device
// object), with what its result means.
constexpr EntrySpec ArgumentsFirst(const char* name, const char* line, StateSet states,
                                   ResultMode result = ResultMode::OneOr14) {
    return Row(
        {.name = name, .line = line, .states = states, .order = CheckOrder::ArgumentsThenState, .result = result});
}

// A row whose operation's result is the entry's, the API error left to the operation.
constexpr EntrySpec ResultAsIs(EntrySpec spec) {
    spec.result = ResultMode::AsIs;
    return spec;
}

// The check of an entry whose only argument to check is an out pointer.
template <typename T>
bool Out(EntryFrame&, T* out) {
    return out != nullptr;
}

// The frame's application object: this engine's (a Halvo one, or one of an engine built on
// the Halvo branch), the only one the frame is given here.
inline CSorterDllApp& HalvoApp(const EntryFrame& frame) { return static_cast<CSorterDllApp&>(frame.App()); }

// Whether the machine is set up for service, which rewriting the scanner's factory data needs;
// a refusal is logged under the entry's name and reported as the operation's failure (API
// error 14).
bool InServiceMode(EntryFrame& frame, const char* entry);

}  // namespace halvo
