// Row building.
#include "RowBuilding.h"

#include <algorithm>

namespace varnek {

Rows SplitByCentreLine(Rows rows) {
    Rows lines;
    for (CBoxList& row : rows) {
        std::vector<CBox> rest = std::move(row.boxes);
        std::sort(rest.begin(), rest.end(), ByLeftAsc);
        while (!rest.empty()) {
            CBoxList line;
            line.boxes.push_back(std::move(rest.front()));
            rest.erase(rest.begin());
            const CBox& seed = line.boxes.front();
            const double centre = (seed.top_left.y + seed.bottom_right.y) * 0.5;
            std::vector<CBox> kept;
            for (CBox& box : rest) {
                if (box.top_left.y <= centre && centre <= box.bottom_right.y) line.boxes.push_back(std::move(box));
                else kept.push_back(std::move(box));
            }
            rest = std::move(kept);
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

Rows SplitAtGaps(Rows rows) {
    Rows segments;
    for (CBoxList& row : rows) {
        std::sort(row.boxes.begin(), row.boxes.end(), ByLeftAsc);
        const double limit = 2.0 * MeanWidth(row.boxes);
        size_t next = 0;
        while (next < row.boxes.size()) {
            CBoxList segment;
            segment.boxes.push_back(std::move(row.boxes[next++]));
            while (next < row.boxes.size() && row.boxes[next].top_left.x - segment.boxes.back().bottom_right.x < limit)
                segment.boxes.push_back(std::move(row.boxes[next++]));
            segments.push_back(std::move(segment));
        }
    }
    return segments;
}

void ComputeBounds(Rows& rows) {
    for (CBoxList& row : rows) {
        row.bounds.top_left = CPoint(MinLeft(row.boxes), MinTop(row.boxes));
        row.bounds.bottom_right = CPoint(MaxRight(row.boxes), MaxBottom(row.boxes));
    }
}

Rows JoinFragments(Rows rows) {
    std::sort(rows.begin(), rows.end(), ByBoxCountDesc);
    Rows joined;
    while (!rows.empty()) {
        CBoxList p = std::move(rows.front());
        rows.erase(rows.begin());
        int g = 0, w = 0, e = 0;
        if (!p.boxes.empty()) {
            g = MaxGap(p.boxes);
            w = p.boxes.size() == 1 ? 0 : MaxWidth(p.boxes, false);
            e = (p.bounds.bottom_right.y - p.bounds.top_left.y) * 10 / 100;
        }
        const CBox search(std::max(0, p.bounds.top_left.x - (w + g)), std::max(0, p.bounds.top_left.y - e),
                          p.bounds.bottom_right.x + w + g, p.bounds.bottom_right.y + e);
        for (size_t i = 0; i < rows.size();) {
            const CBox& r = rows[i].bounds;
            const int h = p.bounds.Height();
            const int lo = h - h * 20 / 100, hi = h + h * 20 / 100;
            const int bottom = p.bounds.bottom_right.y, tolerance = bottom * 5 / 100;
            const bool sameBottom = r.bottom_right.y >= bottom - tolerance && r.bottom_right.y <= bottom + tolerance;
            const bool inside = r.top_left.x >= p.bounds.top_left.x && r.bottom_right.x <= p.bounds.bottom_right.x &&
                                r.top_left.y >= p.bounds.top_left.y && r.bottom_right.y <= p.bounds.bottom_right.y;
            if (search.Intersects(r) && r.Height() >= lo && r.Height() <= hi && (sameBottom || inside)) {
                p.MergeContent(std::move(rows[i]));
                rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        joined.push_back(std::move(p));
    }
    return joined;
}

Rows DropSingleBoxRows(Rows rows) {
    Rows kept;
    for (CBoxList& row : rows)
        if (row.boxes.size() >= 2) kept.push_back(std::move(row));
    return kept;
}

}  // namespace varnek
