// Opening touching characters with white spaces at their thin joins, and the two shape checks
// of E-13B candidates.
#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "glyptor/GlyptorUtilities.h"
#include "glyptor/Segment.h"

namespace {

bool Black(const Glyptor_SImageData* image, int row, int column) {
    return image->puchImageData[static_cast<size_t>(row) * image->stride + static_cast<size_t>(column)] == 0;
}

// Inserts the runs of consecutive columns after whiteSpaces[index], in order; `keep` decides
// for each run (its length, and whether a further run follows) whether it goes in.
template <typename Keep>
void InsertRuns(const std::vector<int>& columns, SGlyptorRect stretch, unsigned index,
                std::vector<SGlyptorRect>& whiteSpaces, Keep keep) {
    std::vector<SGlyptorRect> runs;
    for (size_t i = 0; i < columns.size();) {
        size_t j = i + 1;
        while (j < columns.size() && columns[j] == columns[j - 1] + 1) ++j;
        runs.push_back({columns[i], stretch.nYpos, stretch.nHeight, static_cast<int>(j - i)});
        i = j;
    }
    std::vector<SGlyptorRect> kept;
    for (size_t r = 0; r < runs.size(); ++r)
        if (keep(runs[r].nWidth, r + 1 < runs.size())) kept.push_back(runs[r]);
    const size_t at = std::min<size_t>(index + 1, whiteSpaces.size());
    whiteSpaces.insert(whiteSpaces.begin() + static_cast<std::ptrdiff_t>(at), kept.begin(), kept.end());
}

}  // namespace

Glyptor_Status CSegment::BlkPixInColTillWhPix(const Glyptor_SImageData* binary, unsigned start, unsigned end,
                                              unsigned column, unsigned* black, bool* stoppedAtWhite,
                                              unsigned* stopRow) {
    if (!CGlyptorUtilities::HasPixels(binary) || !black || !stoppedAtWhite || !stopRow || column >= binary->width)
        return Glyptor_FAILURE;
    unsigned row = start;
    *stoppedAtWhite = false;
    for (; row < std::min(end, binary->height); ++row) {
        if (!Black(binary, static_cast<int>(row), static_cast<int>(column))) {
            *stoppedAtWhite = true;
            break;
        }
        ++*black;
    }
    *stopRow = row;
    return Glyptor_SUCCESS;
}

std::vector<int> CSegment::CutColumns(const Glyptor_SImageData* binary, SGlyptorRect stretch, bool limitBlack) {
    std::vector<int> columns;
    const int top = std::max(stretch.nYpos, 0);
    const int end = std::min(stretch.nYpos + stretch.nHeight, static_cast<int>(binary->height));
    const int left = std::max(stretch.nXpos, 0);
    const int right = std::min(stretch.nXpos + stretch.nWidth, static_cast<int>(binary->width));
    for (int c = left; c < right; ++c) {
        unsigned transitions = 0, black = 0;
        for (int r = top; r < end;) {
            if (!Black(binary, r, c)) {
                ++r;
                continue;
            }
            if (r != top) ++transitions;
            bool stopped = false;
            unsigned stop = 0;
            BlkPixInColTillWhPix(binary, static_cast<unsigned>(r), static_cast<unsigned>(end), static_cast<unsigned>(c),
                                 &black, &stopped, &stop);
            if (stopped) ++transitions;
            r = static_cast<int>(stop) + 1;
        }
        if ((transitions == 1 || transitions == 2) && (!limitBlack || black < 5)) columns.push_back(c);
    }
    return columns;
}

Glyptor_Status CSegment::InsertWhiteSpaces(int, const Glyptor_SImageData* binary, SGlyptorRect stretch, unsigned index,
                                           std::vector<SGlyptorRect>& whiteSpaces) {
    if (!CGlyptorUtilities::HasPixels(binary) || index >= whiteSpaces.size()) return Glyptor_FAILURE;
    InsertRuns(CutColumns(binary, stretch, true), stretch, index, whiteSpaces,
               [](int length, bool followed) { return followed || length > 3; });
    return Glyptor_SUCCESS;
}

Glyptor_Status CSegment::InsertWhiteSpacesCMC7(int, const Glyptor_SImageData* binary, SGlyptorRect stretch,
                                               unsigned index, std::vector<SGlyptorRect>& whiteSpaces) {
    if (!CGlyptorUtilities::HasPixels(binary) || index >= whiteSpaces.size()) return Glyptor_FAILURE;
    InsertRuns(CutColumns(binary, stretch, false), stretch, index, whiteSpaces,
               [](int length, bool) { return length >= 3; });
    return Glyptor_SUCCESS;
}

Glyptor_Status CSegment::PostProcessing(const Glyptor_SImageData* binary, SSymbolData candidate, bool* reject) {
    if (!CGlyptorUtilities::HasPixels(binary) || !reject) return Glyptor_FAILURE;
    const int x = candidate.nXpos, y = candidate.nYpos, w = candidate.nWidth, h = candidate.nHeight;
    if (w <= 0 || h <= 0 || x < 0 || y < 0) return Glyptor_SUCCESS;
    // The box on a black ground (pixels beyond the image stay black), inverted: strokes white.
    cv::Mat work(h, w, CV_8UC1, cv::Scalar(0));
    for (int r = 0; r < h && y + r < static_cast<int>(binary->height); ++r)
        for (int c = 0; c < w && x + c < static_cast<int>(binary->width); ++c)
            work.at<uint8_t>(r, c) =
                binary->puchImageData[static_cast<size_t>(y + r) * binary->stride + static_cast<size_t>(x + c)];
    work = 255 - work;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(work, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    // Only the first contour of more than 5 points is looked at, and only when it is the last.
    for (size_t i = 0; i < contours.size(); ++i) {
        if (contours[i].size() <= 5) continue;
        if (i + 1 != contours.size()) break;
        const cv::RotatedRect ellipse = cv::fitEllipse(contours[i]);
        double angle = ellipse.angle;
        if (angle > 180) angle = 360 - angle;
        const double share =
            static_cast<double>(ellipse.size.width) * ellipse.size.height / (static_cast<double>(w) * h);
        if (angle > 30 && angle < 150 && share < 0.25) *reject = true;
        break;
    }
    return Glyptor_SUCCESS;
}

Glyptor_Status CSegment::PostProcessing2(const Glyptor_SImageData* binary, SSymbolData candidate, bool* reject) {
    if (!CGlyptorUtilities::HasPixels(binary) || !reject) return Glyptor_FAILURE;
    const int x = candidate.nXpos, y = candidate.nYpos, w = candidate.nWidth, h = candidate.nHeight;
    const int rows = static_cast<int>(binary->height), cols = static_cast<int>(binary->width);
    if (w < 1 || h < 1 || x < 0 || y < 0 || x >= cols || y >= rows) return Glyptor_FAILURE;
    if (candidate.chSymbol != ';') return Glyptor_SUCCESS;
    // A column's longest vertical run of ink, as the check measures it.
    int counting = 0;
    for (int c = 0; c < w && x + c < cols; ++c) {
        int run = 0, best = 0;
        for (int r = 0; r < h && y + r < rows; ++r) {
            if (!Black(binary, y + r, x + c)) continue;
            ++run;
            const bool belowWhite = y + r + 1 >= rows || !Black(binary, y + r + 1, x + c);
            if (belowWhite && run > best) {
                best = run;
                run = 0;
            }
        }
        const int value = run != 0 ? run : best;
        if (value > 0.35 * h) ++counting;
    }
    if (counting <= 4) *reject = true;
    return Glyptor_SUCCESS;
}
