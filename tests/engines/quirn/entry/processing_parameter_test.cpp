// SetDocProcessingParam through its entry: the value is taken in the size the host gives,
// from one to four bytes, never more; a size no entry of the table can take is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>
#include <ostream>

#include "support/engine/ServiceHost.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "quirn/entry/DeviceEntries.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kCheque = 0;
constexpr uint32_t kMicrFontEntry = 1;  // 0 to 8

struct SizeCase {
    const char* what;
    uint8_t bytes[8];  // what the host's pointer shows; only `size` of them are its value
    uint32_t size;
    int result;
    uint32_t stored;  // the cheque type's code-line font afterwards
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.what; }

// The bytes after a one- or two-byte value are the host's, not the parameter's.
const SizeCase kSizes[] = {
    {"one byte", {1, 0xEE, 0xEE, 0xEE}, 1, 1, 1},
    {"two bytes", {1, 0, 0xEE, 0xEE}, 2, 1, 1},
    {"four bytes", {1, 0, 0, 0}, 4, 1, 1},
    {"no bytes", {1, 0, 0, 0}, 0, 0, 2},
    {"eight bytes", {1, 0, 0, 0, 0, 0, 0, 0}, 8, 0, 2},
};

class ProcessingParameter : public ServiceHost, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ProcessingParameter, TakesTheValueInTheSizeTheHostGives) {
    const SizeCase& c = GetParam();
    SetState(kDeviceStateChangeParameters);
    DWORD automatic = 2;
    ASSERT_EQ(devfunc075(kId, kCheque, kMicrFontEntry, &automatic, sizeof automatic), 1);
    uint8_t value[8];
    std::copy(std::begin(c.bytes), std::end(c.bytes), value);
    EXPECT_EQ(devfunc075(kId, kCheque, kMicrFontEntry, value, c.size), c.result);
    EXPECT_EQ(device_->DocTypeRecord(kCheque).MicrFont, c.stored);
    if (!c.result) {
        EXPECT_EQ(device_->GetDeviceError(), kDeviceErrorWrongParameters);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProcessingParameter, ::testing::ValuesIn(kSizes), [](const auto& info) {
    std::string name = info.param.what;
    for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

}  // namespace
}  // namespace sorvel::test
