// Page-scanner sides as a host receives them through the API: host -> libSorvelAPI.so ->
// libLxA4Engine.so -> the USB kit's sim back end -> the simulated page scanner, in virtual time.
// The scanner draws each side on its 2592- or 5184-byte sensor lines as the document passes;
// the engine moves them in slices while they grow, turns them into the side's image, cuts the
// document out and delivers it as a G4 TIFF, a JPEG, a PNG and a BMP at the resolution asked.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "documents/DocumentDescription.h"
#include "documents/SideRenderer.h"
#include "page/sim/PageScanner.h"
#include "sim/DocumentDeck.h"
#include "support/api/ScannerHost.h"
#include "support/images/TiffFixtures.h"

namespace sorvel::test {
namespace {

const std::string kPageKey = "Software\\Corvan\\SorvelApi\\LxA4Engine";
constexpr uint32_t kSerial = 445566778;
// The cut lies within 8 pixels of the document's rectangle.
constexpr double kCutTolerance = 8;
// Images are whole groups of 8 pixels.
constexpr double kPixelGroup = 8;

// Formats of the four images: G4, JPEG, PNG, BMP of the grey image.
constexpr DWORD kG4 = 1, kJpeg = 2, kBmp = 3, kPng = 23;

struct Case {
    const char* deck;  // one deck row
    uint32_t dpi;      // of every image
};
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.deck << " at " << c.dpi << " dpi"; }

constexpr Case kCases[] = {
    {"cheque tilt=0", 100}, {"cheque tilt=0", 200}, {"cheque tilt=0", 300}, {"cheque tilt=1.5", 300},
    {"page tilt=0", 100},   {"page tilt=0", 200},   {"page tilt=0", 300},   {"page tilt=1", 200},
};

// What the host kept of one image.
struct Received {
    size_t entry = 0;
    std::string kind;
    fixtures::Decoded image;
};

std::string KindOf(const uint8_t* data, size_t size) {
    if (size > 4 && data[0] == 'I' && data[1] == 'I') return "tiff";
    if (size > 2 && data[0] == 0xFF && data[1] == 0xD8) return "jpeg";
    if (size > 8 && data[0] == 0x89 && data[1] == 'P') return "png";
    if (size > 2 && data[0] == 'B' && data[1] == 'M') return "bmp";
    return "unknown";
}

// The document's own width and height at `dpi` and those of the box around its tilted corners
// as it lies on the track; a cheque's image lies along the track, a page's stands across it.
struct Extent {
    double width, height;
};
struct DocumentSize {
    Extent own, box;
};
DocumentSize SizeOf(const documents::DocumentDescription& description, documents::Side side, uint32_t dpi) {
    const documents::Placement placement =
        documents::PlaceDocument(description, side, {dpi, dpi, 4 * dpi * 9, documents::kTrackFloorMm});
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    for (const documents::PicturePoint& p : placement.corners) {
        left = std::min(left, p.column);
        right = std::max(right, p.column);
        bottom = std::min(bottom, p.row);
        top = std::max(top, p.row);
    }
    const double pixelsPerMm = dpi / documents::kMillimetresPerInch;
    DocumentSize size{{description.widthMm * pixelsPerMm, description.heightMm * pixelsPerMm},
                      {right - left, top - bottom}};
    if (description.kind == documents::DocumentKind::FullPage) {
        std::swap(size.own.width, size.own.height);
        std::swap(size.box.width, size.box.height);
    }
    return size;
}

// A cut of `cut` pixels of a document `own` long whose tilted box is `box` long: within 8 pixels
// of the document rounded down to whole pixel groups, and for a tilted one no longer than its box.
void ExpectCut(uint32_t cut, double own, double box) {
    const double whole = std::floor(own / kPixelGroup) * kPixelGroup;
    EXPECT_GE(double(cut), whole - kCutTolerance);
    EXPECT_LE(double(cut), std::max(whole, box) + kCutTolerance);
}

class PageImagesThroughTheApi : public ScannerHost, public ::testing::WithParamInterface<Case> {
protected:
    PageImagesThroughTheApi() {
        WriteApiSettings({},
                         {{kPageKey, {}}, {kPageKey + "\\Micr+Ocr", {{"LibraryPath", std::string("/nonexistent")}}}});
    }
    ~PageImagesThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // The host's window: a pocket for each item output, every images record decoded before it
    // is given back.
    void Listen() {
        device_.Events().SetHandler([this](WPARAM code, LPARAM value) {
            if (code == DeviceEventSetItemOutput) {
                SetPocket(device_.Id(), static_cast<uint32_t>(value), 1);
            } else if (code == DeviceEventImages) {
                auto* record = reinterpret_cast<_ImagesStruct*>(value);
                std::vector<Received> kept;
                for (size_t i = 0; i < SORVEL_IMAGE_ENTRIES; ++i) {
                    const ImageEntry& e = record->table[i];
                    if (!e.buffer) continue;
                    kept.push_back({i, KindOf(e.buffer, e.size), fixtures::DecodeHostImage(e.buffer, e.size)});
                }
                std::lock_guard<std::mutex> lock(mutex_);
                images_[record->documentId] = std::move(kept);
                FreeImagesBuffer(record);
            } else if (code == DeviceEventSnippets) {
                FreeSnippetBuffer(reinterpret_cast<_ImagesStruct*>(value));
            } else if (code == DeviceEventException) {
                std::lock_guard<std::mutex> lock(mutex_);
                exceptions_.push_back(static_cast<uint32_t>(value) & 0xFFFF);
            }
        });
    }
    // A G4 and a JPEG of the front, a PNG and a BMP of the rear, at `dpi`; no magnetic line.
    void Feed(uint32_t dpi) {
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        _DeviceParameters p{};
        ASSERT_EQ(GetDeviceParameters(device_.Id(), &p), 1);
        p.FeedingMode = 1;
        p.MicrEnable = 0;
        p.ImgF1 = ImageSpec{kG4, 0, dpi, 256, 4};
        p.ImgF2 = ImageSpec{kJpeg, 0, dpi, 256, 75};
        p.ImgR1 = ImageSpec{kPng, 0, dpi, 256, 6};
        p.ImgR2 = ImageSpec{kBmp, 0, dpi, 256, 0};
        std::fill(std::begin(p.Snippets), std::end(p.Snippets), SnippetSpec{});
        ASSERT_EQ(SetDeviceParameters(device_.Id(), p), 1);
        ASSERT_EQ(OnLine(device_.Id()), 1);
        ASSERT_EQ(StartFeeding(device_.Id()), 1);
    }

    Device device_;
    std::mutex mutex_;
    std::map<uint32_t, std::vector<Received>> images_;
    std::vector<uint32_t> exceptions_;
};

// The four images of the document decode with libtiff, libjpeg, libpng and as a BMP, each side's
// two the one cut, within 8 pixels of the document's rectangle at the resolution asked.
TEST_P(PageImagesThroughTheApi, ReachTheHostCutToTheDocumentInEveryFormat) {
    const Case c = GetParam();
    const std::string deckText = std::string(c.deck) + "\n";
    std::string error;
    const auto deck = sim::DocumentDeck::Parse(deckText, kSerial, &error);
    ASSERT_TRUE(deck) << error;
    Listen();
    Plug(kSerial, deckText, sim::kPageScanner);
    ListDevices(1);
    ASSERT_TRUE(Start(device_, kSerial, EngineTypeLorixPage));
    ASSERT_NO_FATAL_FAILURE(Feed(c.dpi));
    ASSERT_TRUE(device_.WaitForCompleted(1));
    EXPECT_EQ(StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));

    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_THAT(exceptions_, ::testing::IsEmpty());
    const documents::DocumentDescription& description = *deck->At(0).description;
    const std::vector<Received>& images = images_[1];
    ASSERT_EQ(images.size(), 4u);
    const char* const kinds[] = {"tiff", "jpeg", "png", "bmp"};
    for (size_t i = 0; i < 4; ++i) {
        const Received& r = images[i];
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(r.entry, i);
        EXPECT_EQ(r.kind, kinds[i]);
        ASSERT_TRUE(r.image.ok);
        EXPECT_EQ(r.image.components, 1);
        const DocumentSize size = SizeOf(description, i < 2 ? documents::Side::Front : documents::Side::Rear, c.dpi);
        ExpectCut(r.image.width, size.own.width, size.box.width);
        ExpectCut(r.image.height, size.own.height, size.box.height);
    }
    EXPECT_EQ(images[0].image.width, images[1].image.width);
    EXPECT_EQ(images[2].image.height, images[3].image.height);
}

INSTANTIATE_TEST_SUITE_P(ChequesAndPages, PageImagesThroughTheApi, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace sorvel::test
