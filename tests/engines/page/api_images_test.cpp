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
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "documents/DocumentDescription.h"
#include "imaging/Dib.h"
#include "imaging/ToneFilters.h"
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

// Formats of the four images: G4, JPEG, PNG, BMP of the grey image; JPEG, PNG and BMP of the
// true-colour image.
constexpr DWORD kG4 = 1, kJpeg = 2, kBmp = 3, kPng = 23;
constexpr DWORD kColourJpeg = 11, kColourPng = 25, kColourBmp = 10;

struct Case {
    const char* deck;     // one deck row
    uint32_t dpi;         // of each side's first image
    uint32_t second = 0;  // of each side's second image, 0: the first's; a pass takes the higher
    bool colour = false;  // the side in true colour: the front's second image and the rear's two in colour
};
std::ostream& operator<<(std::ostream& out, const Case& c) {
    out << c.deck << " at " << c.dpi;
    if (c.second) out << " and " << c.second;
    return out << " dpi" << (c.colour ? " in colour" : "");
}

// The paper of the colour rows: much red, some green, little blue, so that planes taken in
// another order or from the wrong rows change the order of the image's channel means.
constexpr const char* kOrangePaper = " paper=0.5,0.15,0.02";
// The least difference of the channel means (levels) between red and green and between green
// and blue in the middle of a colour image of that paper.
constexpr double kChannelGap = 12;

constexpr Case kCases[] = {
    {"cheque tilt=0", 100},
    {"cheque tilt=0", 200},
    {"cheque tilt=0", 300},
    {"cheque tilt=0", 600},
    {"cheque tilt=1.5", 300},
    {"cheque tilt=1", 600},
    {"cheque tilt=0", 600, 200},
    {"page tilt=0", 100},
    {"page tilt=0", 200},
    {"page tilt=0", 300},
    {"page tilt=0", 600},
    {"page tilt=1", 200},
    {"page tilt=1", 600},
    {"page tilt=0", 600, 300},
    {"page tilt=0", 100, 600},
    {"cheque tilt=0", 300, 0, true},
    {"cheque tilt=0", 600, 0, true},
    {"cheque tilt=1", 600, 0, true},
    {"cheque tilt=0", 600, 200, true},
    {"page tilt=0", 300, 0, true},
    {"page tilt=0", 600, 0, true},
    {"page tilt=1", 600, 0, true},
    {"page tilt=0", 600, 300, true},
};

// The images of a side in true colour are made of whole groups along the track, of 16 pixels
// at 300 dpi and 32 at 600 for its colour images, 8 and 16 for its grey one: they may drop up to
// a group less 8 pixels more than the cut, at the output's resolution; a colour image reduced
// from it is a group of 8 shorter again (⌈n × ratio⌉₈ − 8).
double TrackShortfall(const Case& c, size_t entry, uint32_t outputDpi) {
    if (!c.colour) return 0;
    const uint32_t acquired = std::max(c.dpi, c.second);
    const bool colour = entry > 0;
    const double group = (colour ? 2 * kPixelGroup : kPixelGroup) * (acquired >= 600 ? 2 : 1);
    const double reduced = colour && outputDpi < acquired ? kPixelGroup : 0;
    return (group - kPixelGroup) * outputDpi / acquired + reduced;
}

// The mean of each component (grey, or red, green and blue) over the middle half, both ways, of
// an image.
std::vector<double> MiddleMeans(const fixtures::Decoded& image) {
    const size_t components = size_t(std::max(image.components, 0));
    std::vector<double> sums(components);
    size_t count = 0;
    for (uint32_t y = image.height / 4; y < image.height * 3 / 4; ++y)
        for (uint32_t x = image.width / 4; x < image.width * 3 / 4; ++x, ++count)
            for (size_t c = 0; c < components; ++c)
                sums[c] += image.pixels[(size_t(y) * image.width + x) * components + c];
    for (double& sum : sums) sum /= double(std::max<size_t>(count, 1));
    return sums;
}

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

// The entries of an images or snippets record that hold something, each decoded.
std::vector<Received> Keep(const _ImagesStruct& record, size_t entries) {
    std::vector<Received> kept;
    for (size_t i = 0; i < entries; ++i) {
        const ImageEntry& e = record.table[i];
        if (e.buffer) kept.push_back({i, KindOf(e.buffer, e.size), fixtures::DecodeHostImage(e.buffer, e.size)});
    }
    return kept;
}

// The document's own width and height at `dpi`, those of the box around its tilted corners and
// the least a cut holds: the document itself, or for a tilted page the rectangle that lies
// wholly on it (the page search takes a side edge from probes at the found top and bottom,
// which on a tilted page can pass inside its slanted corners). Every image shows its document
// upright: a page passes top edge first, a cheque lengthwise.
struct Extent {
    double width, height;
};
struct DocumentSize {
    Extent own, box, least;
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
    const Extent own{description.widthMm * pixelsPerMm, description.heightMm * pixelsPerMm};
    Extent least = own;
    if (description.kind == documents::DocumentKind::FullPage) {
        const double tilt = std::fabs(description.tiltDegrees) * std::numbers::pi / 180;
        least = {own.width * std::cos(tilt) - own.height * std::sin(tilt),
                 own.height * std::cos(tilt) - own.width * std::sin(tilt)};
    }
    return {own, {right - left, top - bottom}, least};
}

// Whole pixel groups of a length.
double Whole(double length) { return std::floor(length / kPixelGroup) * kPixelGroup; }

// A cut of `cut` pixels of a document `own` long whose tilted box is `box` long: within 8 pixels
// of the least it holds and of the document, rounded down to whole pixel groups (less `shortfall`
// more), and for a tilted one no longer than its box.
void ExpectCut(uint32_t cut, double least, double own, double box, double shortfall = 0) {
    EXPECT_GE(double(cut), Whole(least) - kCutTolerance - shortfall);
    EXPECT_LE(double(cut), std::max(Whole(own), box) + kCutTolerance);
}

class PageImagesHost : public ScannerHost {
protected:
    PageImagesHost() { WriteEngineSettings(); }
    // The engine's key, its code-line reader's (none) and `more`.
    void WriteEngineSettings(std::vector<RegKey> more = {}) {
        more.insert(more.begin(),
                    {{kPageKey, {}}, {kPageKey + "\\Micr+Ocr", {{"LibraryPath", std::string("/nonexistent")}}}});
        WriteApiSettings({}, std::move(more));
    }
    ~PageImagesHost() override {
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
                std::vector<Received> kept = Keep(*record, SORVEL_IMAGE_ENTRIES);
                std::lock_guard<std::mutex> lock(mutex_);
                images_[record->documentId] = std::move(kept);
                FreeImagesBuffer(record);
            } else if (code == DeviceEventSnippets) {
                auto* record = reinterpret_cast<_ImagesStruct*>(value);
                std::vector<Received> kept = Keep(*record, kSnippetEntries);
                std::lock_guard<std::mutex> lock(mutex_);
                snippets_[record->documentId].push_back(std::move(kept));
                FreeSnippetBuffer(record);
            } else if (code == DeviceEventException) {
                std::lock_guard<std::mutex> lock(mutex_);
                exceptions_.push_back(static_cast<uint32_t>(value) & 0xFFFF);
            }
        });
    }
    // One document of `deck` fed with the four images and the snippets given; no magnetic line.
    // Once it is in, the feeding is stopped and the device back on line.
    void FeedOne(const std::string& deck, const ImageSpec (&images)[4], const std::vector<SnippetSpec>& snippets = {}) {
        Listen();
        Plug(kSerial, deck + "\n", sim::kPageScanner);
        ListDevices(1);
        ASSERT_TRUE(Start(device_, kSerial, EngineTypeLorixPage));
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        _DeviceParameters p{};
        ASSERT_EQ(GetDeviceParameters(device_.Id(), &p), 1);
        p.FeedingMode = 1;
        p.MicrEnable = 0;
        p.ImgF1 = images[0];
        p.ImgF2 = images[1];
        p.ImgR1 = images[2];
        p.ImgR2 = images[3];
        std::fill(std::begin(p.Snippets), std::end(p.Snippets), SnippetSpec{});
        std::copy(snippets.begin(), snippets.end(), std::begin(p.Snippets));
        ASSERT_EQ(SetDeviceParameters(device_.Id(), p), 1);
        ASSERT_EQ(OnLine(device_.Id()), 1);
        ASSERT_EQ(StartFeeding(device_.Id()), 1);
        ASSERT_TRUE(device_.WaitForCompleted(1));
        EXPECT_EQ(StopFeeding(device_.Id()), 1);
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));
    }

    static constexpr size_t kSnippetEntries = 10;
    Device device_;
    std::mutex mutex_;
    std::map<uint32_t, std::vector<Received>> images_;
    std::map<uint32_t, std::vector<std::vector<Received>>> snippets_;
    std::vector<uint32_t> exceptions_;
};

class PageImagesThroughTheApi : public PageImagesHost, public ::testing::WithParamInterface<Case> {};

// The four images of the document decode with libtiff, libjpeg, libpng and as a BMP, each side's
// two the one cut, within 8 pixels of the document's rectangle at the resolution asked: a side
// acquired at 600 dpi for one image gives the other reduced to its own. A side taken in true
// colour gives its colour images with red, green and blue in their places, and its grey image
// from them.
TEST_P(PageImagesThroughTheApi, ReachTheHostCutToTheDocumentInEveryFormat) {
    const Case c = GetParam();
    std::string error;
    const std::string row = std::string(c.deck) + (c.colour ? kOrangePaper : "");
    const auto deck = sim::DocumentDeck::Parse(row + "\n", kSerial, &error);
    ASSERT_TRUE(deck) << error;
    // A G4 and a JPEG of the front, a PNG and a BMP of the rear; each side's second at its own
    // resolution.
    const uint32_t second = c.second ? c.second : c.dpi;
    const ImageSpec specs[4] = {{kG4, 0, c.dpi, 256, 4},
                                {c.colour ? kColourJpeg : kJpeg, 0, second, 256, 75},
                                {c.colour ? kColourPng : kPng, 0, c.dpi, 256, 6},
                                {c.colour ? kColourBmp : kBmp, 0, second, 256, 0}};
    ASSERT_NO_FATAL_FAILURE(FeedOne(row, specs));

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
        const bool colour = c.colour && i > 0;
        EXPECT_EQ(r.image.components, colour ? 3 : 1);
        const uint32_t dpi = i % 2 ? second : c.dpi;
        const DocumentSize size = SizeOf(description, i < 2 ? documents::Side::Front : documents::Side::Rear, dpi);
        // A cheque's image lies along the track, a page's stands across it.
        const bool page = description.kind == documents::DocumentKind::FullPage;
        const double shortfall = TrackShortfall(c, i, dpi);
        ExpectCut(r.image.width, size.least.width, size.own.width, size.box.width, page ? 0 : shortfall);
        ExpectCut(r.image.height, size.least.height, size.own.height, size.box.height, page ? shortfall : 0);
        if (colour && r.image.components == 3) {
            const std::vector<double> means = MiddleMeans(r.image);
            EXPECT_GT(means[0] - means[1], kChannelGap) << means[0] << " " << means[1] << " " << means[2];
            EXPECT_GT(means[1] - means[2], kChannelGap) << means[0] << " " << means[1] << " " << means[2];
        }
    }
    // A grey image of a colour side is made of whole groups of 8 pixels (16 at 600 dpi), its colour
    // images of 16 (32).
    if (second == c.dpi) {
        EXPECT_NEAR(double(images[0].image.width), double(images[1].image.width), c.colour ? 2 * kPixelGroup : 0);
        EXPECT_EQ(images[2].image.height, images[3].image.height);
    }
}

INSTANTIATE_TEST_SUITE_P(ChequesAndPages, PageImagesThroughTheApi, ::testing::ValuesIn(kCases));

// The first image's format word asks for the fixed tone table.
constexpr DWORD kToneTable = 0x1000000;
// The simulated scanner's record gives grey images a gamma of 10 and no brightness or contrast
// step; a cheque has no streak step.
constexpr float kRecordGreyGamma = 10;

// What the record's grey tone makes of each grey level.
std::vector<uint8_t> GreyToneOf(float gamma) {
    std::vector<uint8_t> dib = fixtures::UniformDib(256, 1, 0);
    for (int v = 0; v < 256; ++v) dib[imaging::kGreyDibPixelOffset + size_t(v)] = uint8_t(v);
    EXPECT_EQ(AdjustGamma(dib.data(), gamma), 0);
    return {dib.begin() + imaging::kGreyDibPixelOffset, dib.end()};
}

class PageToneThroughTheApi : public PageImagesHost {};

// A grey side's two images share its cut-out: the tone table that the first asks for and the
// record's tone each reach it once. The front's PNG (with the table, never toned) and BMP (toned)
// differ by the tone alone; the rear's two BMPs are the same.
TEST_F(PageToneThroughTheApi, EachToneStepReachesTheSharedImageOnce) {
    const ImageSpec images[4] = {
        {kPng | kToneTable, 0, 300, 256, 6}, {kBmp, 0, 300, 256, 0}, {kBmp, 0, 300, 256, 0}, {kBmp, 0, 300, 256, 0}};
    ASSERT_NO_FATAL_FAILURE(FeedOne("cheque tilt=0", images));
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_THAT(exceptions_, ::testing::IsEmpty());
    const std::vector<Received>& got = images_[1];
    ASSERT_EQ(got.size(), 4u);
    for (const Received& r : got) ASSERT_TRUE(r.image.ok) << r.entry;
    EXPECT_EQ(Logged("CCompressionThread::ApplyGammaLUT("), 1u);
    EXPECT_EQ(Logged("-GVLBC Doc(1) Native Done"), 2u);
    EXPECT_EQ(Logged("COMP GVLBC Doc 1 Front GL  ("), 1u);
    EXPECT_EQ(Logged("COMP GVLBC Doc 1 Rear GL  ("), 1u);

    const std::vector<uint8_t> tone = GreyToneOf(kRecordGreyGamma);
    const fixtures::Decoded &png = got[0].image, &frontBmp = got[1].image;
    ASSERT_EQ(png.pixels.size(), frontBmp.pixels.size());
    size_t changed = 0, mismatched = 0;
    for (size_t i = 0; i < png.pixels.size(); ++i) {
        changed += png.pixels[i] != frontBmp.pixels[i];
        mismatched += tone[png.pixels[i]] != frontBmp.pixels[i];
    }
    EXPECT_EQ(mismatched, 0u);
    EXPECT_GT(changed, png.pixels.size() / 2);
    EXPECT_TRUE(got[2].image.pixels == got[3].image.pixels) << "the rear BMPs differ";
}

// Outputs at 240 and 120 dpi of a side acquired at 300 dpi are its four fifths and two fifths,
// each side rounded up to whole groups of 8 less one group.
TEST_F(PageToneThroughTheApi, OutputsAt240And120DpiAreReducedFromTheSide) {
    const ImageSpec images[4] = {
        {kBmp, 0, 300, 256, 0}, {kBmp, 0, 240, 256, 0}, {kBmp, 0, 300, 256, 0}, {kBmp, 0, 120, 256, 0}};
    ASSERT_NO_FATAL_FAILURE(FeedOne("cheque tilt=0", images));
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_THAT(exceptions_, ::testing::IsEmpty());
    const std::vector<Received>& got = images_[1];
    ASSERT_EQ(got.size(), 4u);
    const auto reduced = [](uint32_t size, uint32_t numerator, uint32_t denominator) {
        return (size * numerator / denominator + 7) / 8 * 8 - 8;
    };
    for (const auto& [full, part, numerator] : {std::tuple{0, 1, 4u}, std::tuple{2, 3, 2u}}) {
        SCOPED_TRACE(part);
        const fixtures::Decoded &a = got[size_t(full)].image, &b = got[size_t(part)].image;
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_EQ(b.width, reduced(a.width, numerator, 5));
        EXPECT_EQ(b.height, reduced(a.height, numerator, 5));
    }
}

// The front's snippets reach the host, the grey BMP one toned with the record's grey set, the
// black-and-white and the JPEG ones as cut.
TEST_F(PageToneThroughTheApi, SnippetsReachTheHostAndOnlyGreyBmpsAreToned) {
    const ImageSpec images[4] = {{kG4, 0, 200, 256, 4}, {}, {}, {}};
    constexpr DWORD kJpegQuality75 = 0x55534B01;
    const std::vector<SnippetSpec> snippets = {
        {1, 1, 10, 10, 40, 20, 0, 0, 0, 1},               // grey BMP
        {1, 1, 10, 10, 40, 20, 0, 1, 0, 1},               // black and white
        {1, 1, 10, 10, 40, 20, 0, 0, kJpegQuality75, 1},  // grey JPEG
    };
    ASSERT_NO_FATAL_FAILURE(FeedOne("cheque tilt=0", images, snippets));
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_THAT(exceptions_, ::testing::IsEmpty());
    ASSERT_EQ(snippets_[1].size(), 1u);
    const std::vector<Received>& got = snippets_[1][0];
    ASSERT_EQ(got.size(), 3u);
    const char* const kinds[] = {"bmp", "bmp", "jpeg"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].entry, i);
        EXPECT_EQ(got[i].kind, kinds[i]);
    }
    // The grey ones decode (the fixtures read no one-bit BMP).
    EXPECT_TRUE(got[0].image.ok);
    EXPECT_TRUE(got[2].image.ok);
    EXPECT_EQ(Logged("COMP GVLBC Doc 1 Front GL SNP1 ("), 1u);
    EXPECT_EQ(Logged("SNP2"), 0u);
    EXPECT_EQ(Logged("SNP3"), 0u);
}

// The registry's image adjustment of a side (brightness and contrast, each less 100, both
// entries needed) brightens or darkens that side's cut before it is encoded; the grey PNGs of
// both faces of an even grey paper show it as the difference of their means.
struct AdjustmentCase {
    const char* name;
    std::vector<RegValue> overrides;
    double least, most;  // the front's mean less the rear's
    size_t adjustedSides;
};
std::ostream& operator<<(std::ostream& out, const AdjustmentCase& c) { return out << c.name; }

// Brightness 20 raises every level by 51 (20 x 255 / 100) where it does not reach white.
const AdjustmentCase kAdjustments[] = {
    {"no adjustment", {}, -12, 12, 0},
    {"the front brighter", {{"ImgAdjBrightnessFront", 120u}, {"ImgAdjContrastFront", 100u}}, 35, 70, 1},
    {"the rear brighter", {{"ImgAdjBrightnessRear", 120u}, {"ImgAdjContrastRear", 100u}}, -70, -35, 1},
    {"the front without its contrast", {{"ImgAdjBrightnessFront", 120u}}, -12, 12, 0},
};

class PageAdjustmentThroughTheApi : public PageImagesHost, public ::testing::WithParamInterface<AdjustmentCase> {};

TEST_P(PageAdjustmentThroughTheApi, TheOverridesAdjustTheirSidesCut) {
    const AdjustmentCase& c = GetParam();
    WriteEngineSettings({{kPageKey + "\\Overrides\\Miscellaneous", c.overrides}});
    const ImageSpec images[4] = {{kPng, 0, 300, 256, 6}, {}, {kPng, 0, 300, 256, 6}, {}};
    ASSERT_NO_FATAL_FAILURE(FeedOne("cheque tilt=0 paper=0.5,0.5,0.5", images));
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_THAT(exceptions_, ::testing::IsEmpty());
    const std::vector<Received>& got = images_[1];
    ASSERT_EQ(got.size(), 2u);
    double means[2] = {};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(got[i].image.ok && got[i].image.components == 1) << i;
        means[i] = MiddleMeans(got[i].image)[0];
    }
    EXPECT_GE(means[0] - means[1], c.least) << means[0] << " " << means[1];
    EXPECT_LE(means[0] - means[1], c.most) << means[0] << " " << means[1];
    EXPECT_EQ(Logged("COMP Img adjustment B 20, C 0"), c.adjustedSides);
}

INSTANTIATE_TEST_SUITE_P(FrontAndRear, PageAdjustmentThroughTheApi, ::testing::ValuesIn(kAdjustments));

}  // namespace
}  // namespace sorvel::test
