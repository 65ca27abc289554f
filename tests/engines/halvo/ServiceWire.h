// The control requests a simulated scanner of the Halvo branch saw, as the service tests of its
// engines pin them: request, value, index, length and, where a case gives it, the data stage.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "sim/Simulator.h"

namespace sorvel::test {

struct Wire {
    uint8_t request;
    uint16_t value, index, length;
    std::vector<uint8_t> data = {};  // the data stage of an OUT request, when pinned

    friend bool operator==(const Wire& a, const Wire& b) {
        return a.request == b.request && a.value == b.value && a.index == b.index && a.length == b.length;
    }
    friend std::ostream& operator<<(std::ostream& os, const Wire& w) {
        return os << "{" << int(w.request) << ", " << w.value << ", " << w.index << ", " << w.length << "}";
    }
};

// The control requests scanner `serial` saw since the last call, but the idle poll's status
// reads (request 34).
inline std::vector<Wire> TakeWire(uint32_t serial) {
    std::vector<sim::ControlRecord> seen = sim::Simulator::Instance().FindSerial(serial)->Inspect(
        [](sim::CommonState& s) { return std::exchange(s.requests, {}); });
    std::vector<Wire> wire;
    for (const sim::ControlRecord& r : seen)
        if (r.setup.bRequest != 34)
            wire.push_back({r.setup.bRequest, r.setup.wValue, r.setup.wIndex, r.setup.wLength, r.data});
    return wire;
}

// `seen` is `expected`, in order, with the data stages that `expected` pins.
inline void ExpectWire(const std::vector<Wire>& seen, const std::vector<Wire>& expected) {
    EXPECT_THAT(seen, ::testing::ElementsAreArray(expected));
    for (size_t i = 0; i < std::min(seen.size(), expected.size()); ++i)
        if (!expected[i].data.empty()) {
            EXPECT_EQ(seen[i].data, expected[i].data) << i;
        }
}

}  // namespace sorvel::test
