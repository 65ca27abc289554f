// Points, runs of ink and boxes: the geometric vocabulary of the neural reader. Boxes are
// axis-parallel rectangles in pixel coordinates with inclusive corners.
#pragma once

#include <opencv2/core/mat.hpp>
#include <vector>

namespace varnek {

struct CPoint {
    int x = -1;  // column
    int y = -1;  // row

    CPoint() = default;
    CPoint(int column, int row) : x(column), y(row) {}
    virtual ~CPoint() = default;
    CPoint(const CPoint&) = default;
    CPoint& operator=(const CPoint&) = default;
};

// A horizontal run of ink on one image row, both columns inclusive.
struct Run {
    int first = 0;
    int last = 0;
};

class CBox {
public:
    CPoint top_left;
    CPoint bottom_right;
    bool is_big = false;         // one of a row's big boxes gathered into the row's boxes
    bool is_single = false;      // the big-box splitter took it whole as exactly one character
    std::vector<Run> prev_runs;  // the component's runs on its last finished row
    std::vector<Run> cur_runs;   // its runs on the row being scanned

    CBox() = default;
    CBox(int x1, int y1, int x2, int y2) : top_left(x1, y1), bottom_right(x2, y2) {}
    // A one-row box of a run, holding the run as its current-row run.
    CBox(const Run& run, int row);
    static CBox FromRect(int x, int y, int width, int height) { return CBox(x, y, x + width - 1, y + height - 1); }
    virtual ~CBox() = default;

    CBox(const CBox&) = default;
    CBox& operator=(const CBox&) = default;
    // Moving takes the run lists and marks; the source keeps its corners and loses its marks.
    CBox(CBox&& other) noexcept;
    CBox& operator=(CBox&& other) noexcept;

    int Width() const { return bottom_right.x - top_left.x + 1; }
    int Height() const { return bottom_right.y - top_left.y + 1; }

    // The smallest box holding both; no marks, no runs.
    static CBox Union(const CBox& a, const CBox& b);
    // The closed intervals overlap on both axes.
    bool Intersects(const CBox& o) const;
    // `o` touches this box's left or right edge, overlaps its columns from one side by at most
    // 5 columns beyond, or lies within its columns.
    bool IsBeside(const CBox& o) const;
    // Rows between the two boxes, negative when they overlap vertically.
    int VerticalGap(const CBox& o) const;
    cv::Rect ToRect() const { return {top_left.x, top_left.y, Width(), Height()}; }
    // Brings the box inside an image of `cols` x `rows` pixels, keeping at least two columns
    // and one row.
    void ClipTo(int cols, int rows);
    void ClipTo(const cv::Mat& image) { ClipTo(image.cols, image.rows); }
    bool Equals(const CBox& o) const;

    // Component building, row by row (the run lies on the row below the box).
    void AddRun(int first, int last, int row, bool extend);
    // Takes in a box whose bottom row is the row above this box's bottom row.
    void Absorb(const CBox& other);
    void NextRow();
    bool TouchesRun(int first, int last, int row) const;
    static std::vector<size_t> FindTouching(const std::vector<CBox>& boxes, int first, int last, int row);
};

// The box moved by `by` (both corners).
CBox Shifted(CBox box, const CPoint& by);

// The part of `image` under `box` after the box is clipped to it (the clipped box is kept);
// an empty matrix when nothing of the image remains under it.
cv::Mat ClippedView(const cv::Mat& image, CBox& box);

}  // namespace varnek
