// What the page-scanner engines' own device entries add to the Halvo branch's rows: a spec with
// another result mode and an operation on the page-scanner device object.
#pragma once

#include "halvo/entry/HalvoEntryRow.h"
#include "page/device/SorterDevice.h"

namespace page {

constexpr EntrySpec WithResult(EntrySpec spec, ResultMode result) {
    spec.result = result;
    return spec;
}

// A row's operation on the page-scanner device object; 0 on a device of another kind.
template <auto F>
constexpr auto Page = halvo::OnDeviceOf<CSorterDevice, F>;

}  // namespace page
