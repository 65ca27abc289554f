// The Halvo service operations on the simulated scanner through the USB kit: the requests each
// operation sends, byte for byte, and what it makes of the scanner's replies, its records and
// its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device/ErrorCodes.h"
#include "engines/halvo/HalvoWireBus.h"
#include "halvo/diag/HalvoDiagnostics.h"
#include "halvo/diag/HalvoTrainingSet.h"
#include "support/LogCapture.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

using halvo::CHalvoDiagnostics;

// The tests put the simulated scanner and the owner's settings into a known state, call the
// service operations and compare the recorded requests, returned values, log lines and errors. Two
// owners are involved: owner supplies the status word and settings that the operations ask for,
// while owner_ from the fixture base collects device errors and traps. After a change of the
// simulated firmware version, ReadFwVersion must run again, because the version it keeps decides
// how motor statistics are read and whether their history is saved. TakeRequests empties the
// record, so it is called before a step whose requests are compared.
constexpr uint8_t OUT = kVendorOut;
constexpr uint8_t IN = kVendorIn;
using Seen = SeenRequest;

// Stands in for the device that owns the diagnostics object. The fields are public so that a test
// can change them between calls, and Settings returns a copy, so a change shows only when an
// operation asks again. The overload flag starts as true to make its clearing visible.
class DiagOwner final : public halvo::DiagnosticsOwner {
public:
    uint32_t StatusWord() const override { return status; }
    void ClearSoftwareOverload() override { overload = false; }
    halvo::DiagnosticsSettings Settings() const override { return settings; }

    uint32_t status = 0;
    bool overload = true;
    halvo::DiagnosticsSettings settings;
};

// Low byte first whatever the host's own order: 0x1234 becomes 34 12.
std::vector<uint8_t> Le16(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    return bytes;
}

// Takes a vector so that callers can brace either values or two pointers. With two pointers, as in
// Le32({tables, tables + 16}), the braces pick the vector's range constructor and give the sixteen
// words between them.
std::vector<uint8_t> Le32(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
    return bytes;
}

// Overwrites four bytes in place, low byte first. The block must already reach offset + 4, since
// nothing here grows it.
void Put32(std::vector<uint8_t>& block, uint32_t offset, uint32_t value) {
    for (int b = 0; b < 4; ++b) block[offset + b] = static_cast<uint8_t>(value >> (8 * b));
}

class HalvoDiagnostics : public HalvoWireTest {
protected:
    HalvoDiagnostics() : diag_(*commands_, owner) {
        halvo::MotorControlValues& m = owner.settings.motor;
        // The speed TestMotor falls back on when its caller gives 0.
        m.p1FullSpeed = 450;
        // The first gain is wider than 16 bits on purpose: the motor test request carries it as
        // 0x11.
        m.table1Gains = {0x10011, 0x22, 0x33, 0x44};
        // Each word tells its own place: 0x203 is word 3 of table 2. A word sent from the wrong
        // table or position therefore fails the comparison.
        for (uint32_t t = 0; t < 3; ++t)
            for (uint32_t w = 0; w < halvo::kMotorTableWords; ++w) m.tables[t][w] = 0x100 * t + w;
        m.p1StopAfter = true;
        m.flipScanner = true;
        m.p1StopFromFrontNip = false;
        owner.settings.ultrasonic = {1, 0x11223344, 0x5566, 0x77};
        Scanner([](sim::HalvoScannerState& s) {
            s.firmwareVersion = 0x02010203;
            // Byte i holds the low eight bits of i, so the pattern starts again at offset 256; the
            // word at offset 524 (0x20C) reads 0x0F0E0D0C.
            for (uint32_t i = 0; i < 528; ++i) s.manufacturing[i] = static_cast<uint8_t>(i);
            return 0;
        });
        // Drops what the set-up has recorded so far, so that a test starts with an empty record.
        TakeRequests();
    }

    // The requests of `call`, which must succeed, against `want`.
    void ExpectRequests(const char* name, const std::function<int()>& call, const std::vector<Seen>& want) {
        SCOPED_TRACE(name);
        // Requests of the step before would otherwise be counted with those of this call.
        TakeRequests();
        EXPECT_EQ(call(), 1);
        ExpectSeen(TakeRequests(), want);
    }

    // A refusal before any word to the scanner.
    void ExpectRefused(const char* name, const std::function<int()>& call, uint32_t error) {
        SCOPED_TRACE(name);
        TakeRequests();
        // Cleared first, so that an expected error of 0 really means that this refusal set no
        // code.
        owner_->deviceError = 0;
        EXPECT_EQ(call(), 0);
        EXPECT_EQ(owner_->deviceError, error);
        EXPECT_TRUE(TakeRequests().empty());
    }

    // Declared before diag_, which is constructed with a reference to it: members are built in the
    // order of declaration and destroyed in reverse.
    DiagOwner owner;
    CHalvoDiagnostics diag_;
    LogCapture log_;
};

TEST_F(HalvoDiagnostics, EveryOperationSendsItsRequestsByteForByte) {
    static uint8_t block[64];
    static const uint16_t kProfile[7] = {1, 2, 3, 4, 5, 6, 7};
    static const uint16_t kCis[8] = {0x8001, 10, 20, 30, 40, 0x1234, 600, 7};
    static const uint32_t kSwitches[6] = {1, 0, 1, 0, 1, 1};
    static uint32_t tables[48];
    // All 48 words differ, so swapped or shifted blocks of sixteen show up in the comparison.
    for (uint32_t i = 0; i < 48; ++i) tables[i] = 0x01000000 * i + i;
    std::vector<uint32_t> table0(halvo::kMotorTableWords), table1(halvo::kMotorTableWords),
        table2(halvo::kMotorTableWords);
    for (uint32_t w = 0; w < halvo::kMotorTableWords; ++w) {
        table0[w] = w;
        table1[w] = 0x100 + w;
        table2[w] = 0x200 + w;
    }
    // UpdateMotorControlParams puts the switches in place of the raw word 14 from the settings: 1
    // + 4 + 16 = 21. The bit of value 16 is set when p1StopFromFrontNip is false.
    table0[14] = 1 | 4 | 16;  // P1.StopAfter, FlipScanner, P1 not stopping from the front nip
    uint32_t values[6];
    uint32_t history[65536];
    // The history is read only when the caller has room for 65536 words, so this count is what
    // brings request 39 into the GetMotorStats case.
    uint32_t historyCount = 65536;
    ExpectRequests("ReadFwVersion", [&] { return diag_.ReadFwVersion(); }, {{IN, 223, 0, 0, 4}, {IN, 225, 0, 0, 64}});
    ExpectRequests("TraceFwLogInfo", [&] { return diag_.TraceFwLogInfo(); }, {{IN, 89, 0, 0, 4}});
    // The control request has length 0, so the historical block itself does not travel in this
    // transfer.
    ExpectRequests("GetHistoricalData", [&] { return diag_.GetHistoricalData(2, values, 4); }, {{OUT, 208, 0, 0, 0}});
    ExpectRequests("ResetHistoricalData (2)", [&] { return diag_.ResetHistoricalData(2); }, {{OUT, 209, 2, 0, 0}});
    ExpectRequests("GetManufacturingData", [&] { return diag_.GetManufacturingData(2, values, 4); },
                   {{OUT, 211, 0, 0, 0}});
    const uint32_t serial = 987654321;
    // One item is changed by reading the whole record (211), replacing the word and writing the
    // record back (210). The read must come first, or the other items would be lost.
    ExpectRequests("SetManufacturingData (2)", [&] { return diag_.SetManufacturingData(2, &serial, 4); },
                   {{OUT, 211, 0, 0, 0},
                    {OUT, 210, 0, 0, 0},
                    {IN, 237, 0, 0, 1},
                    {OUT, 100, 0, 0, 0},
                    {IN, 89, 0, 0, 4},
                    {IN, 34, 0, 0, 3}});
    // The last argument packs the level in its low byte and the speed in its high half. The level
    // goes out times 33, and 825 is 25 * 33, so level 10 is raised to 25. The third argument
    // becomes wIndex.
    ExpectRequests("TestMotor, mode 1, level 10", [&] { return diag_.TestMotor(7, 1, 3, 10 | 300 << 16, nullptr); },
                   {{OUT, 229, 825, 3, 16, Le16({0, 300, 0x11, 0x22, 0x33, 0x44, 0, 1})}});
    // Level 0 selects 80, sent as 80 * 33 = 2640, and a speed of 900 is held to 700.
    ExpectRequests("TestMotor, mode 1, level 0, speed 900",
                   [&] { return diag_.TestMotor(7, 1, 1, 900u << 16, nullptr); },
                   {{OUT, 229, 2640, 1, 16, Le16({1, 700, 0x11, 0x22, 0x33, 0x44, 0, 1})}});
    // Level 120 is held to 100, sent as 3300, and speed 0 takes the 450 of the settings.
    ExpectRequests("TestMotor, mode 1, level 120, speed 0",
                   [&] { return diag_.TestMotor(7, 1, 0, 120 | 1 << 8, nullptr); },
                   {{OUT, 229, 3300, 0, 16, Le16({1, 450, 0x11, 0x22, 0x33, 0x44, 0, 1})}});
    // Mode 0 uses another request and sends the level unscaled. The caller's seven profile words
    // fill the block up to its last word, which is 1.
    ExpectRequests("TestMotor, mode 0, level 10", [&] { return diag_.TestMotor(7, 0, 2, 10 | 5 << 16, kProfile); },
                   {{OUT, 233, 10, 2, 16, Le16({1, 2, 3, 4, 5, 6, 7, 1})}});
    ExpectRequests("GetMotorStats with the history",
                   [&] { return diag_.GetMotorStats(values, 6, history, &historyCount); },
                   {{IN, 230, 0, 0, 22}, {OUT, 39, 15, 32, 0}});
    ExpectRequests("ReadMotorControlParams (1)", [&] { return diag_.ReadMotorControlParams(1, block, 16); },
                   {{IN, 253, 1, 0, 64}});
    // The 48 words go as three tables of sixteen, with the table number in wIndex. The store
    // argument 5 goes out as 1 in wValue, so any nonzero value is not passed through as it is.
    ExpectRequests("SendMotorControlParams, stored", [&] { return diag_.SendMotorControlParams(tables, 48, 5); },
                   {{OUT, 241, 1, 0, 64, Le32({tables, tables + 16})},
                    {OUT, 241, 1, 1, 64, Le32({tables + 16, tables + 32})},
                    {OUT, 241, 1, 2, 64, Le32({tables + 32, tables + 48})}});
    ExpectRequests("SendMotorControlParamsIndex (2)",
                   [&] { return diag_.SendMotorControlParamsIndex(2, tables, 16, 0); },
                   {{OUT, 241, 0, 2, 64, Le32({tables, tables + 16})}});
    // Unlike SendMotorControlParams, only the last of the three requests carries the store flag in
    // wValue; the first two carry 0.
    ExpectRequests(
        "UpdateMotorControlParams, stored", [&] { return diag_.UpdateMotorControlParams(1); },
        {{OUT, 241, 0, 0, 64, Le32(table0)}, {OUT, 241, 0, 1, 64, Le32(table1)}, {OUT, 241, 1, 2, 64, Le32(table2)}});
    ExpectRequests("CisTest", [&] { return diag_.CisTest(kCis, 16); },
                   {{OUT, 232, 0, 0, 16, Le16({0x8001, 10, 20, 30, 40, 0x1234, 600, 7})}});
    // The four switches that are on come out as bits 3, 5, 8 and 9 of wValue: 8 + 32 + 256 + 512 =
    // 0x328.
    ExpectRequests("BinarizationTest (settings)", [&] { return diag_.BinarizationTest(kSwitches); },
                   {{OUT, 91, 0x328, 0, 0}});
    // Each argument is sent as one byte, so 0x109 goes out as 9.
    ExpectRequests("SendPostAcquisitionCommand", [&] { return diag_.SendPostAcquisitionCommand(2, 7, 0x109); },
                   {{OUT, 131, 0, 0, 3, {2, 7, 9}}});
    // A command of 0xFFFF reads the block; the other value used below, 0x10005, writes it, with
    // its low 16 bits, 5, as wValue.
    ExpectRequests("GenericDiagCmd, read", [&] { return diag_.GenericDiagCmd(0xFFFF, 3, block); },
                   {{IN, 116, 0xFFFF, 3, 64}});
    ExpectRequests("GenericDiagCmd, write", [&] { return diag_.GenericDiagCmd(0x10005, 1, block); },
                   {{OUT, 116, 5, 1, 64, std::vector<uint8_t>(block, block + 64)}});
    // After two leading bytes come the settings, low byte first: 0x11223344 as 44 33 22 11, 0x5566
    // as 66 55, then 0x77.
    ExpectRequests("SendUltrasoundCfgData", [&] { return diag_.SendUltrasoundCfgData(); },
                   {{OUT, 65, 1, 0, 9, {0x08, 0x24, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x77}}});
    // CisTest already ran above, so the log is cleared to be sure that the line comes from this
    // call. Flags and AFE are printed in hexadecimal, the other values in decimal.
    log_.Clear();
    EXPECT_EQ(diag_.CisTest(kCis, 16), 1);
    EXPECT_TRUE(log_.Has("MESS", "-Cis Params: Flags 8001 Lights 10, 20, 30, 40 AFE 1234 Lines 600 Timing 7"));
}

TEST_F(HalvoDiagnostics, RefusedArgumentsSendNothing) {
    // Left uninitialized, because each call must be refused before it looks at the contents.
    uint32_t values[8];
    uint8_t block[64];
    // The sizes lie just beside the accepted ones: 2111 for 2112 bytes, 527 for 528, 5 for 6
    // values, 47 for 48 words and 15 for 16 bytes.
    const std::vector<std::pair<const char*, std::function<int()>>> refused = {
        {"GetHistoricalData (40)", [&] { return diag_.GetHistoricalData(40, values, 4); }},
        {"ResetHistoricalData (3)", [&] { return diag_.ResetHistoricalData(3); }},
        {"FlashReadHistoricalData, 2111 bytes", [&] { return diag_.FlashReadHistoricalData(block, 2111); }},
        {"FlashResetHistoricalData (3)", [&] { return diag_.FlashResetHistoricalData(3); }},
        {"FlashSendManufacturingData, 527 bytes", [&] { return diag_.FlashSendManufacturingData(block, 527); }},
        {"GetMotorStats, 5 values", [&] { return diag_.GetMotorStats(values, 5, nullptr, nullptr); }},
        {"SendMotorControlParams, 47 words", [&] { return diag_.SendMotorControlParams(values, 47, 0); }},
        {"SendMotorControlParamsIndex (3)", [&] { return diag_.SendMotorControlParamsIndex(3, values, 16, 0); }},
        {"CisTest, 15 bytes", [&] { return diag_.CisTest(reinterpret_cast<uint16_t*>(block), 15); }},
        {"BinarizationTest (null)", [&] { return diag_.BinarizationTest(nullptr); }},
        {"SendPostAcquisitionCommand (5)", [&] { return diag_.SendPostAcquisitionCommand(5, 0, 0); }},
        {"GenericDiagCmd (null)", [&] { return diag_.GenericDiagCmd(0xFFFF, 0, nullptr); }},
        {"SendTestMode (5)", [&] { return commands_->SendTestMode(5, block, 4); }},
        {"SetPhotocellDac (5)", [&] { return commands_->SetPhotocellDac(5, 10); }},
    };
    for (const auto& [name, call] : refused) ExpectRefused(name, call, kDeviceErrorWrongParameters);
    // Refused without an error code.
    ExpectRefused(
        "ReadMotorControlParams, 15 words", [&] { return diag_.ReadMotorControlParams(0, block, 15); }, 0);
    ExpectRefused(
        "ReadMotorControlParams (3)", [&] { return diag_.ReadMotorControlParams(0x103, block, 16); }, 0);
    // Of the sixteen refusals above only two also raise a device trap. The count is asserted first
    // because the lines below index the list.
    ASSERT_EQ(owner_->deviceTraps.size(), 2u);
    EXPECT_EQ(owner_->deviceTraps[0].code, 19u);
    EXPECT_EQ(owner_->deviceTraps[0].text, "Invalid Historical value ID");
    EXPECT_EQ(owner_->deviceTraps[1].text, "Invalid Reset command");
    EXPECT_TRUE(log_.Has("ERROR", "-SendPostAcquisitionCommand: invalid Continue parameter"));
    EXPECT_TRUE(log_.Has("ERROR", "-Halvo DIAG: Failed sending GenericDiagCmd(0xffff,0) due to wrong setting"));
}

// The top byte of the version goes in brackets and the other three are printed in decimal, at
// least two digits each: 0x0201FF07 gives 01.255.07 (2). The prefix follows the generation flag,
// "_FW_" when it is true and "Rel." when it is false.
TEST_F(HalvoDiagnostics, FirmwareVersionAndItsText) {
    struct Case {
        uint32_t version;
        const char* text;
        bool generation;
        bool boot;
    } cases[] = {
        {0x02010203, "Rel. 01.02.03 (2) : HV test", false, false},
        {0x0201FF07, "_FW_ 01.255.07 (2) : HV test", true, false},
        {0x02020005, "_FW_ 02.00.05 (2) : HV test", true, false},
        {0x01000102, "Rel. 00.01.02 (1) : HV test", false, true},
    };
    for (const Case& c : cases) {
        Scanner([&](sim::HalvoScannerState& s) {
            s.firmwareVersion = c.version;
            s.firmwareText = "HV test";
            return 0;
        });
        log_.Clear();
        ASSERT_EQ(diag_.ReadFwVersion(), 1);
        EXPECT_EQ(diag_.FirmwareVersion(), c.version);
        EXPECT_EQ(diag_.FirmwareText(), c.text);
        EXPECT_EQ(diag_.FirmwareGeneration(), c.generation) << c.text;
        EXPECT_EQ(log_.Has("EVENT", "-Boot firmware!"), c.boot) << c.text;
        EXPECT_TRUE(log_.Has("EVENT", std::string("-Firmware ") + c.text));
    }
}

TEST_F(HalvoDiagnostics, FirmwareLogIsTracedInWholeLines) {
    // A line is 512 bytes and an unfinished one is left out: 1000 bytes give one line and drop
    // 488, while 511 give none.
    struct Case {
        size_t bytes;
        size_t lines;
    } cases[] = {{0, 0}, {511, 0}, {1000, 1}, {1024, 2}};
    for (const Case& c : cases) {
        std::string log(c.bytes, 'x');
        if (c.bytes > 10) log[10] = '\0';  // the first line ends at its NUL
        // The second line has no NUL, so it must end by its length of 512 alone.
        if (c.bytes >= 1024) std::fill(log.begin() + 512, log.end(), 'y');
        Scanner([&](sim::HalvoScannerState& s) {
            s.firmwareLog = log;
            return 0;
        });
        log_.Clear();
        ASSERT_EQ(diag_.TraceFwLogInfo(), 1);
        EXPECT_EQ(log_.Matching("-DBG Ln", "EVENT").size(), c.lines) << c.bytes;
        if (c.lines > 0) {
            EXPECT_TRUE(log_.Has("EVENT", "-DBG Ln     0: xxxxxxxxxx"));
        }
        if (c.lines > 1) {
            EXPECT_TRUE(log_.Has("EVENT", "-DBG Ln     1: " + std::string(512, 'y')));
        }
    }
}

TEST_F(HalvoDiagnostics, ALogCountPastWhatTheScannerHoldsIsNotBelieved) {
    Scanner([](sim::HalvoScannerState& s) {
        // One byte more than the limit of 4 MiB, 4194304. The announced count alone makes the call
        // fail, and no line is traced.
        s.firmwareLog.assign((4u << 20) + 1, 'x');
        return 0;
    });
    EXPECT_EQ(diag_.TraceFwLogInfo(), 0);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorUsbCommunication);
    EXPECT_TRUE(log_.Has("ERROR", "-Request 89: 4194305 bytes announced, at most 4194304"));
    EXPECT_TRUE(log_.Matching("-DBG Ln").empty());
}

TEST_F(HalvoDiagnostics, HistoricalRowsAndTheirReset) {
    std::vector<uint8_t> record(2112, 0);
    // Each counter is 1000 plus its byte offset, so a value read back tells where it came from:
    // 1132 was at offset 132.
    for (uint32_t offset = 0; offset < 144; offset += 4) Put32(record, offset, 1000 + offset);
    Put32(record, 2108, 0xCAFEF00D);
    Scanner([&](sim::HalvoScannerState& s) {
        s.historical = record;
        return 0;
    });
    struct Row {
        uint32_t row;
        // Rows 1 to 32 sit at (row - 1) * 4, so row 32 is at 124. Row 33 skips one word to offset
        // 132, row 35 is at 140, and rows 36 and 39 give the word at offset 0 again.
        uint32_t value;
    } rows[] = {{1, 1000}, {2, 1004}, {32, 1124}, {33, 1132}, {35, 1140}, {36, 1000}, {39, 1000}};
    for (const Row& r : rows) {
        uint32_t value[2] = {0xFFFFFFFF, 0xFFFFFFFF};
        ASSERT_EQ(diag_.GetHistoricalData(r.row, value, 8), 1);
        EXPECT_EQ(value[0], r.value) << r.row;
        EXPECT_EQ(value[1], 0u) << "the rest of the buffer is cleared";
    }
    std::vector<uint8_t> whole(2112, 0xEE);
    // Row 0 is the whole record and needs all 2112 bytes. A shorter buffer is refused but still
    // cleared, over just the 2111 bytes the caller declared; the last byte is left out of the
    // count.
    EXPECT_EQ(diag_.GetHistoricalData(0, whole.data(), 2111), 0);
    EXPECT_EQ(std::count(whole.begin(), whole.end() - 1, 0), 2111);
    ASSERT_EQ(diag_.GetHistoricalData(0, whole.data(), 2112), 1);
    EXPECT_EQ(whole, record);
    uint32_t small = 7;
    EXPECT_EQ(diag_.GetHistoricalData(2, &small, 3), 0);

    uint32_t set[15];
    ASSERT_EQ(diag_.InitializeHistoricalDataSet(set), 1);
    // By the offsets in the values, entry 0 comes from offset 12, entries 1 and 2 both from offset
    // 4, and entries 7 and 8 both from offset 28. Entries 3 to 6 are set to 0.
    const uint32_t expected[15] = {1012, 1004, 1004, 0, 0, 0, 0, 1028, 1028, 1020, 1032, 1036, 1056, 1060, 1064};
    EXPECT_TRUE(std::equal(std::begin(set), std::end(set), expected));

    log_.Clear();
    diag_.TraceRomData();
    const auto trace = log_.Matching("-HISTORICAL DATA\nProcessed Docs         =      1004\t\t", "EVENT");
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_NE(trace[0].text.find("Skewed Docs  =      1132\n"), std::string::npos);
    EXPECT_NE(trace[0].text.find("Checksum     = Hcafef00d\n"), std::string::npos);

    // Group 0: the counters a host resets; group 1 the jams.
    ASSERT_EQ(diag_.ResetHistoricalData(0), 1);
    uint32_t value = 0;
    ASSERT_EQ(diag_.GetHistoricalData(2, &value, 4), 1);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(diag_.GetHistoricalData(6, &value, 4), 1);
    EXPECT_EQ(value, 1020u) << "paper jams stay";
    ASSERT_EQ(diag_.ResetHistoricalData(1), 1);
    ASSERT_EQ(diag_.GetHistoricalData(6, &value, 4), 1);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(diag_.GetHistoricalData(8, &value, 4), 1);
    EXPECT_EQ(value, 1028u) << "CIS acquisitions stay";
    ASSERT_EQ(diag_.ResetHistoricalData(2), 1);
    ASSERT_EQ(diag_.GetHistoricalData(8, &value, 4), 1);
    EXPECT_EQ(value, 0u);
}

TEST_F(HalvoDiagnostics, AShortHistoricalBlockIsAFailedRead) {
    Scanner([](sim::HalvoScannerState& s) {
        // 2000 bytes instead of 2112, so the reply ends before the record does.
        s.historical.resize(2000);
        return 0;
    });
    uint32_t value = 5;
    EXPECT_EQ(diag_.GetHistoricalData(2, &value, 4), 0);
    // The output is cleared even when the read fails, so the caller's old 5 does not remain.
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorUsbCommunication);
    ASSERT_FALSE(owner_->usbTraps.empty());
    // rfind with position 0 can match only at the start, which makes this a test of the text's
    // beginning.
    EXPECT_EQ(owner_->usbTraps.back().text.rfind("GetHistoricalData(2,", 0), 0u);
    uint32_t set[15];
    // This call answers 1 although the read behind it fails; the caller gets fifteen zeros.
    EXPECT_EQ(diag_.InitializeHistoricalDataSet(set), 1);
    EXPECT_EQ(std::count(std::begin(set), std::end(set), 0u), 15);
}

TEST_F(HalvoDiagnostics, ManufacturingItems) {
    uint32_t value = 0;
    ASSERT_EQ(diag_.GetManufacturingData(1, &value, 4), 1);
    EXPECT_EQ(value, 0x0F0E0D0Cu);  // the word at offset 524
    // Item 2 is the word at offset 0 and item 20 the one at (20 - 2) * 4 = 72, or 0x48, whose
    // bytes are 48 49 4A 4B. Item 1 stands apart near the record's end.
    ASSERT_EQ(diag_.GetManufacturingData(20, &value, 4), 1);
    EXPECT_EQ(value, 0x4B4A4948u);  // offset 72
    EXPECT_EQ(diag_.GetManufacturingData(21, &value, 4), 0);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorWrongParameters);
    std::vector<uint8_t> whole(528);
    EXPECT_EQ(diag_.GetManufacturingData(0, whole.data(), 527), 0);
    ASSERT_EQ(diag_.GetManufacturingData(0, whole.data(), 528), 1);
    EXPECT_EQ(whole[100], 100);

    const uint32_t n = 424242;
    for (uint32_t item : {1u, 21u}) {
        TakeRequests();
        owner_->deviceError = 0;
        EXPECT_EQ(diag_.SetManufacturingData(item, &n, 4), 0);
        EXPECT_EQ(owner_->deviceError, kDeviceErrorWrongParameters);
        // Only the write request is ruled out here. Item 1 can be read, as shown above, but not
        // written.
        for (const sim::ControlRecord& r : TakeRequests()) EXPECT_NE(r.setup.bRequest, 210) << item;
    }
    ASSERT_EQ(diag_.SetManufacturingData(2, &n, 4), 1);
    const std::vector<uint8_t> written = Scanner([](sim::HalvoScannerState& s) { return s.manufacturing; });
    ASSERT_EQ(written.size(), 528u);
    uint32_t serial = 0;
    std::memcpy(&serial, written.data(), 4);
    EXPECT_EQ(serial, n);
    EXPECT_EQ(written[4], 4) << "the rest of the record is written back as it was";
    // whole was read before the change, so this also puts the old first word back in place of
    // 424242.
    ASSERT_EQ(diag_.SetManufacturingData(0, whole.data(), 528), 1);
    EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.manufacturing; }), whole);
}

TEST_F(HalvoDiagnostics, MotorStatisticsOfBothFirmwareGenerations) {
    std::vector<uint32_t> samples(65536);
    for (uint32_t i = 0; i < samples.size(); ++i) samples[i] = i * 3;
    Scanner([&](sim::HalvoScannerState& s) {
        // The reply is five 32-bit words followed by a 16-bit level at bytes 20 and 21. The level
        // 3300 is divided by 33 and returned as 100 in the sixth value.
        const std::vector<uint8_t> stats = Le32({11, 4, 33, 44, 55});
        std::copy(stats.begin(), stats.end(), s.motorStats.begin());
        s.motorStats[20] = 3300 & 0xFF;
        s.motorStats[21] = 3300 >> 8;
        s.motorHistory = samples;
        s.firmwareVersion = 0x01010000;
        return 0;
    });
    ASSERT_EQ(diag_.ReadFwVersion(), 1);
    ASSERT_FALSE(diag_.FirmwareGeneration());
    uint32_t values[6] = {};
    std::vector<uint32_t> history(65536);
    // One word short of the full history, so the read is skipped and count stays as it was.
    uint32_t count = 65535;
    ASSERT_EQ(diag_.GetMotorStats(values, 6, history.data(), &count), 1);
    const uint32_t expected[6] = {11, 4, 33, 44, 55, 100};
    EXPECT_TRUE(std::equal(std::begin(values), std::end(values), expected));
    EXPECT_EQ(count, 65535u) << "a history of fewer than 65536 words is not read";
    count = 65536;
    ASSERT_EQ(diag_.GetMotorStats(values, 6, history.data(), &count), 1);
    EXPECT_EQ(count, 65536u);
    EXPECT_EQ(history, samples);

    // The newer generation takes its samples from the firmware log instead. The log holds seven
    // words and the caller has room for four: the first four are copied, while count reports all
    // seven.
    Scanner([](sim::HalvoScannerState& s) {
        s.firmwareVersion = 0x02020000;
        const std::vector<uint8_t> log = Le32({5, 6, 7, 8, 9, 10, 11});
        s.firmwareLog.assign(log.begin(), log.end());
        return 0;
    });
    ASSERT_EQ(diag_.ReadFwVersion(), 1);
    uint32_t samplesOut[4] = {};
    count = 0;
    ASSERT_EQ(diag_.GetMotorStats(samplesOut, 4, nullptr, &count), 1);
    EXPECT_EQ(count, 7u);
    const uint32_t first[4] = {5, 6, 7, 8};
    EXPECT_TRUE(std::equal(std::begin(samplesOut), std::end(samplesOut), first));
}

TEST_F(HalvoDiagnostics, MotorHistoryIsSavedAsPairs) {
    TestFolders folders;
    owner.settings.saveEncoderHistory = true;
    owner.settings.historyFolder = folders.Data();
    // The test makes the folder itself before the call that writes into it.
    std::filesystem::create_directories(folders.Data());
    Scanner([](sim::HalvoScannerState& s) {
        s.motorStats[4] = 3;  // values[1]: three pairs
        // Eight samples could make four pairs, but the statistics say three, so 7 and 8 are not
        // written.
        s.motorHistory = {1, 2, 3, 4, 5, 6, 7, 8};
        s.firmwareVersion = 0x02000800;
        return 0;
    });
    ASSERT_EQ(diag_.ReadFwVersion(), 1);
    ASSERT_FALSE(diag_.FirmwareGeneration());
    // The number is padded to six digits in the file's name.
    diag_.SaveMotorHistory(42);
    EXPECT_EQ(ReadFile(folders.Data() + "/EncoderHistory000042.txt"), "1\t2\n3\t4\n5\t6\n");
    EXPECT_TRUE(log_.Has("EVENT", "-SaveMotorHistory(42)"));

    // Not below firmware 0x02000800, nor without the setting.
    Scanner([](sim::HalvoScannerState& s) {
        // One below 0x02000800, the version that saved a file above.
        s.firmwareVersion = 0x020007FF;
        return 0;
    });
    ASSERT_EQ(diag_.ReadFwVersion(), 1);
    diag_.SaveMotorHistory(43);
    EXPECT_EQ(ReadFile(folders.Data() + "/EncoderHistory000043.txt"), "");
}

TEST_F(HalvoDiagnostics, FreeTrackNeedsAnEmptyTrack) {
    struct Case {
        uint32_t status;
        int result;
    } cases[] = {{0x000004, 1}, {0x000008, 0}, {0x000010, 0}, {0x000200, 0},
                 {0x001000, 0}, {0x200000, 0}, {0x400000, 1}};
    for (const Case& c : cases) {
        owner.status = c.status;
        owner.overload = true;
        owner_->deviceError = 0;
        // Cleared for each case, so that exactly one trap can be expected from a failed call.
        owner_->deviceTraps.clear();
        EXPECT_EQ(diag_.FreeTrack(0x1FF), c.result) << c.status;
        // The software overload is cleared only when the track is freed; after a failure it stays
        // set.
        EXPECT_EQ(owner.overload, c.result == 0) << c.status;
        if (c.result) continue;
        EXPECT_EQ(owner_->deviceError, kDeviceErrorFreeTrack);
        ASSERT_EQ(owner_->deviceTraps.size(), 1u);
        EXPECT_EQ(owner_->deviceTraps[0].code, 13u);
        EXPECT_EQ(owner_->deviceTraps[0].text, "Free Track failed");
    }
    // The argument 0x1FF is logged as 255, its low byte.
    EXPECT_TRUE(log_.Has("CALL", "-FreeTrack(255)"));
}

TEST_F(HalvoDiagnostics, PostAcquisitionDelayComesBeforeTheCheck) {
    owner.settings.postAcqDelayMs = 1500;
    const uint64_t before = platform::NowMs();
    // The argument 5 is refused, yet the full 1500 ms pass first, so even a wrong call costs the
    // configured delay.
    EXPECT_EQ(diag_.SendPostAcquisitionCommand(5, 0, 0), 0);
    EXPECT_GE(platform::NowMs() - before, 1500u);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorWrongParameters);
    EXPECT_TRUE(log_.Has("EVENT", "-SendPostAcquisitionCommand: Dly 1500 ms"));
}

TEST_F(HalvoDiagnostics, UltrasonicConfigurationNeedsTheDetector) {
    // With the option at 0 the refusal is reported as a USB communication error with a USB trap,
    // not as wrong parameters, although no request goes out.
    owner.settings.ultrasonic.option = 0;
    EXPECT_EQ(diag_.SendUltrasoundCfgData(), 0);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorUsbCommunication);
    ASSERT_EQ(owner_->usbTraps.size(), 1u);
    EXPECT_EQ(owner_->usbTraps[0].text, "SendUltrasoundCfgData");
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(HalvoDiagnostics, DiagnosticBlocksGoBothWays) {
    uint8_t block[64];
    for (uint8_t i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i * 2);
    // Written under index 3 with command 0x12 and read back under the same index with 0xFFFF, the
    // command that reads.
    ASSERT_EQ(diag_.GenericDiagCmd(0x12, 3, block), 1);
    uint8_t back[64] = {};
    ASSERT_EQ(diag_.GenericDiagCmd(0xFFFF, 3, back), 1);
    EXPECT_EQ(std::memcmp(block, back, 64), 0);
}

// Needs no scanner, so it is a plain test without the wire fixture. The head number is padded to
// two digits in the file's name: 7 gives MTHv07.dat.
TEST(HalvoTrainingSet, TheHeadsFileComesFromTheDataFolder) {
    TestFolders folders;
    LogCapture log;
    CMicrLineReader reader(0, nullptr);
    EXPECT_EQ(halvo::SetTrelvinTrainingSet(reader, 7), 1);
    EXPECT_TRUE(log.Has("EVENT", "-TRELVIN - TS : Res 1, Dev 2, Head 7, File \"" + folders.Data() + "/MTHv07.dat\""));
}

}  // namespace
}  // namespace sorvel::test
