// The steps of a side that the maker's outside libraries make, through the API library and the
// real engine on the simulated Quirn scanner: with the scripted stand-ins beside the engine and
// micro-perforation reading on, every side's strings reach the host (event 14, then
// GetMicrPerfStrings), each print-quality analysis its packed statuses (event 15) and the
// money-order filter sees each front; without the libraries nothing of it happens and the
// documents complete as before.
#include <dlfcn.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedOutsideLibraries.h"
#include "support/api/EngineFolderCopy.h"
#include "support/api/ScannerHost.h"
#include "support/settings/SettingsTestSupport.h"

namespace fs = std::filesystem;

namespace sorvel::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint32_t kSerial = 123456789;
constexpr int kDocuments = 2;

// The engine's folder of the built plug-ins with the scripted stand-ins beside them.
std::string EngineFolderWithOutsideLibraries(const std::string& root) {
    const std::string folder =
        EngineFolderCopy(root, fs::path(SORVEL_ENGINE).parent_path().string(), {"libQnEngine.so"});
    for (const char* library : {"libCorvanPQA.so", "libCorvanUpOcr.so", "libCorvanMOE.so"})
        fs::create_symlink(fs::path(SORVEL_SCRIPTED_OUTSIDE) / library, folder + "/" + library);
    return folder;
}

// A stand-in of the engine's folder, loaded before the engine binds it.
class StandIn {
public:
    StandIn(const std::string& folder, const char* library)
        : handle_(dlopen((folder + "/" + library).c_str(), RTLD_NOW)) {}
    ~StandIn() {
        if (handle_) dlclose(handle_);
    }
    template <typename Fn>
    Fn Entry(const char* name) const {
        return handle_ ? reinterpret_cast<Fn>(dlsym(handle_, name)) : nullptr;
    }
    std::vector<std::string> Calls(const std::string& entry) const {
        std::vector<std::string> lines;
        const auto calls = Entry<OutsideCallsFn>("OutsideCalls");
        if (!calls) return lines;
        std::string text(calls(nullptr, 0), '\0');
        calls(text.data(), text.size());
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            if (text.compare(start, entry.size() + 1, entry + " ") == 0)
                lines.push_back(text.substr(start, end - start));
        return lines;
    }

private:
    void* handle_;
};

struct PerfStrings {
    uint32_t document;
    std::string first, second, third;
};

class OutsideLibraries : public ScannerHost, public ::testing::WithParamInterface<bool> {};

TEST_P(OutsideLibraries, ASideGivesItsStringsAndPrintQualityToTheHostOnlyWithTheLibrariesPresent) {
    const bool present = GetParam();
    std::vector<RegValue> api;
    std::optional<StandIn> pqa, upOcr, moe;
    if (present) {
        const std::string folder = EngineFolderWithOutsideLibraries(folders_.Root());
        api.push_back({"EngineFolder", folder});
        pqa.emplace(folder, "libCorvanPQA.so");
        upOcr.emplace(folder, "libCorvanUpOcr.so");
        moe.emplace(folder, "libCorvanMOE.so");
        const PqaScript analysis{1, 1, 1, 2, 0.75f, 255.9f};
        pqa->Entry<ScriptPqaFn>("ScriptPqa")(&analysis);
        const UpOcrScript reading{1, "R-0042-17", "F-0042-17", "OCRB 123 456"};
        upOcr->Entry<ScriptUpOcrFn>("ScriptUpOcr")(&reading);
        moe->Entry<ScriptMoeFn>("ScriptMoe")(3);
    }
    WriteApiSettings(api, {{kEngineKey, {}},
                           kWithoutRecognition,
                           {kEngineKey + "\\Overrides\\Extended",
                            {{"IgnoreCropError", 1u},
                             {"UseMicroPerforationOcr", 1u},
                             {"UseMoneyOrderFilter", 1u},
                             {"ForceMoneyOrderDoc", 11u}}}});
    Plug(kSerial, kDocuments);
    ListDevices(1);
    Device device;
    ASSERT_TRUE(Start(device, kSerial));
    std::mutex mutex;
    std::vector<PerfStrings> read;
    device.OnEvent(DeviceEventMicroPerforation, [&](LPARAM value) {
        char first[50], second[50], third[50];
        const auto document = static_cast<uint32_t>(value);
        EXPECT_EQ(GetMicrPerfStrings(device.Id(), document, first, 50, second, 50, third, 50), 1);
        std::lock_guard<std::mutex> lock(mutex);
        read.push_back({document, first, second, third});
    });
    Feed(device);
    ASSERT_TRUE(device.WaitForCompleted(kDocuments));
    ASSERT_TRUE(WaitFor([&] { return State(device.Id()) != DeviceStateFeeding; }));

    const auto events = device.Events().Events();
    std::vector<LPARAM> statuses;
    size_t documentExceptions = 0;  // the hopper's empty end names none
    for (const auto& [code, value] : events) {
        if (code == DeviceEventPrintQuality) statuses.push_back(value);
        if (code == DeviceEventException && (value >> 16) != 0) ++documentExceptions;
    }
    EXPECT_EQ(documentExceptions, 0u);
    EXPECT_EQ(device.Events().Count(DeviceEventDocCompleted), size_t(kDocuments));
    if (!present) {
        EXPECT_EQ(device.Events().Count(DeviceEventMicroPerforation), 0u);
        EXPECT_TRUE(statuses.empty());
        EXPECT_EQ(Logged("API call MOE Filter"), 0u);
        return;
    }
    // Both sides of each document are read (the reading is on) and analysed (the analysis is
    // on): alarm 2, nozzles 0.75 and darkness 255.9 truncated, one byte each.
    ASSERT_EQ(read.size(), size_t(2 * kDocuments));
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].document, uint32_t(i / 2 + 1));
        // The rear string first, the front one second, the OCR-B line third.
        EXPECT_EQ(read[i].first, "R-0042-17");
        EXPECT_EQ(read[i].second, "F-0042-17");
        EXPECT_EQ(read[i].third, "OCRB 123 456");
    }
    EXPECT_THAT(statuses, ElementsAre(0x200FF, 0x200FF, 0x200FF, 0x200FF));

    // What the libraries were given: the document, the whole grey side with its header and
    // palette, the scanner's serial number and the code-line buffer's length.
    const auto fronts = upOcr->Calls("upSetFrontImage");
    const auto rears = upOcr->Calls("upSetRearImage");
    ASSERT_EQ(fronts.size(), size_t(kDocuments));
    ASSERT_EQ(rears.size(), size_t(kDocuments));
    for (int d = 0; d < kDocuments; ++d)
        for (const std::string& call : {fronts[d], rears[d]}) {
            EXPECT_THAT(call, HasSubstr("id=" + std::to_string(d + 1) + " whole=1 bits=8 "));
            EXPECT_THAT(call, HasSubstr("colour=1 serial=123456789 "));
            EXPECT_THAT(call, HasSubstr(" length=256"));
        }
    EXPECT_THAT(upOcr->Calls("upGetUperfStringRear"), Each(HasSubstr("size=50 serial=123456789")));
    EXPECT_EQ(upOcr->Calls("upGetOcrbStringFront").size(), size_t(2 * kDocuments));
    EXPECT_THAT(pqa->Calls("tarselSetEngineReg"), Each("tarselSetEngineReg SOFTWARE\\Corvan\\SorvelApi\\LxEngine 34"));
    EXPECT_THAT(pqa->Calls("tarselSetImage"), Each(HasSubstr("whole=1 bits=8 ")));
    EXPECT_EQ(pqa->Calls("tarselSetLoadRegistry").size(), size_t(2 * kDocuments));
    // The filter works on the front only, searching the code line in a buffer of 512.
    const auto filtered = moe->Calls("MoCorvanFilterBuf2Buf");
    ASSERT_EQ(filtered.size(), size_t(kDocuments));
    EXPECT_THAT(filtered, Each(HasSubstr(" 0 0 class=11 codeline=")));
    EXPECT_THAT(filtered, Each(HasSubstr(" length=512 1")));
    EXPECT_EQ(Logged(" API call MOE Filter With MICR search Result 3"), size_t(kDocuments));
}

INSTANTIATE_TEST_SUITE_P(Libraries, OutsideLibraries, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Present" : "Absent"; });

}  // namespace
}  // namespace sorvel::test
