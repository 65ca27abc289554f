// The pace a host gets from simulated Quirn scanners on the real clock: the API library loaded as
// a host loads it, each scanner's feeder loaded with realistic cheques of its own and fed empty
// (hopper mode) with every image a host can ask of a cheque (a grey JPEG and a G4 TIFF of each
// side, the code line read magnetically and from the image, in the font the line is found to be
// in: the deck mixes E-13B and CMC-7 cheques); every images record is given back
// in the window's handler. Per scanner it prints the documents a minute from its first completed
// document to its last (the track's steady pace) and from StartFeeding to the last, against the
// scanner's rated pace; for the run the processor time of the whole process per document (the
// engines', the API's and the simulated scanners' threads) and the processor time the simulator
// spends rendering a document's sides and magnetic signal (the same cheques at the same settings
// rendered again after the run, on one thread, past the render cache).
//
//   deck_pace [--documents=N (89)] [--devices=N (1)] [--scanner-sorts] [--deck=FILE]
//
// --scanner-sorts: one pocket in use and the fastest speed the scanner takes, so that the engine
// does not have the host decide each pocket (by default the host does, in two pockets).
// --deck=FILE: every scanner's deck is the deck text of FILE (the simulator's deck lines, such as
// "cheque font=e13b size=152.4,69.85"), in place of N seeded cheques.
//
// It ends with 1 when a document did not complete or a record was not given back.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ApiHost.h"
#include "SorvelAPI.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/DocumentDeck.h"
#include "sim/RenderCache.h"
#include "sim/ScannerModel.h"
#include "sim/Simulator.h"
#include "support/TestFolders.h"
#include "support/settings/SettingsTestSupport.h"
#include "ThreadClock.h"

namespace {

constexpr UINT kEventMessage = WM_USER + 5;
constexpr uint32_t kFirstSerial = 271828180;
using Clock = std::chrono::steady_clock;

// The first seed of scanner `index`'s cheques: a deck's documents take seeds one after another,
// so the scanners' decks start far apart and share no document (no render serves two of them).
uint32_t DeckSeed(size_t index) { return 1000000 * static_cast<uint32_t>(index + 1); }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of the process (user and system), in seconds.
double ProcessSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One started scanner as the host sees it; its counts are written on its window's thread.
struct Device {
    uint32_t serial = 0;
    uint32_t id = 0;
    HWND window = nullptr;
    std::atomic<size_t> completed{0};
    std::atomic<size_t> images{0};
    std::atomic<size_t> releaseFailures{0};
    std::atomic<int64_t> firstCompletedNs{0}, lastCompletedNs{0};
};

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

LRESULT OnEvent(HWND window, UINT message, WPARAM code, LPARAM value) {
    auto& device = *static_cast<Device*>(GetTargetContext(window));
    if (message != kEventMessage) return 0;
    if (code == DeviceEventImages || code == DeviceEventImageForDecision) {
        const auto* record = reinterpret_cast<const _ImagesStruct*>(value);
        for (uint32_t i = 0; i < SORVEL_IMAGE_ENTRIES; ++i)
            if (record->table[i].buffer && record->table[i].size) ++device.images;
    }
    if (!bench::AnswerEvent(device.id, code, value)) ++device.releaseFailures;
    if (code == DeviceEventDocCompleted) {
        const int64_t now = NowNs();
        int64_t none = 0;
        device.firstCompletedNs.compare_exchange_strong(none, now);
        device.lastCompletedNs = now;
        ++device.completed;
    }
    return 0;
}

// Scanner `index`'s deck: the deck text read from `deckFile` when one is given, else `documents`
// seeded cheques of its own. Null with the reason printed when the file cannot be read.
std::optional<sim::DocumentDeck> MakeDeck(const std::string& deckFile, uint32_t documents, size_t index) {
    if (deckFile.empty()) return sim::DocumentDeck::FromSeed(documents, DeckSeed(index));
    std::ifstream in(deckFile);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    std::optional<sim::DocumentDeck> deck = sim::DocumentDeck::Parse(text.str(), DeckSeed(index), &error);
    if (!in || !deck || deck->Size() == 0)
        std::fprintf(stderr, "deck %s not read: %s\n", deckFile.c_str(), in ? error.c_str() : "no such file");
    return in && deck && deck->Size() ? deck : std::nullopt;
}

// With `scannerSorts` one pocket is in use and the speed is set above the one at which the
// engine has the host decide each pocket (250): the scanner sorts by itself.
bool StartUpDevice(Device& device, bool scannerSorts) {
    device.window = CreateMessageTarget(&OnEvent, &device, TRUE);
    device.id = bench::StartQuirnDevice(device.serial, device.window, kEventMessage, [](_DeviceParameters& p) {
        p.FeedingMode = 0;
        p.MicrEnable = 1;
        p.MicrFont = 5;  // the deck mixes E-13B and CMC-7: the font found from the line, magnetic and optical
        p.ImgF1 = p.ImgR1 = ImageSpec{2, 0, 200, 256, 75};  // grey JPEG
        p.ImgF2 = p.ImgR2 = ImageSpec{1, 0, 200, 256, 4};   // G4 TIFF
    });
    if (device.id && scannerSorts && (SetMaxPocket(device.id, 1) != 1 || SetMaxDPM(device.id, 255) != 1)) return false;
    return device.id && OnLine(device.id) == 1;
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--documents=N] [--devices=N] [--scanner-sorts] [--deck=FILE]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long documents = 89, devices = 1;
    bool scannerSorts = false;
    std::string deckFile;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scanner-sorts") == 0) {
            scannerSorts = true;
            continue;
        }
        if (std::strncmp(argv[i], "--deck=", 7) == 0) {
            deckFile = argv[i] + 7;
            continue;
        }
        unsigned long* target = nullptr;
        const char* value = nullptr;
        for (auto [name, field] : {std::pair{"--documents=", &documents}, {"--devices=", &devices}})
            if (std::strncmp(argv[i], name, std::strlen(name)) == 0)
                target = field, value = argv[i] + std::strlen(name);
        char* end = nullptr;
        if (!target || (*target = std::strtoul(value, &end, 10)) == 0 || *end) return Usage(argv[0]);
    }
    if (devices > SORVEL_MAX_LISTED_DEVICES) return Usage(argv[0]);

    sorvel::test::TestFolders::ReserveVariables();
    sorvel::test::TestFolders folders;
    setenv("SORVEL_USB", "sim", 1);
    sorvel::test::WriteMachineHive(folders, {{"Software\\Corvan\\SorvelAPI", {}}, {sorvel::test::kEngineKey, {}}});

    std::vector<Device> started(devices);
    for (size_t i = 0; i < devices; ++i) {
        std::optional<sim::DocumentDeck> deck = MakeDeck(deckFile, static_cast<uint32_t>(documents), i);
        if (!deck) return 2;
        if (i == 0) documents = deck->Size();
        started[i].serial = kFirstSerial + static_cast<uint32_t>(i);
        sim::Simulator::Instance().Attach(sim::kQuirnScanner, started[i].serial);
        sim::Simulator::Instance().FindSerial(started[i].serial)->Inspect([&](sim::ScannerState& s) {
            s.deck = *std::move(deck);
            return 0;
        });
    }
    _DeviceListStruct list[SORVEL_MAX_LISTED_DEVICES];
    uint32_t listed = 0;
    bool good = bench::Await(
        [&] { return SrApiGetDeviceList(list, SORVEL_MAX_LISTED_DEVICES, &listed) == 0 && listed >= devices; }, 60000);
    for (Device& device : started) good = good && StartUpDevice(device, scannerSorts);

    const double processorBefore = ProcessSeconds();
    const auto feedingStarted = Clock::now();
    for (Device& device : started) good = good && StartFeeding(device.id) == 1;
    if (!good) std::printf("a scanner did not start or feed (API error %u)\n", SrApiGetError());
    for (const Device& device : started)
        good = good &&
               bench::Await(
                   [&] { return device.completed >= documents && bench::DeviceState(device.id) == DeviceStateOnLine; },
                   2000 * documents + 60000, 20);
    const double processor = ProcessSeconds() - processorBefore;

    size_t completed = 0, failures = 0;
    const uint32_t rated = sim::kQuirnScanner.maxDocumentsPerMinute;
    std::printf("%lu simulated Quirn scanner%s rated %u documents a minute, %lu cheques each, real clock, %s\n",
                devices, devices == 1 ? "" : "s", rated, documents,
                scannerSorts ? "the scanner sorting by itself" : "the host deciding each pocket");
    for (const Device& device : started) {
        completed += device.completed;
        failures += device.releaseFailures;
        const double steady = (device.lastCompletedNs - device.firstCompletedNs) / 1e9;
        const double whole =
            (device.lastCompletedNs -
             std::chrono::duration_cast<std::chrono::nanoseconds>(feedingStarted.time_since_epoch()).count()) /
            1e9;
        std::printf(
            "scanner %u: %zu completed, %zu images; %.1f documents a minute first to last completion, "
            "%.1f from StartFeeding (%.2f of rated)\n",
            device.serial, device.completed.load(), device.images.load(),
            device.completed > 1 ? 60 * (device.completed - 1) / steady : 0.0,
            whole > 0 ? 60 * device.completed / whole : 0.0, whole > 0 ? 60 * device.completed / whole / rated : 0.0);
    }
    std::printf("processor time of the process while feeding: %.1f ms a document (%.2f s over %.1f s of feeding)\n",
                completed ? 1000 * processor / completed : 0.0, processor, Seconds(Clock::now() - feedingStarted));

    const sim::RenderCache::Counts cache = sim::RenderCache::Instance().Statistics();
    std::printf("simulator renders: %zu made (%zu of them ahead, on the render cache's threads), %zu reused\n",
                cache.rendered, cache.renderedAhead, cache.reused);

    // The simulator's share: the first scanner's cheques rendered again at the settings it was set to.
    documents::ScanSettings settings;
    sim::Simulator::Instance().FindSerial(started[0].serial)->Inspect([&](sim::ScannerState& s) {
        settings = s.deck.Settings();
        return 0;
    });
    const sim::DocumentDeck deck = *MakeDeck(deckFile, static_cast<uint32_t>(documents), 0);
    const double renderBefore = ThreadSeconds();
    for (size_t i = 0; i < deck.Size(); ++i) documents::ScanDocument(*deck.At(i).description, settings);
    const double render = ThreadSeconds() - renderBefore;
    std::printf(
        "rendering a cheque's sides and magnetic signal (front %u dpi mode %d, rear %u dpi mode %d): %.1f ms "
        "of processor a document\n",
        settings.front.dpi, settings.front.colourMode, settings.rear.dpi, settings.rear.colourMode,
        1000 * render / static_cast<double>(deck.Size()));

    for (Device& device : started) {
        good = ShutDown(device.id) == 1 && good;
        DestroyMessageTarget(device.window);
    }
    SrApiUnload();
    std::printf("documents completed %zu of %zu, records not given back %zu\n", completed, documents * devices,
                failures);
    sim::Simulator::Instance().DetachAll();
    return good && completed == documents * devices && failures == 0 ? 0 : 1;
}
