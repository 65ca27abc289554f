// The scanner-command seam's exchanges: one request under the command mutex, or a request with
// the bulk transfer it starts under the command and bulk-data mutexes; a failure is reported
// once, as a failed command naming its call, after the mutexes are let go.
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
    bool bulkLockedDuringRequest = false;
    // The bulk transfer: its answer, the bytes a read brings, and what it saw.
    bool bulkAnswer = true;
    DWORD delivered = 0;
    int bulks = 0;
    DWORD pipe = 0, bulkLength = 0, bulkTransfer = 0;
    bool bothLockedDuringBulk = false;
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
        bulkLockedDuringRequest = !FreeForOthers(bulk_);
        return answer;
    }
    bool ReadBulkInto(void*, uint32_t size, uint32_t transfer, DWORD, DWORD* got) override {
        Bulk(0, size);
        bulkTransfer = transfer;
        *got = delivered;
        return bulkAnswer;
    }
    bool WriteBulk(DWORD p, const void*, DWORD n, DWORD) override {
        Bulk(p, n);
        return bulkAnswer;
    }
    void CommandFailed(const char* callText) override {
        ++failures;
        failureText = callText ? callText : "(none)";
        lockedDuringFailure = !FreeForOthers(command_) || !FreeForOthers(bulk_);
    }
    void SendDeviceErrorTrap(int32_t, const char*) override {}
    int SetDeviceError(uint32_t, int) override { return 1; }
    int ReadSorterStatus(int, uint32_t*) override { return 0; }
    int ReadAcquiredData(uint8_t, uint32_t, void*, uint32_t, uint32_t*) override { return 0; }
    int FPGARs232Write(const void*, uint32_t) override { return 0; }
    bool PauseUnlessShutDown(DWORD) const override { return true; }

private:
    void Bulk(DWORD p, DWORD n) {
        ++bulks;
        pipe = p;
        bulkLength = n;
        bothLockedDuringBulk = !FreeForOthers(command_) && !FreeForOthers(bulk_);
    }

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

TEST(ScannerCommands, ARequestAndItsBulkTransferGoUnderBothMutexesAndAFailureIsReportedOnceAfterThem) {
    struct Case {
        const char* what;
        bool write;
        bool answer;      // the request's
        bool bulkAnswer;  // the bulk transfer's
        DWORD delivered;  // the bytes a read brings
        bool counted;     // the caller takes the count of a read
        bool result;
    };
    const Case cases[] = {
        {"whole read", false, true, true, 16, false, true},
        {"short read", false, true, true, 10, false, false},
        {"short read, counted", false, true, true, 10, true, true},
        {"read refused", false, false, true, 16, false, false},
        {"bulk read failed", false, true, false, 16, false, false},
        {"write", true, true, true, 0, false, true},
        {"write refused", true, false, true, 0, false, false},
        {"bulk write failed", true, true, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingScanner scanner;
        scanner.answer = c.answer;
        scanner.bulkAnswer = c.bulkAnswer;
        scanner.delivered = c.delivered;
        uint8_t header[5] = {};
        uint8_t data[16] = {};
        DWORD got = 99;
        const bool result =
            c.write
                ? scanner.RequestBulkWrite(52, 3, 9, header, sizeof header, 6, data, sizeof data, 500, "Exchange(1)")
                : scanner.RequestBulkRead(52, 3, 9, data, sizeof data, 500, "Exchange(1)", c.counted ? &got : nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(scanner.requests, 1);
        EXPECT_TRUE(scanner.out);
        EXPECT_EQ(scanner.request, 52);
        EXPECT_EQ(scanner.value, 3u);
        EXPECT_EQ(scanner.index, 9u);
        EXPECT_EQ(scanner.length, c.write ? sizeof header : 0u);
        EXPECT_TRUE(scanner.lockedDuringRequest);
        EXPECT_TRUE(scanner.bulkLockedDuringRequest);
        // The bulk transfer follows only an answered request, under both mutexes still.
        EXPECT_EQ(scanner.bulks, c.answer ? 1 : 0);
        if (c.answer) {
            EXPECT_TRUE(scanner.bothLockedDuringBulk);
            EXPECT_EQ(scanner.pipe, c.write ? 6u : 0u);
            EXPECT_EQ(scanner.bulkLength, sizeof data);
            if (!c.write) {
                EXPECT_EQ(scanner.bulkTransfer, sizeof data);
            }
        }
        if (c.counted) {
            EXPECT_EQ(got, c.delivered);
        }
        EXPECT_EQ(scanner.failures, c.result ? 0 : 1);
        EXPECT_EQ(scanner.failureText, c.result ? "" : "Exchange(1)");
        EXPECT_FALSE(scanner.lockedDuringFailure);
        EXPECT_TRUE(FreeForOthers(scanner.CommandMutex()));
        EXPECT_TRUE(FreeForOthers(scanner.BulkDataMutex()));
    }
}

}  // namespace
}  // namespace sorvel::test
