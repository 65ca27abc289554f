// Resident memory of a host over a long deck: the API library loaded as a host loads it, simulated
// Quirn scanners each fed realistic cheques from a seed (code line read magnetically and from the
// image, a grey JPEG of each side and a G4 TIFF of the front), every images and snippets record
// given back in the window's handler; resident memory before the API is loaded, every
// --every documents, after ShutDown and after SrApiUnload. Each scanner's feeder is loaded with
// --every documents at a time (over all scanners) and fed empty, so that the simulator holds no
// more than those. Time is virtual: the run takes as long as the engine's and the simulator's work.
//
//   deck_memory [--documents=N (20000)] [--devices=N (1)] [--every=N (1000)] [--without-recognition]
//
// --without-recognition: the devices start without the recognition libraries and read the code
// line magnetically only (those libraries, and the image libraries they load, stay mapped once
// loaded: some of them cannot be unloaded).
//
// It ends with 1 when a document did not complete or a record was not given back.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ApiHost.h"
#include "SorvelAPI.h"
#include "platform/clock.h"
#include "quirn/sim/QuirnScanner.h"
#include "sim/DocumentDeck.h"
#include "sim/RenderCache.h"
#include "sim/ScannerModel.h"
#include "sim/Simulator.h"
#include "support/TestFolders.h"
#include "support/settings/SettingsTestSupport.h"

namespace {

constexpr UINT kEventMessage = WM_USER + 5;
constexpr uint32_t kFirstSerial = 314159260;

// Resident memory of the process in MB: all of it, its anonymous pages and its pages of files
// (mostly the code and data of the libraries loaded).
struct Resident {
    double total = 0, anonymous = 0, files = 0;
    static Resident Now() {
        std::ifstream status("/proc/self/status");
        Resident r;
        for (std::string line; std::getline(status, line);) {
            double* field = line.rfind("VmRSS:", 0) == 0     ? &r.total
                            : line.rfind("RssAnon:", 0) == 0 ? &r.anonymous
                            : line.rfind("RssFile:", 0) == 0 ? &r.files
                                                             : nullptr;
            if (field) *field = std::strtod(line.c_str() + line.find(':') + 1, nullptr) / 1024;
        }
        return r;
    }
};

void Print(const char* when, const Resident& r) {
    std::printf("%-36s %8.1f MB (anonymous %7.1f, files %7.1f)\n", when, r.total, r.anonymous, r.files);
    std::fflush(stdout);
}

// What of the anonymous memory the heap accounts for: the bytes of its blocks still in use, and
// the bytes its arenas and large blocks span (free pages inside them may or may not be resident:
// the heap's trim gives back those of free blocks and of the main arena's top, not the top of
// another thread's arena).
void PrintHeap() {
    const struct mallinfo2 heap = mallinfo2();
    std::printf("%-36s %8.1f MB in use, of %.1f MB its arenas and large blocks span\n",
                "heap after SrApiUnload:", double(heap.uordblks + heap.hblkhd) / (1 << 20),
                double(heap.arena + heap.hblkhd) / (1 << 20));
}

// One started scanner as the host sees it; its counts are written on its window's thread.
struct Device {
    uint32_t serial = 0;
    uint32_t id = 0;
    HWND window = nullptr;
    std::atomic<size_t> completed{0};
    std::atomic<size_t> releaseFailures{0};
};

LRESULT OnEvent(HWND window, UINT message, WPARAM code, LPARAM value) {
    auto& device = *static_cast<Device*>(GetTargetContext(window));
    if (message != kEventMessage) return 0;
    if (!bench::AnswerEvent(device.id, code, value)) ++device.releaseFailures;
    if (code == DeviceEventDocCompleted) ++device.completed;
    return 0;
}

// Fills the scanner's feeder with `count` cheques, the first from `seed`. The simulator's record
// of every request it answered (kept for the tests) goes with each load, so that the run's
// memory is the engine's and not the test scanner's history.
void LoadFeeder(const Device& device, uint32_t count, uint32_t seed) {
    sim::Simulator::Instance().FindSerial(device.serial)->Inspect([&](sim::ScannerState& s) {
        s.deck = sim::DocumentDeck::FromSeed(count, seed);
        std::vector<sim::ControlRecord>().swap(s.requests);
        return 0;
    });
}

bool StartAndFeed(Device& device, bool recognition) {
    device.window = CreateMessageTarget(&OnEvent, &device, TRUE);
    device.id = bench::StartQuirnDevice(device.serial, device.window, kEventMessage, [&](_DeviceParameters& p) {
        p.FeedingMode = 0;
        p.MicrEnable = 1;
        p.MicrFont = recognition ? 3 : 2;  // E-13B, magnetic and optical; magnetic only
        p.ImgF1 = ImageSpec{2, 0, 200, 256, 75};
        p.ImgR1 = ImageSpec{2, 0, 200, 256, 75};
        p.ImgF2 = ImageSpec{1, 0, 200, 256, 4};
        p.ImgR2 = ImageSpec{};
    });
    return device.id && OnLine(device.id) == 1 && StartFeeding(device.id) == 1;
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--documents=N] [--devices=N] [--every=N] [--without-recognition]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long documents = 20000, devices = 1, every = 1000;
    bool recognition = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--without-recognition") == 0) {
            recognition = false;
            continue;
        }
        unsigned long* target = nullptr;
        const char* value = nullptr;
        for (auto [name, field] :
             {std::pair{"--documents=", &documents}, {"--devices=", &devices}, {"--every=", &every}})
            if (std::strncmp(argv[i], name, std::strlen(name)) == 0)
                target = field, value = argv[i] + std::strlen(name);
        char* end = nullptr;
        if (!target || (*target = std::strtoul(value, &end, 10)) == 0 || *end) return Usage(argv[0]);
    }
    if (devices > SORVEL_MAX_LISTED_DEVICES || documents < devices) return Usage(argv[0]);

    sorvel::test::TestFolders::ReserveVariables();
    sorvel::test::TestFolders folders;
    setenv("SORVEL_USB", "sim", 1);
    // The recognition libraries of the engine's folder, as a host installs them, or none.
    std::vector<sorvel::test::RegKey> keys{{"Software\\Corvan\\SorvelAPI", {}}, {sorvel::test::kEngineKey, {}}};
    if (!recognition) keys.push_back(sorvel::test::kWithoutRecognition);
    sorvel::test::WriteMachineHive(folders, keys);
    // The simulated scanners keep none of their renders beyond the last one, so that what the
    // run holds is the engine's.
    sim::RenderCache::Instance().SetCapacity(0);
    platform::VirtualClock clock;
    platform::ScopedClock installed(clock);
    platform::ScopedParticipant participant(clock);

    std::vector<Device> started(devices);
    const auto perDevice = static_cast<uint32_t>(documents / devices);
    const auto perLoad = static_cast<uint32_t>(std::max(1ul, every / devices));
    for (size_t i = 0; i < devices; ++i) {
        started[i].serial = kFirstSerial + static_cast<uint32_t>(i);
        sim::Simulator::Instance().Attach(sim::kQuirnScanner, started[i].serial);
        LoadFeeder(started[i], std::min(perLoad, perDevice), started[i].serial);
    }
    std::printf("%lu devices, %u cheques each\n", devices, perDevice);
    const Resident before = Resident::Now();
    Print("resident before the API is loaded:", before);

    _DeviceListStruct list[SORVEL_MAX_LISTED_DEVICES];
    uint32_t listed = 0;
    bool good = bench::Await(
        [&] { return SrApiGetDeviceList(list, SORVEL_MAX_LISTED_DEVICES, &listed) == 0 && listed >= devices; }, 60000);
    for (Device& device : started) good = good && StartAndFeed(device, recognition);
    if (!good) std::printf("a scanner did not start or feed (API error %u)\n", SrApiGetError());
    const auto total = [&] {
        size_t n = 0;
        for (const Device& device : started) n += device.completed;
        return n;
    };
    const size_t wanted = size_t(perDevice) * devices;
    for (uint32_t fed = 0; good && fed < perDevice;) {
        const uint32_t load = std::min(perLoad, perDevice - fed);
        if (fed > 0)
            for (Device& device : started) {
                LoadFeeder(device, load, device.serial + fed);
                good = good && StartFeeding(device.id) == 1;
            }
        fed += load;
        // The feeder ran empty: the device is on line again.
        for (const Device& device : started)
            good = good &&
                   bench::Await(
                       [&] { return device.completed >= fed && bench::DeviceState(device.id) == DeviceStateOnLine; },
                       60000ull * load);
        char when[64];
        std::snprintf(when, sizeof when, "resident after %zu documents:", total());
        Print(when, Resident::Now());
    }
    for (Device& device : started) {
        good = ShutDown(device.id) == 1 && good;
        DestroyMessageTarget(device.window);
    }
    Print("resident after ShutDown:", Resident::Now());
    SrApiUnload();
    const Resident after = Resident::Now();
    Print("resident after SrApiUnload:", after);
    PrintHeap();
    std::printf("from before the API was loaded:      %+8.1f MB (anonymous %+7.1f, files %+7.1f)\n",
                after.total - before.total, after.anonymous - before.anonymous, after.files - before.files);
    size_t failures = 0;
    for (const Device& device : started) failures += device.releaseFailures;
    std::printf("documents completed %zu of %zu, records not given back %zu\n", total(), wanted, failures);
    sim::Simulator::Instance().DetachAll();
    return good && total() == wanted && failures == 0 ? 0 : 1;
}
