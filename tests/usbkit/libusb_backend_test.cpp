// The kit's libusb back end on the emulated bus: what only this path shows.
#include <gtest/gtest.h>

#include "EmulatedBusMain.h"
#include "SimBus.h"

namespace sorvel::test {
namespace {

class LibusbBackend : public SimBusTest {};

TEST_F(LibusbBackend, FindsTheScannerThroughSysfs) {
    const uint64_t id = Attach(4711);
    ASSERT_TRUE(EmulatedBus().Settle());
    OpenDriver();
    EXPECT_EQ(WaitForListed(1), (std::vector<std::string>{"000004711"}));
    auto device = Connect("000004711", Path::Direct);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->ReadSorterStatus(__LINE__), 1);
    EXPECT_EQ(EmulatedBus().Device(id)->Usage().claimed, (std::set<uint32_t>{0}));
}

}  // namespace
}  // namespace sorvel::test
