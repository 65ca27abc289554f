// The main of the umockdev test programs: it starts the program again under umockdev's preload
// library when needed, serves the simulated scanners on the emulated USB bus for the whole run,
// and has the fixtures reach them through the USB kit's libusb back end.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "EmulatedBusMain.h"
#include "UmockdevProcess.h"
#include "support/TestFolders.h"
#include "support/TestUsbBackend.h"
#include "support/transport/SimBus.h"

extern char** environ;

namespace sorvel::test {

namespace {

std::unique_ptr<EmulatedUsbBus> g_bus;
// How many variables the environment holds once the bus runs. The preload library reads the
// environment on every call it wraps, on whichever thread makes it, and adding a variable may
// move the environment's array under such a read, so none is added from then on.
size_t g_variables = 0;

size_t VariableCount() {
    size_t count = 0;
    while (environ[count]) ++count;
    return count;
}

class EmulatedBusEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // Every variable the fixtures set is there before the bus's threads start, and so is the
        // testbed's: umockdev sets UMOCKDEV_DIR once its worker thread runs, and a variable added
        // then moved the environment's array under a read of that thread (a crash under load).
        TestFolders::ReserveVariables();
        setenv("UMOCKDEV_DIR", "", 0);
        SetTestUsbBackend("libusb");
        SelectTestUsbBackend();
        g_bus = std::make_unique<EmulatedUsbBus>();
        SimBusTest::SetBusSettle([] { return g_bus->Settle(); });
        g_variables = VariableCount();
    }
    void TearDown() override {
        SimBusTest::SetBusSettle(nullptr);
        g_bus.reset();
    }
};

// Each test starts on a bus that has caught up with the scanners the last one unplugged, and
// adds no variable to the environment.
class SettleBeforeEachTest final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        if (g_bus) g_bus->Settle();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        EXPECT_EQ(VariableCount(), g_variables)
            << "a variable was added to the environment while the bus's threads read it";
    }
};

}  // namespace

EmulatedUsbBus& EmulatedBus() { return *g_bus; }

}  // namespace sorvel::test

int main(int argc, char** argv) {
    if (!sorvel::test::UnderUmockdevPreload()) return sorvel::test::RestartUnderUmockdev(argv);
    sorvel::test::BindPreloadedFileFunctions();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new sorvel::test::EmulatedBusEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new sorvel::test::SettleBeforeEachTest);
    return RUN_ALL_TESTS();
}
