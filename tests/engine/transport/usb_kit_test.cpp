// The USB kit library through its binding: entry points, back-end choice, the libusb back end
// on a machine without scanners, and what a missing library leaves.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TestFolders.h"
#include "transport/SerialNumber.h"
#include "transport/UsbDevice.h"
#include "transport/WdUtils.h"
#include "transport/ws_util.h"

namespace sorvel::test {
namespace {

TEST(UsbKit, BindsEveryEntryPointOrReportsNotImplemented) {
    CWdUtils kit;
    ASSERT_TRUE(kit.IsLoaded()) << kit.LibraryPath();
    EXPECT_STREQ(kit.Stat2Str(WDU_ERR_TRANSACTION), "USB transaction error");
    EXPECT_NE(kit.WD_DriverName(nullptr), nullptr);

    CWdUtils missing("no_such_kit");
    EXPECT_FALSE(missing.IsLoaded());
    WDU_DRIVER_HANDLE driver = nullptr;
    EXPECT_EQ(missing.WDU_Init(&driver, nullptr, 0, nullptr, 1), WDU_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(missing.Stat2Str(0), nullptr);
    missing.WDU_Uninit(driver);  // does nothing
}

TEST(UsbKit, UnknownBackEndRefusesToOpen) {
    setenv("SORVEL_USB", "carrier-pigeon", 1);
    CWdUtils kit;
    const WduMatchEntry match{0x2F4C, 0x0030, 0, 0, 0, 0, 0, 0};
    const WduEventTable events{};
    WDU_DRIVER_HANDLE driver = nullptr;
    EXPECT_EQ(kit.WDU_Init(&driver, &match, 1, &events, 1), WDU_ERR_NO_BACKEND);
}

// No scanner on this machine: the driver layer opens over libusb, lists nothing and closes.
TEST(UsbKit, LibusbBackEndOpensListsNothingAndCloses) {
    TestFolders folders;
    setenv("SORVEL_USB", "libusb", 1);
    ASSERT_TRUE(UsbDevice::openDriver(1));
    char list[kMaxUsbDevices][11];
    DWORD found = 99;
    EXPECT_EQ(UsbDevice::getDevices(&list[0][0], kMaxUsbDevices, &found, nullptr), 1);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(UsbDevice::closeDriver(1, 1), 1);
    EXPECT_FALSE(UsbDevice::IsDriverOpen());
    EXPECT_EQ(UsbDevice::getDevices(&list[0][0], kMaxUsbDevices, &found, nullptr), 0);
}

TEST(SerialNumberText, NineDigitsWithLeadingZeros) {
    char text[11];
    ASSERT_TRUE(FormatSerialNumber(text, sizeof text, 1234));
    EXPECT_STREQ(text, "000001234");
    EXPECT_FALSE(FormatSerialNumber(text, 10, 1234));
    EXPECT_FALSE(FormatSerialNumber(nullptr, 11, 1234));
}

TEST(SocketErrorText, PrefixMessageAndCode) {
    EXPECT_STREQ(GetSocketErrorText("connect", 10061), "connect: Connection refused (10061)");
    EXPECT_STREQ(GetSocketErrorText("", 10054), "Connection reset by peer (10054)");
    EXPECT_STREQ(GetSocketErrorText(nullptr, 12345), "unknown error (12345)");
    errno = ECONNREFUSED;
    EXPECT_STREQ(GetSocketErrorText("send", 0), "send: Connection refused (10061)");
}

}  // namespace
}  // namespace sorvel::test
