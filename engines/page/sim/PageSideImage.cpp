// The page sensor's lines of a fed document's side.
#include "page/sim/PageSideImage.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "documents/NativeLayout.h"
#include "documents/SideRenderer.h"
#include "halvo/protocol/Requests.h"
#include "page/protocol/PageAcquisition.h"
#include "page/sim/PageScanner.h"

namespace sim {

namespace {

constexpr uint32_t kSamples = 3;
constexpr int kTrueColourMode = 6;
// The sensor of one sample per pixel takes true colour's lights in turn blue, red, green from a
// side's first line: the shared layout's cycle two lines on.
constexpr uint32_t kTrueColourCycleShift = 2;
// The level of the track behind a placeholder side.
constexpr uint8_t kPlaceholderLevel = 128;

uint32_t RecordWord(const HalvoScannerState& state, uint32_t offset) {
    uint32_t word = 0;
    if (state.manufacturing.size() >= offset + 4) std::memcpy(&word, state.manufacturing.data() + offset, 4);
    return word;
}

bool PixelInterleaved(const HalvoScannerState& state, bool front) {
    return (RecordWord(state, page_record::kSensorFlags) >> (front ? 3 : 4)) & 1;
}

// The track floor lies the record's start pixel of the resolution (a card's own at 600 dpi, half
// of it at 300) above the sensor's first pixel.
double FloorMm(const HalvoScannerState& state, uint32_t dpi, bool card) {
    const uint32_t rigid = RecordWord(state, page_record::kStartPixel600Rigid);
    const uint32_t pixels =
        card ? (dpi == 600 ? rigid : rigid / 2)
             : RecordWord(state, dpi == 600 ? page_record::kStartPixel600 : page_record::kStartPixel300);
    return pixels * documents::kMillimetresPerInch / dpi;
}

// Lines as taken, pixel j from the track floor's side, the leading edge's line first: three
// samples (red, green, blue) per pixel.
documents::NativeScan InterleavedScan(const documents::DocumentDescription& description, documents::Side side,
                                      uint32_t dpi, uint32_t lineBytes, double floorMm) {
    const uint32_t pixels = lineBytes / kSamples;
    const documents::TrackGeometry track{dpi, dpi, pixels, floorMm};
    const documents::Channel channels[kSamples] = {documents::Channel::Red, documents::Channel::Green,
                                                   documents::Channel::Blue};
    const documents::SidePicture picture =
        documents::RenderSide(description, side, track, {channels[0], channels[1], channels[2]});
    documents::NativeScan scan;
    scan.dpi = dpi;
    scan.geometry = {static_cast<uint16_t>(lineBytes), static_cast<uint16_t>(picture.columns),
                     static_cast<uint16_t>(lineBytes), static_cast<uint16_t>(kTrueColourMode)};
    scan.lines.resize(static_cast<size_t>(picture.columns) * lineBytes);
    for (uint32_t line = 0; line < picture.columns; ++line) {
        const uint32_t column = side == documents::Side::Rear ? line : picture.columns - 1 - line;
        uint8_t* out = scan.lines.data() + static_cast<size_t>(line) * lineBytes;
        for (uint32_t p = 0; p < pixels; ++p)
            for (uint32_t s = 0; s < kSamples; ++s) out[kSamples * p + s] = picture.At(channels[s], column, p);
    }
    return scan;
}

bool IsPage(const documents::DocumentDescription& description) {
    return description.kind == documents::DocumentKind::FullPage ||
           description.kind == documents::DocumentKind::BlankPage;
}

// The document as it lies on the track for a side's picture (front seen from the front, its
// leading edge at the right; rear seen from behind): a page turned a quarter clockwise, its top
// leading and its right edge against the floor (the page guide); its rear half round within the
// sheet, printed for turning over top to bottom.
documents::DocumentDescription OnTrack(const documents::DocumentDescription& description, documents::Side side) {
    documents::DocumentDescription lying = description;
    if (!IsPage(description)) return lying;
    lying.tiltDegrees -= 90;
    lying.offset.liftMm = 0;
    if (side == documents::Side::Rear) lying.upsideDown = !lying.upsideDown;
    return lying;
}

documents::NativeScan PlaceholderScan(const Document& document, bool front, uint32_t lineBytes) {
    // A side of placeholder bytes: the deck's lines at the start of the sensor's, the track
    // level beyond them.
    const documents::SideSettings& settings = front ? document.scanned.front : document.scanned.rear;
    const std::vector<uint8_t>& own = front ? document.front : document.rear;
    const documents::NativeGeometry& g = front ? document.frontGeometry : document.rearGeometry;
    const uint32_t width = std::min<uint32_t>(g.pixelsPerLine ? g.pixelsPerLine : lineBytes, lineBytes);
    const uint32_t taken = width ? static_cast<uint32_t>(own.size() / width) : 0;
    documents::NativeScan scan;
    scan.dpi = settings.dpi;
    scan.geometry = {static_cast<uint16_t>(lineBytes), static_cast<uint16_t>(taken), static_cast<uint16_t>(lineBytes),
                     static_cast<uint16_t>(settings.colourMode)};
    scan.lines.assign(static_cast<size_t>(taken) * lineBytes, kPlaceholderLevel);
    for (uint32_t l = 0; l < taken; ++l)
        std::copy_n(own.begin() + ptrdiff_t(size_t(l) * width), width,
                    scan.lines.begin() + ptrdiff_t(size_t(l) * lineBytes));
    return scan;
}

HalvoSideStream MakePageSide(const HalvoScannerState& state, std::shared_ptr<const Document> document, bool front,
                             const PageSensors& sensors) {
    const documents::SideSettings& settings = front ? document->scanned.front : document->scanned.rear;
    const uint32_t lineBytes = PageLineBytes(settings.dpi);
    // A resolution the page sensor does not take sends the side as the branch's sensor would.
    if (lineBytes == 0) return HalvoFeeding::MakeSide(std::move(document), front);
    const documents::NativeScan scan =
        !document->description || document->plainSides
            ? PlaceholderScan(*document, front, lineBytes)
            : PageSideScan(*document->description, front ? documents::Side::Front : documents::Side::Rear, settings,
                           lineBytes, FloorMm(state, settings.dpi, document->kind == Document::Kind::Card),
                           PixelInterleaved(state, front), sensors);
    return HalvoFeeding::SideOfLines(std::move(document), scan.lines, scan.geometry);
}

// The stored tables each of the four working tables holds, per colour mode composed of them.
struct Composition {
    int mode;
    uint8_t tables[4];
};
constexpr Composition kCompositions[] = {{2, {1, 0, 1, 2}}, {3, {0, 1, 0, 1}}, {4, {0, 2, 0, 2}}, {5, {0, 3, 0, 3}}};
constexpr uint8_t kResolutionCode600 = 6;

}  // namespace

int PageSettingColourMode(const HalvoScannerState& state, uint16_t setting, uint8_t scanColourCode) {
    if (scanColourCode == 0) return kTrueColourMode;
    if (scanColourCode == 1) return 7;
    const auto& n = state.numbered;
    const auto dpi = n.records.find({halvo::kAcquisitionDpi, setting});
    const auto working = n.workingSets.find(setting);
    if (dpi == n.records.end() || dpi->second.empty() || working == n.workingSets.end()) return 1;
    const bool high = dpi->second[0] == kResolutionCode600;
    const std::vector<uint8_t>& stored = n.storedSets[high ? 0 : 1];
    const size_t table = high ? page::kCompensationTable600Bytes : page::kCompensationTable300Bytes;
    if (stored.size() < 4 * table || working->second.size() < 4 * table) return 1;
    for (const Composition& c : kCompositions) {
        bool matches = true;
        for (size_t t = 0; t < 4 && matches; ++t)
            matches = std::equal(working->second.begin() + ptrdiff_t(t * table),
                                 working->second.begin() + ptrdiff_t((t + 1) * table),
                                 stored.begin() + ptrdiff_t(c.tables[t] * table));
        if (matches) return c.mode;
    }
    return 1;
}

uint32_t PageLineBytes(uint32_t dpi) { return dpi == 600 ? 5184 : dpi == 300 ? 2592 : 0; }

documents::NativeScan PageSideScan(const documents::DocumentDescription& description, documents::Side side,
                                   const documents::SideSettings& settings, uint32_t lineBytes, double floorMm,
                                   bool pixelInterleaved, const PageSensors& sensors) {
    const documents::DocumentDescription lying = OnTrack(description, side);
    documents::NativeScan scan;
    if (settings.colourMode == kTrueColourMode && pixelInterleaved) {
        scan = InterleavedScan(lying, side, settings.dpi, lineBytes, floorMm);
    } else {
        // True colour at 600 dpi is taken at the 300-dpi line rate, its three lights a pixel in
        // turn: the engine doubles the lines back to 600 dpi.
        documents::SideSettings taken = settings;
        if (settings.colourMode == kTrueColourMode && settings.dpi == 600) taken.linesPerInch = 300;
        documents::TrackGeometry track = documents::TrackFor(taken);
        track.rows = lineBytes;
        track.floorMm = floorMm;
        const int mode = settings.colourMode;
        const std::vector<uint8_t> lights =
            documents::RenderSideInLights(lying, side, track, [&](uint32_t column, uint32_t columns) {
                const uint32_t line = documents::LineOfColumn(side, column, columns);
                return documents::ChannelOfLine(mode, side,
                                                line + (mode == kTrueColourMode ? kTrueColourCycleShift : 0));
            });
        scan = documents::ToNativeScan(lights, static_cast<uint32_t>(lights.size() / track.rows), side, mode,
                                       settings.dpi, false, lineBytes);
    }
    // The lines run from the floor here and the branch's side stream sends each from its far
    // end: a line that a page's sensor sends from the floor is turned first.
    const bool fromFloor = side == documents::Side::Front ? sensors.frontFromFloor : sensors.rearFromFloor;
    if (IsPage(description) && fromFloor)
        for (size_t at = 0; at + lineBytes <= scan.lines.size(); at += lineBytes)
            std::reverse(scan.lines.begin() + ptrdiff_t(at), scan.lines.begin() + ptrdiff_t(at + lineBytes));
    return scan;
}

HalvoSideStream MakePageScannerSide(const HalvoScannerState& state, std::shared_ptr<const Document> document,
                                    bool front) {
    return MakePageSide(state, std::move(document), front, kPageScannerSensors);
}

HalvoSideStream MakeTavikSide(const HalvoScannerState& state, std::shared_ptr<const Document> document, bool front) {
    return MakePageSide(state, std::move(document), front, kTavikSensors);
}

}  // namespace sim
