// A page's sides as a host receives them from the page scanner and from the Tavik, through
// libSorvelAPI.so and the engine over the simulated scanner: each side's marks stand where its
// face has them, neither turned nor mirrored, whichever way the scanner's sensors send a page's
// lines and the engine turns them.
#include <gmock/gmock.h>

#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "documents/DocumentMaker.h"
#include "page/sim/PageScanner.h"
#include "sim/DocumentDeck.h"
#include "sim/Simulator.h"
#include "support/api/ScannerHost.h"
#include "support/images/TiffFixtures.h"

namespace sorvel::test {
namespace {

constexpr uint32_t kSerial = 556677889;
constexpr uint32_t kDpi = 300;
constexpr DWORD kBmp = 3;

struct Engine {
    const char* name;
    const char* key;
    const sim::ScannerDescription* scanner;
    int engineType;
};
std::ostream& operator<<(std::ostream& out, const Engine& e) { return out << e.name; }

const Engine kEngines[] = {
    {"PageScanner", "Software\\Corvan\\SorvelApi\\LxA4Engine", &sim::kPageScanner, EngineTypeLorixPage},
    {"Tavik", "Software\\Corvan\\SorvelApi\\TkEngine", &sim::kTavikScanner, EngineTypeTavik},
};

// A white page as wide as an A4 sheet and 120 mm high, straight on the track, each face with a large mark
// at its top left and a small one at its top right (as that face is looked at): any turn or
// mirror of the image moves the large mark out of its top-left corner or the small one out of
// its top right.
constexpr double kWidthMm = 210, kHeightMm = 120;
constexpr double kLargeMm = 30, kSmallMm = 10, kMarkInsetMm = 12;

documents::DocumentDescription MarkedPage() {
    documents::DocumentDescription page = documents::MakeBlankPage(11);
    page.widthMm = kWidthMm;
    page.heightMm = kHeightMm;
    page.tiltDegrees = 0;
    page.offset = {8, 0, 8};
    for (documents::Face* face : {&page.front, &page.rear}) {
        const double top = kHeightMm - kMarkInsetMm;
        face->boxes.push_back({kMarkInsetMm, top - kLargeMm, kMarkInsetMm + kLargeMm, top});
        face->boxes.push_back({kWidthMm - kMarkInsetMm - kSmallMm, top - kSmallMm, kWidthMm - kMarkInsetMm, top});
    }
    return page;
}

// The share of inked pixels (the record's tone lifts the ink to about 200) in each corner square
// of a grey image, 55 mm a side and 4 mm in from its edges (clear of the track the cut may keep):
// top left, top right, bottom left, bottom right.
struct Corners {
    double topLeft, topRight, bottomLeft, bottomRight;
};
Corners DarkCorners(const fixtures::Decoded& image) {
    const uint32_t inset = uint32_t(4 * kDpi / 25.4), side = uint32_t(55 * kDpi / 25.4);
    const auto dark = [&](bool top, bool left) {
        const uint32_t x0 = left ? inset : image.width - inset - side;
        const uint32_t y0 = top ? inset : image.height - inset - side;
        size_t count = 0;
        for (uint32_t y = y0; y < y0 + side; ++y)
            for (uint32_t x = x0; x < x0 + side; ++x) count += image.pixels[size_t(y) * image.width + x] < 230;
        return double(count) / (double(side) * side);
    };
    return {dark(true, true), dark(true, false), dark(false, true), dark(false, false)};
}

class PageOrientationThroughTheApi : public ScannerHost, public ::testing::WithParamInterface<Engine> {
protected:
    PageOrientationThroughTheApi() {
        const std::string key = GetParam().key;
        WriteApiSettings({}, {{key, {}}, {key + "\\Micr+Ocr", {{"LibraryPath", std::string("/nonexistent")}}}});
    }
    ~PageOrientationThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    Device device_;
    std::mutex mutex_;
    std::map<size_t, fixtures::Decoded> images_;  // by entry of the images record
};

// The front's and the rear's BMP at 300 dpi: on each, the large mark fills about a third of the
// top-left corner, the small one a little of the top right, and the bottom corners are white.
TEST_P(PageOrientationThroughTheApi, EachSideArrivesUprightAndUnmirrored) {
    device_.Events().SetHandler([this](WPARAM code, LPARAM value) {
        if (code == DeviceEventSetItemOutput) {
            SetPocket(device_.Id(), static_cast<uint32_t>(value), 1);
        } else if (code == DeviceEventImages) {
            auto* record = reinterpret_cast<_ImagesStruct*>(value);
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = 0; i < SORVEL_IMAGE_ENTRIES; ++i)
                if (record->table[i].buffer)
                    images_[i] = fixtures::DecodeHostImage(record->table[i].buffer, record->table[i].size);
            FreeImagesBuffer(record);
        }
    });
    Plug(kSerial, "", *GetParam().scanner);
    sim::Simulator::Instance().FindSerial(kSerial)->Inspect(
        [](sim::CommonState& s) { s.deck.Add(sim::MakeDocument(MarkedPage())); });
    ListDevices(1);
    ASSERT_TRUE(Start(device_, kSerial, GetParam().engineType));
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
    _DeviceParameters p{};
    ASSERT_EQ(GetDeviceParameters(device_.Id(), &p), 1);
    p.FeedingMode = 1;
    p.MicrEnable = 0;
    p.ImgF1 = {kBmp, 0, kDpi, 256, 0};
    p.ImgF2 = {};
    p.ImgR1 = {kBmp, 0, kDpi, 256, 0};
    p.ImgR2 = {};
    ASSERT_EQ(SetDeviceParameters(device_.Id(), p), 1);
    ASSERT_EQ(OnLine(device_.Id()), 1);
    ASSERT_EQ(StartFeeding(device_.Id()), 1);
    ASSERT_TRUE(device_.WaitForCompleted(1));
    EXPECT_EQ(StopFeeding(device_.Id()), 1);

    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(images_.size(), 2u);
    const double pixelsPerMm = kDpi / 25.4;
    const double large = kLargeMm * kLargeMm / (55.0 * 55.0), small = kSmallMm * kSmallMm / (55.0 * 55.0);
    for (const auto& [entry, image] : images_) {
        SCOPED_TRACE(entry == 0 ? "front" : "rear");
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.components, 1);
        // The page stands as its face: as wide as the page and as high.
        EXPECT_NEAR(image.width, kWidthMm * pixelsPerMm, 16);
        EXPECT_NEAR(image.height, kHeightMm * pixelsPerMm, 16);
        const Corners c = DarkCorners(image);
        EXPECT_NEAR(c.topLeft, large, 0.05);
        EXPECT_NEAR(c.topRight, small, 0.02);
        EXPECT_LT(c.bottomLeft, 0.005);
        EXPECT_LT(c.bottomRight, 0.005);
    }
}

INSTANTIATE_TEST_SUITE_P(PageAndTavik, PageOrientationThroughTheApi, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel::test
