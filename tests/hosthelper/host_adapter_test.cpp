// The by-reference adapters reach a simulated scanner through the API: the record set is the
// one the device reports back, later changes to the caller's copy do not reach it, and the
// results and errors are the API's own.
#include <gmock/gmock.h>

#include <cstring>

#include "SorvelApiHlp.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 123456789;

class HostAdapter : public ScannerHost {
protected:
    void StartScanner() {
        Plug(kSerial, 0);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    }
    Device device_;
};

// The API state lives with the process: one test, its cases in turn.
TEST_F(HostAdapter, PassCopiesOfTheCallersRecordsAndGiveTheApisResults) {
    StartScanner();
    _DeviceParameters record{};
    ASSERT_EQ(GetDeviceParameters(device_.Id(), &record), 1);
    record.ImgF1.Resolution = record.ImgF1.Resolution == 200 ? 300 : 200;
    record.MicrEnable = 0;
    const _DeviceParameters sent = record;
    ASSERT_EQ(SetParamsHelp(device_.Id(), &record), 1);

    // The caller changes its record afterwards: the device keeps what it was given.
    record.ImgF1.Resolution = 100;
    record.MicrEnable = 1;
    _DeviceParameters reported{};
    ASSERT_EQ(GetDeviceParameters(device_.Id(), &reported), 1);
    EXPECT_EQ(std::memcmp(&reported, &sent, sizeof sent), 0);

    // Failures are the API's; a null record is refused.
    TakeApiError();
    EXPECT_EQ(SetParamsHelp(device_.Id() + 7, &record), 0);
    EXPECT_EQ(TakeApiError(), static_cast<uint32_t>(ApiErrorInvalidDeviceId));
    EXPECT_EQ(SetParamsHelp(device_.Id(), nullptr), 0);

    // A record the engine refuses gives 0 as the API's own call does.
    _DeviceParameters refused = record;
    refused.ImgF1.Resolution = 123;
    EXPECT_EQ(SetDeviceParameters(device_.Id(), refused), 0);
    EXPECT_EQ(SetParamsHelp(device_.Id(), &refused), 0);

    // The printer data: the font copied, the other arguments as given, to the engine.
    LOGFONTA font{};
    font.lfHeight = 0;
    std::strcpy(font.lfFaceName, "Arial");
    char text[] = "ENDORSED";
    ClearLog();
    const int direct = SendPrinterData(device_.Id(), 0, font, text, 12, nullptr, 0, 0);
    const size_t directLines = Logged("SendPrinterData(1, 0, ");
    ASSERT_GT(directLines, 0u) << "the engine's entry logs the call";
    EXPECT_EQ(SendPrintDataHelp(device_.Id(), 0, &font, text, 12, nullptr, 0, 0), direct);
    EXPECT_EQ(Logged("SendPrinterData(1, 0, "), 2 * directLines) << "the adapter's call reached the engine";
    EXPECT_EQ(SendPrintDataHelp(device_.Id(), 0, nullptr, text, 12, nullptr, 0, 0), 0);
    EXPECT_EQ(Logged("SendPrinterData(1, 0, "), 2 * directLines) << "a null font goes nowhere";
    TakeApiError();
    EXPECT_EQ(SendPrintDataHelp(device_.Id() + 7, 0, &font, text, 12, nullptr, 0, 0), 0);
    EXPECT_EQ(TakeApiError(), static_cast<uint32_t>(ApiErrorInvalidDeviceId));
}

}  // namespace
}  // namespace sorvel::test
