// Box geometry, clipping and the run operations that component extraction builds boxes with.
#include "Box.h"

#include <algorithm>

namespace varnek {

namespace {

bool Overlaps(const Run& run, int first, int last) { return run.first <= last && first <= run.last; }

}  // namespace

CBox::CBox(const Run& run, int row) : top_left(run.first, row), bottom_right(run.last, row), cur_runs{run} {}

CBox::CBox(CBox&& other) noexcept
    : top_left(other.top_left),
      bottom_right(other.bottom_right),
      is_big(other.is_big),
      is_single(other.is_single),
      prev_runs(std::move(other.prev_runs)),
      cur_runs(std::move(other.cur_runs)) {
    other.is_big = other.is_single = false;
}

CBox& CBox::operator=(CBox&& other) noexcept {
    if (this == &other) return *this;
    top_left = other.top_left;
    bottom_right = other.bottom_right;
    is_big = other.is_big;
    is_single = other.is_single;
    prev_runs = std::move(other.prev_runs);
    cur_runs = std::move(other.cur_runs);
    other.is_big = other.is_single = false;
    return *this;
}

CBox CBox::Union(const CBox& a, const CBox& b) {
    return CBox(std::min(a.top_left.x, b.top_left.x), std::min(a.top_left.y, b.top_left.y),
                std::max(a.bottom_right.x, b.bottom_right.x), std::max(a.bottom_right.y, b.bottom_right.y));
}

bool CBox::Intersects(const CBox& o) const {
    return top_left.x <= o.bottom_right.x && o.top_left.x <= bottom_right.x && top_left.y <= o.bottom_right.y &&
           o.top_left.y <= bottom_right.y;
}

bool CBox::IsBeside(const CBox& o) const {
    const bool bottomInRows = o.bottom_right.y >= top_left.y && o.bottom_right.y <= bottom_right.y;
    if (o.bottom_right.x == top_left.x && bottomInRows) return true;
    if (o.top_left.x == bottom_right.x && bottomInRows) return true;
    if (top_left.x < o.bottom_right.x && o.bottom_right.x < bottom_right.x && top_left.x - o.top_left.x <= 5)
        return true;
    if (top_left.x < o.top_left.x && o.top_left.x < bottom_right.x && o.bottom_right.x - bottom_right.x <= 5)
        return true;
    return o.top_left.x >= top_left.x && o.top_left.x <= bottom_right.x && o.bottom_right.x >= top_left.x &&
           o.bottom_right.x <= bottom_right.x;
}

int CBox::VerticalGap(const CBox& o) const {
    if (o.bottom_right.y < top_left.y) return top_left.y - o.bottom_right.y;
    return o.top_left.y - bottom_right.y;
}

void CBox::ClipTo(int cols, int rows) {
    if (top_left.x == bottom_right.x || top_left.y == bottom_right.y) {
        top_left = CPoint(0, 0);
        bottom_right = CPoint(1, 1);
        return;
    }
    if (top_left.x < 0) top_left.x = 0;
    if (top_left.y < 0) top_left.y = 0;
    if (bottom_right.x <= 0) bottom_right.x = cols - 1;
    if (bottom_right.y < 0) bottom_right.y = rows - 1;
    if (bottom_right.x >= cols) bottom_right.x = cols - 1;
    if (bottom_right.y >= rows) bottom_right.y = rows - 1;
    if (top_left.x >= bottom_right.x) top_left.x = bottom_right.x - 1;
    if (top_left.y >= bottom_right.y) top_left.y = bottom_right.y;
}

bool CBox::Equals(const CBox& o) const {
    return top_left.x == o.top_left.x && top_left.y == o.top_left.y && bottom_right.x == o.bottom_right.x &&
           bottom_right.y == o.bottom_right.y;
}

void CBox::AddRun(int first, int last, int row, bool extend) {
    top_left.x = std::min(top_left.x, first);
    bottom_right.x = std::max(bottom_right.x, last);
    if (extend) bottom_right.y = row;
    cur_runs.push_back({first, last});
}

void CBox::Absorb(const CBox& other) {
    top_left.x = std::min(top_left.x, other.top_left.x);
    top_left.y = std::min(top_left.y, other.top_left.y);
    bottom_right.x = std::max(bottom_right.x, other.bottom_right.x);
    prev_runs.insert(prev_runs.end(), other.prev_runs.begin(), other.prev_runs.end());
}

void CBox::NextRow() {
    prev_runs = std::move(cur_runs);
    cur_runs.clear();
}

bool CBox::TouchesRun(int first, int last, int row) const {
    if (row != bottom_right.y + 1) return false;
    return std::any_of(prev_runs.begin(), prev_runs.end(), [&](const Run& run) { return Overlaps(run, first, last); });
}

std::vector<size_t> CBox::FindTouching(const std::vector<CBox>& boxes, int first, int last, int row) {
    std::vector<size_t> found;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].TouchesRun(first, last, row)) found.push_back(i);
    return found;
}

CBox Shifted(CBox box, const CPoint& by) {
    box.top_left.x += by.x;
    box.bottom_right.x += by.x;
    box.top_left.y += by.y;
    box.bottom_right.y += by.y;
    return box;
}

cv::Mat ClippedView(const cv::Mat& image, CBox& box) {
    box.ClipTo(image);
    const cv::Rect inside = box.ToRect() & cv::Rect(0, 0, image.cols, image.rows);
    if (inside.width <= 0 || inside.height <= 0) return {};
    return image(inside);
}

}  // namespace varnek
