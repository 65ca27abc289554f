// A host of the device API library with one simulated page scanner, for the tests that follow
// what the scanner receives: the requests it took, each as its direction, request, wValue,
// wIndex, wLength and the data of an OUT request.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sim/Simulator.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {

inline const std::string kPageKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
inline constexpr uint8_t kPageOut = 0x40;
inline constexpr uint8_t kPageIn = 0xC0;

struct Seen {
    uint8_t type;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
    std::vector<uint8_t> data = {};
    bool operator==(const Seen&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Seen& s) {
    out << (s.type == kPageOut ? "OUT " : "IN ") << int(s.request) << " v" << s.value << " i" << s.index << " l"
        << s.length;
    if (!s.data.empty()) {
        out << " {";
        for (size_t i = 0; i < std::min<size_t>(s.data.size(), 28); ++i) out << (i ? "," : "") << int(s.data[i]);
        out << (s.data.size() > 28 ? ",...}" : "}");
    }
    return out;
}

// Little-endian 16-bit words as the bytes of a request's data.
inline std::vector<uint8_t> Le16(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    return bytes;
}

class PageScannerHost : public ScannerHost {
protected:
    ~PageScannerHost() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    template <typename F>
    auto Scanner(F&& f) {
        return sim::Simulator::Instance().Find(scanner_)->Inspect(std::forward<F>(f));
    }
    // The requests of `requests` the scanner received since the last call.
    std::vector<Seen> Received(const std::vector<uint8_t>& requests) {
        return Scanner([&](sim::CommonState& s) {
            std::vector<Seen> seen;
            for (const sim::ControlRecord& r : s.requests) {
                if (std::find(requests.begin(), requests.end(), r.setup.bRequest) == requests.end()) continue;
                seen.push_back(
                    {r.setup.bmRequestType, r.setup.bRequest, r.setup.wValue, r.setup.wIndex, r.setup.wLength, r.data});
            }
            s.requests.clear();
            return seen;
        });
    }

    Device device_;
    uint64_t scanner_ = 0;
};

}  // namespace sorvel::test
