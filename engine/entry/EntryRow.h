// An exported entry as one row of data: its name, its entry line, the lock, the device states
// it works in, the order of its checks, the argument checks, the operation and what its result
// means. The entry frame (EntryFrame.h) runs the shared prologue once from the row; an export
// is one line that hands its arguments to its row. A family names its device object once, in
// the form of DeviceEntryOf its rows use.
#pragma once

#include <cstdint>
#include <type_traits>

#include "entry/EntryFrame.h"

namespace entry_detail {

template <typename R>
R Nothing() {
    if constexpr (!std::is_void_v<R>) return R{};
}

template <typename... A>
void WriteLine(const EntryFrame& frame, const A&... args) {
    if (frame.Spec().line) frame.WriteLine({LineValueOf(args)...});
}

}  // namespace entry_detail

// A device entry of a family whose device object is `Device`: R(id, A...). Its checks see the
// frame (with the device once the object check passed); its operation gets the device.
template <typename Device, typename R, typename... A>
struct DeviceEntryOf {
    using Function = R(uint32_t, A...);

    EntrySpec spec;
    bool (*check)(EntryFrame&, A...) = nullptr;            // the argument checks; null: none
    R (*operation)(EntryFrame&, Device&, A...) = nullptr;  // null: none in this engine
    void (*line)(EntryFrame&, uint32_t, A...) = nullptr;   // an entry line of its own, in place of spec.line

    R operator()(uint32_t id, A... args) const {
        EntryFrame frame(spec);
        if (!frame) return entry_detail::Nothing<R>();
        const auto valid = [&] { return !check || check(frame, args...); };
        const auto writeLine = [&] {
            if (line) line(frame, id, args...);
            else entry_detail::WriteLine(frame, id, args...);
        };
        if (spec.order == CheckOrder::ArgumentsBeforeLine) {
            if (!valid()) return static_cast<R>(frame.InvalidParameter());
            writeLine();
        } else {
            writeLine();
            if (spec.order == CheckOrder::ArgumentsFirst && !valid()) return static_cast<R>(frame.InvalidParameter());
        }
        IEntryDevice* device = frame.Find(id);
        if (!device) return entry_detail::Nothing<R>();
        if (spec.order == CheckOrder::StateThenArguments) {
            if (!frame.Admitted()) return static_cast<R>(frame.InvalidState());
            if (!valid()) return static_cast<R>(frame.InvalidParameter());
        } else {
            if (spec.order == CheckOrder::ArgumentsThenState && !valid())
                return static_cast<R>(frame.InvalidParameter());
            if (!frame.Admitted()) return static_cast<R>(frame.InvalidState());
        }
        if (!operation) return static_cast<R>(frame.Finish(0));
        return static_cast<R>(frame.Finish(operation(frame, static_cast<Device&>(*device), args...)));
    }
};

// An entry of the engine that names no device: R(A...). Only its argument checks run.
template <typename R, typename... A>
struct EngineEntry {
    using Function = R(A...);

    EntrySpec spec;
    bool (*check)(EntryFrame&, A...) = nullptr;
    R (*operation)(EntryFrame&, A...) = nullptr;

    R operator()(A... args) const {
        EntryFrame frame(spec);
        if (!frame) return entry_detail::Nothing<R>();
        entry_detail::WriteLine(frame, args...);
        if (check && !check(frame, args...)) {
            frame.InvalidParameter();
            return entry_detail::Nothing<R>();
        }
        if constexpr (std::is_void_v<R>) operation(frame, args...);
        else return static_cast<R>(frame.Finish(operation(frame, args...)));
    }
};
