// Faults of a document and of the scanner that spoil a side's image the way the image-quality
// tests look for: the document's size, a fold or tear of its outline, a second document
// riding with it, faded print and a carbon strip; the sensor's exposure, noise, dead rows
// and focus; and track kept around the document when its image is cut out.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace documents {

struct DocumentDescription;

// Corners and edges as the front is looked at; the rear shows them mirrored.
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };
enum class Edge { Top, Right, Bottom, Left };

// A corner folded back or torn off: the triangle of the outline with these legs is missing.
struct CornerCut {
    Corner corner = Corner::TopLeft;
    double widthMm = 0;   // along the top or bottom edge
    double heightMm = 0;  // along the left or right edge

    bool operator==(const CornerCut&) const = default;
};

// A tear into an edge: a notch `widthMm` wide and `depthMm` deep whose centre lies
// `positionMm` along the edge from its left (top and bottom edges) or bottom (left and right).
struct EdgeNotch {
    Edge edge = Edge::Top;
    double positionMm = 0;
    double widthMm = 0;
    double depthMm = 0;

    bool operator==(const EdgeNotch&) const = default;
};

// Sensor pixels that read wrong along the whole side: `heightMm` of them from `fromMm` above
// the sensor's first pixel, reading black (dead) or a flat grey (stuck).
struct SensorStreak {
    double fromMm = 0;
    double heightMm = 0;
    bool black = true;

    bool operator==(const SensorStreak&) const = default;
};

// What is drawn into the document and the track at render time. Made by ApplyImageDefects.
struct ImageDefects {
    // Track kept beyond the document on each side of a cut-out side image (ScanSideImage):
    // the scanner framed the document too widely.
    double frameTopMm = 0, frameRightMm = 0, frameBottomMm = 0, frameLeftMm = 0;
    // Share of every ink that has faded away, 0 to 1.
    double fade = 0;
    // The sensor's exposure: 1 as calibrated, lower for a darker image of everything it sees.
    double exposure = 1;
    // The sensor's noise, standard deviation in levels.
    double noiseLevels = 1.2;
    // Samples the sensor reads black at random (electrical impulses), per square inch.
    double specksPerSquareInch = 0;
    // Blur of the optics, standard deviation in millimetres of the document.
    double blurMm = 0;
    std::vector<SensorStreak> streaks;
    std::vector<CornerCut> cornerCuts;
    std::vector<EdgeNotch> notches;
    // The rear sensor stopped this much before the document's trailing edge: the rear shows
    // that much less of the document than the front.
    double rearShortMm = 0;
    // A second document of the same size lying behind the first, `alongMm` further back along
    // the track and `acrossMm` higher: the description's size is that of both together.
    double piggybackAlongMm = 0, piggybackAcrossMm = 0;

    bool operator==(const ImageDefects&) const = default;
};

// The defects a deck row asks for, before they are applied to a description.
struct DefectRequest {
    std::optional<double> widthMm, heightMm;               // the document's size
    std::optional<double> carbonBottomMm, carbonHeightMm;  // a carbon strip across the rear
    ImageDefects defects;
};

// Reads one deck setting "<key>=<value>" of the defects into `request`:
//   size=<width>,<height>        the document's size in millimetres
//   frame=<top>,<right>,<bottom>,<left>  track kept around the cut-out image, millimetres
//   fade=<share>                 0 to 1 of every ink faded away
//   exposure=<factor>            0.05 to 1.5, the sensor's exposure
//   noise=<levels>               0 to 40, the sensor's noise
//   blur=<mm>                    0 to 2, the optics' blur
//   streak=<from>,<height>[,grey]  dead (or stuck grey) sensor pixels, millimetres
//   corner=tl|tr|bl|br,<width>,<height>  a folded or torn corner, millimetres
//   notch=top|right|bottom|left,<position>,<width>,<depth>  a torn edge, millimetres
//   carbon=<bottom>,<height>     a carbon strip across the rear, millimetres from its bottom
//   rearshort=<mm>               the rear sensor misses the document's trailing end
//   specks=<per square inch>     single samples the sensor reads black, up to 5000
//   piggyback=<along>,<across>   a second document behind the first, millimetres
// False when the key is not one of these; true with `why` set when the value is bad.
bool ParseDefectSetting(const std::string& key, const std::string& value, DefectRequest* request, std::string* why);

// Applies the request to a described document: its size, a carbon strip drawn on its rear, a piggyback's second outline
// (the front's print moves with the first document), and the render-time defects. False with `why` set when the defects
// do not fit the document.
bool ApplyImageDefects(const DefectRequest& request, DocumentDescription* document, std::string* why);

}  // namespace documents
