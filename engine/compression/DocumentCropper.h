// Finding a document side's rectangle in its native image against the dark track, measuring
// the tilt of its top edge, straightening it, and the extended parameters that steer it.
// Coordinates are those of the stored bitmap: row 0 is the first stored row (the track
// floor), columns are bytes of a row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "compression/DebugDumps.h"
#include "framework/FamilyTraits.h"
#include "imaging/DocumentBounds.h"
#include "platform/wintypes.h"

class CExtendedParams;

namespace compression {

// The document's rectangle in a side image, as the bounds search gives it.
using CropRect = ::DocumentRectangle;

// FindDocumentEdges results.
inline constexpr int kEdgesFound = 0;
inline constexpr int kEdgesNoImage = -1;
inline constexpr int kEdgesNoRect = -4;
inline constexpr int kEdgeNotFound = -7;
inline constexpr int kDocumentFillsWidth = -8;

// Document kinds of the search: 0 cheque, 1 card.
inline constexpr int kKindCheque = 0;
inline constexpr int kKindCard = 1;

// The extended parameters the compression thread caches at every start of feeding.
struct ExtendedParameters {
    uint32_t useMoneyOrderFilter = 0;
    uint32_t moneyOrderDocClass = 12;
    uint32_t useMicroPerforationOcr = 0;
    uint32_t ignoreCropError = 0;
    uint32_t enableAutoOrientation = 0;
    uint32_t enableAutoDeskew = 0;
    uint32_t micrAllowOcrOnly = 0;
    uint32_t micrMinLength = 20;
    float micrMaxSkew = 1.5f;  // degrees
};
inline constexpr float kMinimumDeskewDegrees = 0.5f;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

// Reads the cached parameters from the device's extended parameters; keeps them and logs an
// error without that object. (Entries 6, 7, 20 and the printer settings 16 to 19 are the
// device's to copy.)
void LoadExtendedParameters(CExtendedParams* params, ExtendedParameters& cached, uint32_t logSerial);

// What a search needs besides its arguments: the side's bottom offset (tenths of a
// millimetre), the device's card-reverse-acquisition flag, the log serial and the dumps.
struct CropContext {
    uint32_t bottomOffsetTenthsMm = 0;
    bool cardReverseAcquisition = false;
    uint32_t logSerial = 0;
    const CDebugDumps* dumps = nullptr;
};

// Called with each part of an image (columns left..right, rows bottom..top) before a search
// reads it, so that a caller can make those pixels only when a search needs them.
using PrepareArea = std::function<void(const CropRect&)>;

// The searches. `trace` (may be null) receives the profiles and results. A profile is read
// from its start only as far as its edge (all of it with a trace).
int FindVerticalEdge(const BYTE* pixels, size_t stride, std::FILE* trace, int firstRow, int lastRow, int startColumn,
                     int endColumn, int threshold, int statisticsCount, int wideFactor,
                     const PrepareArea& prepare = {});
int FindHorizontalEdge(const BYTE* pixels, size_t stride, int height, std::FILE* trace, const int32_t* background,
                       int startRow, int endRow, int startColumn, int endColumn, int threshold, int subtractBackground,
                       const PrepareArea& prepare = {});
int FitEdgeLine(const float* x, const float* y, int n, float* angle, std::FILE* trace, float* error);
int EvaluateEdgeAngle(const float* x, const float* y, int n, int window, float* angle, std::FILE* trace);

struct EdgeSearch {
    int samples = 4;  // 3 for colour modes 6 and 8, else 4
    int side = 1;     // 1 front, 0 rear
    int colourMode = 1;
    int kind = kKindCheque;
    int ignoreErrors = 0;
    int measureSkew = 0;
    int searchBottom = 0;
    int afterDeskew = 0;
};
// Finds the rectangle, the colour phase and (with measureSkew) the tilt in degrees; with
// measureSkew the searched image's rows lose their background afterwards. 0 or a negative
// result above; any failure leaves the full image {0, Hs - 1, W - 1, 0}. The rectangle's edges
// are inclusive and lie inside the image. `prepare` is told of every part the search reads,
// before it reads it.
int FindDocumentEdges(BYTE* image, CropRect* rect, int* colourPhase, const EdgeSearch& search, float* skewDegrees,
                      const CropContext& context, const PrepareArea& prepare = {});

// Whether a search result may be cropped: status 0 and a width and height of at least the
// minimum (compared as signed values); with ignoreErrors a failed result becomes the whole
// image of `width` x `height` ("COMP Cropping error ignored").
bool CheckCropResult(int status, CropRect& rect, int32_t minWidth, int32_t minHeight, int ignoreErrors, int32_t width,
                     int32_t height, uint32_t logSerial);

// One side's crop and straightening, on the native DIB. When straightened, the pixels of the
// result's rectangle (all the crop reads) are turned in place; the rest is left as scanned.
struct SideCropRequest {
    BYTE* native = nullptr;
    int side = 1;
    int colourMode = 1;
    int kind = kKindCheque;
    uint32_t acquisitionDpi = 200;
    uint32_t documentId = 0;
    // The family's cropping; null or without its own search: the framework's.
    const SideCropping* cropping = nullptr;
    // What the family's own search is given besides the image: the document type and the sides
    // of the rectangle set in advance.
    uint32_t documentType = 0;
    CropRect presets;
};
struct SideCropResult {
    enum class Outcome { Cropped, Rejected, AllocationFailed } outcome = Outcome::Rejected;
    int status = 0;  // the search result that rejected the side
    CropRect rect;
    int colourPhase = 0;
    float skewDegrees = 0;
    float skewRadians = 0;
    bool straightened = false;
};
// Rejected: the caller drops the side as the thread does for a failed crop (the "ErrCrop"
// error dump is already written).
SideCropResult CropAndDeskewSide(const SideCropRequest& request, const ExtendedParameters& parameters,
                                 const CropContext& context);

}  // namespace compression
