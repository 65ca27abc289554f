// A host of the Sorvel SDK: lists the attached scanners, starts the one named (else the first one
// that starts), feeds what its feeder holds
// (ten cheques are asked for), writes each cheque's code line and images into a folder, gives
// back every images and snippets record, and writes a one-page PDF of the first cheque.
//
//   feed_cheques <output folder> [documents, default 10] [serial number of the scanner to feed]
#include <sorvel/SorvelAPI.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT kEventMessage = WM_USER + 1;
constexpr auto kPatience = std::chrono::seconds(120);
const char* const kImageNames[SORVEL_IMAGE_ENTRIES] = {"front", "front2", "rear", "rear2", "pages"};

// What the host keeps of the run; filled on the window's own thread.
struct Run {
    uint32_t deviceId = 0;
    std::string folder;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<uint32_t, std::string> codelines;
    std::vector<uint8_t> firstFront, firstRear;
    uint32_t firstDocument = 0;
    size_t completed = 0;
    size_t imageRecords = 0;
    size_t releaseFailures = 0;
    std::vector<uint32_t> exceptions;  // those that name a cheque
};

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The image's file name: what its bytes say it is.
std::string Extension(const uint8_t* data, uint32_t size) {
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8) return ".jpg";
    if (size >= 4 && data[0] == 0x89 && data[1] == 'P') return ".png";
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ".bmp";
    if (size >= 2 && (data[0] == 'I' || data[0] == 'M')) return ".tif";
    return ".bin";
}

void OnImages(Run& run, _ImagesStruct* images) {
    const uint32_t id = images->documentId;
    for (uint32_t i = 0; i < SORVEL_IMAGE_ENTRIES; ++i) {
        const ImageEntry& entry = images->table[i];
        if (!entry.buffer || entry.size == 0) continue;
        char name[64];
        std::snprintf(name, sizeof name, "/cheque%03u_%s", id, kImageNames[i]);
        WriteBytes(run.folder + name + Extension(entry.buffer, entry.size), entry.buffer, entry.size);
        std::lock_guard<std::mutex> lock(run.mutex);
        if (run.firstDocument == 0 || run.firstDocument == id) {
            run.firstDocument = id;
            if (i == 0) run.firstFront.assign(entry.buffer, entry.buffer + entry.size);
            if (i == 2) run.firstRear.assign(entry.buffer, entry.buffer + entry.size);
        }
    }
    const int released = FreeImagesBuffer(images);
    std::lock_guard<std::mutex> lock(run.mutex);
    ++run.imageRecords;
    if (released != 1) ++run.releaseFailures;
}

LRESULT OnEvent(HWND window, UINT message, WPARAM code, LPARAM value) {
    auto& run = *static_cast<Run*>(GetTargetContext(window));
    if (message != kEventMessage) return 0;
    switch (code) {
        case DeviceEventMicrAvailable: {
            char codeline[256] = {};
            GetMicrCodeline(run.deviceId, codeline, sizeof codeline);
            std::lock_guard<std::mutex> lock(run.mutex);
            run.codelines[static_cast<uint32_t>(value)] = codeline;
            break;
        }
        case DeviceEventSetItemOutput: SetPocket(run.deviceId, static_cast<uint32_t>(value), 1); break;
        case DeviceEventImages:
        case DeviceEventImageForDecision: OnImages(run, reinterpret_cast<_ImagesStruct*>(value)); break;
        case DeviceEventSnippets:
            if (FreeSnippetBuffer(reinterpret_cast<_ImagesStruct*>(value)) != 1) {
                std::lock_guard<std::mutex> lock(run.mutex);
                ++run.releaseFailures;
            }
            break;
        case DeviceEventException: {
            // One that names no document (the feeder ran empty, say) ends the run, not a cheque.
            if ((value >> 16) == 0) break;
            std::lock_guard<std::mutex> lock(run.mutex);
            run.exceptions.push_back(static_cast<uint32_t>(value & 0xFFFF));
            break;
        }
        case DeviceEventDocCompleted: {
            std::lock_guard<std::mutex> lock(run.mutex);
            ++run.completed;
            break;
        }
        default: break;
    }
    run.changed.notify_all();
    return 0;
}

// Waits until `ready` holds; false after the host's patience ran out.
template <typename Ready>
bool Await(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

int Fail(const char* what) {
    uint32_t code = 0;
    char text[SORVEL_MIN_ERROR_TEXT] = {};
    GetApiError(&code);
    GetApiErrorString(text, sizeof text);
    std::fprintf(stderr, "feed_cheques: %s (error %u: %s)\n", what, code, text);
    SrApiUnload();
    return 1;
}

uint32_t State(uint32_t deviceId) {
    uint32_t state = 0xFFFFFFFF;
    GetDeviceState(deviceId, &state);
    return state;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: feed_cheques <output folder> [documents] [serial number]\n");
        return 2;
    }
    Run run;
    run.folder = argv[1];
    const size_t documents = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10;
    const std::string serial = argc > 3 ? argv[3] : "";

    _DeviceListStruct list[SORVEL_MAX_LISTED_DEVICES];
    uint32_t count = 0;
    if (!Await([&] { return SrApiGetDeviceList(list, SORVEL_MAX_LISTED_DEVICES, &count) == 0 && count > 0; }))
        return Fail("no scanner is attached");
    for (uint32_t i = 0; i < count; ++i)
        std::printf("scanner %s (engine type %d)\n", list[i].serialNumber, list[i].engineType);

    HWND window = CreateMessageTarget(&OnEvent, &run, TRUE);
    for (uint32_t i = 0; i < count && !run.deviceId; ++i) {
        if (!serial.empty() && serial != list[i].serialNumber) continue;
        if (SrApiSelectDevice(list[i].serialNumber, static_cast<uint32_t>(list[i].engineType)) != 0)
            return Fail("the scanner cannot be selected");
        run.deviceId = StartUp(window, kEventMessage);
        if (run.deviceId) std::printf("started %s\n", list[i].serialNumber);
    }
    if (!run.deviceId) return Fail("StartUp failed");
    if (!Await([&] { return State(run.deviceId) == DeviceStateChangeParameters; }))
        return Fail("the scanner is not ready");

    _DeviceParameters parameters{};
    if (!GetDeviceParameters(run.deviceId, &parameters)) return Fail("GetDeviceParameters failed");
    parameters.MicrEnable = 1;
    parameters.MicrFont = 2;  // E-13B or CMC-7, whichever the cheque carries
    parameters.FeedingMode = 0;
    parameters.ImgF1 = ImageSpec{2, 0, 200, 256, 75};  // grey JPEG, 200 dpi
    parameters.ImgR1 = ImageSpec{2, 0, 200, 256, 75};
    parameters.ImgF2 = parameters.ImgR2 = ImageSpec{};
    if (!SetDeviceParameters(run.deviceId, parameters)) return Fail("SetDeviceParameters failed");
    if (!OnLine(run.deviceId)) return Fail("OnLine failed");
    if (!StartFeeding(run.deviceId)) return Fail("StartFeeding failed");

    const bool fed = Await([&] {
        std::lock_guard<std::mutex> lock(run.mutex);
        return run.completed >= documents;
    });
    Await([&] { return State(run.deviceId) != DeviceStateFeeding; });
    if (!ShutDown(run.deviceId)) return Fail("ShutDown failed");
    DestroyMessageTarget(window);

    std::ofstream codelines(run.folder + "/codelines.txt");
    for (const auto& [id, line] : run.codelines) codelines << id << '\t' << line << '\n';
    codelines.close();

    // The first cheque's front and rear with its code line on one page.
    unsigned char* pdf = nullptr;
    int pdfSize = 0;
    std::string line = run.codelines.count(run.firstDocument) ? run.codelines[run.firstDocument] : std::string();
    const int made = PdfFunGetPdf(run.firstFront.data(), static_cast<int>(run.firstFront.size()), 1,
                                  run.firstRear.data(), static_cast<int>(run.firstRear.size()), 1, line.data(),
                                  static_cast<int>(line.size()), &pdf, &pdfSize);
    if (made) WriteBytes(run.folder + "/first-cheque.pdf", pdf, static_cast<size_t>(pdfSize));
    SrApiUnload();

    for (uint32_t code : run.exceptions) std::printf("a cheque's exception %u\n", code);
    std::printf(
        "documents completed %zu, code lines %zu, images records %zu, release failures %zu, exceptions %zu, pdf %d\n",
        run.completed, run.codelines.size(), run.imageRecords, run.releaseFailures, run.exceptions.size(), made);
    const bool good = fed && run.codelines.size() >= documents && run.imageRecords >= documents &&
                      run.releaseFailures == 0 && run.exceptions.empty() && made && !run.firstFront.empty() &&
                      !run.firstRear.empty();
    return good ? 0 : 1;
}
