// Reading the image defects of a deck row and applying them to a described document.
#include "documents/ImageDefects.h"

#include <cmath>
#include <cstdlib>

#include "TextFont.h"
#include "documents/DocumentDescription.h"

namespace documents {

namespace {

// The sensor line spans 108 mm of the track at every resolution.
constexpr double kTrackHeightMm = 108;
// Upper bounds used while parsing, when the document is not known yet; ApplyImageDefects later
// compares the values with its real size.
constexpr double kMaxLengthMm = 400;
constexpr double kMaxFrameMm = 30;
constexpr double kMaxSpecksPerSquareInch = 5000;

// Accepts a text only if all of it is one finite number in the closed range. Once the length check
// has passed, the parsed value is written even if it is then refused, so a false result says
// nothing about *value.
bool Number(const std::string& text, double min, double max, double* value) {
    if (text.empty() || text.size() > 12) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The end pointer must reach the end of the text, which refuses "12x"; the finite check
    // refuses "nan" and "inf", which strtod would read.
    return end == text.c_str() + text.size() && std::isfinite(*value) && *value >= min && *value <= max;
}

// Yields one part more than there are commas, so an empty text gives one empty part and "1,,2" has
// an empty middle one, which Number then refuses.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        // Without a further comma the length is larger than what is left, and substr stops at the
        // end of the text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// Reads `parts` (from the first) as numbers within their ranges.
bool Numbers(const std::vector<std::string>& parts, size_t first, const std::vector<std::pair<double, double>>& ranges,
             std::vector<double>* values) {
    // The count must match exactly, so a surplus value is refused as much as a missing one.
    if (parts.size() != first + ranges.size()) return false;
    values->resize(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i)
        if (!Number(parts[first + i], ranges[i].first, ranges[i].second, &(*values)[i])) return false;
    return true;
}

bool ParseCorner(const std::string& name, Corner* corner) {
    static const std::pair<const char*, Corner> kNames[] = {
        {"tl", Corner::TopLeft}, {"tr", Corner::TopRight}, {"bl", Corner::BottomLeft}, {"br", Corner::BottomRight}};
    for (const auto& [text, value] : kNames)
        if (name == text) {
            *corner = value;
            return true;
        }
    return false;
}

bool ParseEdge(const std::string& name, Edge* edge) {
    static const std::pair<const char*, Edge> kNames[] = {
        {"top", Edge::Top}, {"right", Edge::Right}, {"bottom", Edge::Bottom}, {"left", Edge::Left}};
    for (const auto& [text, value] : kNames)
        if (name == text) {
            *edge = value;
            return true;
        }
    return false;
}

// The print of the first document that shows on the second one behind it: what lies left of
// `alongMm`, where the first does not cover it, raised by `acrossMm`.
Face SecondDocumentsPrint(const Face& first, double alongMm, double acrossMm) {
    Face second;
    // Positions are those of the first document before it is moved. A text that crosses the limit
    // is dropped whole: with 30 mm along, one that starts at 10 and is 25 wide ends at 35 and does
    // not show.
    for (const TextField& text : first.texts)
        if (text.leftMm + TextWidth(text.text, text.heightMm) <= alongMm) {
            second.texts.push_back(text);
            second.texts.back().bottomMm += acrossMm;
        }
    for (const InkBox& box : first.boxes)
        if (box.rightMm <= alongMm)
            second.boxes.push_back({box.leftMm, box.bottomMm + acrossMm, box.rightMm, box.topMm + acrossMm});
    return second;
}

void Shift(Face& face, double mm) {
    for (TextField& text : face.texts) text.leftMm += mm;
    for (InkBox& box : face.boxes) {
        box.leftMm += mm;
        box.rightMm += mm;
    }
}

}  // namespace

// Returns false only for a key it does not know. A known key with a bad value returns true and
// sets *why, so a caller has to look at both. Streaks, corners and notches add up when their key
// is repeated; for the other keys the last value counts.
bool ParseDefectSetting(const std::string& key, const std::string& value, DefectRequest* request, std::string* why) {
    ImageDefects& d = request->defects;
    const std::vector<std::string> parts = Split(value);
    std::vector<double> n;
    bool ok = false;
    if (key == "size") {
        ok = Numbers(parts, 0, {{20, kMaxLengthMm}, {20, kTrackHeightMm}}, &n);
        if (ok) request->widthMm = n[0], request->heightMm = n[1];
    } else if (key == "frame") {
        ok = Numbers(parts, 0, {{0, kMaxFrameMm}, {0, kMaxFrameMm}, {0, kMaxFrameMm}, {0, kMaxFrameMm}}, &n);
        // The four values go clockwise from the top: top, right, bottom, left.
        if (ok) d.frameTopMm = n[0], d.frameRightMm = n[1], d.frameBottomMm = n[2], d.frameLeftMm = n[3];
    } else if (key == "fade") {
        ok = Number(value, 0, 1, &d.fade);
    } else if (key == "exposure") {
        ok = Number(value, 0.05, 1.5, &d.exposure);
    } else if (key == "noise") {
        ok = Number(value, 0, 40, &d.noiseLevels);
    } else if (key == "blur") {
        ok = Number(value, 0, 2, &d.blurMm);
    } else if (key == "streak") {
        const bool grey = parts.size() == 3 && parts[2] == "grey";
        // The optional third part may only be "grey", which clears the streak's last member;
        // anything else there makes the value bad.
        ok = (parts.size() == 2 || grey) && Numbers({parts[0], parts[1]}, 0, {{0, kTrackHeightMm}, {0.05, 20}}, &n);
        if (ok) d.streaks.push_back({n[0], n[1], !grey});
    } else if (key == "corner") {
        CornerCut cut;
        ok = !parts.empty() && ParseCorner(parts[0], &cut.corner) && Numbers(parts, 1, {{0.5, 100}, {0.5, 100}}, &n);
        if (ok) cut.widthMm = n[0], cut.heightMm = n[1], d.cornerCuts.push_back(cut);
    } else if (key == "notch") {
        EdgeNotch notch;
        ok = !parts.empty() && ParseEdge(parts[0], &notch.edge) &&
             Numbers(parts, 1, {{0, kMaxLengthMm}, {0.5, 100}, {0.5, 50}}, &n);
        if (ok) notch.positionMm = n[0], notch.widthMm = n[1], notch.depthMm = n[2], d.notches.push_back(notch);
    } else if (key == "carbon") {
        ok = Numbers(parts, 0, {{0, kTrackHeightMm}, {0.5, 50}}, &n);
        if (ok) request->carbonBottomMm = n[0], request->carbonHeightMm = n[1];
    } else if (key == "rearshort") {
        ok = Number(value, 0, kMaxLengthMm, &d.rearShortMm);
    } else if (key == "specks") {
        ok = Number(value, 0, kMaxSpecksPerSquareInch, &d.specksPerSquareInch);
    } else if (key == "piggyback") {
        ok = Numbers(parts, 0, {{0, kMaxLengthMm}, {0, 40}}, &n);
        if (ok) d.piggybackAlongMm = n[0], d.piggybackAcrossMm = n[1];
    } else {
        return false;
    }
    if (!ok && why) *why = "bad value of " + key + "=\"" + value + "\"";
    return true;
}

// Works in a fixed order: the new size first, since the checks compare with it, then the
// piggyback, which enlarges the document, then the fit across the track and the carbon strip. The
// document is changed on the way, so after a false result it may have a new size or print without
// the defects.
bool ApplyImageDefects(const DefectRequest& request, DocumentDescription* document, std::string* why) {
    const auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    DocumentDescription& d = *document;
    const ImageDefects& defects = request.defects;
    if (request.widthMm) d.widthMm = *request.widthMm;
    if (request.heightMm) d.heightMm = *request.heightMm;
    // Half the width is already too much: for a document of 150 mm, 74 passes and 75 fails.
    if (defects.rearShortMm >= d.widthMm / 2) return fail("the rear would miss half the document or more");
    for (const CornerCut& cut : defects.cornerCuts)
        if (cut.widthMm >= d.widthMm || cut.heightMm >= d.heightMm)
            return fail("a corner cut larger than the document");
    for (const EdgeNotch& notch : defects.notches) {
        // On the top and bottom edges the position runs along the width and the depth along the
        // height; on the left and right edges it is the other way round.
        const bool across = notch.edge == Edge::Top || notch.edge == Edge::Bottom;
        if (notch.positionMm > (across ? d.widthMm : d.heightMm) ||
            notch.depthMm >= (across ? d.heightMm : d.widthMm) / 2)
            return fail("a notch beyond its edge or reaching the document's middle");
    }
    // Both documents of a piggyback together: a second one like the first, behind it. The
    // first keeps its print; of the second's print the part it does not cover shows.
    if (defects.piggybackAlongMm > 0 || defects.piggybackAcrossMm > 0) {
        // Must be taken before the front is shifted and extended, as it reads the first document's
        // own positions.
        const Face second = SecondDocumentsPrint(d.front, defects.piggybackAlongMm, defects.piggybackAcrossMm);
        d.widthMm += defects.piggybackAlongMm;
        d.heightMm += defects.piggybackAcrossMm;
        // The first document lies at the right and bottom of the joint rectangle, so its print
        // moves right by the offset and keeps its height. DocumentOutline places the two documents
        // the same way.
        Shift(d.front, defects.piggybackAlongMm);
        d.front.texts.insert(d.front.texts.end(), second.texts.begin(), second.texts.end());
        d.front.boxes.insert(d.front.boxes.end(), second.boxes.begin(), second.boxes.end());
    }
    // Checked after the piggyback has raised the height: 90 mm with 15 across and a lift of 4
    // makes 109 and is refused.
    if (d.heightMm + d.offset.liftMm > kTrackHeightMm) return fail("the document does not fit across the track");
    // Parsing sets the strip's bottom and height together, so testing one of them is enough to
    // read both.
    if (request.carbonHeightMm) {
        if (*request.carbonBottomMm + *request.carbonHeightMm > d.heightMm)
            return fail("the carbon strip leaves the rear");
        // Uses the width after any piggyback, so the strip spans both documents.
        d.rear.boxes.push_back(
            {0, *request.carbonBottomMm, d.widthMm, *request.carbonBottomMm + *request.carbonHeightMm});
    }
    d.defects = defects;
    return true;
}

}  // namespace documents
