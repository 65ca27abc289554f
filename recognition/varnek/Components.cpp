// Component extraction.
//
// Two lists of open boxes are kept while the rows are scanned: "previous", the boxes open
// after the row above, and "current", those continued or started in this row. A run of the
// row continues the boxes whose runs on the row above it overlaps (sharing a column; a
// diagonal touch does not connect), joining them when it touches several; a box that no run
// of the row continues is finished.
#include "Components.h"

#include <algorithm>

namespace varnek {

namespace {

bool PrevRunsOverlap(const CBox& box, const Run& run) {
    return std::any_of(box.prev_runs.begin(), box.prev_runs.end(),
                       [&](const Run& r) { return r.first <= run.last && run.first <= r.last; });
}

// A box finished: its run lists are no longer needed.
void Finish(CBox box, CBoxList& result) {
    box.prev_runs.clear();
    box.cur_runs.clear();
    result.boxes.push_back(std::move(box));
}

// Joins a box of this row into another of this row: both continue into the row's runs.
void JoinSameRow(CBox& into, CBox& from) {
    into.top_left.x = std::min(into.top_left.x, from.top_left.x);
    into.top_left.y = std::min(into.top_left.y, from.top_left.y);
    into.bottom_right.x = std::max(into.bottom_right.x, from.bottom_right.x);
    into.prev_runs.insert(into.prev_runs.end(), from.prev_runs.begin(), from.prev_runs.end());
    into.cur_runs.insert(into.cur_runs.end(), from.cur_runs.begin(), from.cur_runs.end());
}

}  // namespace

std::vector<Run> RowRuns(const cv::Mat& image, int row) {
    std::vector<Run> runs;
    const uint8_t* pixels = image.ptr<uint8_t>(row);
    int start = -1;
    for (int x = 0; x < image.cols; ++x) {
        if (pixels[x] == 0) {
            if (start < 0) start = x;
        } else if (start >= 0) {
            runs.push_back({start, x - 1});
            start = -1;
        }
    }
    if (start >= 0) runs.push_back({start, image.cols - 1});
    return runs;
}

CBoxList ConnectedComponents(const cv::Mat& image) {
    CBoxList result;
    std::vector<CBox> current, previous;
    for (int r = 0; r < image.rows; ++r) {
        previous = std::move(current);
        current.clear();
        for (CBox& box : previous) box.NextRow();
        const std::vector<Run> runs = RowRuns(image, r);
        for (const Run& run : runs) {
            std::vector<size_t> a;
            for (size_t i = 0; i < current.size(); ++i)
                if (current[i].bottom_right.y == r && PrevRunsOverlap(current[i], run)) a.push_back(i);
            const std::vector<size_t> b = CBox::FindTouching(previous, run.first, run.last, r);
            if (a.empty() && b.empty()) {
                current.emplace_back(run, r);
            } else if (a.empty()) {
                CBox taker = std::move(previous[b[0]]);
                taker.AddRun(run.first, run.last, r, true);
                for (size_t i = 1; i < b.size(); ++i) taker.Absorb(previous[b[i]]);
                current.push_back(std::move(taker));
            } else {
                CBox& taker = current[a[0]];
                taker.AddRun(run.first, run.last, r, true);
                for (size_t i : b) taker.Absorb(previous[i]);
                // The run also connects the other boxes it touches in this row.
                for (size_t k = 1; k < a.size(); ++k) JoinSameRow(taker, current[a[k]]);
                for (size_t k = a.size(); k-- > 1;) current.erase(current.begin() + static_cast<std::ptrdiff_t>(a[k]));
            }
            // The boxes of b are taken: they leave the previous list.
            for (size_t k = b.size(); k-- > 0;) previous.erase(previous.begin() + static_cast<std::ptrdiff_t>(b[k]));
        }
        for (CBox& box : previous) Finish(std::move(box), result);
        previous.clear();
    }
    for (CBox& box : current) Finish(std::move(box), result);
    return result;
}

std::vector<int> ColumnProfile(const cv::Mat& image) {
    std::vector<int> profile(static_cast<size_t>(std::max(image.cols, 0)), 0);
    for (int y = 0; y < image.rows; ++y) {
        const uint8_t* pixels = image.ptr<uint8_t>(y);
        for (int x = 0; x < image.cols; ++x)
            if (pixels[x] == 0) ++profile[static_cast<size_t>(x)];
    }
    return profile;
}

void MergeFragments(CBoxList& list) {
    std::vector<CBox> rest = std::move(list.boxes);
    std::sort(rest.begin(), rest.end(), ByWidthDesc);
    std::vector<CBox> merged;
    while (!rest.empty()) {
        CBox seed = rest.front();
        std::vector<CBox> kept;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (seed.IsBeside(rest[i]) && seed.VerticalGap(rest[i]) < 5) seed = CBox::Union(seed, rest[i]);
            else kept.push_back(std::move(rest[i]));
        }
        merged.push_back(std::move(seed));
        rest = std::move(kept);
    }
    list.boxes = std::move(merged);
}

}  // namespace varnek
