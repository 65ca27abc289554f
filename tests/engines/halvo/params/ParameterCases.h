// The device-parameter records of the Halvo checks, each with the facts of the device it
// goes to: accepted with the acquisition it derives, or refused with the text of its trap. The
// parameters' own test runs every case; the test through the API runs those whose facts a
// simulated scanner has.
#pragma once

#include <functional>
#include <vector>

#include "common/DeviceParameters.h"
#include "device/ImageFormatRules.h"
#include "halvo/params/HalvoParameters.h"

namespace sorvel::test {

inline constexpr const char* kOutOfRange = "SetDeviceParameters: Device Parameters out of range";

inline ImageSpec Image(DWORD format, DWORD dpi = 200, DWORD quality = 75) {
    return ImageSpec{format, 0, dpi, 256, quality};
}

// JPEG grey on both sides at 200 dpi, magnetic reading and printer off.
inline _DeviceParameters BaseRecord() {
    _DeviceParameters r{};
    r.MicrRejectSymbol = '?';
    r.ImgF1 = Image(2);
    r.ImgR1 = Image(2);
    r.FeedingMode = 1;
    return r;
}

inline SnippetSpec Snippet(DWORD enable, bool front, DWORD colour = 0) {
    SnippetSpec s{};
    s.Enable = enable;
    s.Front = front ? 1 : 0;
    s.Width = s.Height = 100;
    s.Color = colour;
    return s;
}

struct ParameterCase {
    const char* name;
    std::function<void(_DeviceParameters&, halvo::ParameterFacts&)> set;
    const char* refusal;  // null: accepted
    halvo::Acquisition acquired;
};

// Each case is set on BaseRecord() and default facts.
const std::vector<ParameterCase>& ParameterCases();

// True when the checks see the two devices alike.
bool SameFacts(const halvo::ParameterFacts& a, const halvo::ParameterFacts& b);

}  // namespace sorvel::test
