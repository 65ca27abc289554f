// The main of the umockdev test programs: it starts the program again under umockdev's preload
// library when needed, serves the simulated scanners on the emulated USB bus for the whole run,
// and has the fixtures reach them through the USB kit's libusb back end.
#include <gtest/gtest.h>

#include <memory>

#include "EmulatedBusMain.h"
#include "UmockdevProcess.h"
#include "support/TestUsbBackend.h"

namespace sorvel::test {

namespace {

std::unique_ptr<EmulatedUsbBus> g_bus;

class EmulatedBusEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        g_bus = std::make_unique<EmulatedUsbBus>();
        SetTestUsbBackend("libusb");
    }
    void TearDown() override { g_bus.reset(); }
};

// Each test starts on a bus that has caught up with the scanners the last one unplugged.
class SettleBeforeEachTest final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        if (g_bus) g_bus->Settle();
    }
};

}  // namespace

EmulatedUsbBus& EmulatedBus() { return *g_bus; }

}  // namespace sorvel::test

int main(int argc, char** argv) {
    if (!sorvel::test::UnderUmockdevPreload()) return sorvel::test::RestartUnderUmockdev(argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new sorvel::test::EmulatedBusEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new sorvel::test::SettleBeforeEachTest);
    return RUN_ALL_TESTS();
}
