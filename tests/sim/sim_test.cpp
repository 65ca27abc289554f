// The simulated scanner on its own: its faults, its bulk pipe and the bus's time, the time it
// stores a flash block and calibrates its sensors, a cancelled wait, its deck and its setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "quirn/protocol/Requests.h"
#include "quirn/sim/QuirnCommandSet.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/Simulator.h"
#include "support/TestFolders.h"
#include "usbkit/wd_utils.h"

namespace {

using namespace sim;

TEST(ScannerFaults, HitAfterTheSkippedTransfersForTheirCount) {
    ScannerModel scanner(1, kQuirnScanner, 42);
    scanner.Faults().Add({FaultTarget::ControlIn(1), Fault{FaultKind::Stall}, 1, 2});
    const UsbSetupPacket status{kUsbVendorIn, 1, 0, 0, 4};
    const UsbSetupPacket photocells{kUsbVendorIn, 2, 0, 0, 4};
    uint8_t data[4];
    uint32_t moved = 0;
    std::vector<uint32_t> results;
    for (int i = 0; i < 4; ++i) results.push_back(scanner.Control(status, data, 4, &moved, 100));
    EXPECT_EQ(results, (std::vector<uint32_t>{WDU_OK, WDU_ERR_STALL, WDU_ERR_STALL, WDU_OK}));
    scanner.Faults().Add({FaultTarget::ControlIn(1), Fault{FaultKind::Stall}});
    EXPECT_EQ(scanner.Control(photocells, data, 4, &moved, 100), WDU_OK) << "another request is not hit";
}

TEST(ScannerBulk, EmptyPipeTimesOutInVirtualTimeAndKeepsWhatIsStaged) {
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    ScannerModel scanner(1, kQuirnScanner, 0x01020304);
    uint8_t block[600] = {};
    uint32_t moved = 0;
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(scanner.Bulk(0x81, block, sizeof block, &moved, 10000), WDU_ERR_TIMEOUT);
    EXPECT_GE(clock.NowMs() - start, 10000u);
    const UsbSetupPacket serial{kUsbVendorOut, 81, 1, 1, 0};
    ASSERT_EQ(scanner.Control(serial, nullptr, 0, &moved, 100), WDU_OK);
    scanner.Faults().Add({FaultTarget::Bulk(0x81), Fault{FaultKind::ShortRead, 100}});
    ASSERT_EQ(scanner.Bulk(0x81, block, sizeof block, &moved, 100), WDU_OK);
    EXPECT_EQ(moved, 100u);
    EXPECT_EQ(block[0], 0x04);
    EXPECT_EQ(block[3], 0x01);
    ASSERT_EQ(scanner.Bulk(0x81, block, sizeof block, &moved, 100), WDU_OK);
    EXPECT_EQ(moved, 412u) << "the rest of the 512-byte block is still there";
}

// Bulk data take the bus's time, on the scanner's clock: a full-speed bus carries 19 packets of
// 64 bytes a millisecond, a high-speed bus 13 packets of 512 bytes every 125 us; one transfer
// waits for the one before it, and a transfer longer than the host's time-out moves what fits
// and leaves the rest.
TEST(ScannerBulk, DataTakeTheTimeOfTheirBus) {
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    const struct {
        const char* bus;
        const ScannerDescription& description;
        double flashMs;  // the whole flash, 0x100000 bytes
    } kBuses[] = {{"full speed", kQuirnFullSpeedScanner, 16384 / 19.0}, {"high speed", kQuirnScanner, 2048 / 104.0}};
    std::vector<uint8_t> buffer(0x100000);
    for (const auto& b : kBuses) {
        SCOPED_TRACE(b.bus);
        ScannerModel scanner(1, b.description, 42);
        uint32_t moved = 0;
        ASSERT_EQ(scanner.Control({kUsbVendorOut, 25, 0, 0, 0}, nullptr, 0, &moved, 100), WDU_OK);
        uint64_t start = clock.NowMs();
        ASSERT_EQ(scanner.Bulk(0x81, buffer.data(), 0x100000, &moved, 10000), WDU_OK);
        EXPECT_EQ(moved, 0x100000u);
        EXPECT_NEAR(static_cast<double>(clock.NowMs() - start), b.flashMs, 1);
        // Written the other way, in two halves one after the other.
        start = clock.NowMs();
        std::thread first([&] {
            uint32_t n = 0;
            EXPECT_EQ(scanner.Bulk(0x01, buffer.data(), 0x80000, &n, 10000), WDU_OK);
        });
        uint32_t n = 0;
        EXPECT_EQ(scanner.Bulk(0x01, buffer.data(), 0x80000, &n, 10000), WDU_OK);
        first.join();
        EXPECT_NEAR(static_cast<double>(clock.NowMs() - start), b.flashMs, 1);
    }
    // 100 ms of a full-speed bus: 1900 packets, 121600 bytes; the rest is read next.
    ScannerModel scanner(1, kQuirnFullSpeedScanner, 42);
    uint32_t moved = 0;
    ASSERT_EQ(scanner.Control({kUsbVendorOut, 25, 0, 0, 0}, nullptr, 0, &moved, 100), WDU_OK);
    EXPECT_EQ(scanner.Bulk(0x81, buffer.data(), 0x100000, &moved, 100), WDU_ERR_TIMEOUT);
    EXPECT_EQ(moved, 121600u);
    EXPECT_EQ(scanner.Bulk(0x81, buffer.data(), 0x100000, &moved, 10000), WDU_OK);
    EXPECT_EQ(moved, 0x100000u - 121600u);
}

// A SYSTEM_DATA or CALIB_DATA block written shows the write-done bit (0x80000) while the scanner
// stores it, on the clock, however often the status is read; DEVICE_DATA shows none.
TEST(ScannerFlash, AStoredBlockShowsTheWriteDoneBitForTheTimeItsStoreTakes) {
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    ScannerModel scanner(1, kQuirnScanner, 42);
    const auto status = [&] {
        uint32_t word = 0, moved = 0;
        EXPECT_EQ(scanner.Control({kUsbVendorIn, 1, 0, 1, 4}, reinterpret_cast<uint8_t*>(&word), 4, &moved, 100),
                  WDU_OK);
        return word & 0x80000;
    };
    const auto write = [&](uint8_t request, size_t size) {
        uint32_t moved = 0;
        ASSERT_EQ(scanner.Control({kUsbVendorOut, request, 0, 0, 0}, nullptr, 0, &moved, 100), WDU_OK);
        std::vector<uint8_t> block(size, 0x5A);
        ASSERT_EQ(scanner.Bulk(0x01, block.data(), static_cast<uint32_t>(block.size()), &moved, 1000), WDU_OK);
    };
    for (const uint8_t request : {91, 110}) {
        SCOPED_TRACE(static_cast<int>(request));
        EXPECT_EQ(status(), 0u);
        write(request, 512);
        for (int read = 0; read < 10; ++read) EXPECT_NE(status(), 0u) << read;
        clock.Advance(QuirnCommandSet::kFlashStoreMs - 1);
        EXPECT_NE(status(), 0u);
        clock.Advance(1);
        EXPECT_EQ(status(), 0u);
    }
    write(93, 1536);
    EXPECT_EQ(status(), 0u) << "DEVICE_DATA";
}

// The CIS calibration record (request 80) reads as running while the scanner calibrates its
// sensors, on the clock, however often it is read: from power-on, and from request 82 turning
// the calibration on until its time is up or request 82 turns it off. The red light is the
// board's own from power-on, then the current that brings the front sensor's red to the target.
TEST(ScannerCalibration, TheCisCalibrationRunsForItsTimeOnTheClock) {
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    ScannerModel scanner(1, kQuirnScanner, 42);
    uint16_t red = 141;
    const auto running = [&] {
        uint16_t values[9] = {};
        uint32_t moved = 0;
        EXPECT_EQ(scanner.Control({kUsbVendorIn, 80, 0, 0, 18}, reinterpret_cast<uint8_t*>(values), 18, &moved, 100),
                  WDU_OK);
        EXPECT_EQ(values[1], red) << "the red light";
        return values[0];
    };
    const auto calibration = [&](uint16_t on, uint16_t target) {
        uint32_t moved = 0;
        return scanner.Control({kUsbVendorOut, 82, on, target, 0}, nullptr, 0, &moved, 100);
    };
    for (int read = 0; read < 10; ++read) EXPECT_EQ(running(), 1) << "power-on, read " << read;
    clock.Advance(kCisCalibrationMs - 1);
    EXPECT_EQ(running(), 1);
    clock.Advance(1);
    EXPECT_EQ(running(), 0);

    ASSERT_EQ(calibration(1, 800), WDU_OK);
    // 800 mV of the 2 V range are 102.4 codes: 128 units of current at 0.8 a unit.
    red = 128;
    EXPECT_EQ(scanner.Inspect([](ScannerState& s) { return s.diagnostics.cisTarget; }), 800);
    for (int read = 0; read < 10; ++read) EXPECT_EQ(running(), 1) << "turned on, read " << read;
    clock.Advance(kCisCalibrationMs / 2);
    EXPECT_EQ(running(), 1);
    ASSERT_EQ(calibration(0, 800), WDU_OK);
    EXPECT_EQ(running(), 0) << "turned off";
    EXPECT_EQ(calibration(2, 0), WDU_ERR_STALL);
    EXPECT_EQ(scanner.Inspect([](ScannerState& s) { return s.pendingFlashWrite; }), -1) << "no block write begun";
}

// A host that takes its request back ends the scanner's wait at once: the waiting transfer
// times out and moves nothing, and what the scanner stages later is still there for the next one.
TEST(ScannerCancel, EndsTheWaitingTransferOfThatPipeOnly) {
    ScannerModel scanner(1, kQuirnScanner, 0x01020304);
    EXPECT_FALSE(scanner.Cancel(0x81)) << "nothing waits yet";
    uint8_t block[512] = {};
    uint32_t moved = 99;
    uint32_t bulkStatus = 0;
    std::thread reader([&] { bulkStatus = scanner.Bulk(0x81, block, sizeof block, &moved, 0); });
    scanner.Faults().Add({FaultTarget::ControlIn(1), Fault{FaultKind::Timeout}});
    uint8_t word[4];
    uint32_t controlMoved = 0;
    uint32_t controlStatus = 0;
    std::thread control([&] {
        controlStatus = scanner.Control({kUsbVendorIn, 1, 0, 1, 4}, word, 4, &controlMoved, 0);
    });
    while (!scanner.Cancel(0)) std::this_thread::yield();
    control.join();
    EXPECT_EQ(controlStatus, WDU_ERR_TIMEOUT);
    while (!scanner.Cancel(0x81)) std::this_thread::yield();
    reader.join();
    EXPECT_EQ(bulkStatus, WDU_ERR_TIMEOUT);
    EXPECT_EQ(moved, 0u);
    ASSERT_EQ(scanner.Control({kUsbVendorOut, 81, 1, 1, 0}, nullptr, 0, &moved, 100), WDU_OK);
    ASSERT_EQ(scanner.Bulk(0x81, block, sizeof block, &moved, 100), WDU_OK);
    EXPECT_EQ(moved, 512u);
}

// A board restart takes the scanner off the bus and brings it back with a new id, and the bus
// tells its listeners so; yet looked up by its serial number the scanner is there throughout,
// the old board until the new one takes its place, never neither.
TEST(ScannerReboot, TheScannerIsFoundByItsSerialNumberAllThroughItsRestart) {
    Simulator& bus = Simulator::Instance();
    bus.DetachAll();
    constexpr uint32_t kSerial = 424242;
    constexpr uint32_t kReboots = 40;
    struct Heard {
        std::vector<std::pair<uint64_t, int>> changes;  // under the bus's lock
    } heard;
    const uint64_t token =
        bus.Subscribe([](void* context, uint64_t device,
                         int arrived) { static_cast<Heard*>(context)->changes.emplace_back(device, arrived); },
                      &heard);
    const uint64_t first = bus.Attach(kQuirnScanner, kSerial);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> missed{0};
    std::thread looker([&] {
        while (!done)
            if (!bus.FindSerial(kSerial)) ++missed;
    });
    uint32_t rebooted = 0;
    for (; rebooted < kReboots; ++rebooted) {
        const auto scanner = bus.FindSerial(kSerial);
        uint32_t moved = 0;
        if (!scanner ||
            scanner->Control({kUsbVendorOut, quirn::kRebootBoard, 0, 0, 0}, nullptr, 0, &moved, 100) != WDU_OK)
            break;
        uint8_t word[4];
        EXPECT_EQ(scanner->Control({kUsbVendorIn, 1, 0, 0, 4}, word, 4, &moved, 100), WDU_ERR_DEVICE_GONE)
            << "the board that restarted left the bus";
    }
    done = true;
    looker.join();
    bus.Unsubscribe(token);
    EXPECT_EQ(rebooted, kReboots);
    EXPECT_EQ(missed.load(), 0u) << "lookups that found no scanner while it restarted";
    ASSERT_EQ(bus.Attached().size(), 1u);
    const auto last = bus.FindSerial(kSerial);
    EXPECT_EQ(last->Inspect([](ScannerState& s) { return s.reboots; }), kReboots);
    // Each restart: the old board leaves, then the new one arrives.
    ASSERT_EQ(heard.changes.size(), 1 + 2 * kReboots);
    EXPECT_EQ(heard.changes[0], std::make_pair(first, 1));
    for (uint32_t i = 0; i < kReboots; ++i) {
        EXPECT_EQ(heard.changes[1 + 2 * i].second, 0);
        EXPECT_EQ(heard.changes[2 + 2 * i].second, 1);
        EXPECT_EQ(heard.changes[1 + 2 * i].first, heard.changes[2 * i].first) << "the board on the bus leaves";
        EXPECT_NE(heard.changes[2 + 2 * i].first, heard.changes[1 + 2 * i].first) << "it comes back with a new id";
    }
    EXPECT_EQ(heard.changes.back().first, last->Id());
    bus.DetachAll();
}

struct DeckCase {
    const char* text;
    bool ok;
    size_t documents;
    size_t placeholderLinesOfFirst;  // 0: the first is a realistic document
};

void PrintTo(const DeckCase& c, std::ostream* os) { *os << "deck \"" << c.text << "\""; }

const DeckCase kDecks[] = {
    {"cheque\ncard lines=10 micr=20\n", true, 2, 0},
    {"# a comment\n\n  card lines=3\n", true, 1, 3},
    {"cheque font=cmc7 codeline=\"0012345 >000001234567< 3000000123:\" tilt=-1.5\n", true, 1, 0},
    {"page offset=0,3 upsidedown\nblank\ncard tilt=0.4\n", true, 3, 0},
    {"cheque lines=5001\n", false, 0, 0},
    {"cheque colour=red\n", false, 0, 0},
    {"envelope\n", false, 0, 0},
    {"cheque lines=-4\n", false, 0, 0},
    {"cheque codeline=\"12>34\"\n", false, 0, 0},  // '>' is CMC-7's, not E-13B's
    {"cheque codeline=\"0123\n", false, 0, 0},
    {"cheque codeline=\"0000000000000000000000000000000000000000000000000\"\n", false, 0, 0},
    {"cheque tilt=11\n", false, 0, 0},
    {"cheque offset=3\n", false, 0, 0},
    {"card lines=3 tilt=1\n", false, 0, 0},
    {"cheque codeline=\"0123\" damage=0,3\n", true, 1, 0},
    {"cheque codeline=\"0123\" damage=4\n", false, 0, 0},  // beyond the code line
    {"cheque damage=1,\n", false, 0, 0},
    {"cheque micr=64 damage=1\n", false, 0, 0},
    {"cheque plain font=cmc7 damage=2\n", true, 1, 0},
    {"cheque lines=4 plain\n", false, 0, 0},
};

class Decks : public ::testing::TestWithParam<DeckCase> {};

TEST_P(Decks, ParseOrNameTheBadLine) {
    const DeckCase& c = GetParam();
    std::string error;
    auto deck = DocumentDeck::Parse(c.text, 1, &error);
    ASSERT_EQ(deck.has_value(), c.ok) << error;
    if (!deck) {
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        return;
    }
    EXPECT_EQ(deck->Size(), c.documents);
    const Document& first = *deck->Current();
    if (c.placeholderLinesOfFirst) {
        EXPECT_EQ(first.front.size(), c.placeholderLinesOfFirst * 1280);
        EXPECT_EQ(first.description, nullptr);
    } else {
        ASSERT_NE(first.description, nullptr);
        EXPECT_GT(first.front.size(), 0u);
        EXPECT_EQ(first.front.size(), size_t{first.frontGeometry.lines} * first.frontGeometry.pixelsPerLine);
        EXPECT_EQ(first.rear.size(), size_t{first.rearGeometry.lines} * first.rearGeometry.pixelsPerLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Text, Decks, ::testing::ValuesIn(kDecks));

TEST(Decks, SameSeedSameDocuments) {
    EXPECT_EQ(DocumentDeck::FromSeed(2, 9).Current()->micr, DocumentDeck::FromSeed(2, 9).Current()->micr);
    EXPECT_NE(DocumentDeck::FromSeed(1, 9).Current()->front, DocumentDeck::FromSeed(1, 10).Current()->front);
}

TEST(ScannerSetting, AttachesListedScannersAndStopsAtABadEntry) {
    Simulator& bus = Simulator::Instance();
    bus.DetachAll();
    std::string error;
    EXPECT_TRUE(bus.AttachFromSetting("QN:123456789,QN:5", &error));
    ASSERT_EQ(bus.Attached().size(), 2u);
    EXPECT_EQ(bus.Attached()[1]->SerialNumber(), 5u);
    EXPECT_FALSE(bus.AttachFromSetting("QN:6,XX:7,QN:8", &error));
    EXPECT_EQ(error, "bad entry \"XX:7\"");
    EXPECT_FALSE(bus.AttachFromSetting("QN:1B23456", &error));
    EXPECT_EQ(bus.Attached().size(), 3u);
    bus.DetachAll();
}

TEST(ScannerSetting, AnEntryFillsItsScannersFeederFromADeckFileOrASeed) {
    Simulator& bus = Simulator::Instance();
    bus.DetachAll();
    // The deck file lives in the test's own folder, which goes with the test.
    const sorvel::test::TestFolders folders;
    const std::string deck = folders.Root() + "/setting.deck";
    ASSERT_TRUE(sorvel::test::WriteFile(deck, "cheque lines=8 micr=64\ncheque lines=8 micr=64\ncard lines=8 micr=0\n"));
    std::string error;
    ASSERT_TRUE(bus.AttachFromSetting("QN:11:deck=" + deck + ",QN:12:seed=7:count=4,QN:13", &error)) << error;
    const auto feeder = [&](uint32_t serial) {
        return bus.FindSerial(serial)->Inspect([](ScannerState& s) { return s.deck.Size(); });
    };
    EXPECT_EQ(feeder(11), 3u);
    EXPECT_EQ(feeder(12), 4u);
    EXPECT_EQ(feeder(13), 0u);
    const struct {
        const char* entry;
        const char* error;
    } bad[] = {
        {"QN:14:deck=/nonexistent.deck", "bad entry \"QN:14:deck=/nonexistent.deck\": no deck file /nonexistent.deck"},
        {"QN:15:colour=1", "bad entry \"QN:15:colour=1\": \"colour=1\" is not deck=<file>, seed=<n> or count=<n>"},
        {"QN:16:count=x", "bad entry \"QN:16:count=x\": \"count=x\" is not deck=<file>, seed=<n> or count=<n>"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(bus.AttachFromSetting(b.entry, &error)) << b.entry;
        EXPECT_EQ(error, b.error);
    }
    EXPECT_EQ(bus.Attached().size(), 3u) << "a bad entry attaches nothing";
    bus.DetachAll();
}

}  // namespace
