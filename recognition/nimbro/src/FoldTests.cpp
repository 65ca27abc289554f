// Dark tiles near the outline, the fold mask, the scan-line fill and the two tests.
#include "FoldTests.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace nimbro {

namespace {

// Looks for dark background at the corners and along the edges of the document and measures it as
// a bounding box. Both tests describe their places in a table and hand it to MeasurePlaces, which
// marks dark tiles, builds the fold mask once when a tile is first found, and fills the dark
// components seeded by those tiles. The mask and the marker are shared by the places of one test,
// so each measure must restore the mask before the next begins. Figures go straight into the
// caller's result and display record through pointers.
constexpr const char* kTag = "Evaluate";
constexpr double kDarkTile = 30;
// Differs from both 0 and 255, so a filled pixel is not filled again and can still be told from a
// light one when the mask is restored.
constexpr uint8_t kFilled = 128;
constexpr double kSurround = 0.9;

// At 200 dpi a tile is 10 pixels wide. The lower bound of 1 keeps the tile loops advancing when
// the resolution is below 20.
uint16_t TileSize(uint32_t dpi) { return static_cast<uint16_t>(std::max<uint32_t>(1, dpi / 20)); }

// A window wholly outside the image comes back with its end at or before its start, which the
// loops over it treat as empty.
Window Clipped(const Window& w, const cv::Mat& image) {
    return {std::max(w.x0, 0), std::max(w.y0, 0), std::min(w.x1, image.cols), std::min(w.y1, image.rows)};
}

// Turns the filled pixels back to 0, leaving 0 and 255.
void Restore(cv::Mat& mask) { cv::threshold(mask, mask, 129, 255, cv::THRESH_BINARY); }

// The working images of one test: the grey copy, the mask (made when first needed) and the
// marker of dark tiles.
struct FoldImages {
    cv::Mat grey, mask, marker;
    // Set once the mask has been prepared; until then the mask is all 0 and would read as entirely
    // dark.
    bool masked = false;

    explicit FoldImages(const SIQA_ImageData& front)
        : grey(CopyToOpenCvImage(front)),
          mask(grey.size(), CV_8UC1, cv::Scalar(0)),
          marker(grey.size(), CV_8UC1, cv::Scalar(0)) {}
};

}  // namespace

// Marks are added and never cleared, so those of earlier windows stay; `found` speaks for this
// window alone.
void MarkDarkTiles(const cv::Mat& grey, cv::Mat& marker, const Window& window, bool& found, uint32_t dpi) {
    found = false;
    const int s = TileSize(dpi);
    const cv::Rect image(0, 0, grey.cols, grey.rows);
    for (int y = window.y0; y < window.y1; y += s)
        for (int x = window.x0; x < window.x1; x += s) {
            // Tiles are cut at the image's border but not at the window's end, so the last tile of
            // a strip can reach past it. A tile wholly outside is skipped, as it has no mean.
            const cv::Rect tile = cv::Rect(x, y, s, s) & image;
            if (tile.empty()) continue;
            if (cv::mean(grey(tile))[0] < kDarkTile) {
                marker(tile).setTo(255);
                found = true;
            }
        }
}

IQA_Status PrepareFoldMask(const cv::Mat& grey, cv::Mat& mask, ImageType type, const CIQALogger& logger) {
    cv::Mat temporary;
    try {
        // Allocated ahead of the filters so that running out of memory here becomes a status
        // instead of an exception.
        temporary.create(grey.size(), CV_8UC1);
    } catch (...) {
        logger.Write(kTag, IQA_LOG_ERROR, "Memory allocation failure(Corner)");
        return IQA_FAILURE;
    }
    if (type == ImageType::Bitonal) {
        grey.copyTo(mask);
    } else {
        // The median removes single-pixel specks before the threshold. A value of 30 still becomes
        // 0, and 31 becomes 255.
        cv::medianBlur(grey, temporary, 3);
        cv::threshold(temporary, mask, 30, 255, cv::THRESH_BINARY);
    }
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {5, 5}, {2, 2});
    // Dilation widens the light areas, so dark details up to 4 pixels wide vanish. The two
    // erosions then restore the surviving dark areas and grow them by 2 more pixels on each side:
    // away from the image border, a dark band of 10 pixels shrinks to 6 and ends at 14.
    cv::dilate(mask, temporary, square, {2, 2}, 1);
    cv::erode(temporary, mask, square, {2, 2}, 2);
    return IQA_SUCCESS;
}

// Fills run by run with an explicit stack, so a large area does not deepen the call stack. The
// value must not be 0, or filled pixels would still look open and the loop would not end. A seed
// outside the region or on a non-zero pixel fills nothing: count is 0, yet the extents are still
// 2.
void ScanLineFill(cv::Mat& image, uint8_t value, FillResult& result, const Window& region, cv::Point seed) {
    const Window r = Clipped(region, image);
    int minX = seed.x, maxX = seed.x, minY = seed.y, maxY = seed.y;
    uint32_t count = 0;
    std::vector<cv::Point> stack{seed};
    const auto open = [&](int x, int y) { return image.at<uint8_t>(y, x) == 0; };
    // Pushes the first 0-pixel of each run of 0-pixels of row y within [from, to].
    const auto pushRuns = [&](int y, int from, int to) {
        bool inRun = false;
        for (int x = from; x <= to; ++x) {
            // One seed per run is enough, because a popped pixel spreads left and right over its
            // whole run, even beyond [from, to].
            const bool zero = open(x, y);
            if (zero && !inRun) stack.push_back({x, y});
            inRun = zero;
        }
    };
    while (!stack.empty()) {
        const cv::Point p = stack.back();
        stack.pop_back();
        // A pushed pixel may have been filled from another row in the meantime, so it is tested
        // again. The bounds come first because open() reads the image unchecked.
        if (p.x < r.x0 || p.x >= r.x1 || p.y < r.y0 || p.y >= r.y1 || !open(p.x, p.y)) continue;
        int left = p.x;
        while (left - 1 >= r.x0 && open(left - 1, p.y)) --left;
        // Starts again from the left end, so one pass fills both sides of the popped pixel; it
        // stops one past the run, hence the decrement after it.
        int right = left;
        uint8_t* row = image.ptr<uint8_t>(p.y);
        while (right < r.x1 && row[right] == 0) {
            row[right] = value;
            ++count;
            ++right;
        }
        --right;
        minX = std::min(minX, left);
        maxX = std::max(maxX, right);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        if (p.y < r.y1 - 1) pushRuns(p.y + 1, left, right);
        if (p.y > r.y0) pushRuns(p.y - 1, left, right);
    }
    result.left = minX;
    result.top = minY;
    // Columns 10 to 14 give 4 + 1 = 5, the number of columns. A single column gives 2, because the
    // span is taken as at least 1.
    result.widthExtent = std::max(maxX - minX, 1) + 1;
    result.heightExtent = std::max(maxY - minY, 1) + 1;
    result.count = count;
}

// Each new component overwrites the result, so the last one met row by row remains. Filled pixels
// are no longer 0, so a component is filled only once. Without any seed the result stays all zero.
void MeasureCornerFold(cv::Mat& mask, const cv::Mat& marker, const Window& window, FillResult& result) {
    result = FillResult{};
    const Window w = Clipped(window, mask);
    const Window whole{0, 0, mask.cols, mask.rows};
    for (int y = w.y0; y < w.y1; ++y)
        for (int x = w.x0; x < w.x1; ++x)
            if (mask.at<uint8_t>(y, x) == 0 && marker.at<uint8_t>(y, x) == 255)
                ScanLineFill(mask, kFilled, result, whole, {x, y});
    // The filled areas must be 0 again, since the next place may measure the same component.
    Restore(mask);
}

void MeasureEdgeFold(cv::Mat& mask, const cv::Mat& marker, const Window& window, FillResult& result, int side) {
    result = FillResult{};
    const Window w = Clipped(window, mask);
    // The ends are exclusive, so the fill leaves out the image's last column and row. The border
    // checks below therefore compare with width - 1 and height - 1.
    const Window region{0, 0, mask.cols - 1, mask.rows - 1};
    const int width = mask.cols, height = mask.rows;
    int64_t best = 0;
    for (int y = w.y0; y < w.y1; ++y)
        for (int x = w.x0; x < w.x1; ++x) {
            if (mask.at<uint8_t>(y, x) != 0 || marker.at<uint8_t>(y, x) != 255) continue;
            FillResult f;
            ScanLineFill(mask, kFilled, f, region, {x, y});
            // Both neighbouring borders must stay untouched, which rules out background that runs
            // around a corner of the image.
            const bool acrossInside = f.left > 0 && f.left + f.widthExtent < width - 1;
            const bool downInside = f.top > 0 && f.top + f.heightExtent < height - 1;
            bool qualifies = false;
            switch (side) {
                case 0: qualifies = f.top == 0 && acrossInside; break;
                // In an image 100 wide the fill reaches column 98 at most. A fold over columns 90
                // to 98 has extent 9, and 90 + 9 = 99 meets the right border.
                case 1: qualifies = f.left + f.widthExtent == width - 1 && downInside; break;
                case 2: qualifies = f.top + f.heightExtent == height - 1 && acrossInside; break;
                default: qualifies = f.left == 0 && downInside; break;
            }
            // The size compared is that of the bounding box, not the pixel count. Of equal boxes
            // the first found is kept.
            const int64_t area = int64_t{f.widthExtent} * f.heightExtent;
            if (qualifies && area > best) {
                best = area;
                result = f;
            }
        }
    Restore(mask);
}

namespace {

// A corner or an edge: its window, where its measure goes, and its maxima.
struct Place {
    // The pointers lead into the caller's result and display record, which must outlive the
    // measuring.
    Window window;
    int side;  // of an edge; -1 for a corner
    SIQA_Rect* shown;
    uint32_t maxHeight, maxWidth;
    uint32_t* height;
    uint32_t* width;
};

// Measures every place whose window holds a dark tile, preparing the mask for the first;
// `found` tells whether any did, `present` whether one's fold exceeds both its maxima.
IQA_Status MeasurePlaces(const SIQA_ImageData& front, Place* places, size_t count, const char* failure, bool& found,
                         bool& present, const CIQALogger& logger) {
    found = present = false;
    std::optional<FoldImages> images;
    try {
        images.emplace(front);
    } catch (...) {
        logger.Write(kTag, IQA_LOG_ERROR, failure);
        return IQA_FAILURE;
    }
    const ImageType type = ClassifyImage(front);
    for (Place* place = places; place != places + count; ++place) {
        bool dark = false;
        MarkDarkTiles(images->grey, images->marker, place->window, dark, front.dpi);
        // A place without a dark tile is left alone: its figures keep the zeros set by the caller,
        // and its display rectangle is not written.
        if (!dark) continue;
        found = true;
        // The mask covers the whole image and does not depend on the place, so one preparation
        // serves the later ones too.
        if (!images->masked) {
            if (PrepareFoldMask(images->grey, images->mask, type, logger) != IQA_SUCCESS) return IQA_FAILURE;
            images->masked = true;
        }
        FillResult fold;
        if (place->side < 0) {
            MeasureCornerFold(images->mask, images->marker, place->window, fold);
            // The background around the whole document is not a fold.
            if (fold.widthExtent > kSurround * front.width && fold.heightExtent > kSurround * front.height) fold = {};
        } else {
            MeasureEdgeFold(images->mask, images->marker, place->window, fold, place->side);
        }
        *place->shown = {fold.left, fold.top, fold.left + fold.widthExtent, fold.top + fold.heightExtent};
        *place->height = TenthsOfInch(static_cast<uint32_t>(fold.heightExtent), front.dpi);
        *place->width = TenthsOfInch(static_cast<uint32_t>(fold.widthExtent), front.dpi);
        // Height and width must exceed their maxima at the same place; a fold that is only long or
        // only wide does not count. Once set, the flag stays set for the later places.
        present = present || (*place->height > place->maxHeight && *place->width > place->maxWidth);
    }
    return IQA_SUCCESS;
}

}  // namespace

IQA_Status EvaluateFoldOrTornCorners(const SIQA_ImageData& front, const SIQA_Rect& document,
                                     const decltype(SIQA_Params::corners)& maxima, decltype(SIQA_Vals::corners)& result,
                                     SIQA_Rect (&display)[4], const CIQALogger& logger) {
    // Cleared first because MeasurePlaces writes only the corners that have a dark tile.
    result = {};
    // The corner windows have exactly this side, so each holds a single tile, and its mean alone
    // decides whether the corner is measured.
    const int s = TileSize(front.dpi);
    const int x0 = document.left, y0 = document.top, x1 = document.right, y1 = document.bottom;
    // Examined top-left, top-right, bottom-right, bottom-left; shown in the display record as
    // top-left, top-right, bottom-left, bottom-right.
    Place corners[] = {
        {{x0, y0, x0 + s, y0 + s},
         -1,
         &display[0],
         maxima.topLeftHeight,
         maxima.topLeftWidth,
         &result.topLeftHeight,
         &result.topLeftWidth},
        {{x1 - s, y0, x1, y0 + s},
         -1,
         &display[1],
         maxima.topRightHeight,
         maxima.topRightWidth,
         &result.topRightHeight,
         &result.topRightWidth},
        {{x1 - s, y1 - s, x1, y1},
         -1,
         &display[3],
         maxima.bottomRightHeight,
         maxima.bottomRightWidth,
         &result.bottomRightHeight,
         &result.bottomRightWidth},
        {{x0, y1 - s, x0 + s, y1},
         -1,
         &display[2],
         maxima.bottomLeftHeight,
         maxima.bottomLeftWidth,
         &result.bottomLeftHeight,
         &result.bottomLeftWidth},
    };
    bool found = false, present = false;
    if (MeasurePlaces(front, corners, std::size(corners), "Memory allocation failure(Corner)", found, present,
                      logger) != IQA_SUCCESS)
        return IQA_FAILURE;
    result.result = Verdict(found && present);
    // Without a dark tile the verdict is still written, but only the closing debug line is logged.
    if (found)
        logger.Write(kTag, IQA_LOG_INFO,
                     present ? "Fold/Torn Corner defect Present" : "Fold/Torn Corner defect Not Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Folded or Torn Corners defect evaluated");
    return IQA_SUCCESS;
}

IQA_Status EvaluateFoldOrTornEdges(const SIQA_ImageData& front, const SIQA_Rect& document,
                                   const decltype(SIQA_Params::edges)& maxima, decltype(SIQA_Vals::edges)& result,
                                   SIQA_Rect (&display)[4], const CIQALogger& logger) {
    result = {};
    // Here the tile size is the depth of the strips. They overlap at the document's corners, so a
    // tile marked for the top strip can also seed the right or the left one.
    const int s = TileSize(front.dpi);
    const int x0 = document.left, y0 = document.top, x1 = document.right, y1 = document.bottom;
    // Strips along the top, right, bottom and left; the display record keeps that order.
    Place edges[] = {
        {{x0, y0, x1, y0 + s}, 0, &display[0], maxima.topHeight, maxima.topWidth, &result.topHeight, &result.topWidth},
        {{x1 - s, y0, x1, y1},
         1,
         &display[1],
         maxima.rightHeight,
         maxima.rightWidth,
         &result.rightHeight,
         &result.rightWidth},
        {{x0, y1 - s, x1, y1},
         2,
         &display[2],
         maxima.bottomHeight,
         maxima.bottomWidth,
         &result.bottomHeight,
         &result.bottomWidth},
        {{x0, y0, x0 + s, y1},
         3,
         &display[3],
         maxima.leftHeight,
         maxima.leftWidth,
         &result.leftHeight,
         &result.leftWidth},
    };
    bool found = false, present = false;
    // The order of the table matters only for the log and the shared marks; the side code in each
    // entry selects the border its fold must touch.
    if (MeasurePlaces(front, edges, std::size(edges), "Memory allocation failure(Edge)", found, present, logger) !=
        IQA_SUCCESS)
        return IQA_FAILURE;
    // One edge above both its maxima is enough for the defect.
    result.result = Verdict(found && present);
    if (found)
        logger.Write(kTag, IQA_LOG_INFO,
                     present ? "Fold/Torn Edge defect Present" : "Fold/Torn Edge defect Not Present");
    logger.Write(kTag, IQA_LOG_DEBUG, "Folded or Torn Edges defect evaluated");
    return IQA_SUCCESS;
}

}  // namespace nimbro
