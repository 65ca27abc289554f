// The service entries against the engine's own code and the simulated scanner, one table per
// family: the device's state and the arguments, then the result, the API error and the
// requests that reached the scanner.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>

#include "support/engine/ServiceHost.h"
#include "quirn/device/ServiceData.h"
#include "documents/DocumentMaker.h"
#include "documents/MagneticSamples.h"
#include "quirn/entry/EngineRowSets.h"
#include "quirn/entry/ServiceEntries.h"
#include "quirn/entry/SorterDllApp.h"
#include "quirn/sim/QuirnScanner.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kOffLine = kDeviceStateOffLine;
constexpr uint32_t kOnLine = kDeviceStateOnLine;
constexpr uint32_t kChange = kDeviceStateChangeParameters;
constexpr uint32_t kFeeding = kDeviceStateFeeding;
constexpr uint32_t kStartingUp = kDeviceStateStartingUp;

uint8_t g_bytes[32768];
uint32_t g_motorStats[CDeviceDiagnostics::kMotorStatsBytes / 4];
uint32_t g_length;
uint32_t g_word;
uint32_t g_cisValues[9];
int g_int;

void Stall(Rig& rig, sim::FaultTarget target) { rig.scanner.Faults().Add({target, {sim::FaultKind::Stall}}); }

// The scanner's own CIS calibration turned on (request 82 with value 1), as a service tool does.
void StartCisCalibration(Rig& rig) {
    uint32_t moved = 0;
    ASSERT_EQ(rig.scanner.Control({kUsbVendorOut, 82, 1, 0, 0}, nullptr, 0, &moved, 100), WDU_OK);
}

class ServiceEntries : public ServiceHost {};

// Entries that other engines of the family implement: after their checks they answer 0 and
// leave the API error alone in the states of their row, and nothing reaches the scanner.
const std::map<std::string, SampleCall> kNotSupported = {
    {"f1", {[](uint32_t id) { return f1(id); }}},
    {"f5", {[](uint32_t id) { return f5(id, 1); }}},
    {"f6", {[](uint32_t id) { return f6(id, 0, g_bytes, 4); }}},
    {"f7", {[](uint32_t id) { return f7(id, 0, g_bytes, 4); }}},
    {"f11", {[](uint32_t id) { return f11(id); }}},
    {"f14", {[](uint32_t id) { return f14(id, 0, &g_word); }}},
    {"f16", {[](uint32_t id) { return f16(id, &g_word); }}},
    {"f17", {[](uint32_t id) { return f17(id, &g_word); }}},
    {"f23", {[](uint32_t id) { return f23(id, 0, g_bytes, 4); }}},
    {"f26", {[](uint32_t id) { return f26(id, &g_word); }, [] { return f26(kId, nullptr); }}},
    {"f27", {[](uint32_t id) { return f27(id, &g_word); }}},
    {"f28", {[](uint32_t id) { return f28(id, &g_word); }}},
    {"f39", {[](uint32_t id) { return f39(id, &g_int); }}},
    {"f45", {[](uint32_t id) { return f45(id, 0, g_bytes, 4); }}},
    {"f50", {[](uint32_t id) { return f50(id); }}},
};

TEST_F(ServiceEntries, NotSupportedAnswerZeroAfterTheirChecksAndLeaveTheApiErrorAlone) {
    std::vector<EntryRow> rows;
    for (const auto& [spec, sample] : RowsWithMode(kServiceRows, ResultMode::NotSupported, kNotSupported)) {
        const std::vector<EntryRow> states = InEveryState(*spec, sample, 0, kUnchanged);
        rows.insert(rows.end(), states.begin(), states.end());
    }
    Run(rows);
    EXPECT_FALSE(log_.Matching("LoadCompensationTables(1)", "CALL").empty());
}

// Entries whose device operation this engine does not have: the frame's checks, then the
// engine's failure (API error 14), with nothing sent.
const std::map<std::string, SampleCall> kNotBuilt = {};

// f31 reads the side the scanner holds now (before any feed, the deck's first cheque) into the
// host's buffer, as the image-size request and the acquired data give it: the cheque's scan
// lines at the device's resolution (300 dpi until a host asks for another), turned a quarter
// round. A grey side longer than 5000 lines is read as its first 5000, less the 8 the scanner
// sends past a side.
TEST_F(ServiceEntries, ReadDibImageBufferTurnsTheSidesLinesIntoTheHostsBuffer) {
    static std::vector<unsigned char> dib(CSorterDevice::kMaxSideDibBytes);
    auto cheque = documents::MakeCheque(codeline::Font::E13B, 17);
    cheque.tiltDegrees = 0;
    auto overlong = cheque;
    overlong.widthMm = 450;
    const documents::SideSettings settings{300, 1, documents::kTrackFloorMm};
    const uint32_t lines =
        documents::PlaceDocument(cheque, documents::Side::Front, documents::TrackFor(settings)).columns;
    auto holding = [&](const documents::DocumentDescription& document) {
        return [&settings, document](Rig& rig) {
            rig.scanner.Inspect([&](sim::ScannerState& s) {
                s.deck = sim::DocumentDeck();
                s.deck.Add(sim::MakeDocument(document));
                s.deck.SetScanSettings({settings, settings, {}});
                return 0;
            });
        };
    };
    const auto withCheque = holding(cheque);
    // The sent lines, rounded up to whole 8192-byte units, with the 8 the scanner sends past them.
    const uint16_t units = uint16_t(((lines + 8) * 1280 + 8191) / 8192);
    unsigned char* buffer = dib.data();
    unsigned char* none = nullptr;
    auto read = [&](uint32_t side, uint32_t expectedWidth) {
        return [&, side, expectedWidth](Rig&) {
            int32_t width = 0, height = 0, pelsPerMetre = 0;
            std::memcpy(&width, dib.data() + 4, 4);
            std::memcpy(&height, dib.data() + 8, 4);
            std::memcpy(&pelsPerMetre, dib.data() + 24, 4);
            EXPECT_EQ(width, int32_t(expectedWidth)) << "side " << side;
            EXPECT_EQ(height, 1280);
            EXPECT_EQ(pelsPerMetre, 11811);
            const auto pixels = dib.begin() + CSorterDevice::kSideDibPixelOffset;
            const auto [darkest, brightest] = std::minmax_element(pixels, pixels + size_t(expectedWidth) * 1280);
            EXPECT_LT(*darkest, 40);     // the track
            EXPECT_GT(*brightest, 200);  // the paper
        };
    };
    Run({
        {"f31 front",
         kChange,
         withCheque,
         [&] { return f31(kId, 1, &buffer); },
         1,
         kUnchanged,
         {In(3, 1, 0, 8), Out(4, 1, units, 0)},
         read(1, lines)},
        {"f31 rear while feeding",
         kFeeding,
         withCheque,
         [&] { return f31(kId, 2, &buffer); },
         1,
         kUnchanged,
         {In(3, 2, 1, 8), Out(4, 2, units, 0)},
         read(2, lines)},
        {"f31 of a side longer than 5000 lines",
         kChange,
         holding(overlong),
         [&] { return f31(kId, 1, &buffer); },
         1,
         kUnchanged,
         {In(3, 1, 0, 8), Out(4, 1, 5000 * 1280 / 8192 + 1, 0)},
         read(1, 4992)},
        {"f31 without a pointer",
         kOnLine,
         nullptr,
         [] { return f31(kId, 1, nullptr); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"f31 without a buffer",
         kOnLine,
         nullptr,
         [&] { return f31(kId, 1, &none); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"f31 while starting up",
         kStartingUp,
         nullptr,
         [&] { return f31(kId, 1, &buffer); },
         0,
         kApiErrorInvalidState,
         {}},
        {"f31 of another device",
         kOnLine,
         nullptr,
         [&] { return f31(33, 1, &buffer); },
         0,
         kApiErrorInvalidDeviceId,
         {}},
    });
}

TEST_F(ServiceEntries, OperationsNotInThisEngineFailWithApiError14AfterTheirChecks) {
    std::vector<EntryRow> rows;
    for (const auto& [spec, sample] : RowsWithMode(kServiceRows, ResultMode::NotBuilt, kNotBuilt)) {
        const std::vector<EntryRow> states = InEveryState(*spec, sample, 0, kApiErrorDeviceObject);
        rows.insert(rows.end(), states.begin(), states.end());
    }
    Run(rows);
}

// The image-acquisition settings as the scanner receives them.
TEST_F(ServiceEntries, AcquisitionSettings) {
    static int offsets[3];
    const auto sent = [](Rig& rig) { return rig.scanner.Inspect([](sim::ScannerState& s) { return s.acquisition; }); };
    const auto leds = [](Rig&) { std::iota(g_bytes, g_bytes + 64, uint8_t{1}); };
    Run({
        {"f2 every pass",
         kOnLine,
         leds,
         [] { return f2(kId, g_bytes, 64); },
         1,
         kUnchanged,
         {Out(117, 0, 4, 64)},
         [sent](Rig& rig) {
             const sim::AcquisitionCommands a = sent(rig);
             EXPECT_EQ(a.ledPasses, 4u);
             EXPECT_EQ(a.leds, std::vector<uint8_t>(g_bytes, g_bytes + 64));
         }},
        {"f2 short block", kOnLine, nullptr, [] { return f2(kId, g_bytes, 63); }, 0, kApiErrorInvalidParameters, {}},
        {"f2 without data", kFeeding, nullptr, [] { return f2(kId, nullptr, 64); }, 0, kApiErrorInvalidParameters, {}},
        {"f2 refused by the scanner",
         kStartingUp,
         [](Rig& rig) { Stall(rig, sim::FaultTarget::ControlOut(117)); },
         [] { return f2(kId, g_bytes, 64); },
         0,
         kApiErrorDeviceObject,
         {}},
        {"f3",
         kChange,
         leds,
         [] { return f3(kId, g_bytes, 6); },
         1,
         kUnchanged,
         {Out(118, 0, 0, 6)},
         [sent](Rig& rig) { EXPECT_THAT(sent(rig).gains, ElementsAre(1, 2, 3, 4, 5, 6)); }},
        {"f3 takes exactly six bytes",
         kOnLine,
         nullptr,
         [] { return f3(kId, g_bytes, 7); },
         0,
         kApiErrorDeviceObject,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorWrongParameters); }},
        {"f4 in sign and magnitude",
         kOnLine,
         [](Rig&) {
             offsets[0] = -5;
             offsets[1] = 0;
             offsets[2] = 255;
         },
         [] { return f4(kId, offsets, 3); },
         1,
         kUnchanged,
         {Out(119, 0, 0, 6)},
         [sent](Rig& rig) { EXPECT_THAT(sent(rig).offsets, ElementsAre(5, 1, 0, 0, 255, 0)); }},
        {"f4 offset out of range",
         kOnLine,
         [](Rig&) { offsets[2] = 256; },
         [] { return f4(kId, offsets, 3); },
         0,
         kApiErrorDeviceObject,
         {}},
        {"f4 two offsets", kOnLine, nullptr, [] { return f4(kId, offsets, 2); }, 0, kApiErrorInvalidParameters, {}},
        {"f40 starts the rear", kFeeding, nullptr, [] { return f40(kId, 0, 1); }, 1, kUnchanged, {Out(116, 1, 1, 0)}},
        {"f40 stops the front", kChange, nullptr, [] { return f40(kId, 1, 0); }, 1, kUnchanged, {Out(116, 0, 0, 0)}},
        {"f40 refused by the scanner",
         kOnLine,
         [](Rig& rig) { Stall(rig, sim::FaultTarget::ControlOut(116)); },
         [] { return f40(kId, 1, 1); },
         0,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorUsbCommunication); }},
        {"f40 while starting up", kStartingUp, nullptr, [] { return f40(kId, 0, 1); }, 0, kApiErrorInvalidState, {}},
        {"f86 front for both passes",
         kChange,
         nullptr,
         [] { return f86(kId, 200, 600); },
         1,
         kUnchanged,
         {Out(120, 0, 0, 4)},
         [this](Rig& rig) {
             EXPECT_THAT(DataOf(120), ElementsAre(2, 2, 15, 15));
             const AcquisitionState a = rig.device.Acquisition();
             EXPECT_EQ(a.resolution[0], 200u);
             EXPECT_EQ(a.resolution[1], 600u);
         }},
        {"f86 refused by the scanner",
         kOnLine,
         [](Rig& rig) { Stall(rig, sim::FaultTarget::ControlOut(120)); },
         [] { return f86(kId, 300, 300); },
         0,
         kUnchanged,
         {}},
        {"f86 while feeding", kFeeding, nullptr, [] { return f86(kId, 200, 200); }, 0, kApiErrorInvalidState, {}},
    });
}

// The manufacturing block and the usage counters: what the scanner keeps, into the caller's
// room and no further.
TEST_F(ServiceEntries, ManufacturingAndHistoricalData) {
    static uint8_t room[2100];
    const auto factory = [](Rig& rig) {
        return rig.scanner.Inspect([](sim::ScannerState& s) { return s.flash.blocks[quirn::kFactoryData]; });
    };
    const auto counters = [](Rig& rig) {
        std::memset(room, 0xEE, sizeof room);
        rig.scanner.Inspect([](sim::ScannerState& s) {
            for (uint32_t word = 0; word < 128; ++word) sim::WriteWord(s.flash.historical, word * 4, 1000 + word);
        });
    };
    const auto fill = [](Rig&) { std::memset(room, 0xEE, sizeof room); };
    const auto untouchedFrom = [](size_t from) {
        return std::all_of(room + from, room + sizeof room, [](uint8_t b) { return b == 0xEE; });
    };
    Run({
        {"f105 the block into 200 bytes",
         kChange,
         fill,
         [] { return f105(kId, 0, room, 200); },
         1,
         kUnchanged,
         {Out(81)},
         [=](Rig& rig) {
             const std::vector<uint8_t> block = factory(rig);
             EXPECT_TRUE(std::equal(room, room + 200, block.begin()));
             EXPECT_TRUE(untouchedFrom(200));
         }},
        {"f105 the block needs 128 bytes",
         kOnLine,
         fill,
         [] { return f105(kId, 0, room, 100); },
         0,
         kUnchanged,
         {Out(81)},
         [=](Rig&) { EXPECT_TRUE(untouchedFrom(100)); }},
        {"f105 a field",
         kOffLine,
         fill,
         [] { return f105(kId, 4, room, 4); },
         1,
         kUnchanged,
         {Out(81)},
         [=](Rig& rig) {
             const std::vector<uint8_t> block = factory(rig);
             EXPECT_TRUE(std::equal(room, room + 4, block.begin() + 12));
             EXPECT_TRUE(untouchedFrom(4));
         }},
        {"f105 an index without a field",
         kOnLine,
         nullptr,
         [] { return f105(kId, 1, room, 4); },
         0,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorWrongParameters); }},
        {"f105 index 29", kOnLine, nullptr, [] { return f105(kId, 29, room, 4); }, 0, kApiErrorInvalidParameters, {}},
        {"f105 no room", kOnLine, nullptr, [] { return f105(kId, 0, room, 0); }, 0, kApiErrorInvalidParameters, {}},
        {"f105 while feeding", kFeeding, nullptr, [] { return f105(kId, 0, room, 200); }, 0, kApiErrorInvalidState, {}},
        {"f106 outside service mode",
         kChange,
         [](Rig&) {
             constexpr uint32_t kValue = 0x01020304;
             std::memcpy(room, &kValue, 4);
         },
         [] { return f106(kId, 5, room, 4); },
         0,
         kApiErrorDeviceObject,
         {},
         [=](Rig& rig) { EXPECT_NE(BlockWord(factory(rig), 20), 0x01020304u); }},
        {"f106 a field",
         kChange,
         [](Rig&) {
             TheApp()->Params().ServiceMode = 1;
             constexpr uint32_t kValue = 0x01020304;
             std::memcpy(room, &kValue, 4);
         },
         [] { return f106(kId, 5, room, 4); },
         1,
         kUnchanged,
         {Out(81), Out(82), Out(101), In(87, 0, 0, 4)},
         [=](Rig& rig) { EXPECT_EQ(BlockWord(factory(rig), 20), 0x01020304u); }},
        {"f106 the block needs 128 bytes",
         kChange,
         nullptr,
         [] { return f106(kId, 0, room, 127); },
         0,
         kUnchanged,
         {Out(81)}},
        {"f106 without a buffer",
         kChange,
         nullptr,
         [] { return f106(kId, 5, nullptr, 4); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"f107 a counter row",
         kOnLine,
         counters,
         [] { return f107(kId, 6, room, 4); },
         1,
         kUnchanged,
         {Out(73)},
         [=](Rig&) {
             EXPECT_EQ(BlockWord(std::vector<uint8_t>(room, room + 4), 0), 1005u);
             EXPECT_TRUE(untouchedFrom(4));
         }},
        {"f107 row 18 reads the row 6 counter",
         kOnLine,
         counters,
         [] { return f107(kId, 18, room, 4); },
         1,
         kUnchanged,
         {Out(73)},
         [](Rig&) { EXPECT_EQ(BlockWord(std::vector<uint8_t>(room, room + 4), 0), 1005u); }},
        {"f107 every counter",
         kChange,
         counters,
         [] { return f107(kId, 0, room, 2048); },
         1,
         kUnchanged,
         {Out(73)},
         [=](Rig& rig) {
             const std::vector<uint8_t> kept =
                 rig.scanner.Inspect([](sim::ScannerState& s) { return s.flash.historical; });
             ASSERT_EQ(kept.size(), 512u);
             EXPECT_TRUE(std::equal(kept.begin(), kept.end(), room));
             EXPECT_TRUE(std::all_of(room + kept.size(), room + 2048, [](uint8_t b) { return b == 0; }));
             EXPECT_TRUE(untouchedFrom(2048));
         }},
        {"f107 every counter needs 2048 bytes",
         kChange,
         fill,
         [] { return f107(kId, 0, room, 2047); },
         0,
         kUnchanged,
         {Out(73)},
         [=](Rig&) { EXPECT_TRUE(untouchedFrom(0)); }},
        {"f107 row 40", kChange, nullptr, [] { return f107(kId, 40, room, 4); }, 0, kApiErrorInvalidParameters, {}},
        {"f107 refused by the scanner",
         kChange,
         [](Rig& rig) { Stall(rig, sim::FaultTarget::ControlOut(73)); },
         [] { return f107(kId, 6, room, 4); },
         0,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorUsbCommunication); }},
        {"f108 every counter",
         kOnLine,
         nullptr,
         [] { return f108(kId, 0); },
         1,
         kUnchanged,
         {Out(80, 0, 2)},
         [](Rig& rig) {
             EXPECT_EQ(rig.scanner.Inspect([](sim::ScannerState& s) { return s.historicalResets[2]; }), 1u);
         }},
        {"f108 group 2", kOffLine, nullptr, [] { return f108(kId, 2); }, 1, kUnchanged, {Out(80, 0, 0)}},
        {"f108 before its firmware",
         kChange,
         [](Rig& rig) { rig.device.SetFirmwareVersion(0x02010004); },
         [] { return f108(kId, 1); },
         0,
         kUnchanged,
         {},
         [](Rig& rig) { rig.device.SetFirmwareVersion(kFirmware); }},
        {"f108 group 3", kOnLine, nullptr, [] { return f108(kId, 3); }, 0, kApiErrorInvalidParameters, {}},
        {"f108 while feeding", kFeeding, nullptr, [] { return f108(kId, 0); }, 0, kApiErrorInvalidState, {}},
    });
}

// The feeding road's values: the last magnetic transfer's size and the next document's
// identifier.
TEST_F(ServiceEntries, FeedingRoadValues) {
    Run({
        {"f24 before any document",
         kStartingUp,
         nullptr,
         [] {
             g_word = 7;
             return f24(kId, &g_word);
         },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(g_word, 0u); }},
        {"f24 after a document's magnetic signal",
         kOnLine,
         [](Rig& rig) {
             _DeviceParameters record = rig.device.CurrentParameters();
             record.MicrEnable = 1;
             ASSERT_EQ(rig.device.SetDeviceParameters(record), 1);
             rig.device.SetDocTypesProcessing();
             ASSERT_EQ(rig.device.SelectDocTypeParameters(kDocTypeCheque), 1);
             // A cheque of 350 magnetic samples taken to its magnetic step: 320 whole samples come.
             std::string error;
             std::optional<sim::DocumentDeck> deck = sim::DocumentDeck::Parse("cheque lines=64 micr=350\n", 7, &error);
             ASSERT_TRUE(deck) << error;
             rig.scanner.Inspect([&](sim::ScannerState& s) {
                 s.deck = std::move(*deck);
                 const uint64_t now = platform::GetClock().NowMs();
                 s.track.Feed(s.deck, {.feeder = 1, .micr = true, .id = 5, .pocket = 1}, now, &s.sorterError);
                 // Past the magnetic head.
                 s.track.AdvanceTo(now + 400, &s.sorterError);
             });
             ASSERT_EQ(rig.device.MICRTransfer(), 1);
         },
         [] { return f24(kId, &g_word); },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(g_word, 640u); }},
        {"f24 without output", kOnLine, nullptr, [] { return f24(kId, nullptr); }, 0, kApiErrorInvalidParameters, {}},
        {"f44",
         kOnLine,
         nullptr,
         [] { return f44(kId, 7); },
         1,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.Feeding().nextId, 7u); }},
        {"f44 identifier 0 whatever the state",
         kFeeding,
         nullptr,
         [] { return f44(kId, 0); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"f44 off line",
         kOffLine,
         nullptr,
         [] { return f44(kId, 9); },
         0,
         kApiErrorInvalidState,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.Feeding().nextId, 7u); }},
    });
}

// The magnetic waveforms and the recogniser's details of the last document recognised.
TEST_F(ServiceEntries, MagneticWaveformsAndRecogniserDetails) {
    static double waveform[16384];
    static std::vector<uint8_t> samples;
    static char first[256], second[256];
    static int32_t firstValues[256], secondValues[256];
    const auto details = [] { return f41(kId, first, firstValues, second, secondValues, &g_int); };
    // One cheque's samples through the device's recognition, with its details recorded.
    const auto recognise = [](Rig& rig) {
        const documents::DocumentDescription cheque = documents::MakeCheque(codeline::Font::E13B, 5);
        samples = documents::MagneticSamples(cheque, documents::MicrSettings{});
        ASSERT_EQ(rig.device.BufferManager().MICRBuffersAdd(samples.data(), static_cast<int32_t>(samples.size()), 1),
                  1);
        _DeviceParameters p{};
        p.MicrFont = 1;
        p.MicrRejectSymbol = '?';
        p.Reserved1 = 2;
        ASSERT_EQ(
            rig.device.Magnetic().Reader().RecogniseNextBlock(1, rig.device.BufferManager(), p, MicrReaderSettings{}),
            1);
    };
    Run({
        {"f41 before any recognition", kOnLine, nullptr, details, 0, kUnchanged, {}},
        {"f37 before any document",
         kOnLine,
         nullptr,
         [] { return f37(kId, waveform, 4, &g_word); },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(g_word, 0u); }},
        {"f37",
         kFeeding,
         recognise,
         [] { return f37(kId, waveform, 16384, &g_word); },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(g_word, samples.size() / 2); }},
        {"f123 up to its capacity",
         kOnLine,
         nullptr,
         [] { return f123(kId, waveform, 4, &g_word); },
         1,
         kUnchanged,
         {},
         [](Rig&) {
             EXPECT_EQ(g_word, 4u);
             EXPECT_EQ(waveform[3], samples[6] | samples[7] << 8);
         }},
        {"f41", kChange, nullptr, details, 1, kUnchanged, {}, [](Rig&) { EXPECT_GT(g_int, 0); }},
        {"f37 without a buffer",
         kOnLine,
         nullptr,
         [] { return f37(kId, nullptr, 4, &g_word); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"f37 off line",
         kOffLine,
         nullptr,
         [] { return f37(kId, waveform, 4, &g_word); },
         0,
         kApiErrorInvalidState,
         {}},
        {"f123 while parameters change",
         kChange,
         nullptr,
         [] { return f123(kId, waveform, 4, &g_word); },
         0,
         kApiErrorInvalidState,
         {}},
        {"f41 without a device",
         kOnLine,
         nullptr,
         [] { return f41(33, first, firstValues, second, secondValues, &g_int); },
         0,
         kApiErrorInvalidDeviceId,
         {}},
    });
}

// The diagnostics, which run only in OffLine.
TEST_F(ServiceEntries, Diagnostics) {
    Run({
        {"f8 forward",
         kOffLine,
         nullptr,
         [] { return f8(kId, 0x00030201, 1, 500, 0x44332211); },
         1,
         kUnchanged,
         {Out(37, 0x01, 0x02, 16)},
         [this](Rig&) {
             EXPECT_THAT(DataOf(37), ElementsAre(0x11, 0, 0x22, 0, 0x33, 0, 0x44, 0, 0x03, 0, 0xF4, 0x01, 0, 0, 0, 0));
         }},
        {"f8 backward",
         kOffLine,
         nullptr,
         [] { return f8(kId, 0x00000005, 0, 1, 0); },
         1,
         kUnchanged,
         {Out(39, 5, 0, 16)}},
        {"f8 stalled",
         kOffLine,
         [](Rig& rig) { Stall(rig, sim::FaultTarget::ControlOut(37)); },
         [] { return f8(kId, 1, 1, 1, 1); },
         0,
         kApiErrorUsbCommunication,
         {},
         [this](Rig& rig) {
             EXPECT_TRUE(log_.Has("ERROR", "API : 15"));
             EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorUsbCommunication);
         }},
        {"f9 LEDs 1 and 3",
         kOffLine,
         nullptr,
         [] { return f9(kId, 5); },
         1,
         kUnchanged,
         {Out(246), Out(248)},
         [](Rig& rig) {
             EXPECT_EQ(rig.scanner.Inspect([](sim::ScannerState& s) { return s.diagnostics.ledsOn; }),
                       (std::array<bool, 3>{true, false, true}));
         }},
        {"f9 bit 3 only", kOffLine, nullptr, [] { return f9(kId, 8); }, 1, kUnchanged, {}},
        {"f9 mask 64", kOffLine, nullptr, [] { return f9(kId, 64); }, 0, kApiErrorInvalidParameters, {}},
        {"f9 second LED stalled",
         kOffLine,
         [](Rig& rig) { Stall(rig, sim::FaultTarget::ControlOut(247)); },
         [this] {
             log_.Clear();
             return f9(kId, 7);
         },
         0,
         kApiErrorUsbCommunication,
         {Out(246)},
         [this](Rig&) { EXPECT_TRUE(log_.Matching("API : ").empty()); }},
        {"f10",
         kOffLine,
         nullptr,
         [] { return f10(kId, 3); },
         1,
         kUnchanged,
         {Out(245)},
         [](Rig& rig) {
             EXPECT_EQ(rig.scanner.Inspect([](sim::ScannerState& s) { return s.diagnostics.solenoidPulses; }), 1u);
         }},
        {"f12",
         kOffLine,
         nullptr,
         [] { return f12(kId, 3, 77); },
         1,
         kUnchanged,
         {In(36, 0, 0, 9), Out(51, 0, 0, 9)},
         [](Rig& rig) {
             EXPECT_EQ(rig.scanner.Inspect([](sim::ScannerState& s) { return s.diagnostics.photocellDacs[3]; }), 77);
         }},
        {"f12 position 9 is the device's to refuse",
         kOffLine,
         nullptr,
         [] { return f12(kId, 9, 50); },
         0,
         kApiErrorDeviceObject,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorWrongParameters); }},
        {"f12 position 10", kOffLine, nullptr, [] { return f12(kId, 10, 50); }, 0, kApiErrorInvalidParameters, {}},
        {"f12 level 101", kOffLine, nullptr, [] { return f12(kId, 0, 101); }, 0, kApiErrorInvalidParameters, {}},
        {"f13",
         kOffLine,
         nullptr,
         [] {
             g_word = 0xFFFFFFFF;
             return f13(kId, 4, &g_word);
         },
         1,
         kUnchanged,
         {In(36, 0, 0, 9)},
         [](Rig&) { EXPECT_EQ(g_word, 115u); }},
        {"f13 without output",
         kOffLine,
         nullptr,
         [] { return f13(kId, 4, nullptr); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"f15",
         kOffLine,
         [](Rig& rig) { rig.scanner.Inspect([](sim::ScannerState& s) { s.photocells = 0x1F4; }); },
         [] { return f15(kId, &g_word); },
         1,
         kUnchanged,
         {In(2, 0, 0, 4)},
         [](Rig&) { EXPECT_EQ(g_word, 0x1F4u); }},
        {"f15 without output", kOffLine, nullptr, [] { return f15(kId, nullptr); }, 0, kApiErrorInvalidParameters, {}},
        {"f19 from ChangeParameters",
         kChange,
         nullptr,
         [] { return f19(kId); },
         1,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceState(), kDeviceStateOffLine); }},
        {"f19 while feeding",
         kFeeding,
         nullptr,
         [] { return f19(kId); },
         0,
         kApiErrorInvalidState,
         {},
         [](Rig& rig) { EXPECT_EQ(rig.device.GetDeviceState(), kDeviceStateFeeding); }},
    });
}

// Every diagnostic runs in OffLine, which only f19 sets, and is refused in any other state.
TEST_F(ServiceEntries, DiagnosticsRunOffLineOnly) {
    const std::map<std::string, std::function<int()>> kDiagnostics = {
        {"f8", [] { return f8(kId, 1, 1, 1, 1); }},
        {"f9", [] { return f9(kId, 1); }},
        {"f10", [] { return f10(kId, 0); }},
        {"f12", [] { return f12(kId, 0, 10); }},
        {"f13", [] { return f13(kId, 0, &g_word); }},
        {"f15", [] { return f15(kId, &g_word); }},
        {"f18", [] { return f18(kId, 1, &g_int, &g_int, &g_int); }},
        {"f51",
         [] {
             g_length = sizeof g_bytes;
             return f51(kId, 1, g_bytes, &g_length);
         }},
        {"f51 values", [] { return f51(kId, static_cast<unsigned char>(1), reinterpret_cast<int32_t*>(g_bytes), 0); }},
        {"f134",
         [] {
             g_length = sizeof g_bytes;
             return f134(kId, 1, g_bytes, &g_length);
         }},
    };
    // The diagnostics are the rows that work in OffLine alone and have an operation.
    std::vector<std::pair<std::string, std::function<int()>>> diagnostics;
    for (const EntryExport& row : kServiceRows) {
        if (row.spec->states != In(kDeviceStateOffLine) || row.spec->result == ResultMode::NotSupported) continue;
        const std::string key = row.spec->form ? std::string(row.spec->name) + " " + row.spec->form : row.spec->name;
        const auto call = kDiagnostics.find(key);
        ASSERT_NE(call, kDiagnostics.end()) << key << " has no sample call";
        diagnostics.push_back(*call);
    }
    EXPECT_EQ(diagnostics.size(), kDiagnostics.size());
    EXPECT_EQ(f19(kId), 0);  // still starting up
    SetState(kChange);
    ASSERT_EQ(f19(kId), 1);
    for (uint32_t state = kDeviceStateShutDown; state <= kDeviceStateLocked; ++state) {
        SetState(state);
        for (const auto& [name, call] : diagnostics) {
            SCOPED_TRACE(name + " in state " + std::to_string(state));
            SetApiError(26);
            EXPECT_EQ(call(), state == kOffLine ? 1 : 0);
            EXPECT_EQ(ApiError(), state == kOffLine ? 26u : kApiErrorInvalidState);
        }
    }
}

// The double-feed detector, the interface test and the device's information.
TEST_F(ServiceEntries, DetectorInterfaceAndDeviceInformation) {
    const auto idle = [](Rig& rig) { rig.scanner.Inspect([](sim::ScannerState& s) { s.statusWord = 0x01C00004; }); };
    Run({
        {"f38 without the ultrasonic detector",
         kOnLine,
         nullptr,
         [] { return f38(kId, 0x03000541); },
         1,
         kUnchanged,
         {Out(123, 0, 0, 1)},
         [this](Rig&) { EXPECT_THAT(DataOf(123), ElementsAre(0x41)); }},
        {"f38 with the detector sends its pulses",
         kOnLine,
         [](Rig& rig) {
             rig.device.Diagnostics().Ultrasound().present = true;
             rig.device.Diagnostics().Ultrasound().configuration = 0x11223344;
         },
         [] { return f38(kId, 0x03000541); },
         1,
         kUnchanged,
         {Out(123, 0, 0, 1), Out(65, 1, 0, 9)},
         [](Rig& rig) {
             const sim::UltrasoundConfig sent = rig.scanner.Inspect([](sim::ScannerState& s) { return s.ultrasound; });
             EXPECT_TRUE(sent.received);
             EXPECT_EQ(sent.configuration, 0x11223344u);
             EXPECT_EQ(sent.pulse, 5u);
         }},
        {"f38 with the detector and no pulses",
         kOnLine,
         nullptr,
         [] { return f38(kId, 0x00000001); },
         1,
         kUnchanged,
         {Out(123, 0, 0, 1)},
         [](Rig& rig) { rig.device.Diagnostics().Ultrasound().present = false; }},
        {"f38 refused by the scanner",
         kOnLine,
         [](Rig& rig) { Stall(rig, sim::FaultTarget::ControlOut(123)); },
         [] { return f38(kId, 1); },
         0,
         kApiErrorDeviceObject,
         {}},
        {"f39 results",
         kFeeding,
         [](Rig& rig) {
             rig.scanner.Inspect([](sim::ScannerState& s) {
                 s.diagnostics.ultrasoundRecords[0].fill(0xA0);
                 s.diagnostics.ultrasoundRecords[1].fill(0xA1);
             });
         },
         [] { return f39(kId, g_bytes, 80); },
         1,
         kUnchanged,
         {In(124, 0, 0, 40), In(124, 0, 1, 40)},
         [](Rig&) {
             EXPECT_EQ(g_bytes[0], 0xA0);
             EXPECT_EQ(g_bytes[39], 0xA0);
             EXPECT_EQ(g_bytes[40], 0xA1);
             EXPECT_EQ(g_bytes[79], 0xA1);
         }},
        {"f39 with room for less than both records",
         kFeeding,
         nullptr,
         [] { return f39(kId, g_bytes, 79); },
         0,
         kApiErrorDeviceObject,
         {}},
        {"f43",
         kFeeding,
         nullptr,
         [] { return f43(kId, &g_int); },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(g_int, 1); }},
        {"f43 while starting up", kStartingUp, nullptr, [] { return f43(kId, &g_int); }, 0, kApiErrorInvalidState, {}},
        {"f25",
         kChange,
         [](Rig& rig) {
             rig.scanner.Inspect([](sim::ScannerState& s) { s.statusWord = 0x01C01234; });
             rig.device.ReadSorterStatus(__LINE__);
         },
         [] { return f25(kId, &g_word); },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(g_word, 0x01C01234u); }},
        {"f88", kFeeding, nullptr, [] { return f88(kId); }, 1, kUnchanged, {Out(114)}},
        // The calibration record is read every 20 ms while the scanner reports its calibration
        // running: from its start until it ends, then once more. It ends with the currents that
        // bring the front sensor's colours to the board's own target.
        {"f113", kChange, StartCisCalibration, [] { return f113(kId, g_cisValues, 9); }, 1, kUnchanged,
         std::vector<SeenRequest>(sim::kCisCalibrationMs / 20 + 1, In(80, 0, 0, 18)),
         [](Rig&) { EXPECT_THAT(g_cisValues, ElementsAre(0, 160, 174, 200, 186, 1, 1, 0x0203, 0)); }},
        {"f113 with the calibration done",
         kChange,
         nullptr,
         [] { return f113(kId, g_cisValues, 9); },
         1,
         kUnchanged,
         {In(80, 0, 0, 18)}},
        {"f113 with room for 8",
         kChange,
         nullptr,
         [] { return f113(kId, g_cisValues, 8); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"f113 while a calibration outlasts the wait", kChange,
         [](Rig& rig) {
             rig.scanner.Inspect([](sim::ScannerState& s) { s.diagnostics.cisCalibrationMs = 10000; });
             StartCisCalibration(rig);
         },
         [] { return f113(kId, g_cisValues, 9); }, 0, kApiErrorDeviceObject,
         std::vector<SeenRequest>(100, In(80, 0, 0, 18))},
        {"f109 reads nothing",
         kOnLine,
         nullptr,
         [] {
             g_word = 7;
             return f109(kId, 1, &g_word, 2);
         },
         1,
         kUnchanged,
         {},
         [](Rig&) { EXPECT_EQ(g_word, 7u); }},
        {"f110 without buffer",
         kOnLine,
         nullptr,
         [] { return f110(kId, nullptr, 1, 2); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"f112",
         kChange,
         [](Rig& rig) {
             rig.scanner.Inspect([](sim::ScannerState& s) {
                 s.motorStats.resize(36);
                 std::iota(s.motorStats.begin(), s.motorStats.end(), uint8_t{1});
             });
         },
         [] {
             g_word = 0;
             return f112(kId, nullptr, 0, g_motorStats, &g_word);
         },
         1,
         kUnchanged,
         {In(41, 0, 0, 4), Out(4, 3, 32, 0)},
         [](Rig&) {
             EXPECT_EQ(g_word, 3u);
             EXPECT_EQ(g_motorStats[0], 0x04030201u);
             EXPECT_EQ(g_motorStats[8], 0x24232221u);
         }},
        {"f112 counts only the triples that came",
         kChange,
         [](Rig& rig) {
             rig.scanner.Faults().Add({sim::FaultTarget::Bulk(0x81), {sim::FaultKind::ShortRead, 24}});
         },
         [] { return f112(kId, nullptr, 0, g_motorStats, &g_word); },
         1,
         kUnchanged,
         {In(41, 0, 0, 4), Out(4, 3, 32, 0)},
         [](Rig&) { EXPECT_EQ(g_word, 2u); }},
        {"f117",
         kOffLine,
         nullptr,
         [] {
             std::memset(g_bytes, 0xFF, 4);
             return f117(kId, g_bytes);
         },
         1,
         kUnchanged,
         {In(160, 0, 0, 4)},
         [](Rig&) { EXPECT_THAT(std::vector<uint8_t>(g_bytes, g_bytes + 4), ElementsAre(2, 3, 0, 0)); }},
        {"f117 on older firmware writes 0",
         kOffLine,
         [](Rig& rig) { rig.device.SetFirmwareVersion(0x0202010C); },
         [] {
             std::memset(g_bytes, 0xFF, 4);
             return f117(kId, g_bytes);
         },
         0,
         kUnchanged,
         {},
         [](Rig& rig) {
             EXPECT_THAT(std::vector<uint8_t>(g_bytes, g_bytes + 4), ElementsAre(0, 0, 0, 0));
             rig.device.SetFirmwareVersion(kFirmware);
         }},
        {"f117 checks its pointer before the identifier",
         kOffLine,
         nullptr,
         [] { return f117(99, nullptr); },
         0,
         kApiErrorInvalidParameters,
         {}},
        {"f121 writes a block",
         kStartingUp,
         nullptr,
         [] {
             const uint8_t block[8] = {0, 2, 0x5A, 0xA5, 4, 5, 6, 7};
             std::memcpy(g_bytes, block, 8);
             return f121(kId, 1, g_bytes, nullptr);
         },
         1,
         kUnchanged,
         {Out(58, 1, 2, 8)}},
        {"f121 reads its length",
         kStartingUp,
         nullptr,
         [] {
             g_length = 0;
             return f121(kId, 2, g_bytes, &g_length);
         },
         1,
         kUnchanged,
         {In(58, 2, 0, 8)},
         [](Rig&) { EXPECT_EQ(g_length, 8u); }},
        {"f121 reads the words back",
         kStartingUp,
         nullptr,
         [] {
             std::memset(g_bytes, 0, 64);
             g_length = 64;
             return f121(kId, 3, g_bytes, &g_length);
         },
         1,
         kUnchanged,
         {Out(58, 3, 0, 0)},
         [](Rig&) {
             EXPECT_EQ(g_length, 8u);  // what came, not what there was room for
             EXPECT_THAT(std::vector<uint8_t>(g_bytes, g_bytes + 9), ElementsAre(0, 2, 0x5A, 0xA5, 4, 5, 6, 7, 0));
         }},
        {"f121 answer of a block",
         kStartingUp,
         [](Rig& rig) {
             rig.scanner.Inspect(
                 [](sim::ScannerState& s) { s.diagnostics.interfaceReplies[5] = {9, 8, 7, 6, 5, 4, 3, 2}; });
         },
         [] {
             g_length = 8;
             return f121(kId, 5, g_bytes, &g_length);
         },
         1,
         kUnchanged,
         {In(58, 5, 0, 8)},
         [](Rig&) {
             EXPECT_EQ(g_bytes[0], 9);
             EXPECT_EQ(g_bytes[7], 2);
         }},
        {"f121 empty answer",
         kStartingUp,
         nullptr,
         [] {
             g_length = 8;
             return f121(kId, 7, g_bytes, &g_length);
         },
         1,
         kUnchanged,
         {In(58, 7, 0, 8)},
         [](Rig&) { EXPECT_EQ(g_length, 0u); }},
        {"f121 command",
         kStartingUp,
         nullptr,
         [] { return f121(kId, 19, nullptr, nullptr); },
         1,
         kUnchanged,
         {Out(58, 19, 0, 0)}},
        {"f121 unknown sub-command",
         kStartingUp,
         nullptr,
         [this] {
             log_.Clear();
             return f121(kId, 9, g_bytes, &g_length);
         },
         0,
         kApiErrorUsbCommunication,
         {},
         [this](Rig& rig) {
             EXPECT_TRUE(log_.Has("ERROR", "API : 15"));
             EXPECT_EQ(rig.device.GetDeviceError(), kDeviceErrorUsbCommunication);
         }},
        {"ft919 is f121",
         kStartingUp,
         nullptr,
         [] { return ft919(kId, 4, nullptr, nullptr); },
         1,
         kUnchanged,
         {Out(58, 4, 0, 0)}},
        {"f122 starts the self-test",
         kOnLine,
         idle,
         [] { return f122(kId, 1, nullptr, nullptr); },
         1,
         kUnchanged,
         {Out(59, 1, 0, 0)}},
        {"f122 reads the sample block",
         kOnLine,
         idle,
         [] {
             g_length = 80;
             return f122(kId, 2, g_bytes, &g_length);
         },
         1,
         kUnchanged,
         {Out(59, 2, 0, 0)},
         [](Rig&) {
             EXPECT_EQ(g_length, 80u);
             uint16_t head[5];
             std::memcpy(head, g_bytes, sizeof head);
             EXPECT_THAT(head, ElementsAre(1012, 64, 1000, 8, 1010));
         }},
        {"f122 waits for an idle track no longer than its limit",
         kOnLine,
         [](Rig& rig) { rig.scanner.Inspect([](sim::ScannerState& s) { s.statusWord = 0x01C00000; }); },
         [] {
             g_length = 80;
             return f122(kId, 2, g_bytes, &g_length);
         },
         0,
         kApiErrorUsbCommunication,
         {},
         idle},
        {"f122 sub-command 4 needs a later firmware",
         kOnLine,
         [](Rig& rig) { rig.device.SetFirmwareVersion(0x02010009); },
         [] { return f122(kId, 4, nullptr, nullptr); },
         0,
         kApiErrorUsbCommunication,
         {},
         [](Rig& rig) { rig.device.SetFirmwareVersion(kFirmware); }},
        {"f122 sub-command 4",
         kOnLine,
         nullptr,
         [] {
             g_length = 2;
             return f122(kId, 4, g_bytes, &g_length);
         },
         1,
         kUnchanged,
         {Out(59, 4, 0, 2)}},
        {"f122 before its firmware",
         kOnLine,
         [](Rig& rig) { rig.device.SetFirmwareVersion(0x02010004); },
         [] { return f122(kId, 1, nullptr, nullptr); },
         0,
         kApiErrorUsbCommunication,
         {},
         [](Rig& rig) { rig.device.SetFirmwareVersion(kFirmware); }},
        {"f391",
         kStartingUp,
         nullptr,
         [] { return f391(kId, 1); },
         1,
         kUnchanged,
         {},
         [](Rig& rig) { EXPECT_TRUE(rig.device.Diagnostics().UltrasoundDfdLogging()); }},
        {"en001 keeps configuration 0",
         kChange,
         nullptr,
         [] { return static_cast<int>(en001(kId, 0, g_bytes, 2)); },
         0,
         kUnchanged,
         {Out(161, 0, 0, 2), In(161, 0, 0, 4)}},
        {"en001 reports another configuration",
         kChange,
         nullptr,
         [] { return static_cast<int>(en001(kId, 3, g_bytes, 2)); },
         3,
         kApiErrorDeviceObject,
         {Out(161, 3, 0, 2), In(161, 0, 0, 4)}},
        {"en001 failed exchange",
         kChange,
         [](Rig& rig) { Stall(rig, sim::FaultTarget::ControlIn(161)); },
         [] { return static_cast<int>(en001(kId, 0, g_bytes, 2)); },
         255,
         kApiErrorDeviceObject,
         {Out(161, 0, 0, 2)}},
        {"en001 while feeding",
         kFeeding,
         nullptr,
         [] { return static_cast<int>(en001(kId, 0, g_bytes, 2)); },
         0,
         kApiErrorInvalidState,
         {}},
        // The board restarts: it leaves the bus, so these rows come last.
        {"f104 while feeding", kFeeding, nullptr, [] { return f104(kId); }, 0, kApiErrorInvalidState, {}},
        {"f104",
         kChange,
         nullptr,
         [] { return f104(kId); },
         1,
         kUnchanged,
         {Out(18)},
         [](Rig& rig) { EXPECT_EQ(rig.scanner.Inspect([](sim::ScannerState& s) { return s.reboots; }), 1u); }},
    });
    f100();
    EXPECT_FALSE(log_.Matching("RELOADREGISTRYPARAMS()").empty());
}

}  // namespace
}  // namespace sorvel::test
