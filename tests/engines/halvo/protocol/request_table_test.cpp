// The Halvo vendor requests as the simulated scanner receives them through the USB kit: every
// row's setup packet and data stage, the arguments each command refuses without a word to the
// scanner, and the way each kind of row reports a failed transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/ErrorCodes.h"
#include "device/LogPointer.h"
#include "engines/halvo/HalvoWireBus.h"
#include "sim/FaultPlan.h"

namespace sorvel::test {
namespace {

// Short names for the direction column of the expected requests. A request number alone does not
// settle the direction: 35, 75 and 116 each occur both as a write and as a read, so a row has to
// state it.
constexpr uint8_t OUT = kVendorOut;
constexpr uint8_t IN = kVendorIn;
using Seen = SeenRequest;

// A row pairs one call with the complete list of requests it should cause, in order. Commands that
// read before they write, or read twice, list two entries.
struct Row {
    const char* name;
    // The call must hand back an int to be compared with 1, which is why the SetPrintHeadPulse row
    // appends ", 1" with the comma operator instead of passing on the command's own result.
    std::function<int(CHalvoCommands&)> call;
    // An entry that names no sent bytes leaves its data member at its default, as the reads and
    // the writes with wLength 0 do.
    std::vector<Seen> seen;
};

// Common destination for the reads whose content a test does not look at. Static storage lets the
// lambdas use it without a capture. It must hold at least 128 bytes, the longest read a row makes
// into it.
uint8_t buffer[256];
// The length is chosen not to be a multiple of 512: 1100 = 2 x 512 + 76, so a print transfer has a
// remainder to deal with.
uint8_t printData[1100];
// The first 16 bytes count from 1 to 16 and the other 48 are zero, so a shifted or swapped byte
// shows up at the head of a data stage. Commands that take a 64-byte block need the full length of
// the array.
const uint8_t kBytes[64] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Builds the expected data stage from the same array the call is given. n may be at most 64, the
// size of kBytes. The braces pick the iterator-range constructor, as two pointers cannot form a
// list of bytes.
std::vector<uint8_t> First(size_t n) { return {kBytes, kBytes + n}; }

// GoogleTest builds a new fixture for each test, so changes to the settings or to the simulated
// scanner in one test do not carry over into the next. Within a test they stay, and table rows run
// one after another on the same objects.
class HalvoRequests : public HalvoWireTest {
protected:
    // Gives the settings distinct values that the SendDeviceFeatures row can recognise in its ten
    // bytes. Several are wider than a byte on purpose, to show what is cut off: 0x303 goes out as
    // 0x03. Changing a value here means changing that row too.
    HalvoRequests() {
        HalvoCommandSettings& s = owner_->settings;
        s.optionWords[0] = 0x101;
        s.optionWords[1] = 0x02;
        s.optionWords[2] = 0x303;
        // Used in two rows: FPGACheck sends the whole word as wValue 0x1234, while
        // SendDeviceFeatures carries only its low byte, 0x34.
        s.fpgaCheckWord = 0x1234;
        s.errPrinter = 1;
        s.drivingModeFlags = 5;
        s.micrSamplingTime = 50;
        s.dfdType = 1;
        // Wider than the byte it travels in: the ninth byte of SendDeviceFeatures is expected to
        // be 0xA7, without the leading 1.
        s.ultrasonicOption = 0x1A7;
        // Sent divided by ten with the remainder dropped: 125 becomes 12 in the last byte of
        // SendDeviceFeatures.
        s.tenthOptionWord = 125;
        Scanner([](sim::HalvoScannerState& st) {
            // Two bytes wait on the simulated serial line, as many as the FPGARs232Read row asks
            // for.
            st.fpgaSerialPending = {0xAA, 0xBB};
            return 0;
        });
    }
};

// Each row as the Part lists it: direction, request, wValue, wIndex, wLength and the data sent.
TEST_F(HalvoRequests, EveryRowReachesTheScannerAsItsTableGivesIt) {
    // These three are static so that the captureless lambdas below can name them and pass their
    // addresses. The value 5 is expected to arrive unchanged as wValue of request 91.
    static const uint16_t kBinarizationBits = 5;
    // The six-byte pause is the first argument, the three flags packed into one byte, and the word
    // twice with its low byte first. Flags 1, 0, 1 set bits 0 and 2, giving 0x05, and 0x1234 goes
    // out as 0x34, 0x12 both times.
    static const CHalvoCommands::PauseSettings kPause{{1, 0, 1}, 0x1234};
    // With these four switches the flags word is expected to be 0x05, against 0x77 or 0x1F in the
    // rows that pass null.
    static const uint32_t kSwitches[4] = {0, 1, 0, 1};
    // Several rows pin a conversion. EnableFeeder is inverted: on sends 0, off sends 1.
    // SendMotorControlParams(2, 1) puts its second argument in wValue and its first in wIndex.
    // EnableMagcardPolling(7) sends 1. SendFrankingSensorPWM(50) sends 110 and
    // SendFrankingParam1(50) sends 330. A length of 0x10064 asks GetMagCardData for 100 bytes.
    // SetPhotocellDac(2, 0x1F0) first reads the five levels, then writes them all back with only
    // index 2 changed, to 0xF0; dropping the read would lose the other four.
    const std::vector<Row> rows = {
        {"FPGACheck", [](auto& c) { return c.FPGACheck(buffer); }, {{IN, 25, 0x1234, 0, 1}}},
        {"FPGASendProgramming", [](auto& c) { return c.FPGASendProgramming(kBytes, 3); },
         {{OUT, 32, 0, 0, 3, {1, 2, 3}}}},
        {"WriteE2Prom at 8, 32 bytes", [](auto& c) { return c.WriteE2Prom(8, kBytes, 32); },
         {{OUT, 33, 8, 0, 32, First(32)}}},
        {"ReadE2Prom 128 bytes", [](auto& c) { return c.ReadE2Prom(0x10, buffer, 128); }, {{IN, 34, 0x10, 0, 128}}},
        {"ReadSorterStatus", [](auto& c) { uint32_t w; return c.ReadSorterStatus(&w); }, {{IN, 34, 0, 0, 3}}},
        {"SetImageLeds", [](auto& c) { return c.SetImageLeds(kBytes, 4); }, {{OUT, 35, 0, 0, 4, First(4)}}},
        {"SetImageLeds2", [](auto& c) { return c.SetImageLeds2(kBytes, 8); }, {{OUT, 35, 0, 0, 8, First(8)}}},
        {"GetPhotosStatus", [](auto& c) { uint16_t w; return c.GetPhotosStatus(&w); }, {{IN, 35, 0, 0, 1}}},
        {"SetADGains", [](auto& c) { return c.SetADGains(kBytes, 2); }, {{OUT, 36, 0, 0, 2, {1, 2}}}},
        {"SetADOffsets", [](auto& c) { return c.SetADOffsets(kBytes, 6); }, {{OUT, 37, 0, 0, 6, First(6)}}},
        {"SendInkjetData, direct", [](auto& c) { return c.SendInkjetData(1, 0, printData, 1100); },
         {{OUT, 40, 0, 0, 3, {2, 1, 0}}}},
        {"SetPrintHeadPulse", [](auto& c) { return c.SetPrintHeadPulse(1), 1; }, {{OUT, 41, 0, 0, 1, {1}}}},
        {"SendDeviceFeatures", [](auto& c) { return c.SendDeviceFeatures(); },
         {{OUT, 44, 0, 0, 10, {0x01, 0x02, 0x03, 0x34, 1, 5, 50, 0, 0xA7, 12}}}},
        {"SendHWAcquisitionDPI", [](auto& c) { return c.SendHWAcquisitionDPI(100, 200, 200, 100); },
         {{OUT, 53, 0, 0, 4, {100, 200, 200, 100}}}},
        {"SendHWAcquisitionDPI2 (100, 100, 300, 300)",
         [](auto& c) { return c.SendHWAcquisitionDPI2(100, 100, 300, 300); }, {{OUT, 53, 0, 0, 4, {1, 0, 3, 0}}}},
        {"SendHWAcquisitionDPI2 (120, 240, 240, 200)",
         [](auto& c) { return c.SendHWAcquisitionDPI2(120, 240, 240, 200); }, {{OUT, 53, 0, 0, 4, {4, 0, 5, 0}}}},
        {"DoubleFeedingDetection", [](auto& c) { return c.DoubleFeedingDetection(3); }, {{OUT, 57, 0, 0, 1, {3}}}},
        {"DoubleFeedingDetectionResult", [](auto& c) { return c.DoubleFeedingDetectionResult(buffer); },
         {{IN, 64, 0, 0, 4}}},
        {"GetUltrasoundDfdResult", [](auto& c) { return c.GetUltrasoundDfdResult(buffer, 0x108); },
         {{IN, 64, 0, 1, 8}}},
        {"FPGARs232Write", [](auto& c) { return c.FPGARs232Write(kBytes, 3); }, {{OUT, 65, 1, 0, 3, {1, 2, 3}}}},
        {"FPGARs232GetLen", [](auto& c) { return c.FPGARs232GetLen(buffer); }, {{IN, 66, 1, 0, 1}}},
        {"FPGARs232Read", [](auto& c) { return c.FPGARs232Read(buffer, 2); }, {{IN, 67, 1, 0, 2}}},
        {"ReadPrinterStatus", [](auto& c) { return c.ReadPrinterStatus(buffer, 4); }, {{IN, 72, 0, 0, 4}}},
        {"EnableQvtWarming", [](auto& c) { return c.EnableQvtWarming(1); }, {{OUT, 73, 1, 0, 1, {0}}}},
        {"ReadQvtTemperature", [](auto& c) { return c.ReadQvtTemperature(buffer, 4); }, {{IN, 74, 0, 0, 4}}},
        {"SetQvtWarmingTargetTemperature", [](auto& c) { return c.SetQvtWarmingTargetTemperature(45); },
         {{OUT, 74, 0, 0, 1, {45}}}},
        {"GetMagCardData", [](auto& c) { return c.GetMagCardData(buffer, 0x10064); }, {{IN, 75, 0, 0, 100}}},
        {"EnableMagcardPolling", [](auto& c) { return c.EnableMagcardPolling(7); }, {{OUT, 75, 0, 0, 1, {1}}}},
        {"SetPhotocellDac", [](auto& c) { return c.SetPhotocellDac(2, 0x1F0); },
         {{IN, 228, 0, 0, 5}, {OUT, 81, 0, 0, 5, {128, 128, 0xF0, 128, 128}}}},
        {"ReadDocumentLength", [](auto& c) { uint32_t n; return c.ReadDocumentLength(&n); }, {{IN, 83, 0, 0, 4}}},
        {"ReadSorterError", [](auto& c) { uint32_t w[4]; return c.ReadSorterError(w); }, {{IN, 84, 0, 0, 16}}},
        {"ReadImageSize", [](auto& c) { return c.ReadImageSize(1, buffer); }, {{IN, 87, 1, 0, 8}}},
        {"SendFrankingSensorPWM (50)", [](auto& c) { return c.SendFrankingSensorPWM(50); }, {{OUT, 88, 110, 0, 0}}},
        {"ReadServiceLog", [](auto& c) { std::vector<uint8_t> log; return c.ReadServiceLog(&log); },
         {{IN, 89, 0, 0, 4}}},
        {"BinarizationTest ()", [](auto& c) { return c.BinarizationTest(); }, {{OUT, 90, 0, 0, 0}}},
        {"BinarizationTest (settings)", [](auto& c) { return c.BinarizationTest(&kBinarizationBits); },
         {{OUT, 91, 5, 0, 0}}},
        {"BinarizationReadParams", [](auto& c) { return c.BinarizationReadParams(buffer, 2); }, {{IN, 92, 0, 0, 2}}},
        {"SendOperationsFlags (null, 0, 0, 1)", [](auto& c) { return c.SendOperationsFlags(nullptr, 0, 0, 1); },
         {{OUT, 96, 0x77, 0, 0}}},
        {"SendOperationsFlags (null, 1, 1, 0)", [](auto& c) { return c.SendOperationsFlags(nullptr, 1, 1, 0); },
         {{OUT, 96, 0x1F, 0, 0}}},
        {"SendOperationsFlags (switches, 1, 1, 1)",
         [](auto& c) { return c.SendOperationsFlags(kSwitches, 1, 1, 1); }, {{OUT, 96, 0x05, 0, 0}}},
        {"ReadJamDetails", [](auto& c) { return c.ReadJamDetails(buffer); }, {{IN, 97, 0, 0, 4}}},
        {"SendReloadFlashParams", [](auto& c) { return c.SendReloadFlashParams(); }, {{OUT, 100, 0, 0, 0}}},
        {"GenericDiagCmd, send", [](auto& c) { return c.GenericDiagCmd(7, 2, const_cast<uint8_t*>(kBytes)); },
         {{OUT, 116, 7, 2, 64, First(64)}}},
        {"GenericDiagCmd, read", [](auto& c) { return c.GenericDiagCmd(0xFFFF, 2, buffer); },
         {{IN, 116, 0xFFFF, 2, 64}}},
        {"SendCompressionSettings", [](auto& c) { return c.SendCompressionSettings(1, 2); },
         {{OUT, 128, 0, 0, 4, {1, 0, 2, 0}}}},
        {"SendScanColour (6, 9)", [](auto& c) { return c.SendScanColour(6, 9); }, {{OUT, 129, 0, 0, 4, {0, 0, 2, 0}}}},
        {"SendScanColour (7, 1)", [](auto& c) { return c.SendScanColour(7, 1); }, {{OUT, 129, 0, 0, 4, {1, 0, 2, 0}}}},
        {"SendPause, one byte", [](auto& c) { return c.SendPause(1, nullptr); }, {{OUT, 130, 0, 0, 1, {1}}}},
        {"SendPause, six bytes", [](auto& c) { return c.SendPause(0, &kPause); },
         {{OUT, 130, 0, 0, 6, {0, 0x05, 0x34, 0x12, 0x34, 0x12}}}},
        {"SendPostAcquisitionCommand", [](auto& c) { return c.SendPostAcquisitionCommand(4, 7, 9); },
         {{OUT, 131, 0, 0, 3, {4, 7, 9}}}},
        {"EnableFeeder (on)", [](auto& c) { return c.EnableFeeder(1); }, {{OUT, 132, 0, 0, 0}}},
        {"EnableFeeder (off)", [](auto& c) { return c.EnableFeeder(0); }, {{OUT, 132, 1, 0, 0}}},
        {"ReadFwVersion", [](auto& c) { uint32_t v; char t[65]; return c.ReadFwVersion(&v, t); },
         {{IN, 223, 0, 0, 4}, {IN, 225, 0, 0, 64}}},
        {"GrabMicr", [](auto& c) { return c.GrabMicr(3, 4); }, {{OUT, 224, 3, 4, 0}}},
        {"ReadPhotocellDacs", [](auto& c) { return c.ReadPhotocellDacs(buffer, 5); }, {{IN, 228, 0, 0, 5}}},
        {"TestMotor, mode 1", [](auto& c) { return c.TestMotor(1, 500, 2, kBytes); },
         {{OUT, 229, 500, 2, 16, First(16)}}},
        {"GetMotorStats", [](auto& c) { return c.GetMotorStats(buffer); }, {{IN, 230, 0, 0, 22}}},
        {"CisTest", [](auto& c) { return c.CisTest(kBytes); }, {{OUT, 232, 0, 0, 16, First(16)}}},
        {"TestMotor, mode 0", [](auto& c) { return c.TestMotor(0, 300, 1, kBytes); },
         {{OUT, 233, 300, 1, 16, First(16)}}},
        {"TestPrintHead", [](auto& c) { return c.TestPrintHead(); }, {{OUT, 234, 0, 0, 0}}},
        {"TestJpegEncode", [](auto& c) { return c.TestJpegEncode(); }, {{OUT, 239, 0, 0, 0}}},
        {"SendMotorControlParams", [](auto& c) { return c.SendMotorControlParams(2, 1, kBytes); },
         {{OUT, 241, 1, 2, 64, First(64)}}},
        {"SendFrankingParam1 (50)", [](auto& c) { return c.SendFrankingParam1(50); }, {{OUT, 243, 330, 0, 0}}},
        {"SendFlashCommand, flash read", [](auto& c) { return c.SendFlashCommand(212, 2048, 0); },
         {{OUT, 212, 2048, 0, 0}}},
        {"SendFlashData, one page", [](auto& c) { return c.SendFlashData(kBytes, 64, 1, 528); },
         {{OUT, 226, 0, 1, 0}}},
        {"ReadPromStatus", [](auto& c) { uint8_t status; return c.ReadPromStatus(&status); }, {{IN, 237, 0, 0, 1}}},
        {"ReadJpegSizes, front", [](auto& c) { uint8_t r[8]; return c.ReadJpegSizes(1, r); }, {{IN, 242, 1, 0, 8}}},
        {"ReadJpegSizes, rear", [](auto& c) { uint8_t r[8]; return c.ReadJpegSizes(2, r); }, {{IN, 242, 2, 0, 8}}},
        {"GetMICRFifoSizes", [](auto& c) { uint32_t s[8]; return c.GetMICRFifoSizes(s); }, {{IN, 244, 0, 0, 16}}},
        {"SolenoidCommand", [](auto& c) { return c.SolenoidCommand(); }, {{OUT, 245, 0, 0, 0}}},
        {"LedToggle (246)", [](auto& c) { return c.LedToggle(246); }, {{OUT, 246, 0, 0, 0}}},
        {"LedToggle (247)", [](auto& c) { return c.LedToggle(247); }, {{OUT, 247, 0, 0, 0}}},
        {"LedToggle (248)", [](auto& c) { return c.LedToggle(248); }, {{OUT, 248, 0, 0, 0}}},
        {"SendTestMode", [](auto& c) { return c.SendTestMode(3, kBytes, 2); }, {{OUT, 249, 3, 0, 2, {1, 2}}}},
        {"ReadMicrSize", [](auto& c) { uint32_t n; return c.ReadMicrSize(&n); }, {{IN, 252, 0, 0, 4}}},
        {"ReadMotorControlParams", [](auto& c) { return c.ReadMotorControlParams(1, buffer); },
         {{IN, 253, 1, 0, 64}}},
    };
    // Drops whatever was recorded before this point, so that the first row is compared with its
    // own requests only.
    TakeRequests();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(*commands_), 1);
        // Taking the requests also empties the record for the next row. The whole record is handed
        // over, so a new request inside a command has to be added to its row.
        ExpectSeen(TakeRequests(), row.seen);
    }
    // Checked once after all rows, since nothing in the loop resets the error or the traps. A
    // failure here therefore does not say which row caused it.
    EXPECT_EQ(owner_->deviceError, 0u);
    EXPECT_TRUE(owner_->usbTraps.empty());
}

// The replies come back into the callers' outputs as the Parts lay them out.
TEST_F(HalvoRequests, RepliesReachTheCallers) {
    Scanner([](sim::HalvoScannerState& s) {
        s.doubleFeedResult = 0x5A;
        // The size is reported in bytes, not samples: 1000 samples of 16 bits make the 2000
        // expected from ReadMicrSize.
        s.micrSamples.assign(1000, 0x8000);
        // The last counter has its top bit set to catch sign extension: the counters cross the
        // link as 16 bytes, two each, and are widened to 32 bits, where 0xFFFF must stay 65535.
        s.micrFifoSizes = {1, 2, 3, 4, 5, 6, 7, 0xFFFF};
        return 0;
    });
    // The request brings only three bytes, so the fourth byte of the word has to come out as zero.
    uint32_t status = 0;
    ASSERT_EQ(commands_->ReadSorterStatus(&status), 1);
    EXPECT_EQ(status, 0x000004u) << "an idle scanner with nothing in its feeder";
    // The filler 0xEE differs from the answer 0x5A, so a byte the command writes beyond the first
    // would be noticed.
    uint8_t result[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(commands_->DoubleFeedingDetectionResult(result), 1);
    EXPECT_EQ(result[0], 0x5A);
    EXPECT_EQ(result[1], 0xEE) << "one byte is kept of the four announced";
    uint32_t bytes = 0;
    ASSERT_EQ(commands_->ReadMicrSize(&bytes), 1);
    EXPECT_EQ(bytes, 2000u);
    uint32_t sizes[8] = {};
    ASSERT_EQ(commands_->GetMICRFifoSizes(sizes), 1);
    EXPECT_EQ(sizes[7], 0xFFFFu);
    uint32_t version = 0;
    // One byte longer than the 64-byte text reply, which leaves room for a terminator;
    // EXPECT_STREQ below needs the string to end.
    char text[65] = {};
    ASSERT_EQ(commands_->ReadFwVersion(&version, text), 1);
    EXPECT_EQ(version, sim::kHalvoScanner.firmwareVersion);
    EXPECT_STREQ(text, sim::kHalvoScanner.firmwareText);
    // The control request 89 moves only four bytes. The text itself arrives over a bulk endpoint,
    // which the request table cannot show, so its content is compared here.
    std::vector<uint8_t> log;
    ASSERT_EQ(commands_->ReadServiceLog(&log), 1);
    EXPECT_EQ(std::string(log.begin(), log.end()), "HV firmware log: power-on") << "read from endpoint 0x85";
    // Offset 40 lies in the writable range: a write at 8 is accepted and one at 7 is refused.
    // Reading the bytes back shows that both commands address the same place.
    uint8_t written[3] = {9, 8, 7};
    ASSERT_EQ(commands_->WriteE2Prom(40, written, 3), 1);
    uint8_t read[3] = {};
    ASSERT_EQ(commands_->ReadE2Prom(40, read, 3), 1);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 3), std::vector<uint8_t>(written, written + 3));
    // The first argument is 0 here and 1 in the row named direct. Of the 1100 bytes, the 76 after
    // the second block do not appear in bulkOut.
    ASSERT_EQ(commands_->SendInkjetData(0, 0, printData, 1100), 1);
    EXPECT_EQ(Scanner([](sim::CommonState& s) { return s.bulkOut.size(); }), 1024u) << "two whole blocks of 512 bytes";
}

// Uses the same arguments as the table row that expects 0x77. The setting adds 0x08 to it, which
// gives 0x7F.
TEST_F(HalvoRequests, PowerSavingDisabledKeepsBitThreeOfTheOperationsFlags) {
    owner_->settings.disablePowerSaving = true;
    TakeRequests();
    ASSERT_EQ(commands_->SendOperationsFlags(nullptr, 0, 0, 1), 1);
    const std::vector<sim::ControlRecord> got = TakeRequests();
    // An assertion rather than an expectation, because the next line indexes the first entry.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].setup.wValue, 0x7F);
}

// Refused arguments never reach the scanner; the rows that say so also set device error 37.
TEST_F(HalvoRequests, RefusedArgumentsSendNothing) {
    struct Refused {
        const char* name;
        std::function<int(CHalvoCommands&)> call;
        // The error expected after the refusal; 0 stands for a command that refuses by its return
        // value alone.
        uint32_t deviceError;
    };
    // Many cases sit one step outside a limit: 33 bytes where 32 pass, 129 where 128 pass, LED
    // requests 245 and 249 around 246 to 248. The calls with 256 and 153601 bytes announce far
    // more than kBytes and printData hold, so the length has to be refused before any data is
    // read.
    const std::vector<Refused> cases = {
        {"WriteE2Prom at 7", [](auto& c) { return c.WriteE2Prom(7, kBytes, 4); }, 0},
        {"WriteE2Prom 33 bytes", [](auto& c) { return c.WriteE2Prom(8, kBytes, 33); }, 0},
        {"ReadE2Prom 129 bytes", [](auto& c) { return c.ReadE2Prom(8, buffer, 129); }, 0},
        {"SetADOffsets 5 bytes", [](auto& c) { return c.SetADOffsets(kBytes, 5); }, 0},
        {"SetImageLeds without data", [](auto& c) { return c.SetImageLeds(nullptr, 4); }, 0},
        {"ReadPrinterStatus 3 bytes", [](auto& c) { return c.ReadPrinterStatus(buffer, 3); }, 0},
        {"SendHWAcquisitionDPI 150", [](auto& c) { return c.SendHWAcquisitionDPI(100, 150, 100, 100); }, 0},
        {"ReadMotorControlParams table 5", [](auto& c) { return c.ReadMotorControlParams(5, buffer); }, 0},
        {"FPGARs232Write 256 bytes", [](auto& c) { return c.FPGARs232Write(kBytes, 256); }, 0},
        {"SendInkjetData above 153600", [](auto& c) { return c.SendInkjetData(0, 0, printData, 153601); }, 0},
        {"SendHWAcquisitionDPI2 (100, 150, 300, 300)",
         [](auto& c) { return c.SendHWAcquisitionDPI2(100, 150, 300, 300); }, 37},
        {"SendSettingDpi (150, 300, 300, 300, 1)", [](auto& c) { return c.SendSettingDpi(150, 300, 300, 300, 1); }, 37},
        {"SendCompressionSettings (3, 0)", [](auto& c) { return c.SendCompressionSettings(3, 0); }, 37},
        {"LedToggle (245)", [](auto& c) { return c.LedToggle(245); }, 37},
        {"LedToggle (249)", [](auto& c) { return c.LedToggle(249); }, 37},
        {"SendFrankingSensorPWM (101)", [](auto& c) { return c.SendFrankingSensorPWM(101); }, 37},
        {"SendFrankingParam1 (101)", [](auto& c) { return c.SendFrankingParam1(101); }, 37},
        {"SendTestMode (5)", [](auto& c) { return c.SendTestMode(5, kBytes, 2); }, 37},
        {"SendPostAcquisitionCommand (5)", [](auto& c) { return c.SendPostAcquisitionCommand(5, 0, 0); }, 37},
        {"GetPhotosStatus without output", [](auto& c) { return c.GetPhotosStatus(nullptr); }, 37},
        {"GenericDiagCmd without block", [](auto& c) { return c.GenericDiagCmd(1, 0, nullptr); }, 37},
        {"BinarizationReadParams 1 byte", [](auto& c) { return c.BinarizationReadParams(buffer, 1); }, 37},
        {"ReadPhotocellDacs 4 bytes", [](auto& c) { return c.ReadPhotocellDacs(buffer, 4); }, 37},
    };
    TakeRequests();
    for (const Refused& r : cases) {
        SCOPED_TRACE(r.name);
        // Cleared for each case, as a 37 left by one refusal would otherwise hide that the next
        // one set nothing, or seem to confirm it.
        owner_->deviceError = 0;
        EXPECT_EQ(r.call(*commands_), 0);
        EXPECT_EQ(owner_->deviceError, r.deviceError);
        EXPECT_TRUE(TakeRequests().empty());
    }
    // Kept out of the table because this refusal also leaves a device trap, a record the cases
    // there have no column for.
    EXPECT_EQ(commands_->ReadMicrSize(nullptr), 0);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorWrongParameters);
    // A count of exactly one also shows that none of the table's refusals recorded a device trap,
    // since the list is not cleared in between.
    ASSERT_EQ(owner_->deviceTraps.size(), 1u);
    EXPECT_EQ(owner_->deviceTraps[0].code, 19u);
    // The text gives the call with its argument as the caller passed it; a null pointer is printed
    // as eight zeros.
    EXPECT_EQ(owner_->deviceTraps[0].text, "ReadMicrSize(0x00000000) invalid parameters");
    EXPECT_TRUE(owner_->usbTraps.empty());
}

// A stalled request: device error 2 for every style; the trap with the call text only for the
// trapping rows; the rows that always give 1 still do.
TEST_F(HalvoRequests, FailedTransfersAreReportedInTheirRowsWay) {
    // The request number and direction say where to place the stall; result and trap say how the
    // command should report it. The two are independent: SendHWAcquisitionDPI2 leaves a trap and
    // still gives 1, while SolenoidCommand gives 0 without one.
    struct Failing {
        const char* name;
        uint8_t request;
        bool in;
        std::function<int(CHalvoCommands&)> call;
        int result;
        std::string trap;  // empty: none
    };
    // The trap text contains the address of buffer, which is not known until the program runs, so
    // the expected strings are formatted here. They must be complete before the table is built,
    // because its std::string members copy them.
    char eeprom[64];
    std::snprintf(eeprom, sizeof eeprom, "ReadE2Prom(0x00000010,0x%08lx,16)", Hex(buffer));
    char fpga[64];
    std::snprintf(fpga, sizeof fpga, "FPGACheck(0x%08lx)", Hex(buffer));
    // The trap text need not match the method's name: RebootBoard is expected to report itself as
    // ResetBoard. GenericDiagCmd is marked as a read because the value 0xFFFF turns request 116
    // into one.
    const std::vector<Failing> cases = {
        {"ReadE2Prom", 34, true, [](auto& c) { return c.ReadE2Prom(0x10, buffer, 16); }, 0, eeprom},
        {"FPGACheck", 25, true, [](auto& c) { return c.FPGACheck(buffer); }, 0, fpga},
        {"RebootBoard", 70, false, [](auto& c) { return c.RebootBoard(); }, 0, "ResetBoard"},
        {"SendHWAcquisitionDPI2", 53, false, [](auto& c) { return c.SendHWAcquisitionDPI2(100, 100, 300, 300); }, 1,
         "SendHWAcquisitionDPI2(100,100,300,300)"},
        {"SendCompressionSettings", 128, false, [](auto& c) { return c.SendCompressionSettings(0, 0); }, 1, ""},
        {"SolenoidCommand", 245, false, [](auto& c) { return c.SolenoidCommand(); }, 0, ""},
        {"GenericDiagCmd", 116, true, [](auto& c) { return c.GenericDiagCmd(0xFFFF, 0, buffer); }, 0, ""},
        {"ReadSorterStatus", 34, true,
         [](auto& c) {
             uint32_t w;
             return c.ReadSorterStatus(&w);
         },
         0, ""},
    };
    for (const Failing& f : cases) {
        SCOPED_TRACE(f.name);
        // Both records outlast a call, so they are emptied here; otherwise the previous case's
        // trap would break the count of one below.
        owner_->deviceError = 0;
        owner_->usbTraps.clear();
        // The stall is bound to one request in one direction. A wrong direction in the table would
        // leave the transfer untouched, and the call would then succeed.
        Model()->Faults().Add({f.in ? sim::FaultTarget::ControlIn(f.request) : sim::FaultTarget::ControlOut(f.request),
                               sim::Fault{sim::FaultKind::Stall}, 0, 1});
        EXPECT_EQ(f.call(*commands_), f.result);
        // Holds also for the rows that give 1, so a caller of those commands learns of the failure
        // only from deviceError.
        EXPECT_EQ(owner_->deviceError, kDeviceErrorUsbCommunication);
        if (f.trap.empty()) {
            EXPECT_TRUE(owner_->usbTraps.empty());
        } else {
            // Must stop the test when it fails, as the next two lines read the first trap.
            ASSERT_EQ(owner_->usbTraps.size(), 1u);
            EXPECT_EQ(owner_->usbTraps[0].code, 2u);
            EXPECT_EQ(owner_->usbTraps[0].text, f.trap);
        }
    }
    // A reply shorter than its row is a failed read, not a reply of stale bytes.
    Model()->Faults().Add({sim::FaultTarget::ControlIn(34), sim::Fault{sim::FaultKind::ShortRead, 2}, 0, 1});
    owner_->deviceError = 0;
    // The row asks for three bytes and the scanner gives two. The marker 0xDEAD must survive,
    // which shows that the output is written only after the length has been accepted.
    uint32_t word = 0xDEAD;
    EXPECT_EQ(commands_->ReadSorterStatus(&word), 0);
    EXPECT_EQ(word, 0xDEADu);
    EXPECT_EQ(owner_->deviceError, kDeviceErrorUsbCommunication);
}

}  // namespace
}  // namespace sorvel::test
