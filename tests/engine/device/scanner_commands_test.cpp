// The scanner-command seam's one-request command: the request goes out under the command mutex,
// and a failure is reported once, as a failed command naming its call, after the mutex is let go.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "device/ScannerCommands.h"

namespace sorvel::test {
namespace {

// Whether a thread other than the caller can take `mutex` now.
bool FreeForOthers(platform::RecursiveMutex& mutex) {
    bool taken = false;
    std::thread other([&] {
        taken = mutex.try_lock();
        if (taken) mutex.unlock();
    });
    other.join();
    return taken;
}

class RecordingScanner final : public ScannerCommands {
public:
    bool answer = true;
    // What the request and the failure report saw.
    int requests = 0;
    BYTE request = 0;
    DWORD value = 0, index = 0, length = 0;
    bool out = false;
    bool lockedDuringRequest = false;
    int failures = 0;
    std::string failureText;
    bool lockedDuringFailure = false;

    uint32_t LogSerial() const override { return 1; }
    uint32_t FirmwareVersion() const override { return 0; }
    platform::RecursiveMutex& CommandMutex() override { return command_; }
    platform::RecursiveMutex& BulkDataMutex() override { return bulk_; }
    bool VendorRequest(bool o, BYTE r, DWORD v, DWORD i, void*, DWORD n, DWORD*) override {
        ++requests;
        out = o;
        request = r;
        value = v;
        index = i;
        length = n;
        lockedDuringRequest = !FreeForOthers(command_);
        return answer;
    }
    bool ReadBulkInto(void*, uint32_t, uint32_t, DWORD, DWORD*) override { return false; }
    bool WriteBulk(DWORD, const void*, DWORD, DWORD) override { return false; }
    void CommandFailed(const char* callText) override {
        ++failures;
        failureText = callText ? callText : "(none)";
        lockedDuringFailure = !FreeForOthers(command_);
    }
    void SendDeviceErrorTrap(int32_t, const char*) override {}
    int SetDeviceError(uint32_t, int) override { return 1; }
    int ReadSorterStatus(int, uint32_t*) override { return 0; }
    int ReadAcquiredData(uint8_t, uint32_t, void*, uint32_t, uint32_t*) override { return 0; }
    int FPGARs232Write(const void*, uint32_t) override { return 0; }
    bool PauseUnlessShutDown(DWORD) const override { return true; }

private:
    platform::RecursiveMutex command_;
    platform::RecursiveMutex bulk_;
};

TEST(ScannerCommands, OneRequestGoesUnderTheCommandMutexAndAFailureIsReportedOnceAfterIt) {
    struct Case {
        bool answer;
        const char* callText;
        int failures;
        const char* reported;
    };
    const Case cases[] = {
        {true, "SendDPM(250)", 0, ""},
        {false, "SendDPM(250)", 1, "SendDPM(250)"},
        {false, nullptr, 1, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callText ? c.callText : "no call text");
        RecordingScanner scanner;
        scanner.answer = c.answer;
        uint8_t data[2] = {};
        EXPECT_EQ(scanner.VendorCommand(true, 115, 1, 7, data, sizeof data, c.callText), c.answer);
        EXPECT_EQ(scanner.requests, 1);
        EXPECT_TRUE(scanner.out);
        EXPECT_EQ(scanner.request, 115);
        EXPECT_EQ(scanner.value, 1u);
        EXPECT_EQ(scanner.index, 7u);
        EXPECT_EQ(scanner.length, 2u);
        EXPECT_TRUE(scanner.lockedDuringRequest);
        EXPECT_EQ(scanner.failures, c.failures);
        EXPECT_EQ(scanner.failureText, c.reported);
        EXPECT_FALSE(scanner.lockedDuringFailure);
        EXPECT_TRUE(FreeForOthers(scanner.CommandMutex()));
    }
}

}  // namespace
}  // namespace sorvel::test
