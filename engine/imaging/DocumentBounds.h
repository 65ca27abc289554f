// Finding a bright document on the scanner's dark background in an 8-bit scan (grey or
// fast-colour native): its rectangle trimmed to whole 8-pixel units, the fast-colour phase
// carried over to the trimmed image, and the document's skew.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// Rectangle, in this order: columns left and right, memory rows top (the larger index) and
// bottom.
struct DocumentRectangle {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Results.
inline constexpr int kBoundsNoImage = -1;
inline constexpr int kBoundsNoRectangle = -4;
inline constexpr int kBoundsNoDocument = -7;
inline constexpr int kBoundsBackgroundTooBright = -8;
// EstimateSkewAngle's failures, in place of an angle.
inline constexpr double kSkewUnsupportedFormat = 1001;
inline constexpr double kSkewMaxAngleTooBig = 1002;

// Moves the edges of `rect` inward so that its width and height (both ends included) are
// multiples of 8: for a remainder of 1 to 7, the first edge by 1, 1, 2, 2, 2, 3, 3 and the last
// by 0, 1, 1, 2, 3, 3, 4.
void TrimRectangleToEights(DocumentRectangle& rect);

// The fast-colour phase of a rectangle whose first column is `left`, from the phase (0 to 3) of
// the scan's first column, with red and blue exchanged.
int FastColourPhaseAt(int phase, int left);

// From the mean brightness of the columns and rows against the background of four border
// columns (the first four when `borderSide` is set, else the last four). `phase` (may be
// null) is read from the scan's first samples and carried over to the trimmed rectangle.
// Returns 0, kBoundsNoDocument, kBoundsBackgroundTooBright (border samples of 131 or more on
// average), kBoundsNoImage or kBoundsNoRectangle; on -7 and -8 the rectangle is the whole image.
int FindDocumentBounds(const BYTE* dib, DocumentRectangle* rectangle, int* phase, int borderSide);

// From the excess of the samples over the border level of their rows (the row's first 16
// samples, or the 16 before its last when `borderSide` is set), in bands of 32 rows for the
// sides and windows of 16 samples for the top; the bottom is row 4. Returns 0,
// kBoundsNoDocument (an edge not found; the rectangle is then the whole image, right = the row
// length), kBoundsNoImage or kBoundsNoRectangle.
int FindDocumentBoundsByBorder(const BYTE* dib, DocumentRectangle* rectangle, int* phase, int borderSide);

// Fills the edges of `rectangle` that are still 0, in the order bottom, top, right, left, by
// the rule of FindDocumentBoundsByBorder with rows and columns exchanged, over `width` x
// `height` samples `stride` bytes apart whose image starts at `firstColumn`. `filled` (may be
// null) counts the edges found. Returns 0, -1 no pixels, -2 no rectangle, or -3 (bottom), -4
// (top), -5 (right), -6 (left) for an edge not found.
int CompleteDocumentBounds(const BYTE* pixels, int width, int height, int stride, int firstColumn,
                           DocumentRectangle* rectangle, int* filled);

// The skew in radians of an 8-bit DIB: with a step of 0 or less from the document's top and
// bottom edges in the middle half of the columns, else the angle from 0 to `maxAngle` in
// `step`s (either direction) whose slanted row sums vary most. Returns
// kSkewUnsupportedFormat or kSkewMaxAngleTooBig (with the library error text) on failure.
double EstimateSkewAngle(const BYTE* dib, double maxAngle, double step);

// FindDocumentBoundsByBorder, then the skew in degrees from three points on each of the left
// and right edges (the point that disagrees most dropped), signed by the top edge: positive
// when the top edge rises to the right. Returns what FindDocumentBoundsByBorder returns
// (kBoundsNoRectangle also without `degrees`); `degrees` is set on success.
int EvaluateDocumentSkew(const BYTE* dib, DocumentRectangle* rectangle, int* phase, int borderSide, double* degrees);
