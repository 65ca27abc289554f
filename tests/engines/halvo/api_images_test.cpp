// A Halvo scanner's cheques as a host receives them through the API: host -> libSorvelAPI.so ->
// libHvEngine.so -> the USB kit's sim back end -> the simulated Halvo scanner, in virtual time.
// Each cheque's sides are found on the track, cut out and delivered as a G4 TIFF and a JPEG of
// the front and of the rear, with a snippet of each side; its code line is the deck's. Documents
// in true colour on both sides come with both images. A card is cut between its guide rows.
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "documents/DocumentDescription.h"
#include "documents/SideRenderer.h"
#include "halvo/sim/HalvoScanner.h"
#include "sim/DocumentDeck.h"
#include "support/api/ScannerHost.h"
#include "support/images/TiffFixtures.h"

namespace sorvel::test {
namespace {

const std::string kHalvoKey = "Software\\Corvan\\SorvelApi\\HvEngine";
constexpr uint32_t kSerial = 334455667;
constexpr uint32_t kCheques = 10;
constexpr uint32_t kDpi = 200;
constexpr double kCutTolerance = 12;

// What the host kept of one image or snippet: its entry and how it decoded.
struct Received {
    size_t entry = 0;
    bool tiff = false, jpeg = false;
    fixtures::Decoded image;
};

class HalvoImagesThroughTheApi : public ScannerHost {
protected:
    HalvoImagesThroughTheApi() {
        WriteApiSettings({}, {{kHalvoKey, {}},
                              {kHalvoKey + "\\Micr+Ocr",
                               {{"AllowMissingCorvanOCR", 1u}, {"LibraryPath", std::string("/nonexistent")}}}});
    }
    ~HalvoImagesThroughTheApi() override {
        if (device_.Id()) ShutDown(device_.Id());
    }

    // The host's window: the code line read while it is announced, a pocket for each item
    // output, every images and snippets record decoded before it is given back.
    void Listen() {
        device_.Events().SetHandler([this](WPARAM code, LPARAM value) {
            Note(code, value);
            if (code == DeviceEventMicrAvailable) {
                char line[256] = {};
                const int read = GetMicrCodeline(device_.Id(), line, sizeof line);
                std::lock_guard<std::mutex> lock(mutex_);
                codelines_[static_cast<uint32_t>(value)] = read == 1 ? line : "(refused)";
            } else if (code == DeviceEventSetItemOutput) {
                SetPocket(device_.Id(), static_cast<uint32_t>(value), 1);
            } else if (code == DeviceEventImages) {
                auto* record = reinterpret_cast<_ImagesStruct*>(value);
                Keep(record, SORVEL_IMAGE_ENTRIES, images_);
                FreeImagesBuffer(record);
            } else if (code == DeviceEventSnippets) {
                auto* record = reinterpret_cast<_ImagesStruct*>(value);
                Keep(record, SORVEL_SNIPPET_ENTRIES, record->side ? frontSnippets_ : rearSnippets_);
                FreeSnippetBuffer(record);
            }
        });
    }
    // The events of each document in their order, as they reach the window.
    void Note(WPARAM code, LPARAM value) {
        uint32_t id = static_cast<uint32_t>(value);
        if (code == DeviceEventConnected || code == DeviceEventDisconnected) return;
        if (code == DeviceEventException) id = static_cast<uint32_t>(value) >> 16;
        if (code == DeviceEventImages || code == DeviceEventSnippets || code == DeviceEventImageForDecision)
            id = reinterpret_cast<const _ImagesStruct*>(value)->documentId;
        std::lock_guard<std::mutex> lock(mutex_);
        if (id) byDocument_[id].push_back(code);
    }
    void Keep(const _ImagesStruct* record, size_t entries, std::map<uint32_t, std::vector<Received>>& into) {
        std::vector<Received> kept;
        for (size_t i = 0; i < entries; ++i) {
            const ImageEntry& e = record->table[i];
            if (!e.buffer) continue;
            Received r;
            r.entry = i;
            r.tiff = e.size > 4 && e.buffer[0] == 'I' && e.buffer[1] == 'I';
            r.jpeg = e.size > 2 && e.buffer[0] == 0xFF && e.buffer[1] == 0xD8;
            r.image = fixtures::DecodeHostImage(e.buffer, e.size);
            kept.push_back(std::move(r));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        into[record->documentId] = std::move(kept);
    }

    // The four images and one snippet of each side at 200 dpi, the code line read; with
    // `trueColour`, one image of each side, the red drop-out of its true colour as a G4 TIFF,
    // and no snippet.
    void Feed(bool trueColour = false) {
        ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateChangeParameters; }));
        _DeviceParameters p{};
        ASSERT_EQ(GetDeviceParameters(device_.Id(), &p), 1);
        p.FeedingMode = 1;
        p.MicrEnable = 1;
        p.ImgF1 = ImageSpec{1, 0, kDpi, 256, 4};   // G4
        p.ImgF2 = ImageSpec{2, 0, kDpi, 256, 75};  // JPEG
        p.ImgR1 = ImageSpec{1, 0, kDpi, 256, 4};   // G4
        p.ImgR2 = ImageSpec{2, 0, kDpi, 256, 75};  // JPEG
        std::fill(std::begin(p.Snippets), std::end(p.Snippets), SnippetSpec{});
        p.Snippets[0] = SnippetSpec{1, 1, 30, 30, 50, 20, 0, 0, 0, 1};  // front, grey
        p.Snippets[1] = SnippetSpec{1, 0, 30, 30, 50, 20, 0, 0, 0, 1};  // rear, grey
        if (trueColour) {
            p.ImgF1 = p.ImgR1 = ImageSpec{12, 0, kDpi, 256, 4};  // G4 red drop-out of true colour
            p.ImgF2 = p.ImgR2 = ImageSpec{};
            std::fill(std::begin(p.Snippets), std::end(p.Snippets), SnippetSpec{});
        }
        ASSERT_EQ(SetDeviceParameters(device_.Id(), p), 1);
        ASSERT_EQ(OnLine(device_.Id()), 1);
        ASSERT_EQ(StartFeeding(device_.Id()), 1);
    }

    Device device_;
    std::mutex mutex_;
    std::map<uint32_t, std::vector<WPARAM>> byDocument_;
    std::map<uint32_t, std::string> codelines_;
    std::map<uint32_t, std::vector<Received>> images_, frontSnippets_, rearSnippets_;
};

size_t IndexOf(const std::vector<WPARAM>& events, WPARAM code) {
    return static_cast<size_t>(std::find(events.begin(), events.end(), code) - events.begin());
}

TEST_F(HalvoImagesThroughTheApi, TenChequesArriveWithTheirCodelinesImagesAndSnippets) {
    std::string deckText;
    for (uint32_t i = 0; i < kCheques; ++i)
        deckText += "cheque tilt=0 codeline=\":021000021: 12345678" + std::to_string(10 + i) + "< 0" +
                    std::to_string(i) + "\"\n";
    std::string error;
    const auto deck = sim::DocumentDeck::Parse(deckText, kSerial, &error);
    ASSERT_TRUE(deck) << error;

    Listen();
    Plug(kSerial, deckText, sim::kHalvoScanner);
    ListDevices(1);
    ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
    ASSERT_NO_FATAL_FAILURE(Feed());
    ASSERT_TRUE(device_.WaitForCompleted(kCheques));
    EXPECT_EQ(StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));

    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(byDocument_.size(), kCheques);
    // Each cheque lies straight on the track floor: the cut spans its length and its height
    // above row 0, the paper's margins and the trim to a multiple of 8 moving the edges in or
    // out by a few pixels.
    const double pixelsPerMm = kDpi / documents::kMillimetresPerInch;
    for (uint32_t id = 1; id <= kCheques; ++id) {
        SCOPED_TRACE("document " + std::to_string(id));
        const documents::DocumentDescription& description = *deck->At(id - 1).description;
        const double length = description.widthMm * pixelsPerMm;
        const double height = (documents::kTrackFloorMm + description.heightMm) * pixelsPerMm;
        const std::vector<WPARAM>& events = byDocument_.at(id);
        // New document first; the code line before the item output, which comes before the
        // document in its pocket; the completion last, once the images and the pocket are in.
        for (WPARAM code : {DeviceEventNewDocument, DeviceEventMicrAvailable, DeviceEventSetItemOutput,
                            DeviceEventDocInPocket, DeviceEventImages, DeviceEventDocCompleted})
            EXPECT_EQ(std::count(events.begin(), events.end(), code), 1) << "event " << code;
        EXPECT_EQ(events.front(), static_cast<WPARAM>(DeviceEventNewDocument));
        EXPECT_LT(IndexOf(events, DeviceEventMicrAvailable), IndexOf(events, DeviceEventSetItemOutput));
        EXPECT_LT(IndexOf(events, DeviceEventSetItemOutput), IndexOf(events, DeviceEventDocInPocket));
        EXPECT_EQ(events.back(), static_cast<WPARAM>(DeviceEventDocCompleted));
        EXPECT_EQ(std::count(events.begin(), events.end(), DeviceEventException), 0);

        EXPECT_EQ(codelines_[id], description.codeline);

        // Entries 0 to 3: front G4, front JPEG, rear G4, rear JPEG; no multipage TIFF asked.
        const std::vector<Received>& images = images_[id];
        ASSERT_EQ(images.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const Received& r = images[i];
            SCOPED_TRACE("entry " + std::to_string(i));
            EXPECT_EQ(r.entry, i);
            EXPECT_EQ(r.tiff, i % 2 == 0);
            EXPECT_EQ(r.jpeg, i % 2 == 1);
            ASSERT_TRUE(r.image.ok);
            EXPECT_EQ(r.image.components, 1);
            EXPECT_EQ(r.image.width % 8, 0u);
            EXPECT_EQ(r.image.height % 8, 0u);
            EXPECT_NEAR(double(r.image.width), length, kCutTolerance);
            EXPECT_NEAR(double(r.image.height), height, kCutTolerance);
            // Both images of a side are the one cut.
            EXPECT_EQ(r.image.width, images[i & 2].image.width);
            EXPECT_EQ(r.image.height, images[i & 2].image.height);
        }
        for (const auto* snippets : {&frontSnippets_, &rearSnippets_}) {
            ASSERT_EQ(snippets->count(id), 1u);
            const std::vector<Received>& cut = snippets->at(id);
            ASSERT_EQ(cut.size(), 1u);
            ASSERT_TRUE(cut[0].image.ok);
            // 50 by 20 mm at the snippets' 200 dpi, 8 pixels a millimetre.
            EXPECT_EQ(cut[0].image.width, 50u * 8);
            EXPECT_EQ(cut[0].image.height, 20u * 8);
        }
    }
}

// Both sides in true colour are read in one transfer, the front as the scanner takes it and then
// the rear: each document ends once, completed, with its front and its rear. Cards, whose sides
// at 300 dpi in three lines a pixel the 5 MB region holds whole.
TEST_F(HalvoImagesThroughTheApi, DocumentsInTrueColourOnBothSidesArriveWithBothImages) {
    constexpr uint32_t kDocuments = 3;
    Listen();
    Plug(kSerial, "card tilt=0\ncard tilt=0\ncard tilt=0\n", sim::kHalvoScanner);
    ListDevices(1);
    ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
    ASSERT_NO_FATAL_FAILURE(Feed(true));
    ASSERT_TRUE(device_.WaitForCompleted(kDocuments));
    EXPECT_EQ(StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));

    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(byDocument_.size(), kDocuments);
    for (uint32_t id = 1; id <= kDocuments; ++id) {
        SCOPED_TRACE("document " + std::to_string(id));
        const std::vector<WPARAM>& events = byDocument_.at(id);
        EXPECT_EQ(std::count(events.begin(), events.end(), DeviceEventDocCompleted), 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), DeviceEventException), 0);
        EXPECT_EQ(events.back(), static_cast<WPARAM>(DeviceEventDocCompleted));
        const std::vector<Received>& images = images_[id];
        ASSERT_EQ(images.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i ? "rear" : "front");
            EXPECT_EQ(images[i].entry, 2 * i);
            EXPECT_TRUE(images[i].tiff);
            ASSERT_TRUE(images[i].image.ok);
            EXPECT_EQ(images[i].image.components, 1);
            // Cut between the card's guide rows at 200 dpi, trimmed to a multiple of 8.
            EXPECT_NEAR(double(images[i].image.height), 845 - 418 + 1, 8);
        }
    }
}

// A card is cut between the rows its guides hold it in, 628 to 1268 at 300 dpi (418 to 845 at
// 200), whatever its edges; across the track at its own length.
TEST_F(HalvoImagesThroughTheApi, ACardIsCutBetweenItsGuideRows) {
    const std::string deckText = "card tilt=0\n";
    std::string error;
    const auto deck = sim::DocumentDeck::Parse(deckText, kSerial, &error);
    ASSERT_TRUE(deck) << error;
    Listen();
    Plug(kSerial, deckText, sim::kHalvoScanner);
    ListDevices(1);
    ASSERT_TRUE(Start(device_, kSerial, EngineTypeHalvo));
    ASSERT_NO_FATAL_FAILURE(Feed());
    ASSERT_TRUE(device_.WaitForCompleted(1));
    EXPECT_EQ(StopFeeding(device_.Id()), 1);
    ASSERT_TRUE(WaitFor([&] { return State(device_.Id()) == DeviceStateOnLine; }));

    std::lock_guard<std::mutex> lock(mutex_);
    const double length = deck->At(0).description->widthMm * kDpi / documents::kMillimetresPerInch;
    const std::vector<Received>& images = images_[1];
    ASSERT_EQ(images.size(), 4u);
    for (const Received& r : images) {
        SCOPED_TRACE("entry " + std::to_string(r.entry));
        ASSERT_TRUE(r.image.ok);
        EXPECT_EQ(r.image.height, 845u - 418 + 1);
        EXPECT_NEAR(double(r.image.width), length, kCutTolerance);
    }
}

}  // namespace
}  // namespace sorvel::test
