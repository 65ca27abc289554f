// The Halvo device's recognition and image-quality results as a host reads them through the
// device API library, on a simulated Halvo scanner feeding in virtual time with the engine's
// recognition and image-quality libraries: the image-quality verdicts of each document's front
// read during its images event, the reading of a host's own image, and the micro-perforation
// strings of a document.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BitmapFile.h"
#include "FieldRenderer.h"
#include "OcrBGlyphs.h"
#include "halvo/sim/HalvoScanner.h"
#include "sim/DocumentDeck.h"
#include "support/api/ScannerHost.h"

namespace sorvel::test {
namespace {

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";
constexpr uint32_t kSerial = 445566778;
constexpr uint32_t kCheckingOn = 20;  // the image-quality parameter that turns a slot's checking on
constexpr uint32_t kUndersize = 1, kOversize = 6;

class HalvoResultsThroughTheApi : public ScannerHost {
protected:
    HalvoResultsThroughTheApi() {
        // The recognition and image-quality libraries of the engine's own folder.
        WriteApiSettings({}, {{kHalvoKey, {}},
                              {kHalvoKey + "\\Micr+Ocr", {{"AllowMissingCorvanOCR", 0u}}},
                              {kHalvoKey + "\\Overrides\\Extended", {{"IgnoreCropError", 1u}}}});
    }
    ~HalvoResultsThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // Plugs the scanner in with `deck` and starts it; every document goes to pocket 1 and
    // `onImages` runs during each images event.
    void StartWith(const std::string& deck, std::function<void(const _ImagesStruct&)> onImages) {
        Plug(kSerial, deck, sim::kHalvoScanner);
        device_.Events().SetHandler([this, onImages](WPARAM code, LPARAM value) {
            if (code == DeviceEventSetItemOutput) {
                SetPocket(device_.Id(), static_cast<uint32_t>(value), 1);
            } else if (code == DeviceEventImages) {
                auto* images = reinterpret_cast<_ImagesStruct*>(value);
                if (onImages) onImages(*images);
                FreeImagesBuffer(images);
            } else if (code == DeviceEventSnippets) {
                FreeSnippetBuffer(reinterpret_cast<_ImagesStruct*>(value));
            }
        });
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo)) << "API error " << TakeApiError();
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    }
    // Sets the parameters (after `edit`) and the image-quality tests of the front's first image,
    // feeds by hand without the magnetic code line until `count` documents ended and stops.
    void FeedAll(size_t count, const std::vector<uint32_t>& tests,
                 const std::function<void(_DeviceParameters&)>& edit = nullptr) {
        _DeviceParameters parameters{};
        ASSERT_EQ(GetDeviceParameters(device_.Id(), &parameters), 1);
        parameters.FeedingMode = 1;
        parameters.MicrEnable = 0;
        if (edit) edit(parameters);
        ASSERT_EQ(SetDeviceParameters(device_.Id(), parameters), 1) << "API error " << TakeApiError();
        ASSERT_EQ(SetIQAParameter(device_.Id(), 0, kCheckingOn, 0, 0), 1) << "API error " << TakeApiError();
        for (uint32_t test = 1; test <= 18; ++test) {
            if (test == 12 || test == 14) continue;
            const int on = std::find(tests.begin(), tests.end(), test) != tests.end() ? 1 : 0;
            ASSERT_EQ(SetIQAParameter(device_.Id(), 0, test, 0, on), 1) << "test " << test;
        }
        ASSERT_EQ(OnLine(device_.Id()), 1);
        ASSERT_EQ(StartFeeding(device_.Id()), 1) << "API error " << TakeApiError();
        ASSERT_TRUE(WaitFor([&] { return device_.Events().Count(DeviceEventImages) >= count; }));
        EXPECT_EQ(StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    }

    static uint32_t TakeEngineError() {
        uint32_t error = 0;
        GetEngineApiError(EngineTypeHalvo, &error);
        return error;
    }

    Device device_;
    std::mutex mutex_;
};

using Verdicts = std::map<uint32_t, int>;

// The verdicts of the front's size tests, read while each document's images are delivered: a
// cheque too long and one too short among good ones.
TEST_F(HalvoResultsThroughTheApi, EachDocumentsVerdictsReachItsImagesEvent) {
    std::map<uint32_t, Verdicts> verdicts;
    StartWith("cheque\ncheque size=240,90\ncheque size=130,70\ncheque\n", [&](const _ImagesStruct& images) {
        Verdicts v;
        for (uint32_t test : {kUndersize, kOversize})
            EXPECT_EQ(GetIQAResults(device_.Id(), images.documentId, 0, test, &v[test]), 1);
        std::lock_guard<std::mutex> lock(mutex_);
        verdicts[images.documentId] = v;
    });
    ASSERT_FALSE(HasFatalFailure());
    ClearLog();
    FeedAll(4, {kUndersize, kOversize});
    ASSERT_FALSE(HasFatalFailure());
    const Verdicts clean{{kUndersize, 2}, {kOversize, 2}};
    EXPECT_EQ(
        verdicts,
        (std::map<uint32_t, Verdicts>{
            {1, clean}, {2, {{kUndersize, 2}, {kOversize, 1}}}, {3, {{kUndersize, 1}, {kOversize, 2}}}, {4, clean}}));
}

// The host's own image read by the device's optical reader: an OCR-B field rendered at 300 dpi
// gives its text; a font kind without a library code is refused with API error 5. A fed
// document's micro-perforation strings (none read without the micro-perforation library) clear
// the host's three buffers; an unknown document is refused, its buffers cleared too.
TEST_F(HalvoResultsThroughTheApi, TheOpticalReadingAndTheMicroPerforationStrings) {
    std::map<uint32_t, std::vector<std::string>> strings;
    StartWith("cheque\n", [&](const _ImagesStruct& images) {
        char rear[51], front[51], ocrb[51];
        for (char* buffer : {rear, front, ocrb}) std::memset(buffer, 'x', 51);
        EXPECT_EQ(GetMicrPerfStrings(device_.Id(), images.documentId, rear, 51, front, 51, ocrb, 51), 1);
        std::lock_guard<std::mutex> lock(mutex_);
        strings[images.documentId] = {std::string(rear, 51), std::string(front, 51), std::string(ocrb, 51)};
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor([&] { return Logged("...End of VarnekLoadThread") > 0; }));
    static varnek::tools::OcrBGlyphs glyphs;
    const cv::Mat field = varnek::tools::RenderField(varnek::tools::FieldFont::OcrB, "0123456789", 300,
                                                     varnek::tools::Degradation(), 5, 0.15, &glyphs)
                              .grey;
    std::vector<uint8_t> bitmap =
        varnek::tools::BitmapBytes(field, true, varnek::tools::kPelsPerMetre300, varnek::tools::kPelsPerMetre300);
    char read[64] = {};
    EXPECT_EQ(GetOCRCodeline(device_.Id(), bitmap.data(), read, sizeof read, 35, 50), 1) << TakeApiError();
    EXPECT_STREQ(read, "0123456789");
    EXPECT_EQ(GetOCRCodeline(device_.Id(), bitmap.data(), read, sizeof read, 40, 50), 0);
    EXPECT_EQ(TakeEngineError(), 5u);
    EXPECT_EQ(Logged("-OCR invalid font : err="), 1u);

    FeedAll(1, {});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(strings.size(), 1u);
    for (const std::string& s : strings.at(1)) EXPECT_EQ(s, std::string(51, '\0'));
    char rear[8] = "x", front[8] = "x", ocrb[8] = "x";
    EXPECT_EQ(GetMicrPerfStrings(device_.Id(), 99, rear, 8, front, 8, ocrb, 8), 0);
    EXPECT_EQ(Logged("-OVERLOAD GetMicrPerfStrings"), 1u);
    EXPECT_STREQ(rear, "");
}

}  // namespace
}  // namespace sorvel::test
