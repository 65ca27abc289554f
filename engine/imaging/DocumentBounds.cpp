// Document rectangle by brightness and by border excess, completion of a rectangle, skew.
#include "imaging/DocumentBounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "imaging/Dib.h"
#include "imaging/ImageError.h"
#include "imaging/ImageView.h"

using namespace imaging;

namespace {

// Moves the edges inward so that (last - first + 1) is a multiple of 8.
void TrimToEights(int32_t& first, int32_t& last) {
    static constexpr int kFirst[8] = {0, 1, 1, 2, 2, 2, 3, 3};
    static constexpr int kLast[8] = {0, 0, 1, 1, 2, 3, 3, 4};
    const int t = int((int64_t(last) - first + 1) % 8 + 8) % 8;
    first += kFirst[t];
    last -= kLast[t];
}

}  // namespace

void TrimRectangleToEights(DocumentRectangle& rect) {
    TrimToEights(rect.left, rect.right);
    TrimToEights(rect.bottom, rect.top);
}

int FastColourPhaseAt(int phase, int left) {
    int p = ((phase - (left - 1) % 4) % 4 + 4) % 4;
    if (p == 1) p = 3;
    else if (p == 3) p = 1;
    return p;
}

namespace {

// Samples in memory rows (bottom first), `stride` bytes apart.
struct Scan {
    const BYTE* pixels;
    int width, height, stride;
    int At(int row, int column) const { return pixels[ptrdiff_t(row) * stride + column]; }
};

// An 8-bit scan of the library's converters: pixels behind a 256-entry palette, rows of the
// image size divided by the height. False for an empty image.
bool ReadScan(const BYTE* dib, Scan& scan) {
    const BitmapInfoHeader header = ReadDibHeader(dib);
    if (header.width <= 0 || header.height <= 0) return false;
    const uint32_t imageSize = header.imageSize ? header.imageSize : uint32_t(header.width) * uint32_t(header.height);
    scan = {dib + kGreyDibPixelOffset, header.width, header.height, int(imageSize / uint32_t(header.height))};
    return scan.stride > 0;
}

// The fast-colour phase as the scan marks it: after a first sample with lowest bit 0 among
// the first ten of its first row, each later such sample k sets the phase to k modulo 4.
void ReadPhase(const Scan& scan, int& phase) {
    bool marked = false;
    for (int k = 0; k < std::min(10, scan.width); ++k) {
        if (scan.At(0, k) & 1) continue;
        if (marked) phase = k % 4;
        marked = true;
    }
}

void Finish(const Scan& scan, DocumentRectangle& rect, int* phase) {
    TrimRectangleToEights(rect);
    if (phase) {
        ReadPhase(scan, *phase);
        *phase = FastColourPhaseAt(*phase, rect.left);
    }
}

DocumentRectangle WholeImage(int width, int height) { return {0, height, width, 0}; }

// First index in [low, high] where `bright` turns true, by bisection (high when never).
template <typename Bright>
int Bisect(int low, int high, Bright bright) {
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (bright(middle)) high = middle;
        else low = middle + 1;
    }
    return low;
}

// The excess that marks the document: the larger of the mean border level, 30 % of the mean
// of the central samples, and 10.
int DocumentThreshold(long levelSum, long levels, long centreSum, long centreSamples) {
    return std::max({int(levelSum / levels), int(centreSum / centreSamples * 30 / 100), 10});
}

// Mean border level of each row: its first 16 samples, or the 16 before its last.
std::vector<int> RowBorderLevels(const Scan& scan, bool rightEnd) {
    std::vector<int> levels(scan.height);
    const int first = rightEnd ? scan.stride - 17 : 0;
    for (int y = 0; y < scan.height; ++y) {
        int sum = 0;
        for (int i = 0; i < 16; ++i) sum += scan.At(y, first + i);
        levels[y] = sum / 16;
    }
    return levels;
}

// The search of FindDocumentBoundsByBorder over a scan whose "rows" may be its columns: the
// caller's `sample(line, position)` reads along the lines (rows), `level(position)` gives
// the border level across them.
struct ExcessSearch {
    int lines, positions;  // rows and row length, in the search's terms
    std::function<int(int line, int position)> sample;
    std::function<int(int line)> level;
    int threshold;

    // Largest excess over the three bands of 32 lines at the quarter points at `position`.
    int BandExcess(int position) const {
        int best = 0;
        for (int start : {lines / 4, lines / 2, 3 * lines / 4}) {
            int sum = 0;
            for (int line = start; line < start + 32 && line < lines; ++line)
                sum += std::max(0, sample(line, position) - level(line));
            best = std::max(best, sum / 32);
        }
        return best;
    }
    // The first position from `from` towards `to` (inclusive) whose band excess exceeds the
    // threshold, or -1.
    int FindSide(int from, int to) const {
        const int step = from <= to ? 1 : -1;
        for (int position = from; position != to + step; position += step)
            if (BandExcess(position) > threshold) return position;
        return -1;
    }
    // The first line from the far end downwards where the 16 samples from `first` exceed
    // their line's border level by more than the threshold, or -1.
    int FindEnd(int first) const {
        first = std::clamp(first, 0, positions - 16);
        for (int line = lines - 1; line >= 0; --line) {
            int sum = 0;
            for (int i = 0; i < 16; ++i) sum += std::max(0, sample(line, first + i) - level(line));
            if (sum / 16 > threshold) return line;
        }
        return -1;
    }
};

}  // namespace

int FindDocumentBounds(const BYTE* dib, DocumentRectangle* rectangle, int* phase, int borderSide) {
    if (!dib) return kBoundsNoImage;
    if (!rectangle) return kBoundsNoRectangle;
    Scan scan;
    if (!ReadScan(dib, scan)) return kBoundsNoImage;
    const int w = scan.width, h = scan.height;
    *rectangle = WholeImage(w, h);
    // Four border columns of background; every 8th column, and the sample block around the
    // centre, must lie inside the scan.
    if (w < 32 || h < 101) return kBoundsNoDocument;
    long border = 0;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 4; ++i) border += scan.At(y, borderSide ? i : w - 4 + i);
    const long background = border / h;
    if (background >= 524) return kBoundsBackgroundTooBright;
    long document = 0;
    for (int j = w / 2 - 4; j <= w / 2 + 4; ++j)
        for (int y = h / 2 - 50; y <= h / 2 + 50; ++y)
            document += scan.At(y, j) + scan.At(y, j / 2) + scan.At(y, j + j / 2);
    if (document <= 27269) return kBoundsNoDocument;
    const long edge = background / 4 + (document / 2727 - background / 4) * 20 / 100;

    auto columnBright = [&](int x) {
        long sum = 0;
        for (int y = 0; y < h; ++y) sum += scan.At(y, x);
        return sum / h >= edge;
    };
    auto rowBright = [&](int y) {
        long sum = 0;
        for (int x = 0; x < w; ++x) sum += scan.At(y, x);
        return sum / w >= edge;
    };
    DocumentRectangle rect;
    int k = 0;
    while (k < w - 8 && !columnBright(k + 8)) k += 8;
    rect.left = Bisect(k, std::min(k + 8, w - 1), columnBright);
    k = w - 1;
    while (k >= 8 && !columnBright(k - 8)) k -= 8;
    rect.right = k - Bisect(0, std::min(k, 8), [&](int i) { return columnBright(k - i); });
    rect.bottom = Bisect(0, std::min(32, h - 1), rowBright);
    int low = 0, high = h;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (rowBright(middle)) low = middle;
        else high = middle;
    }
    rect.top = low;
    Finish(scan, rect, phase);
    *rectangle = rect;
    return 0;
}

namespace {

// What FindDocumentBoundsByBorder measures before it searches: the border levels of the rows
// and the excess a document sample shows over them.
struct BorderContext {
    Scan scan;
    std::vector<int> levels;
    int threshold = 0;
    ExcessSearch Search() const {
        return {scan.height, scan.stride, [this](int y, int x) { return scan.At(y, x); },
                [this](int y) { return levels[y]; }, threshold};
    }
    bool Bright(int y, int x) const { return scan.At(y, x) - levels[y] > threshold; }
};

// False for a scan too small for the bands and the central samples.
bool MeasureBorder(const Scan& scan, bool rightEnd, BorderContext& context) {
    const int length = scan.stride, h = scan.height;
    if (length < 64 || h < 128) return false;
    context.scan = scan;
    context.levels = RowBorderLevels(scan, rightEnd);
    long levelSum = 0;
    for (int level : context.levels) levelSum += level;
    long centre = 0;
    for (int y = 0; y < h / 2; ++y)
        for (int i = 0; i < 32; ++i) centre += scan.At(y, length / 2 + i);
    context.threshold = DocumentThreshold(levelSum, h, centre, 32L * (h / 2));
    return true;
}

}  // namespace

int FindDocumentBoundsByBorder(const BYTE* dib, DocumentRectangle* rectangle, int* phase, int borderSide) {
    if (!dib) return kBoundsNoImage;
    if (!rectangle) return kBoundsNoRectangle;
    Scan scan;
    if (!ReadScan(dib, scan)) return kBoundsNoImage;
    const int length = scan.stride;
    *rectangle = WholeImage(length, scan.height);
    BorderContext context;
    if (!MeasureBorder(scan, borderSide != 0, context)) return kBoundsNoDocument;
    const ExcessSearch search = context.Search();
    DocumentRectangle rect;
    rect.left = search.FindSide(0, length / 2 - 1);
    rect.right = search.FindSide(length - 1, length / 2);
    if (rect.left < 0 || rect.right < 0) return kBoundsNoDocument;
    const int fromLeft = search.FindEnd(rect.left);
    const int fromRight = search.FindEnd(rect.right - 15);
    if (fromLeft < 0 && fromRight < 0) return kBoundsNoDocument;
    rect.top = std::max(fromLeft, fromRight);
    rect.bottom = 4;
    Finish(scan, rect, phase);
    *rectangle = rect;
    return 0;
}

int CompleteDocumentBounds(const BYTE* pixels, int width, int height, int stride, int firstColumn,
                           DocumentRectangle* rectangle, int* filled) {
    if (!pixels) return -1;
    if (!rectangle) return -2;
    if (filled) *filled = 0;
    const int columns = width - firstColumn;
    if (firstColumn < 0 || columns < 64 || height < 64 || stride < width) return -3;
    const Scan scan{pixels + firstColumn, columns, height, stride};
    // Lines are the columns here, positions the rows; border levels from each column's 16
    // bottom samples.
    std::vector<int> levels(columns);
    long levelSum = 0;
    for (int x = 0; x < columns; ++x) {
        int sum = 0;
        for (int y = 0; y < 16; ++y) sum += scan.At(y, x);
        levelSum += levels[x] = sum / 16;
    }
    long centre = 0;
    for (int x = 0; x < columns / 2; ++x)
        for (int i = 0; i < 32; ++i) centre += scan.At(height / 2 + i, x);
    const int threshold = DocumentThreshold(levelSum, columns, centre, 32L * (columns / 2));
    const ExcessSearch search{columns, height, [&](int x, int y) { return scan.At(y, x); },
                              [&](int x) { return levels[x]; }, threshold};

    DocumentRectangle& rect = *rectangle;
    auto fill = [&](int32_t& edge, int found, int error) {
        if (edge != 0) return 0;
        if (found < 0) return error;
        edge = found;
        if (filled) ++*filled;
        return 0;
    };
    auto column = [&](int found) { return found < 0 ? -1 : found + firstColumn; };
    if (const int e = fill(rect.bottom, search.FindSide(0, height / 2 - 1), -3)) return e;
    if (const int e = fill(rect.top, search.FindSide(height - 1, height / 2), -4)) return e;
    if (const int e =
            fill(rect.right, column(std::max(search.FindEnd(rect.bottom), search.FindEnd(rect.top - 15))), -5))
        return e;
    // The left edge: the first column from the image's start whose window above the bottom
    // edge stands out.
    int left = -1;
    for (int x = 0; x < columns && left < 0; ++x) {
        int sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += std::max(0, scan.At(std::clamp(rect.bottom + i, 0, height - 1), x) - levels[x]);
        if (sum / 16 > threshold) left = x;
    }
    return fill(rect.left, column(left), -6);
}

double EstimateSkewAngle(const BYTE* dib, double maxAngle, double step) {
    ImageView view;
    if (!MakeImageView(const_cast<BYTE*>(dib), view) || view.channels != 1) {
        SetLastImageError("Unsupported pixel format");
        return kSkewUnsupportedFormat;
    }
    const int w = view.width, h = view.height;
    auto at = [&](int row, int column) { return int(view.Row(row)[column]); };
    if (step <= 0) {
        // Edge method: the first bright sample from the bottom and from the top of each column
        // of the middle half.
        std::vector<double> bottom, top;
        for (int x = w / 4; x < 3 * w / 4; ++x) {
            int y = 0;
            while (y < h && at(y, x) <= 64) ++y;
            bottom.push_back(y);
            y = h - 1;
            while (y >= 0 && at(y, x) <= 64) --y;
            top.push_back(y);
        }
        double sum = 0;
        int accepted = 0;
        for (const auto* v : {&bottom, &top}) {
            const int n = int(v->size()) - 1;
            if (n < 4) continue;
            const auto& p = *v;
            const double slopes[4] = {std::atan((p[n - 2] - p[1]) / (n - 3)), std::atan((p[n - 1] - p[2]) / (n - 3)),
                                      std::atan((p[n] - p[n / 3]) / (n - n / 3)),
                                      std::atan((p[2 * n / 3] - p[0]) / (2 * n / 3))};
            for (double slope : slopes)
                if (std::fabs(slope) <= maxAngle) {
                    sum += slope;
                    ++accepted;
                }
        }
        return accepted ? sum / accepted : 0;
    }
    // Projection method: the variance of the sums along slanted lines, one row per `run`
    // columns, for each angle.
    const int d = int(std::trunc(std::tan(maxAngle) * w)) + 1;
    if (!(maxAngle < 1.5707963) || h < 2 * d + 10) {
        SetLastImageError("Max angle too big for image widht/height ratio");
        return kSkewMaxAngleTooBig;
    }
    auto score = [&](int run, int direction) {
        double sum = 0, squares = 0;
        for (int r = d; r < h - d; ++r) {
            double line = 0;
            for (int x = 0; x < w; ++x) line += at(std::clamp(r + direction * (x / run), 0, h - 1), x);
            sum += line;
            squares += line * line;
        }
        const double n = h - 2 * d;
        return squares / n - (sum / n) * (sum / n);
    };
    double best = -1, angle = 0;
    for (double a = 0; a <= maxAngle; a += step) {
        const int run = a < 1e-7 ? w + 1 : int(std::trunc(1 / std::tan(a) + 0.5));
        for (int direction : {+1, -1}) {
            if (direction < 0 && run >= w) continue;
            const double s = score(std::max(run, 1), direction);
            if (s > best) {
                best = s;
                angle = run > w ? 0 : std::atan(double(direction) / run);
            }
        }
    }
    return angle;
}

int EvaluateDocumentSkew(const BYTE* dib, DocumentRectangle* rectangle, int* phase, int borderSide, double* degrees) {
    if (dib && !degrees) return kBoundsNoRectangle;
    const int result = FindDocumentBoundsByBorder(dib, rectangle, phase, borderSide);
    if (result != 0) return result;
    Scan scan;
    BorderContext context;
    ReadScan(dib, scan);
    MeasureBorder(scan, borderSide != 0, context);
    const DocumentRectangle& rect = *rectangle;
    const int length = scan.stride;
    const int span = rect.top - rect.bottom;
    const std::array<int, 3> rows = {rect.bottom + span / 4, rect.bottom + span / 2, rect.bottom + 3 * span / 4};
    // The edge's column at three rows; the two points that agree best give its angle.
    auto edgeAngle = [&](auto columnAt) {
        std::array<double, 3> x;
        for (int i = 0; i < 3; ++i) x[i] = columnAt(rows[i]);
        int drop = 0;
        double worst = -1;
        for (int i = 0; i < 3; ++i) {  // the point farthest from the line through the others
            const int a = (i + 1) % 3, b = (i + 2) % 3;
            const double expected = x[a] + (x[b] - x[a]) * double(rows[i] - rows[a]) / double(rows[b] - rows[a]);
            if (std::fabs(x[i] - expected) > worst) {
                worst = std::fabs(x[i] - expected);
                drop = i;
            }
        }
        const int a = (drop + 1) % 3, b = (drop + 2) % 3;
        return std::atan((x[b] - x[a]) / double(rows[b] - rows[a])) * 360 / 6.28;
    };
    const double left = edgeAngle([&](int y) {
        int x = 0;
        while (x < length / 2 && !context.Bright(y, x)) ++x;
        return double(x);
    });
    const double right = edgeAngle([&](int y) {
        int x = length - 1;
        while (x > length / 2 && !context.Bright(y, x)) --x;
        return double(x);
    });
    // The top edge at a quarter and at three quarters of the document's width sets the sign.
    auto topAt = [&](int x) {
        int y = scan.height - 1;
        while (y > 0 && !context.Bright(y, x)) --y;
        return y;
    };
    const int width = rect.right - rect.left;
    const double magnitude = std::fabs((left + right) / 2);
    *degrees = topAt(rect.left + 3 * width / 4) >= topAt(rect.left + width / 4) ? magnitude : -magnitude;
    return 0;
}
