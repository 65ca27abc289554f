// What a simulated document is: its kind, size, printing on both faces, code line and how it
// lies in the scanner's track.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codeline/CodelineGlyphs.h"
#include "codeline/MagneticSignal.h"
#include "documents/ImageDefects.h"

namespace documents {

inline constexpr double kMillimetresPerInch = 25.4;
// Where the standard puts the code line: its rightmost position ends 5/16 in from the front's
// right edge, its characters stand 3/16 in above the bottom edge.
inline constexpr double kCodelineRightInches = 0.3125;
inline constexpr double kCodelineBottomInches = 0.1875;

enum class DocumentKind { Cheque, Card, FullPage, BlankPage };

// Printed ink (toner, offset ink, the magnetic ink of the code line) absorbs infrared; the
// ink of a pen does not, so handwriting vanishes from an infrared image.
enum class Ink { Printed, Pen };

// A line of text in the built-in font. Positions are millimetres from the face's bottom-left
// corner as the face is looked at; `heightMm` is the height of a capital letter.
struct TextField {
    std::string name;  // "payee", "amount", "date", "bank" ... for tests that look for a zone
    std::string text;
    double leftMm = 0;
    double bottomMm = 0;
    double heightMm = 3;
    Ink ink = Ink::Printed;

    bool operator==(const TextField&) const = default;
};

// A filled rectangle of printed ink: rules, boxes, a magnetic stripe.
struct InkBox {
    double leftMm, bottomMm, rightMm, topMm;

    bool operator==(const InkBox&) const = default;
};

// Colours are reflectances 0..1 of red, green and blue light.
using Colour = std::array<double, 3>;

// The paper of a face: its colour, a light pattern printed over it and the colour the paper
// takes towards its right edge (the same as `paper` for an even colour).
struct Background {
    enum class Pattern { None, Guilloche };
    Colour paper{0.93, 0.93, 0.90};
    Colour gradientTo{0.93, 0.93, 0.90};
    Pattern pattern = Pattern::None;
    Colour patternInk{0.55, 0.70, 0.90};
    double patternStrength = 0;  // share of light the pattern's lines take away, 0..1

    bool operator==(const Background&) const = default;
};

struct Face {
    Background background;
    std::vector<TextField> texts;
    std::vector<InkBox> boxes;

    bool operator==(const Face&) const = default;
};

// Where the document rides in the track, seen from the front: `leadMm` of track before its
// leading point (the front's right edge when it is straight), its lowest point `liftMm` above
// the track floor, and `trailMm` of track scanned after it.
struct TrackOffset {
    double leadMm = 6;
    double liftMm = 0;
    double trailMm = 6;

    bool operator==(const TrackOffset&) const = default;
};

struct DocumentDescription {
    DocumentKind kind = DocumentKind::Cheque;
    double widthMm = 152.4;  // along the track
    double heightMm = 69.85;
    // The code line as printed, left to right, a space an empty position; empty for none; at
    // the place above and the font's pitch.
    std::string codeline;
    codeline::Font font = codeline::Font::E13B;
    // The code line printed from the held-out drawing of the glyphs (codeline/HeldOutGlyphs.h),
    // for measuring readers, in place of the model's outlines.
    bool heldOutGlyphs = false;
    // Flaws of the code line's magnetic ink (positions in `codeline`): what the head reads of it.
    std::vector<codeline::Damage> micrDamage;
    Face front;
    Face rear;
    uint32_t seed = 1;  // the pattern's shape, the paper's grain and the sensor's noise
    // Turned counter-clockwise, as the front is looked at, about the document's centre.
    double tiltDegrees = 0;
    TrackOffset offset;
    bool upsideDown = false;  // fed turned half round: the code line rides at the top
    // What spoils its images: made by ApplyImageDefects.
    ImageDefects defects;

    // Every field: two equal descriptions render the same pixels and samples.
    bool operator==(const DocumentDescription&) const = default;
};

// True when the code line's positions fit on the front, from its right end leftwards.
inline bool CodelineFits(const DocumentDescription& document) {
    const double length = static_cast<double>(document.codeline.size()) * codeline::Geometry(document.font).pitch;
    return length + kCodelineRightInches <= document.widthMm / kMillimetresPerInch;
}

}  // namespace documents
