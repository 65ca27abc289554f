// Laying a document's face on the dark track and sampling it as the sensor does.
#include "documents/SideRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "DocumentFace.h"
#include "DocumentOutline.h"
#include "Random.h"
#include "SensorResponse.h"

namespace documents {

namespace {

// The sensor's response: black at 8, full reflectance at 248; the track's dark guide
// reflects 4.5 % of the light. The sensor's noise is the document's (ImageDefects).
constexpr double kBlackLevel = 8;
constexpr double kLevelSpan = 240;
constexpr double kTrackReflectance = 0.045;
// Picture widths are kept to whole groups of every colour cycle (2, 3 and 4 lines) and of
// the 8-pixel units the image converters cut.
constexpr uint32_t kColumnUnit = 24;

// Bilinear sample of a face plane at (x, y) pixel centres, clamped to the face.
float Sample(const float* plane, int width, int height, float x, float y) {
    // Clamping to the outermost pixel centres makes points in the edge ramp, slightly off the
    // face, take the colour of its border.
    x = std::clamp(x, 0.0f, width - 1.0f);
    y = std::clamp(y, 0.0f, height - 1.0f);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    // On the last column or row both neighbours are the same pixel, so nothing past the plane is
    // read.
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const float* low = &plane[static_cast<size_t>(y0) * width];
    const float* high = &plane[static_cast<size_t>(y1) * width];
    const float bottom = low[x0] + (low[x1] - low[x0]) * fx;
    const float top = high[x0] + (high[x1] - high[x0]) * fx;
    return bottom + (top - bottom) * fy;
}

// Columns [first, last) of a picture row in which a linear coordinate a + column x step lies
// within [low, high].
void Within(double a, double step, double low, double high, double* first, double* last) {
    // The caller sets the range first and each call narrows it. With a = -1, step 0.5 and limits 0
    // to 3, columns 2 to 8 remain, giving [2, 9). A zero step means the coordinate is constant, so
    // the row is either left alone or emptied.
    if (step == 0) {
        if (a < low || a > high) *first = *last = 0;
        return;
    }
    double from = (low - a) / step, to = (high - a) / step;
    // The step is negative for an upside-down face or for some tilts, which makes the limits
    // arrive in reverse order.
    if (from > to) std::swap(from, to);
    *first = std::max(*first, std::floor(from));
    *last = std::min(*last, std::ceil(to) + 1);
}

// Renders one plane of a side whose column x is taken in light lights[x] (every light listed
// there is rendered from the face once), with the sensor noise drawn from `noiseSeed`.
std::vector<uint8_t> RenderPlane(const DocumentDescription& document, Side side, const TrackGeometry& track,
                                 const Placement& placement, const DocumentFace& face,
                                 const std::vector<Channel>& lights, uint64_t noiseSeed) {
    const NormalTable& normal = NormalTable::Instance();
    const SensorResponse sensor(document.defects, track.dpi, track.columnsPerInch, static_cast<float>(kBlackLevel));
    const DocumentOutline outline(document, side);
    std::array<std::vector<float>, kChannelCount> levels;
    std::vector<const float*> levelsOfColumn(lights.size());
    for (size_t column = 0; column < lights.size(); ++column) {
        std::vector<float>& light = levels[static_cast<size_t>(lights[column])];
        // An empty plane marks a light not rendered yet. Later columns in the same light share its
        // plane, and the pointers kept per column stay valid because a filled plane is not
        // resized.
        if (light.empty()) {
            light = face.Reflectance(lights[column]);
            sensor.Blur(light, face.Width(), face.Height(), track.dpi);
            for (float& level : light) level = static_cast<float>(kBlackLevel + kLevelSpan * level);
        }
        levelsOfColumn[column] = light.data();
    }
    const double width = document.widthMm / kMillimetresPerInch;
    const double height = document.heightMm / kMillimetresPerInch;
    const double angle = placement.degrees * std::numbers::pi / 180;
    const double cosine = std::cos(angle), sine = std::sin(angle);
    const double dpi = track.dpi;
    const int faceWidth = face.Width(), faceHeight = face.Height();
    const float fDpi = static_cast<float>(dpi);
    const float background = static_cast<float>(kBlackLevel + kLevelSpan * kTrackReflectance);
    // Face coordinates (inches) change linearly along a picture row; an upside-down document
    // is turned half round within its own rectangle.
    const double flip = document.upsideDown ? -1 : 1;
    // What u and v gain when dx grows by one column. Upright and untilted at 200 columns per inch,
    // u grows by 0.005 inch and v stays constant.
    const double uStep = flip * cosine / track.columnsPerInch, vStep = -flip * sine / track.columnsPerInch;
    const double margin = 1.0 / dpi;  // the edge's one-pixel ramp

    const uint32_t columns = placement.columns;
    std::vector<uint8_t> plane(static_cast<size_t>(columns) * track.rows);
    // One generator serves the whole plane and is drawn from in row order, on rows without
    // document too, so reordering or skipping rows would change the noise of those after them.
    Random random(noiseSeed);
    for (uint32_t row = 0; row < track.rows; ++row) {
        const double dy = (row + 0.5) / dpi - placement.centreY;
        const double dx = 0.5 / track.columnsPerInch - placement.centreX;
        // Turns the offset from the document's centre back by the placement angle, taken at the
        // centre of the row's first pixel. This is the inverse of the corner calculation in
        // PlaceDocument; the two must change together.
        const double u0 = width / 2 + flip * (dx * cosine + dy * sine);
        const double v0 = height / 2 + flip * (-dx * sine + dy * cosine);
        double first = 0, last = columns;
        Within(u0, uStep, -margin, width + margin, &first, &last);
        Within(v0, vStep, -margin, height + margin, &first, &last);
        // Clamped before the conversion, because casting a negative or too large double to an
        // unsigned integer is undefined.
        const uint32_t begin = static_cast<uint32_t>(std::clamp(first, 0.0, double(columns)));
        // On a row that misses the document `last` can lie below `first`; the maximum then makes
        // the range empty and the whole row background.
        const uint32_t end = std::max(begin, static_cast<uint32_t>(std::clamp(last, 0.0, double(columns))));
        uint8_t* out = &plane[static_cast<size_t>(row) * columns];
        const uint32_t noise = random.Next();
        // Specks get a draw of their own, so that they do not simply fall where the noise is
        // lowest.
        const uint32_t specks = sensor.Specks() ? random.Next() : 0;
        const auto store = [&](uint32_t column, float value) {
            value = sensor.Level(row, value) + sensor.Noise() * normal[noise + column];
            if (sensor.Specks() && normal[specks + column] < sensor.SpeckThreshold()) value = sensor.Black();
            // Adding a half before the truncating cast rounds to the nearest level, and the clamp
            // keeps bright noise from wrapping round to dark.
            out[column] = static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
        };
        for (uint32_t column = 0; column < begin; ++column) store(column, background);
        for (uint32_t column = begin; column < end; ++column) {
            const float u = static_cast<float>(u0 + column * uStep), v = static_cast<float>(v0 + column * vStep);
            // The share of the pixel the document covers, before capping at 1: a result of 0 from
            // Inside gives half document and half track.
            const float inside = outline.Inside(u, v) * fDpi + 0.5f;
            float value = background;
            if (inside > 0) {
                // Face pixel i has its centre at i + 0.5, hence the half subtracted to get
                // Sample's coordinates.
                const float seen =
                    Sample(levelsOfColumn[column], faceWidth, faceHeight, u * fDpi - 0.5f, v * fDpi - 0.5f);
                value += std::min(inside, 1.0f) * (seen - background);
            }
            store(column, value);
        }
        for (uint32_t column = end; column < columns; ++column) store(column, background);
    }
    return plane;
}

// The low four bits hold the light, the next four the side and the rest the document's seed, so
// seed 3, front, light 2 gives 0x312. A light above 15 would spill into the side's bits.
uint64_t NoiseSeed(const DocumentDescription& document, Side side, uint32_t light) {
    return (static_cast<uint64_t>(document.seed) << 8) | (side == Side::Front ? 0x10 : 0x20) | light;
}

}  // namespace

Placement PlaceDocument(const DocumentDescription& document, Side side, const TrackGeometry& track) {
    if (track.dpi == 0 || track.columnsPerInch == 0 || track.rows == 0)
        throw std::invalid_argument("a track geometry needs a resolution, a line rate and pixels");
    const double width = document.widthMm / kMillimetresPerInch;
    const double height = document.heightMm / kMillimetresPerInch;
    const double tilt = document.tiltDegrees * std::numbers::pi / 180;
    const double c = std::fabs(std::cos(tilt)), s = std::fabs(std::sin(tilt));
    // The size of the upright rectangle around the tilted document. For 6 x 3 inches with cosine
    // 0.8 and sine 0.6 it is 6.6 along and 6.0 across; the absolute values make a tilt either way
    // count the same.
    const double spanAlong = width * c + height * s;
    const double spanAcross = width * s + height * c;
    const double lead = document.offset.leadMm / kMillimetresPerInch;
    const double trail = document.offset.trailMm / kMillimetresPerInch;

    Placement placement;
    // The tiny subtraction keeps a rounding error in an exact product from adding a column.
    const double wanted = std::ceil((lead + spanAlong + trail) * track.columnsPerInch - 1e-9);
    // Rounds up to whole units, at least one: 1200 stays 1200, while 1201 becomes 1224.
    placement.columns =
        std::max<uint32_t>(kColumnUnit, (static_cast<uint32_t>(wanted) + kColumnUnit - 1) / kColumnUnit * kColumnUnit);
    // Taken from the rounded column count, so on the mirrored front the extra columns fall at the
    // left, behind the document's trailing end, as they do at the right on the rear.
    const double length = static_cast<double>(placement.columns) / track.columnsPerInch;
    // Along the track from the first scan line; the front sees that line at its right end.
    const double along = lead + spanAlong / 2;
    placement.centreX = side == Side::Front ? length - along : along;
    placement.centreY = (track.floorMm + document.offset.liftMm) / kMillimetresPerInch + spanAcross / 2;
    // Seen from behind, the same tilt turns the other way.
    placement.degrees = side == Side::Front ? document.tiltDegrees : -document.tiltDegrees;

    const double angle = placement.degrees * std::numbers::pi / 180;
    const double cosine = std::cos(angle), sine = std::sin(angle);
    const std::array<std::array<double, 2>, 4> faceCorners{{{0, 0}, {width, 0}, {width, height}, {0, height}}};
    for (size_t i = 0; i < 4; ++i) {
        double u = faceCorners[i][0], v = faceCorners[i][1];
        // The corners keep the order of the face's own coordinates; an upside-down document only
        // has each one land at the opposite place.
        if (document.upsideDown) {
            u = width - u;
            v = height - v;
        }
        const double du = u - width / 2, dv = v - height / 2;
        // Picture pixels, not inches: x is scaled by the line rate and y by the sensor's
        // resolution, which may differ.
        placement.corners[i] = {(placement.centreX + du * cosine - dv * sine) * track.columnsPerInch,
                                (placement.centreY + du * sine + dv * cosine) * track.dpi};
    }
    return placement;
}

SidePicture RenderSide(const DocumentDescription& document, Side side, const TrackGeometry& track,
                       const std::vector<Channel>& channels) {
    const Placement placement = PlaceDocument(document, side, track);
    const DocumentFace face(document, side, track.dpi);
    SidePicture picture;
    picture.columns = placement.columns;
    picture.rows = track.rows;
    for (const Channel channel : channels) {
        std::vector<uint8_t>& plane = picture.planes[static_cast<size_t>(channel)];
        // A channel listed twice is rendered once. Its seed depends on the channel and not on its
        // place in the list, so asking for other channels as well leaves its noise unchanged.
        if (plane.empty())
            plane =
                RenderPlane(document, side, track, placement, face, std::vector<Channel>(placement.columns, channel),
                            NoiseSeed(document, side, static_cast<uint32_t>(channel)));
    }
    return picture;
}

std::vector<uint8_t> RenderSideInLights(const DocumentDescription& document, Side side, const TrackGeometry& track,
                                        const std::function<Channel(uint32_t column, uint32_t columns)>& lightOf) {
    const Placement placement = PlaceDocument(document, side, track);
    std::vector<Channel> lights(placement.columns);
    // The light is chosen per column before rendering, so a single plane can interleave several
    // lights. Its noise comes from one seed, whichever lights are chosen.
    for (uint32_t column = 0; column < placement.columns; ++column) lights[column] = lightOf(column, placement.columns);
    return RenderPlane(document, side, track, placement, DocumentFace(document, side, track.dpi), lights,
                       NoiseSeed(document, side, 0xF));
}

}  // namespace documents
