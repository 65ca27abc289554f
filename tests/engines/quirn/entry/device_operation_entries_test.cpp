// The device entries of the device's status, settings, counters, sensor details, image quality
// and printing against the engine's own code and the simulated scanner, one table per family:
// the device's state and the arguments, then the result, the API error and the requests that
// reached the scanner.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

#include "support/engine/ServiceHost.h"
#include "quirn/entry/DeviceOperationEntries.h"
#include "quirn/entry/EngineRowSets.h"
#include "pipeline/EngineMemory.h"
#include "quirn/sim/QuirnScanner.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kChange = kDeviceStateChangeParameters;
constexpr uint32_t kOnLine = kDeviceStateOnLine;
constexpr uint32_t kOffLine = kDeviceStateOffLine;
constexpr uint32_t kStandBy = kDeviceStateStandBy;
constexpr uint32_t kFeeding = kDeviceStateFeeding;

constexpr uint8_t kHistoricalRead = 73;
constexpr uint8_t kHistoricalReset = 80;
constexpr uint8_t kPhotocellsRead = 2;

char g_text[64];
unsigned char g_byte;
uint32_t g_word;
int g_int;
LOGFONTA g_font;

constexpr uint32_t Bit(unsigned n) { return 1u << n; }
constexpr uint32_t kReady = Bit(21);

class DeviceOperationEntries : public ServiceHost {};

void Photocells(Rig& rig, uint32_t bits) {
    rig.scanner.Inspect([&](sim::ScannerState& s) { s.photocells = bits; });
}

// The scanner's status word and sorter error as the polling thread would have stored them.
void Status(Rig& rig, uint32_t word, uint32_t sorterError = 0) {
    rig.scanner.Inspect([&](sim::ScannerState& s) {
        s.statusWord = word;
        s.sorterError = sorterError;
    });
    ASSERT_TRUE(rig.device.ReadSorterStatus(__LINE__));
    ASSERT_TRUE(rig.device.ReadSorterError(__LINE__));
}

TEST_F(DeviceOperationEntries, DeviceStateAndStatus) {
    std::memset(g_text, 'x', sizeof g_text);
    Run({
        {"state name cut to the room",
         kOnLine,
         nullptr,
         [] { return devfunc028(kId, g_text, 4); },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(std::string(g_text, 5), std::string("OnL\0x", 5)); }},
        {"room for the terminator only",
         kOffLine,
         nullptr,
         [] { return devfunc028(kId, g_text, 1); },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(g_text[0], '\0'); }},
        {"whole name",
         kChange,
         nullptr,
         [] { return devfunc028(kId, g_text, sizeof g_text); },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_STREQ(g_text, "ChangeParameters"); }},
        {"no room", kOnLine, nullptr, [] { return devfunc028(kId, g_text, 0); }, 0, kApiErrorInvalidParameters, {}},
        {"no buffer", kOnLine, nullptr, [] { return devfunc028(kId, nullptr, 8); }, 0, kApiErrorInvalidParameters, {}},
        {"no device", kOnLine, nullptr, [] { return devfunc028(2, g_text, 8); }, 0, kApiErrorInvalidDeviceObject, {}},
        {"status: ready, in any state, after the track check",
         kFeeding,
         [](Rig& rig) { Status(rig, kReady); },
         [] { return devfunc082(kId, &g_byte); },
         1,
         kUnchanged,
         {In(kPhotocellsRead, 0, 0, 4)},
         [](Rig&) { EXPECT_EQ(g_byte, 0); }},
        {"status: document on the track",
         kOnLine,
         [](Rig& rig) {
             Status(rig, kReady);
             Photocells(rig, Bit(4));
         },
         [] { return devfunc082(kId, &g_byte); },
         1,
         kUnchanged,
         {In(kPhotocellsRead, 0, 0, 4)},
         [](Rig& rig) {
             EXPECT_EQ(g_byte, 1);
             Photocells(rig, 0);
         }},
        {"status: cover open and pocket full, no track check",
         kStandBy,
         [](Rig& rig) { Status(rig, kReady | Bit(11) | Bit(18)); },
         [] { return devfunc082(kId, &g_byte); },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(g_byte, 2); }},
        {"status: track left to free",
         kOnLine,
         [](Rig& rig) {
             Status(rig, kReady);
             rig.device.Feeding().errorStop = true;
         },
         [] { return devfunc082(kId, &g_byte); },
         1,
         kUnchanged,
         {},
         [](Rig& rig) {
             EXPECT_EQ(g_byte, 1);
             rig.device.Feeding().errorStop = false;
         }},
        {"status: sorter error word",
         kOnLine,
         [](Rig& rig) { Status(rig, kReady, 0x05070203); },
         [] { return devfunc082(kId, &g_byte); },
         1,
         kUnchanged,
         {In(kPhotocellsRead, 0, 0, 4)},
         [](Rig&) { EXPECT_EQ(g_byte, 1); }},
        {"status without output",
         kOnLine,
         nullptr,
         [] { return devfunc082(kId, nullptr); },
         0,
         kApiErrorInvalidParameters,
         {}},
    });
    EXPECT_TRUE(log_.Has("RETURN", "DeviceState : ChangeParameters"));
    EXPECT_TRUE(log_.Has("RETURN", "GetDeviceStateString()"));
    EXPECT_TRUE(log_.Has("RETURN", "Device Status: 1"));
}

TEST_F(DeviceOperationEntries, Settings) {
    static uint32_t value = 1;
    static uint32_t type = 9;
    static uint32_t size = 4;
    Run({
        {"extended parameter set", kChange, nullptr, [] { return devfunc080(kId, 0, &value, 4); }, 1, kUnchanged, {}},
        {"extended parameter read back",
         kChange,
         [](Rig&) { g_word = 0; },
         [] { return devfunc081(kId, 0, &type, &g_word, &size); },
         1,
         kUnchanged,
         {},
         [](Rig&) {
             EXPECT_EQ(g_word, 1u);
             EXPECT_EQ(type, 0u);
         }},
        {"extended parameter without room",
         kChange,
         [](Rig&) { size = 2; },
         [] { return devfunc081(kId, 0, &type, &g_word, &size); },
         0,
         kApiErrorDeviceObject,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorExtendedParameters); }},
        {"extended parameter that does not exist",
         kChange,
         nullptr,
         [] { return devfunc080(kId, 21, &value, 4); },
         0,
         kApiErrorDeviceObject,
         {}},
        {"extended parameter on line",
         kOnLine,
         nullptr,
         [] { return devfunc080(kId, 0, &value, 4); },
         0,
         kApiErrorInvalidState,
         {}},
        {"image adjustment at its limits",
         kOnLine,
         nullptr,
         [] { return devfunc044(kId, -100, 100, 0); },
         1,
         kUnchanged,
         {},
         [](Rig& rig) {
             EXPECT_EQ(rig.device.ImageAdjustment(0), (std::array<int32_t, 2>{-100, 100}));
         }},
        {"image adjustment out of range in any state",
         kFeeding,
         nullptr,
         [] { return devfunc044(kId, 0, 101, 1); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"image adjustment off line",
         kOffLine,
         nullptr,
         [] { return devfunc044(kId, 0, 0, 1); },
         0,
         kApiErrorInvalidState,
         {}},
        {"font override", kChange, nullptr, [] { return devfunc104(kId, 0); }, 1, kUnchanged, {}},
        {"font override on line", kOnLine, nullptr, [] { return devfunc104(kId, 1); }, 0, kApiErrorInvalidState, {}},
        {"hand drop 99 ms in any state",
         kFeeding,
         nullptr,
         [] { return devfunc020(kId, 99); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"hand drop 60000 ms",
         kChange,
         nullptr,
         [] { return devfunc020(kId, 60000); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"hand drop 100 ms reaches the state check",
         kOnLine,
         nullptr,
         [] { return devfunc020(kId, 100); },
         0,
         kApiErrorInvalidState,
         {}},
        {"hand drop 59999 ms", kOffLine, nullptr, [] { return devfunc020(kId, 59999); }, 1, kUnchanged, {}},
        {"feeder limit",
         kChange,
         nullptr,
         [] { return devfunc022(kId, 5); },
         1,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.Feeding().feederLimit, 5u); }},
        {"feeder limit on line", kOnLine, nullptr, [] { return devfunc022(kId, 5); }, 0, kApiErrorInvalidState, {}},
        {"pockets of the scanner",
         kOffLine,
         [](Rig& rig) { ASSERT_TRUE(rig.device.ReadDeviceConfiguration()); },
         [] { return devfunc018(kId, &g_byte); },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(g_byte, 2); }},
        {"pockets: the state first",
         kOnLine,
         nullptr,
         [] { return devfunc018(kId, nullptr); },
         0,
         kApiErrorInvalidState,
         {}},
        {"pockets without output",
         kChange,
         nullptr,
         [] { return devfunc018(kId, nullptr); },
         0,
         kApiErrorInvalidParameters,
         {}},
    });
}

// Historical word w of the scanner holds 100 + w.
void NumberedCounters(Rig& rig) {
    rig.scanner.Inspect([](sim::ScannerState& s) {
        for (uint32_t w = 0; w < 128; ++w) {
            const uint32_t v = 100 + w;
            std::memcpy(s.flash.historical.data() + w * 4, &v, 4);
        }
    });
    g_word = 0;
}

void StallHistoricalRead(Rig& rig) {
    rig.scanner.Faults().Add({sim::FaultTarget::ControlOut(kHistoricalRead), {sim::FaultKind::Stall}});
}

void SensorDetails(Rig& rig) {
    rig.scanner.Inspect([](sim::ScannerState& s) {
        s.sensorDetails[0] = 0x11223344;
        s.sensorDetails[1] = 0x55667788;
    });
    ASSERT_TRUE(rig.device.ReadCISTypes());
    g_word = 0;
}

TEST_F(DeviceOperationEntries, CountersAndSensorDetails) {
    Run({
        {"processed cards",
         kOnLine,
         NumberedCounters,
         [] { return devfunc066(kId, 1, &g_word); },
         1,
         kUnchanged,
         {Out(kHistoricalRead)},
         [](Rig&) { EXPECT_EQ(g_word, 102u); }},
        {"franking counter",
         kChange,
         NumberedCounters,
         [] { return devfunc066(kId, 2, &g_word); },
         1,
         kUnchanged,
         {Out(kHistoricalRead)},
         [](Rig&) { EXPECT_EQ(g_word, 109u); }},
        {"counter 3", kOnLine, nullptr, [] { return devfunc066(kId, 3, &g_word); }, 0, kApiErrorInvalidParameters, {}},
        {"counter while feeding",
         kFeeding,
         nullptr,
         [] { return devfunc066(kId, 0, &g_word); },
         0,
         kApiErrorInvalidState,
         {}},
        {"counter read fails: as the operation gave",
         kOffLine,
         StallHistoricalRead,
         [] { return devfunc066(kId, 0, &g_word); },
         0,
         kUnchanged,
         {}},
        {"reset of counter 0", kOnLine, nullptr, [] { return devfunc067(kId, 0); }, 0, kApiErrorInvalidParameters, {}},
        {"reset of counter 1", kOnLine, nullptr, [] { return devfunc067(kId, 1); }, 0, kApiErrorInvalidParameters, {}},
        {"reset of the franking counter",
         kOffLine,
         nullptr,
         [] { return devfunc067(kId, 2); },
         1,
         kUnchanged,
         {Out(kHistoricalReset, 0, 2)}},
        {"ink drops",
         kOnLine,
         NumberedCounters,
         [] { return devfunc049(kId, &g_word); },
         1,
         kUnchanged,
         {Out(kHistoricalRead)},
         [](Rig&) { EXPECT_EQ(g_word, 111u); }},
        {"ink drops without output",
         kOffLine,
         nullptr,
         [] { return devfunc049(kId, nullptr); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"ink drops in set-up",
         kChange,
         nullptr,
         [] { return devfunc049(kId, &g_word); },
         0,
         kApiErrorInvalidState,
         {}},
        {"ink drops read fails",
         kOnLine,
         StallHistoricalRead,
         [] { return devfunc049(kId, &g_word); },
         0,
         kApiErrorDeviceObject,
         {},
         [](Rig&) { EXPECT_EQ(g_word, 0u); }},
        {"reset of the ink drops",
         kOffLine,
         nullptr,
         [] { return devfunc050(kId); },
         1,
         kUnchanged,
         {Out(kHistoricalReset, 0, 1)}},
        {"reset of the ink drops while feeding",
         kFeeding,
         nullptr,
         [] { return devfunc050(kId); },
         0,
         kApiErrorInvalidState,
         {}},
        {"front sensor details clear the API error",
         kOnLine,
         SensorDetails,
         [] { return f132(kId, 0, &g_word); },
         1,
         kApiErrorNone,
         {},
         [](Rig&) { EXPECT_EQ(g_word, 0x11223344u); }},
        {"rear sensor details",
         kDeviceStateLocked,
         SensorDetails,
         [] { return f132(kId, 1, &g_word); },
         1,
         kApiErrorNone,
         {},
         [](Rig&) { EXPECT_EQ(g_word, 0x55667788u); }},
        {"side 2 writes nothing",
         kOnLine,
         SensorDetails,
         [] { return f132(kId, 2, &g_word); },
         0,
         kApiErrorDeviceObject,
         {},
         [](Rig&) { EXPECT_EQ(g_word, 0u); }},
        {"sensor details on stand-by, the state first",
         kStandBy,
         nullptr,
         [] { return f132(kId, 0, nullptr); },
         0,
         kApiErrorInvalidState,
         {}},
        {"sensor details while feeding",
         kFeeding,
         nullptr,
         [] { return f132(kId, 0, &g_word); },
         0,
         kApiErrorInvalidState,
         {}},
        {"sensor details without output",
         kOnLine,
         nullptr,
         [] { return f132(kId, 0, nullptr); },
         0,
         kApiErrorInvalidParameters,
         {}},
    });
    EXPECT_TRUE(log_.Has("RETURN", "CISTypeDetails: 0x55667788"));
}

// The image-quality engine is not loaded in this build: every operation fails with device
// error 28; the error entries answer API error 27.
TEST_F(DeviceOperationEntries, ImageQuality) {
    const auto engineMissing = [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorOcrEngine); };
    Run({
        {"parameter without the engine",
         kChange,
         nullptr,
         [] { return devfunc061(kId, 0, 1, 0, 1); },
         0,
         kApiErrorDeviceObject,
         {},
         engineMissing},
        {"parameter on line",
         kOnLine,
         nullptr,
         [] { return devfunc061(kId, 0, 1, 0, 1); },
         0,
         kApiErrorInvalidState,
         {}},
        {"last error without the engine",
         kFeeding,
         nullptr,
         [] { return devfunc069(kId, &g_int); },
         0,
         kApiErrorIqa,
         {},
         engineMissing},
        {"last error without output",
         kOnLine,
         nullptr,
         [] { return devfunc069(kId, nullptr); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"last error text without the engine",
         kStandBy,
         nullptr,
         [] { return devfunc070(kId, g_text, sizeof g_text); },
         0,
         kApiErrorIqa,
         {},
         engineMissing},
        {"last error text without buffer",
         kOnLine,
         nullptr,
         [] { return devfunc070(kId, nullptr, 8); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"results without output",
         kOnLine,
         nullptr,
         [] { return devfunc062(kId, 5, 0, 1, nullptr); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"results on line",
         kOnLine,
         nullptr,
         [] { return devfunc062(kId, 5, 0, 1, &g_int); },
         0,
         kApiErrorInvalidState,
         {}},
        {"results without the engine",
         kFeeding,
         [](Rig& r) { r.device.CreateNewDoc(5, 0); },
         [] { return devfunc062(kId, 5, 0, 1, &g_int); },
         0,
         kApiErrorDeviceObject,
         {},
         engineMissing},
        {"values without output",
         kStandBy,
         nullptr,
         [] { return devfunc068(kId, 5, 0, 1, nullptr); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"values in stand-by",
         kStandBy,
         nullptr,
         [] { return devfunc068(kId, 5, 0, 1, &g_int); },
         0,
         kApiErrorInvalidState,
         {}},
        {"values without the engine",
         kFeeding,
         nullptr,
         [] { return devfunc068(kId, 5, 1, 36, &g_int); },
         0,
         kApiErrorDeviceObject,
         {},
         engineMissing},
    });
    EXPECT_TRUE(log_.Has("ERROR", "IQA Error 123456789"));
}

// The analysis before an images event: a listed document passes with nothing analysed while the
// engine is not loaded; an unknown one is the software overload.
TEST_F(DeviceOperationEntries, IqaProcessingBeforeTheImages) {
    ASSERT_EQ(device_->CreateNewDoc(5, 0), 1);
    int32_t analysed = 7;
    EXPECT_EQ(device_->ImageQuality().IQAProcessing(5, &analysed), 1);
    EXPECT_EQ(analysed, 0);
    EXPECT_FALSE(log_.Matching("-IQAProcessing IQA (", "MESS").empty());
    EXPECT_EQ(device_->ImageQuality().IQAProcessing(9, &analysed), 0);
    EXPECT_TRUE(log_.Has("ERROR", "-OVERLOAD : IQAProcessing ID 9"));
    EXPECT_EQ(device_->GetDeviceError(), kDeviceErrorSoftwareOverload);
}

TEST_F(DeviceOperationEntries, FreeSnippetBufferReleasesTheRecordWithItsBuffers) {
    auto* record = static_cast<_ImagesStruct*>(MemAlloc(sizeof(_ImagesStruct)));
    ASSERT_NE(record, nullptr);
    record->documentId = 77;
    record->table = static_cast<ImageEntry*>(MemAlloc(sizeof(ImageEntry) * kSnippetSlots));
    ASSERT_NE(record->table, nullptr);
    for (uint32_t i = 0; i < kSnippetSlots; ++i) record->table[i] = {nullptr, 0};
    for (uint32_t i : {0u, 4u, 9u}) record->table[i] = {static_cast<uint8_t*>(MemAlloc(64)), 64};
    SetApiError(26);
    EXPECT_EQ(FreeSnippetBuffer(record), 1);
    EXPECT_EQ(ApiError(), 26u);
    EXPECT_TRUE(log_.Has("EXCALL", "FreeSnippetBuffer ID 77"));
    EXPECT_EQ(FreeSnippetBuffer(nullptr), 0);
    EXPECT_EQ(ApiError(), kApiErrorInvalidParameters);
}

// Franking with no downstream-options event being delivered: its checks, then the engine's
// failure.
const SampleCall kEnableFranking{[](uint32_t id) { return devfunc064(id, 1, 2); }};

// The engine has no printer parameter to read: 0 with the API error as it was.
const std::map<std::string, SampleCall> kNotSupported = {
    {"devfunc083", {[](uint32_t id) { return devfunc083(id, 1, &g_word, 4); }}},
};

TEST_F(DeviceOperationEntries, PrinterEntriesCheckThenFail) {
    std::vector<EntryRow> rows;
    const auto franking =
        std::find_if(kDeviceOperationRows.begin(), kDeviceOperationRows.end(),
                     [](const EntryExport& row) { return std::string(row.spec->name) == "devfunc064"; });
    ASSERT_NE(franking, kDeviceOperationRows.end());
    rows = InEveryState(*franking->spec, kEnableFranking, 0, kApiErrorDeviceObject);
    for (const auto& [spec, sample] : RowsWithMode(kDeviceOperationRows, ResultMode::NotSupported, kNotSupported)) {
        const std::vector<EntryRow> states = InEveryState(*spec, sample, 0, kUnchanged);
        rows.insert(rows.end(), states.begin(), states.end());
    }
    Run(rows);
}

int Print(uint32_t flags, const char* text, uint32_t textPosition, const char* bitmap, uint32_t bitmapPosition,
          uint32_t source) {
    return devfunc041(kId, flags, g_font, const_cast<char*>(text), textPosition, const_cast<char*>(bitmap),
                      bitmapPosition, source);
}

constexpr uint32_t Position(uint32_t millimetres, uint32_t row) { return millimetres | row << 16; }

TEST_F(DeviceOperationEntries, SendPrinterDataChecks) {
    constexpr char kDib[] = "dib";
    Run({
        {"off line", kOffLine, nullptr, [] { return Print(0, "A", 10, nullptr, 0, 0); }, 0, kApiErrorInvalidState, {}},
        {"flags 1",
         kOnLine,
         nullptr,
         [] { return Print(1, "A", 10, nullptr, 0, 0); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"text at 231 mm",
         kFeeding,
         nullptr,
         [] { return Print(0, "A", 231, nullptr, 0, 0); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"no text: its position is not looked at",
         kFeeding,
         nullptr,
         [] { return Print(0, nullptr, 231, nullptr, 0, 0); },
         0,
         kApiErrorDeviceObject,
         {}},
        {"bitmap at 230 mm, row 74",
         kFeeding,
         nullptr,
         [=] { return Print(0, "A", 230, kDib, Position(230, 74), 1); },
         0,
         kApiErrorDeviceObject,
         {}},
        {"bitmap at 231 mm",
         kOnLine,
         nullptr,
         [=] { return Print(0, nullptr, 0, kDib, Position(231, 0), 1); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"bitmap row 75",
         kOnLine,
         nullptr,
         [=] { return Print(0, nullptr, 0, kDib, Position(0, 75), 1); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"empty file name",
         kOnLine,
         nullptr,
         [] { return Print(0, nullptr, 0, "", 0, 0); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"source 2",
         kOnLine,
         nullptr,
         [=] { return Print(0, nullptr, 0, kDib, 0, 2); },
         0,
         kApiErrorInvalidParameters,
         {}},
    });
    EXPECT_TRUE(log_.Has("ERROR", "Wrong BMP image path"));
    EXPECT_TRUE(log_.Has("ERROR", "Wrong BMP source type"));
    EXPECT_TRUE(log_.Has("ERROR", "SendPrinterData failed"));
}

// The endorsement text is account data: the call's log line masks it like a code line.
TEST_F(DeviceOperationEntries, SendPrinterDataLogsTheTextMasked) {
    SetState(kOnLine);
    Print(0, "PAY 0012345", 10, nullptr, 0, 0);
    EXPECT_FALSE(log_.Matching("\"P*********5\"").empty());
    EXPECT_TRUE(log_.Matching("PAY 0012345").empty());
}

}  // namespace
}  // namespace sorvel::test
