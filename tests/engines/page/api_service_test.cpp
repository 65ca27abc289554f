// The page scanner's service side as a host reaches it through the device API library, on the
// simulated page scanner in virtual time: the feature items, the motor test, statistics and
// control tables, the photocell DACs, the CIS test record, the firmware log, the historical rows
// and dump, the manufacturing record's items and its writes on a machine set up for service, and
// the operations flags of the connection, with the requests that reach the scanner pinned to
// their value, index, length and data.
#include <gmock/gmock.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engines/halvo/ServiceWire.h"
#include "engines/page/PageScannerHost.h"
#include "halvo/protocol/Requests.h"
#include "halvo/sim/HalvoScannerState.h"
#include "page/protocol/PageAcquisition.h"
#include "page/sim/PageScanner.h"
#include "support/TestFolders.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 123456789;
constexpr uint32_t k12 = EngineErrorInvalidParameters;
constexpr uint32_t k14 = EngineErrorDeviceObjectError;
// A case's API error when the call leaves the one it found as it was.
constexpr uint32_t kLeft = 0xFFFF;

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

class PageServiceThroughTheApi : public ScannerHost {
protected:
    ~PageServiceThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    template <typename F>
    static auto Scanner(F&& f) {
        return sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
            [&](sim::CommonState& s) { return f(static_cast<sim::HalvoScannerState&>(s)); });
    }
    // Plugs the scanner in with `prepare` applied to its state, starts it and keeps the requests
    // of its connection, whose last is the read of the firmware log's size (89).
    void StartScanner(const std::function<void(sim::HalvoScannerState&)>& prepare = {},
                      const std::vector<RegKey>& settings = {},
                      const sim::ScannerDescription& scanner = sim::kPageScanner,
                      int engineType = EngineTypeLorixPage) {
        WriteApiSettings({}, settings);
        engineType_ = engineType;
        sim::Simulator::Instance().Attach(scanner, kSerial);
        if (prepare) Scanner([&](sim::HalvoScannerState& s) { prepare(s); });
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, engineType));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<Wire> wire = TakeWire(kSerial);
            connection_.insert(connection_.end(), wire.begin(), wire.end());
            return std::any_of(wire.begin(), wire.end(), [](const Wire& w) { return w.request == 89; });
        }));
    }
    uint32_t EngineError() const {
        uint32_t error = 0;
        GetEngineApiError(engineType_, &error);
        return error;
    }

    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
        uint32_t apiError;
        std::vector<Wire> wire;  // what reaches the scanner, in order
    };
    void Run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TakeWire(kSerial);
            const uint32_t before = EngineError();
            EXPECT_EQ(c.call(), c.result);
            EXPECT_EQ(EngineError(), c.apiError == kLeft ? before : c.apiError);
            ExpectWire(TakeWire(kSerial), c.wire);
        }
    }

    Device device_;
    std::vector<Wire> connection_;
    int engineType_ = EngineTypeLorixPage;
};

// The engines built from the page-scanner sources, each with its scanner, the last index of its
// manufacturing, franking and stamp records and its last historical row (the Tavik's records have
// no feeder word nor feeder jams), and the sensor entries of its SNMP device report.
struct EngineColumn {
    const char* name;
    const sim::ScannerDescription* scanner;
    int engineType;
    uint32_t lastRecordIndex;
    uint32_t lastHistoricalRow;
    size_t reportedPhotocells;
};
const EngineColumn kEngineColumns[] = {
    {"LxA4Engine", &sim::kPageScanner, EngineTypeLorixPage, 27, 39, 5},
    {"TkEngine", &sim::kTavikScanner, EngineTypeTavik, 26, 38, 8},
};

class PageSourcesServiceThroughTheApi : public PageServiceThroughTheApi,
                                        public ::testing::WithParamInterface<EngineColumn> {};

// An index past the engine's last is refused before the state is looked at; the last passes the
// entry's checks (what the device makes of it is its own).
TEST_P(PageSourcesServiceThroughTheApi, RecordIndexesRunToTheEnginesLast) {
    const EngineColumn& engine = GetParam();
    StartScanner({}, {}, *engine.scanner, engine.engineType);
    const uint32_t id = device_.Id();
    uint32_t word = 0;
    for (const uint32_t index : {engine.lastRecordIndex, engine.lastRecordIndex + 1}) {
        SCOPED_TRACE(index);
        const bool past = index > engine.lastRecordIndex;
        for (const auto& call : std::vector<std::function<int()>>{
                 [&] { return f105(id, index, &word, sizeof word); },
                 [&] { return f106(id, index, &word, sizeof word); },
                 [&] { return f111(id, index, &word, sizeof word); },
             }) {
            call();
            if (past) {
                EXPECT_EQ(EngineError(), k12);
            } else {
                EXPECT_NE(EngineError(), k12);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PageSourcesServiceThroughTheApi, ::testing::ValuesIn(kEngineColumns),
                         [](const auto& info) { return std::string(info.param.name); });

// The connection tells the scanner it has no document, with the caller flags 0, 1, 1: 0xB7.
TEST_F(PageServiceThroughTheApi, ConnectionSendsTheOperationsFlagsOfNoDocument) {
    StartScanner();
    EXPECT_THAT(connection_, ::testing::Contains(Wire{96, 0xB7, 0, 0}));
}

TEST_F(PageServiceThroughTheApi, FeatureItemsAnswerFromTheDeviceAndRefuseWhatTheyCannotHold) {
    StartScanner();
    const uint32_t id = device_.Id();
    // Item 51 once the polling read a status word that shows the feeder.
    ASSERT_TRUE(WaitFor([&] {
        uint32_t fitted = 0;
        return GetDeviceFeature(id, 51, &fitted, sizeof fitted) == 1 && fitted == 1;
    }));
    struct Item {
        uint32_t item, value;
    };
    // The simulated scanner carries a one-line printer of the HP96 head (12 rows) and a feeder;
    // its manufacturing record gives the franking length.
    const Item items[] = {
        {0, 5},    {5, 60}, {13, 1}, {14, 1}, {16, 12}, {17, 1}, {21, 600}, {22, 1},
        {27, 600}, {28, 1}, {36, 1}, {37, 0}, {39, 0},  {42, 0}, {44, 0},   {45, sim::kHalvoFrankingLengthMm},
        {46, 1},   {48, 1}, {49, 0}, {51, 1}, {52, 0}};
    for (const Item& i : items) {
        SCOPED_TRACE(i.item);
        uint32_t value[2] = {0xFFFFFFFF, 0xFFFFFFFF};
        EXPECT_EQ(GetDeviceFeature(id, i.item, value, sizeof value), 1);
        EXPECT_EQ(value[0], i.value);
        EXPECT_EQ(value[1], 0u) << "the whole buffer cleared";
    }
    char serial[11];
    std::memset(serial, 'x', sizeof serial);
    EXPECT_EQ(GetDeviceFeature(id, 1, serial, sizeof serial), 1);
    EXPECT_STREQ(serial, "123456789");

    // What cannot be answered, and nothing sent: an item past 52 the entry refuses (API error
    // 12); a buffer too small for its item the device (device error 37).
    struct Refused {
        uint32_t item, size, apiError, deviceError;
    };
    for (const Refused& r :
         {Refused{53, 4, k12, 0}, Refused{59, 4, k12, 0}, Refused{1, 10, kLeft, 37}, Refused{0, 3, kLeft, 37}}) {
        SCOPED_TRACE(r.item);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        TakeWire(kSerial);
        const uint32_t before = EngineError();
        EXPECT_EQ(GetDeviceFeature(id, r.item, buffer, r.size), 0);
        EXPECT_EQ(EngineError(), r.apiError == kLeft ? before : r.apiError);
        if (r.deviceError != 0) {
            uint32_t error = 0;
            ASSERT_EQ(GetDeviceError(id, &error), 1);
            EXPECT_EQ(error, r.deviceError);
        }
        EXPECT_EQ(buffer[r.size], 'x') << "nothing past the caller's size";
        EXPECT_THAT(TakeWire(kSerial), ::testing::IsEmpty());
    }
}

// Off line: the motor test of the stored P1.FullSpeed and gains, the photocell DACs, the CIS test
// record and the motor-control tables; the statistics show the drive of the last test.
// The Tavik's kind is 4, it franks, and it has no feeder item of its own (51 is 0 like the
// unlisted items), whatever its record holds at the page scanner's feeder word.
TEST_F(PageServiceThroughTheApi, TheTaviksFeatureItemsTellItsKindAndItsFranking) {
    StartScanner({}, {}, sim::kTavikScanner, EngineTypeTavik);
    const struct { uint32_t item, value; } items[] = {{0, 4}, {44, 1}, {51, 0}, {52, 0}};
    for (const auto& i : items) {
        SCOPED_TRACE(i.item);
        uint32_t value = 0xFFFFFFFF;
        EXPECT_EQ(GetDeviceFeature(device_.Id(), i.item, &value, sizeof value), 1);
        EXPECT_EQ(value, i.value);
    }
}

TEST_F(PageServiceThroughTheApi, ServiceEntriesSendThePageScannersRecords) {
    StartScanner([](sim::HalvoScannerState& s) {
        // Table 0 word 3 P1.FullSpeed; table 1 words 4 to 7 Kp, Ki, Kd, Kavg 1.
        s.motorTables[0][12] = 0x34, s.motorTables[0][13] = 0x12;
        for (uint8_t i = 0; i < 4; ++i) s.motorTables[1][16 + 4 * i] = static_cast<uint8_t>(5 + i);
    });
    const uint32_t id = device_.Id();
    ASSERT_EQ(f19(id), 1);
    uint32_t level = 0;
    unsigned char cis[28];
    for (uint8_t i = 0; i < sizeof cis; ++i) cis[i] = static_cast<uint8_t>(i + 1);
    const uint32_t fast = 150 | 1u << 8 | 1u << 9 | 1000u << 16;  // control and timeout flags
    Run({
        {"a motor test of no PWM runs at 30 % with the stored speed and gains",
         [&] { return f8(id, 0, 1, 1, 0); },
         1,
         kLeft,
         {{229, 990, 1, 16, {1, 0, 0x34, 0x12, 5, 0, 6, 0, 7, 0, 8, 0, 0, 0, 0, 0}}}},
        {"a motor test of PWM 150 and speed 1000 runs at 100 % and 800",
         [&] { return f8(id, 0, 1, 0, fast); },
         1,
         kLeft,
         {{229, 3300, 0, 16, {1, 0, 0x20, 0x03, 5, 0, 6, 0, 7, 0, 8, 0, 0, 0, 1, 0}}}},
        {"the photocell DAC 7 of the eight",
         [&] { return f12(id, 7, 99); },
         1,
         kLeft,
         {{228, 0, 0, 8}, {81, 0, 0, 8, {128, 128, 128, 128, 128, 128, 128, 99}}}},
        {"the photocell DAC 7 read back", [&] { return f13(id, 7, &level); }, 1, kLeft, {{228, 0, 0, 8}}},
        {"no photocell DAC 8", [&] { return f12(id, 8, 1); }, 0, k14, {}},
        {"the CIS test record of 28 bytes, then the firmware log",
         [&] { return f2(id, cis, sizeof cis); },
         1,
         kLeft,
         {{232, 0, 0, 28, std::vector<uint8_t>(cis, cis + 28)}, {89, 0, 0, 4}}},
        {"the CIS test record's first 20 bytes",
         [&] { return f2(id, cis, 20); },
         1,
         kLeft,
         {{232, 0, 0, 20, std::vector<uint8_t>(cis, cis + 20)}, {89, 0, 0, 4}}},
    });
    EXPECT_EQ(level, 99u);

    uint32_t stats[6] = {};
    uint32_t history[1] = {};
    uint32_t historySize = 0;
    std::vector<uint32_t> tables(64);
    for (uint32_t i = 0; i < tables.size(); ++i) tables[i] = 0x100 + i;
    uint32_t block[16] = {};
    Run({
        {"the statistics without a history",
         [&] { return f112(id, stats, 6, history, &historySize); },
         1,
         kLeft,
         {{230, 0, 0, 22}, {89, 0, 0, 4}}},
        {"the four motor-control tables, stored",
         [&] { return f110(id, tables.data(), 256, 1); },
         1,
         kLeft,
         {{241, 1, 0, 64}, {241, 1, 1, 64}, {241, 1, 2, 64}, {241, 1, 3, 64}}},
        {"three tables' bytes are too few", [&] { return f110(id, tables.data(), 192, 0); }, 0, kLeft, {}},
        {"table 3 read", [&] { return f109(id, 3, block, 16); }, 1, kLeft, {{253, 3, 0, 64}}},
        {"no table 4", [&] { return f109(id, 4, block, 16); }, 0, kLeft, {}},
        {"a table is 16 words", [&] { return f109(id, 0, block, 15); }, 0, kLeft, {}},
    });
    EXPECT_EQ(stats[5], 100u) << "the drive of the 3300 test in percent";
    EXPECT_EQ(block[0], 0x100u + 48) << "table 3 as sent";
    EXPECT_EQ(block[15], 0x100u + 63);
}

// The 16-bit drive word in percent of 3300; the encoder history (data type 3: selector 15, in
// 32 blocks of 8192 bytes) only when the statistics count samples and the caller has room for
// 65,536 values.
TEST_F(PageServiceThroughTheApi, MotorStatisticsBringTheEncoderHistoryOnlyWhenSamplesWereTaken) {
    StartScanner();
    const uint32_t id = device_.Id();
    const auto stats = [&](uint32_t samples, uint16_t drive) {
        Scanner([&](sim::HalvoScannerState& s) {
            s.motorStats.fill(0);
            for (int i = 0; i < 4; ++i) s.motorStats[4 + i] = static_cast<uint8_t>(samples >> (8 * i));
            s.motorStats[20] = static_cast<uint8_t>(drive), s.motorStats[21] = static_cast<uint8_t>(drive >> 8);
            s.motorHistory = {10, 11, 20, 21, 30, 31};
        });
    };
    std::vector<uint32_t> history(0x10000, 0xEEEEEEEE);
    uint32_t values[6] = {};
    uint32_t size = 0x10000;
    stats(3, 1650);
    Run({{"three samples",
          [&] { return f112(id, values, 6, history.data(), &size); },
          1,
          kLeft,
          {{230, 0, 0, 22}, {39, 15, 32, 0}, {89, 0, 0, 4}}}});
    EXPECT_EQ(values[1], 3u);
    EXPECT_EQ(values[5], 50u);
    EXPECT_EQ(size, 0x10000u);
    EXPECT_THAT(std::vector<uint32_t>(history.begin(), history.begin() + 7),
                ::testing::ElementsAre(10, 11, 20, 21, 30, 31, 0));

    stats(0, 3300);
    size = 0x10000;
    history.assign(history.size(), 0xEEEEEEEE);
    Run({{"no samples",
          [&] { return f112(id, values, 6, history.data(), &size); },
          1,
          kLeft,
          {{230, 0, 0, 22}, {89, 0, 0, 4}}}});
    EXPECT_EQ(values[5], 100u);
    EXPECT_EQ(size, 0x10000u) << "left as it was";
    EXPECT_EQ(history[0], 0xEEEEEEEE);

    stats(3, 0);
    size = 0xFFFF;
    Run({{"room for too few values",
          [&] { return f112(id, values, 6, history.data(), &size); },
          1,
          kLeft,
          {{230, 0, 0, 22}, {89, 0, 0, 4}}}});
    EXPECT_EQ(history[0], 0xEEEEEEEE);
}

// Only whole 512-byte lines of the firmware log reach the engine log.
TEST_F(PageServiceThroughTheApi, FirmwareLogWritesOnlyItsWholeLines) {
    StartScanner();
    const uint32_t id = device_.Id();
    ASSERT_EQ(f19(id), 1);
    unsigned char cis[28] = {};
    struct LogCase {
        size_t bytes, lines;
    };
    for (const LogCase& c : {LogCase{1000, 1}, LogCase{511, 0}, LogCase{1024, 2}, LogCase{512, 1}}) {
        SCOPED_TRACE(c.bytes);
        std::string log(c.bytes, 'a');
        for (size_t at = 0; at < c.bytes; at += 512) log.replace(at, 4, "L" + std::to_string(at / 512) + "::");
        Scanner([&](sim::HalvoScannerState& s) { s.firmwareLog = log; });
        const size_t before = Logged("-DBG Ln");
        ASSERT_EQ(f2(id, cis, sizeof cis), 1);
        EXPECT_EQ(Logged("-DBG Ln") - before, c.lines);
    }
    EXPECT_EQ(Logged("-DBG Ln     1: L1::"), 1u) << "the second line of the 1024-byte log";
}

// Rows 1 to 32 are the words from byte 0, rows 33 to the engine's last the words at four times
// the row; a row past the last is refused. The connection's dump names the engine's counters:
// the feeder's jams only where there is a feeder.
TEST_P(PageSourcesServiceThroughTheApi, HistoricalRowsAndDumpHoldTheEnginesCounters) {
    const EngineColumn& engine = GetParam();
    StartScanner(
        [](sim::HalvoScannerState& s) {
            s.historical.assign(2112, 0);
            const std::pair<size_t, uint32_t> words[] = {{4, 41},   {116, 42}, {124, 43}, {132, 44},
                                                         {144, 45}, {148, 46}, {152, 47}, {156, 48}};
            for (const auto& [offset, value] : words) PutWord(s.historical, offset, value);
        },
        {}, *engine.scanner, engine.engineType);
    const uint32_t id = device_.Id();
    struct Row {
        uint32_t row, value;
    };
    for (const Row& r :
         {Row{2, 41}, Row{30, 42}, Row{32, 43}, Row{33, 44}, Row{36, 45}, Row{37, 46}, Row{38, 47}, Row{39, 48}}) {
        if (r.row > engine.lastHistoricalRow) continue;
        SCOPED_TRACE(r.row);
        uint32_t value = 0;
        EXPECT_EQ(f107(id, r.row, &value, sizeof value), 1);
        EXPECT_EQ(value, r.value);
    }
    uint32_t value = 0;
    EXPECT_EQ(f107(id, engine.lastHistoricalRow + 1, &value, sizeof value), 0);
    EXPECT_EQ(EngineError(), k12);
    EXPECT_EQ(Logged("Processed Pages        =        45"), 1u);
    const bool feeder = engine.lastHistoricalRow == 39;
    EXPECT_EQ(Logged("Page Jams              =        47\t\tAdf Jams               =        48\n"), feeder ? 1u : 0u);
    EXPECT_EQ(Logged("Page Jams              =        47\nCIS Acquisitions"), feeder ? 0u : 1u);
    EXPECT_EQ(Logged("Flips                  =        46"), 1u);
}

// The scanner's manufacturing record (its serial number first) with the word at byte offset o
// of these 0xA0000000 + o.
constexpr uint32_t kMarked[] = {68, 72, 100, 120, 192, 524};
void MarkedRecord(sim::HalvoScannerState& s) {
    for (uint32_t offset : kMarked) PutWord(s.manufacturing, offset, 0xA0000000 + offset);
}
const std::vector<RegKey> kServiceMode = {{kPageKey, {{"ServiceMode", 1u}}}};

// Item 0 is the whole record; 1 the last word; 2 to 20 the words from byte 0; 21 to 26 those
// from byte 100; 27 the feeder's word at byte 192; each read by 211 alone. Item 28 is refused by
// the entry, a buffer too small for its item by the device; nothing is written past the size.
TEST_F(PageServiceThroughTheApi, ManufacturingItemsAnswerTheirWordsOfTheRecord) {
    StartScanner(MarkedRecord);
    const uint32_t id = device_.Id();
    struct Item {
        uint32_t item, offset;
    };
    for (const Item& i :
         {Item{1, 524}, Item{2, 0}, Item{19, 68}, Item{20, 72}, Item{21, 100}, Item{26, 120}, Item{27, 192}}) {
        SCOPED_TRACE(i.item);
        uint32_t value[2] = {0, 0xEEEEEEEE};
        TakeWire(kSerial);
        EXPECT_EQ(f105(id, i.item, value, 4), 1);
        EXPECT_EQ(value[0], i.offset == 0 ? kSerial : 0xA0000000 + i.offset);
        EXPECT_EQ(value[1], 0xEEEEEEEE);
        ExpectWire(TakeWire(kSerial), {{211, 0, 0, 0}});
    }
    std::vector<uint8_t> whole(530, 0xEE);
    EXPECT_EQ(f105(id, 0, whole.data(), 528), 1);
    EXPECT_EQ(whole[100], 100) << "the word at 100 is 0xA0000064";
    EXPECT_EQ(whole[528], 0xEE);
    Run({
        {"item 28", [&] { return f105(id, 28, whole.data(), 4); }, 0, k12, {}},
        {"item 27 in three bytes", [&] { return f105(id, 27, whole.data(), 3); }, 0, kLeft, {{211, 0, 0, 0}}},
        {"the record in 527 bytes", [&] { return f105(id, 0, whole.data(), 527); }, 0, kLeft, {{211, 0, 0, 0}}},
    });
}

// Every read of the manufacturing record traces it field by field: the board's identity, its
// eight sensor PWM values, its franking, encoder and clocks, its start pixels, the tone
// settings of colour then grey images (gamma, brightness and contrast with one decimal), the
// printer's trail offset and the feeder word.
TEST_F(PageServiceThroughTheApi, AReadOfTheManufacturingRecordIsTracedFieldByField) {
    struct Field {
        uint32_t offset, value;
    };
    static constexpr Field kFields[] = {{4, 2024u | 3u << 16 | 15u << 24},
                                        {8, 0x00030002},
                                        {12, 0x5},
                                        {16, 11},
                                        {20, 12},
                                        {24, 13},
                                        {28, 14},
                                        {32, 15},
                                        {36, 40},
                                        {40, 41},
                                        {44, 42},
                                        {48, 43},
                                        {52, 125},
                                        {56, 48000000},
                                        {60, 24000000},
                                        {64, 1},
                                        {68, 12},
                                        {72, 3},
                                        {100, 16},
                                        {104, 17},
                                        {108, 18},
                                        {112, 48},
                                        {116, 96},
                                        {120, 104},
                                        {140, 1},
                                        {144, 16},
                                        {148, 40},
                                        {152, 8},
                                        {156, 10},
                                        {160, 0},
                                        {164, 2},
                                        {168, 24},
                                        {172, 48},
                                        {176, 12},
                                        {180, 12},
                                        {184, 2},
                                        {188, 1},
                                        {192, 1},
                                        {196, 35}};
    StartScanner([](sim::HalvoScannerState& s) {
        for (const Field& f : kFields) PutWord(s.manufacturing, f.offset, f.value);
    });
    const std::string trace =
        "-MANUFACTURING DATA\nSerial number            = 123456789\nManufacturing date       = 15/03/2024\n"
        "Hw rev                   = 00030002\nCIS G                    = 1\nCIS G-Ir                 = 1\n"
        "CIS RGBIR                = 0\nSensor PWM               = (11,12,13,14,15,16,17,18)\n"
        "Franking Len             = 40 mm\nFranking Sol PWM         = 41\nFranking Sensor PWM      = 42\n"
        "Motor Encoder PWM        = 43\nEncoder step             = 125 um\nClock 1                  = 48000000 Hz\n"
        "Clock 2                  = 24000000 Hz\nMicr head                = 1\nDist Sensor-Franking     = 12 mm\n"
        "Encoder filter           = 3\n300 DPI Start Pixel      = 48\n600 DPI Start Pixel      = 96\n"
        "600 DPI Start Pixel Rigid= 104\nGVLBC                    = DC=1\n"
        "                           TC=(24,48,12,12.0,2.0,1.0)\n"
        "                           GL=(16,40,8,10.0,0.0,2.0)\nMin Printer Trail Offset = 35\n"
        "ADF                      = 1";
    const size_t before = Logged(trace);
    EXPECT_GE(before, 1u) << "the connection's read";
    std::vector<uint8_t> record(528);
    EXPECT_EQ(f105(device_.Id(), 0, record.data(), 528), 1);
    EXPECT_EQ(Logged(trace), before + 1);
}

// Without ServiceMode the host rewrites none of the scanner's factory data: neither the
// manufacturing record nor a compensation set programmed into the flash; nothing reaches the
// scanner, whose record and stored sets stay as they were; reads go on.
TEST_F(PageServiceThroughTheApi, FactoryDataIsRewrittenOnlyInServiceMode) {
    StartScanner(MarkedRecord);
    const uint32_t id = device_.Id();
    const auto factoryData = [](sim::HalvoScannerState& s) {
        return std::make_pair(s.manufacturing, s.numbered.storedSets);
    };
    const auto before = Scanner(factoryData);
    uint32_t serial = 987654321;
    std::vector<uint8_t> tables(page::kCompensationSet600Bytes, 7);
    Run({
        {"a serial number", [&] { return f106(id, 2, &serial, 4); }, 0, k14, {}},
        {"the whole record", [&] { return f106(id, 0, tables.data(), 528); }, 0, k14, {}},
        {"a programmed compensation set", [&] { return f87(id, tables.data(), 0x40, 0); }, 0, k14, {}},
    });
    EXPECT_EQ(Logged("-SETMANUFACTURINGDATA refused: ServiceMode is off"), 2u);
    EXPECT_EQ(Logged("-SENDCOMPENSATIONTABLES refused: ServiceMode is off"), 1u);
    EXPECT_TRUE(Scanner(factoryData) == before) << "the scanner's record and stored sets as they were";
    EXPECT_EQ(f87(id, tables.data(), 0x80, 0), 1) << "the stored set is still read";
}

// In ServiceMode a word replaces its own bytes of the record read first (211), which goes back
// whole (210, the flash idle again), then the scanner reloads its parameters between two waits
// for the idle flash, its log traced after each (89); the read-only item 1 and the record in
// fewer than 528 bytes write nothing.
TEST_F(PageServiceThroughTheApi, AServiceModeWriteReplacesOneWordAndReloadsTheParameters) {
    StartScanner(MarkedRecord, kServiceMode);
    const uint32_t id = device_.Id();
    const std::vector<Wire> written = {{211, 0, 0, 0}, {210, 0, 0, 0}, {237, 0, 0, 1}, {237, 0, 0, 1}, {89, 0, 0, 4},
                                       {100, 0, 0, 0}, {237, 0, 0, 1}, {89, 0, 0, 4},  {89, 0, 0, 4}};
    struct Write {
        uint32_t item, offset;
    };
    for (const Write& w : {Write{27, 192}, Write{21, 100}, Write{20, 72}}) {
        SCOPED_TRACE(w.item);
        std::vector<uint8_t> before = Scanner([](sim::HalvoScannerState& s) { return s.manufacturing; });
        const uint32_t value = 0x11223344 + w.item;
        Run({{"the word", [&] { return f106(id, w.item, const_cast<uint32_t*>(&value), 4); }, 1, kLeft, written}});
        PutWord(before, w.offset, value);
        EXPECT_EQ(Scanner([](sim::HalvoScannerState& s) { return s.manufacturing; }), before);
    }
    uint32_t value = 5;
    Run({
        {"item 1", [&] { return f106(id, 1, &value, 4); }, 0, kLeft, {{211, 0, 0, 0}}},
        {"the record in 4 bytes", [&] { return f106(id, 0, &value, 4); }, 0, kLeft, {{211, 0, 0, 0}}},
    });
    uint32_t error = 0;
    ASSERT_EQ(GetDeviceError(id, &error), 1);
    EXPECT_EQ(error, 37u) << "item 1 is read only";
}

// With SaveFlash the connection reads the whole flash and writes the page scanner's partitions
// into the current folder, each under its dump number and name, as the scanner holds them; the
// partitions without a name are not written.
TEST_F(PageServiceThroughTheApi, WithSaveFlashTheConnectionDumpsThePartitionsByName) {
    char* const before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(folders_.Root().c_str()), 0);
    StartScanner({}, {{kPageKey, {{"SaveFlash", 1u}}}});
    const std::vector<uint8_t> flash = Scanner([](sim::HalvoScannerState& s) { return s.flash.contents; });
    struct Dump {
        const char* name;
        uint32_t offset, size;
    };
    const Dump dumps[] = {
        {"FW_BOOT", 0, 66000},      {"CHECKSUM", 66000, 528},       {"SHADING_300", 67056, 26400},
        {"CIS_300", 93456, 528},    {"SPREAD", 139392, 528},        {"HISTORY", 139920, 42240},
        {"MTR_TABLE", 182160, 528}, {"MANUFACTURING", 182688, 528}, {"SHADING_600", 183216, 52272},
        {"CIS_600", 235488, 528},   {"UPGRADE_TEST", 236016, 528},  {"FIRMARE", 236544, 0x108000 - 236544}};
    for (const Dump& d : dumps) {
        SCOPED_TRACE(d.name);
        const std::string bytes = ReadFile(folders_.Root() + "/0000_" + d.name + ".bin");
        ASSERT_EQ(bytes.size(), d.size);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin() + d.offset,
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
    }
    for (const char* other : {"0000_CIS_TABLE.bin", "0000_SHADING_TABLE.bin", "0001_FW_BOOT.bin"}) {
        EXPECT_NE(access((folders_.Root() + "/" + other).c_str(), F_OK), 0) << other;
    }
    EXPECT_EQ(chdir(before), 0);
    std::free(before);
}

// The device report sent as the device registers reads one photocell level for each of the
// engine's sensor entries.
TEST_P(PageSourcesServiceThroughTheApi, TheDeviceReportCarriesTheEnginesSensorEntries) {
    const EngineColumn& engine = GetParam();
    // Traps go to a port nobody listens on: the client takes the device and sends its report.
    StartScanner({}, {{"SOFTWARE\\Corvan\\SNMP", {{"TrapReceivers", std::string("udp:127.0.0.1:9")}}}}, *engine.scanner,
                 engine.engineType);
    const auto reads = std::count_if(connection_.begin(), connection_.end(),
                                     [](const Wire& w) { return w.request == halvo::kReadPhotocellDacs; });
    // Besides the report's, the manufacturing information's read of the levels.
    EXPECT_EQ(static_cast<size_t>(reads), 1 + engine.reportedPhotocells);
}

// The Tavik engine exports the single value of a document type and the code-line font override,
// both taken only while the device takes new parameters: a value reaches the device's checks, and
// with the override 0 a whole record keeps its magnetic font.
TEST_F(PageServiceThroughTheApi, TheTaviksSingleValuesAndFontOverrideReachTheDevice) {
    StartScanner({}, {}, sim::kTavikScanner, EngineTypeTavik);
    const uint32_t id = device_.Id();
    const struct {
        const char* name;
        uint32_t type, index;
        DWORD value;
        int result;
        uint32_t apiError;
        const char* line;  // logged by the device
    } cases[] = {
        {"a cheque's MICR on", 0, 0, 1, 1, kLeft, "-SetProcessingParameter(0,0,"},
        {"a card's MICR on", 1, 0, 1, 0, kLeft, "-Invalid parameter value: MICR not allowed for this type of document"},
        {"type 4", 4, 0, 1, 0, k12, nullptr},
        {"index 135", 0, 135, 1, 0, k12, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        DWORD value = c.value;
        const uint32_t before = EngineError();
        EXPECT_EQ(SetDocProcessingParam(id, c.type, c.index, &value, sizeof value), c.result);
        EXPECT_EQ(EngineError(), c.apiError == kLeft ? before : c.apiError);
        EXPECT_EQ(Logged("-SetProcessingParameter("), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_EQ(Logged(c.line), 1u);
        }
    }

    _DeviceParameters record{};
    ASSERT_EQ(GetDeviceParameters(id, &record), 1);
    record.MicrEnable = 1;
    record.MicrFont = 1;
    for (const int font : {1, 0}) {
        SCOPED_TRACE(font);
        ClearLog();
        ASSERT_EQ(SetGlyptorFontOverride(id, font), 1);
        ASSERT_EQ(SetDeviceParameters(id, record), 1);
        EXPECT_EQ(Logged("-MICR+OCR: Replace Font 1 with"), font ? 1u : 0u);
    }
}

}  // namespace
}  // namespace sorvel::test
