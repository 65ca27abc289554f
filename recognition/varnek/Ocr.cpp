// The recogniser base: set-up, regions, binarisation, components, rows and gaps.
#include "Ocr.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <opencv2/core.hpp>

#include "Binarisation.h"
#include "CharacterCanvas.h"
#include "Components.h"
#include "RowBuilding.h"
#include "RowRefinement.h"

namespace varnek {

namespace {

// Pixel pitch by resolution code, in tenths of a micrometre.
constexpr int64_t kPitch[] = {2540, 1270, 846, 423};

// A quarter of the int range at either end, so that a start and a length added together still fit
// in an int.
int64_t Clamp(int64_t value) { return std::clamp<int64_t>(value, INT_MIN / 4, INT_MAX / 4); }

// One extent of an area from its size and its two margins, `total` pixels across: the start
// and the length.
struct Extent {
    int64_t start, length;
};

// With 1000 pixels, a lead of 100 and a trail of 50, an unsized extent becomes 100 + 850. A size
// of 200 gives 100 + 200 from the front and 750 + 200 from the end. Whichever margin is anchored
// first, the other may then only cut the length, never push the extent outwards.
Extent FromMargins(int64_t size, int64_t lead, int64_t trail, int64_t total, bool sized, bool fromEnd) {
    int64_t start = 0, length = total;
    // The start moves inwards past the leading margin, the length with it.
    const auto skipLead = [&] {
        // The smallest of three limits: the distance to the margin, to the end of the image, and
        // what leaves a length of 1. A start already past the margin gives a negative distance,
        // which the outer maximum turns into no move.
        const int64_t steps = std::max<int64_t>(0, std::min({lead - start, total - start, length - 1}));
        start += steps;
        length -= steps;
    };
    // The length shrinks until the trailing margin is free.
    const auto freeTrail = [&] {
        if (length > 1 && total - length - start < trail) length = std::max<int64_t>(1, total - start - trail);
    };
    if (!sized) {
        skipLead();
        freeTrail();
    } else if (!fromEnd) {
        start = lead;
        length = size;
        freeTrail();
    } else {
        length = size;
        // A band longer than the image less its trailing margin starts at 0. With a start of 750,
        // a length of 200 and a lead of 800, skipLead then gives 800 + 150, so the far end stays
        // where it was.
        start = std::max<int64_t>(0, total - length - trail);
        skipLead();
    }
    return {start, length};
}

}  // namespace

COcr::COcr() = default;
COcr::~COcr() = default;

bool COcr::SetConfigFolder(const std::string& folder) {
    config_folder = folder;
    if (!config_folder.empty() && config_folder.back() == '/') config_folder.pop_back();
    const std::string folder200 = config_folder + "/200/";
    const bool loaded300 = net_300 && net_300->LoadModel(config_folder) == 0;
    const bool loaded200 = net_200 && net_200->LoadModel(folder200) == 0;
    // Set whatever the loads gave, so a code chosen before this call is replaced: SetDpiCode has
    // to come after it.
    dpi_code = 2;
    models_set = true;
    // A network whose files are there but do not load (a changed byte fails its digest) fails
    // the whole font: the session never reads with the one network that passed.
    const auto failed = [](const std::unique_ptr<CVarnek>& net, bool loaded, const std::string& folder) {
        // A folder without this file means that the font simply has no network for the resolution,
        // which is no failure as long as the other one loads.
        return net && !loaded && std::filesystem::exists(folder + "/w1k.txt");
    };
    if (failed(net_300, loaded300, config_folder) || failed(net_200, loaded200, folder200) ||
        !(loaded300 || loaded200)) {
        if (net_300) net_300->Unload();
        if (net_200) net_200->Unload();
        return false;
    }
    return true;
}

bool COcr::HasNetwork(int dpiCode) const {
    if (dpiCode == 1) return net_200 && net_200->IsLoaded();
    if (dpiCode == 2) return net_300 && net_300->IsLoaded();
    return false;
}

// `inputSize` is written only together with a network; on null it keeps the caller's value. Codes
// 0 and 3 give null even when both networks are loaded.
CVarnek* COcr::SelectNetwork(int dpiCode, int& inputSize) const {
    if (dpiCode == 1 && net_200 && net_200->IsLoaded()) {
        inputSize = CVarnek::kInputSize200;
        return net_200.get();
    }
    if ((dpiCode == 1 || dpiCode == 2) && net_300 && net_300->IsLoaded()) {
        inputSize = CVarnek::kInputSize300;
        return net_300.get();
    }
    return nullptr;
}

void COcr::SetSpaceSetting(int setting) {
    if (setting >= 0 && setting <= 2) space_setting = setting;
}

int COcr::AddRectTextEx(int height, int width, int left, int right, int top, int bottom) {
    if (!rect_text_list.empty()) return -1;
    // The struct lists right before left, the parameters left before right: the braces fill by
    // position, so the two must stay swapped here.
    rect_text_ex_list.push_back({height, width, right, left, top, bottom});
    return static_cast<int>(rect_text_ex_list.size() - 1);
}

int COcr::AddRectText(int x, int y, int width, int height) {
    if (!rect_text_ex_list.empty() || width <= 0 || height <= 0) return -1;
    rect_text_list.emplace_back(x, y, width, height);
    return static_cast<int>(rect_text_list.size() - 1);
}

void COcr::ResetRectText() {
    rect_text_list.clear();
    rect_text_ex_list.clear();
}

std::string COcr::GetTextArea(int index) const {
    // A read of one area leaves a single text at index 0. Asking for area 3 after reading area 3
    // alone therefore falls through to the first text, which is the right one.
    if (index >= 0 && static_cast<size_t>(index) < texts.size()) return texts[static_cast<size_t>(index)];
    return texts.empty() ? std::string() : texts.front();
}

void COcr::ResetRead() {
    box_lists.clear();
    texts.clear();
    wl.clear();
    // The read binarises in place, so it works on a copy; `input_image` stays grey for the next
    // read, perhaps turned the other way.
    image = input_image.clone();
}

void COcr::FlipImage(bool upsideDown) {
    flipped_ = upsideDown;
    // Flip code -1 mirrors both axes, which is a half turn. It comes before BuildRegions, so the
    // areas are measured on the turned image.
    if (upsideDown && !image.empty()) cv::flip(image, image, -1);
}

double COcr::PixelsPerMm() const {
    // A millimetre is 10000 tenths of a micrometre: code 2 gives 10000 / 846, about 11.8 pixels.
    return 10000.0 / static_cast<double>(kPitch[dpi_code >= 0 && dpi_code <= 3 ? dpi_code : 1]);
}

cv::Rect COcr::AreaFromMargins(const RectTextEx& area) const {
    const bool known = dpi_code >= 0 && dpi_code <= 3;
    // Whole pixels, the fraction dropped: 10 mm at code 2 is 100000 / 846 = 118.
    const auto px = [&](int64_t millimetres) { return known ? millimetres * 10000 / kPitch[dpi_code] : int64_t{-1}; };
    // The sign of the size only picks the end it is measured from. It is widened before the
    // negation, because the lowest int has no positive counterpart in an int.
    const Extent vertical = FromMargins(area.height > 0 ? px(area.height) : px(-static_cast<int64_t>(area.height)),
                                        px(area.top), px(area.bottom), image.rows, area.height != 0, area.height < 0);
    const Extent horizontal = FromMargins(area.width > 0 ? px(area.width) : px(-static_cast<int64_t>(area.width)),
                                          px(area.left), px(area.right), image.cols, area.width != 0, area.width < 0);
    return {static_cast<int>(Clamp(horizontal.start)), static_cast<int>(Clamp(vertical.start)),
            static_cast<int>(Clamp(horizontal.length)), static_cast<int>(Clamp(vertical.length))};
}

// An area index beyond the list selects nothing and leaves no region, which HasRegions then
// reports. Without any area the whole image is the one region, whatever `area` says.
void COcr::BuildRegions(int area) {
    roi_list.boxes.clear();
    const auto add = [&](const cv::Rect& r) {
        // Corners in 64 bits, held just outside the image: a caller's rectangle may reach
        // beyond what an int holds. Clipping then brings the box inside.
        const auto bound = [](int64_t v, int64_t low, int64_t high) {
            return static_cast<int>(std::clamp(v, low, high));
        };
        // Box corners are inclusive: x 10 and width 20 end at column 29.
        CBox box(bound(r.x, -1, image.cols), bound(r.y, -1, image.rows),
                 bound(int64_t{r.x} + r.width - 1, -1, int64_t{image.cols} + 1),
                 bound(int64_t{r.y} + r.height - 1, -1, int64_t{image.rows} + 1));
        box.ClipTo(image);
        roi_list.boxes.push_back(box);
    };
    const auto selected = [&](size_t index) { return area == -1 || (area >= 0 && static_cast<size_t>(area) == index); };
    if (!rect_text_ex_list.empty()) {
        for (size_t i = 0; i < rect_text_ex_list.size(); ++i)
            if (selected(i)) add(AreaFromMargins(rect_text_ex_list[i]));
    } else if (!rect_text_list.empty()) {
        for (size_t i = 0; i < rect_text_list.size(); ++i)
            if (selected(i)) add(rect_text_list[i]);
    } else {
        roi_list.boxes.emplace_back(0, 0, image.cols - 1, image.rows - 1);
    }
}

// Binarising and cleaning write through this view into `image`. Each step drops its own view
// afterwards, and the next one calls Region again to find the result.
cv::Mat COcr::Region(size_t i) { return ClippedView(image, roi_list.boxes[i]); }

void COcr::BinariseRegions(double k) {
    for (size_t i = 0; i < roi_list.boxes.size(); ++i) {
        cv::Mat region = Region(i);
        SauvolaThreshold(region, kReadWindow, k, kReadR);
    }
}

void COcr::BinariseRegionsAdaptive() {
    for (size_t i = 0; i < roi_list.boxes.size(); ++i) {
        cv::Mat region = Region(i);
        // The mean is taken from the grey pixels, before the threshold overwrites them. An empty
        // region has no mean to choose k by and is passed over.
        if (!region.empty()) SauvolaThreshold(region, kReadWindow, AdaptiveK(cv::mean(region)[0]), kReadR);
    }
}

void COcr::CleanRegions() {
    for (size_t i = 0; i < roi_list.boxes.size(); ++i) {
        cv::Mat region = Region(i);
        MorphClean(region, dpi_code >= 2 ? kCleanGap300 : kCleanGap200);
    }
}

void COcr::ExtractComponents() {
    // Lists are appended, one for each region even when it holds no ink, so that box_lists[i]
    // belongs to roi_list.boxes[i]. ResetRead must have emptied them first.
    for (size_t i = 0; i < roi_list.boxes.size(); ++i) box_lists.push_back(ConnectedComponents(Region(i)));
}

void COcr::MergeFragments() {
    // The qualification is needed: inside the class the bare name finds this method, not the free
    // function.
    for (CBoxList& list : box_lists) varnek::MergeFragments(list);
}

void COcr::FilterByRatio(double upper, double lower) {
    for (CBoxList& list : box_lists) list.RemoveByRatio(upper, lower);
}

void COcr::SeparateSmallBoxes(int minHeight, int minWidth) {
    for (CBoxList& list : box_lists) list.ClassifyBySize(minHeight, minWidth);
}

// Boxes are grouped by height, then split by centre line and at gaps; bounds are computed on the
// resulting rows before fragments are joined and rows of one box dropped. A region without rows
// still gets its empty entry, which keeps the indices in step with the regions.
std::vector<Rows> COcr::BuildRows() {
    std::vector<Rows> regions;
    for (CBoxList& list : box_lists) {
        Rows rows = SplitAtGaps(SplitByCentreLine(list.GroupByHeight()));
        if (!rows.empty()) ComputeBounds(rows);
        regions.push_back(DropSingleBoxRows(JoinFragments(std::move(rows))));
    }
    return regions;
}

size_t COcr::RegionCount(const std::vector<Rows>& rows) const { return std::min(roi_list.boxes.size(), rows.size()); }

std::vector<Rows> COcr::RefineRows(std::vector<Rows> rows) { return RefineRowsWith(std::move(rows), 15, 20); }

std::vector<Rows> COcr::RefineRowsWith(std::vector<Rows> rows, int shrink, int grow) {
    std::vector<Rows> refined;
    for (size_t i = 0; i < RegionCount(rows) && i < box_lists.size(); ++i) {
        // The rows are in the region's coordinates: so is the band they are resolved in.
        const CBox& region = roi_list.boxes[i];
        const CBox own(0, 0, region.Width() - 1, region.Height() - 1);
        Rows regionRows = std::move(rows[i]);
        InitRowStats(regionRows);
        regionRows = ResolveOverlappingRows(JoinRowParts(std::move(regionRows), shrink, grow), own);
        RescueFragments(regionRows, box_lists[i]);
        // Last, because joining rows, resolving overlaps and rescuing fragments can all change the
        // boxes between which the gaps lie.
        BuildGapBoxes(regionRows, own);
        refined.push_back(std::move(regionRows));
    }
    return refined;
}

// The order is fixed: turn, regions, binarisation, components, rows, each step working on what the
// one before left in the members. On false, `wl` and `texts` are empty from ResetRead.
bool COcr::PrepareRows(bool upsideDown, int area, RegionBinarisation binarisation) {
    ResetRead();
    FlipImage(upsideDown);
    BuildRegions(area);
    if (!HasRegions()) return false;
    if (binarisation == RegionBinarisation::Fixed) {
        BinariseRegions(kReadK);
        ExtractComponents();
    } else {
        BinariseRegionsAdaptive();
        CleanRegions();
        ExtractComponents();
        MergeFragments();
    }
    FilterByRatio(0.3, 8.0);
    SeparateSmallBoxes(5, 3);
    wl = RefineRows(BuildRows());
    return true;
}

void COcr::ForEachGap(std::vector<Rows>& rows, bool enlarge,
                      const std::function<void(CBoxList& row, const CBox& gap, CBoxList& found)>& take) {
    for (size_t i = 0; i < RegionCount(rows); ++i) {
        const cv::Mat region = Region(i);
        for (CBoxList& row : rows[i])
            for (CBox& gap : row.ch_boxes) {
                // The stored gap itself grows, from rows 20 to 50 to rows 15 to 55, and a second
                // enlarging pass would widen it again. `take` gets the same box the view was cut
                // with, since its corner is the origin of the components found.
                if (enlarge) {
                    gap.top_left.y -= 5;
                    gap.bottom_right.y += 5;
                }
                CBoxList found = ConnectedComponents(ClippedView(region, gap));
                take(row, gap, found);
            }
    }
}

// Enlarged, every component under a gap becomes a big box of its own. Otherwise the components of
// a gap are united into at most one box, leaving out specks: with a lowest height of 30 in the
// row, those under 6 pixels.
void COcr::ResegmentGaps(std::vector<Rows>& rows, bool enlarge) {
    ForEachGap(rows, enlarge, [&](CBoxList& row, const CBox& gap, CBoxList& found) {
        if (enlarge) {
            for (const CBox& c : found.boxes) row.big_boxes.push_back(Shifted(c, gap.top_left));
            return;
        }
        std::optional<CBox> united;
        for (const CBox& c : found.boxes)
            if (c.Height() >= 0.2 * row.min_height)
                united = united ? CBox::Union(*united, Shifted(c, gap.top_left)) : Shifted(c, gap.top_left);
        if (united && united->Width() > 1) row.big_boxes.push_back(*united);
    });
}

void COcr::ExtractWideBoxes(std::vector<Rows>& rows) {
    for (Rows& region : rows)
        for (CBoxList& row : region) {
            // This discards earlier big boxes, so a reader that also calls ResegmentGaps has to
            // call it after this step.
            row.big_boxes.clear();
            std::vector<CBox> kept;
            for (CBox& box : row.boxes) {
                // With a mean width of 20, a box of 24 stays and one of 25 moves to the big boxes.
                if (box.Width() > row.mean_width * 120 / 100) row.big_boxes.push_back(std::move(box));
                else kept.push_back(std::move(box));
            }
            row.boxes = std::move(kept);
            // Taken again without the wide boxes, since BigBoxRejects derives the row's pitch from
            // it.
            row.max_width = MaxWidth(row.boxes, true);
        }
}

bool COcr::LargeEnough(const std::vector<CBox>& boxes, size_t k, double minHeight, double minWidth) {
    const CBox& box = boxes[k];
    if (!(box.Height() > minHeight)) return false;
    if (box.Width() > minWidth) return true;
    if (!box.is_single) return false;
    // The shared column counts as an overlap: a single box on columns 10 to 14 fails beside one
    // starting at 14 and passes beside one starting at 15.
    for (size_t i = 0; i < boxes.size(); ++i)
        if (i != k && boxes[i].top_left.x <= box.bottom_right.x && box.top_left.x <= boxes[i].bottom_right.x)
            return false;
    return true;
}

// Gaps of 4 and 8 and widths of 18 and 22 give a gap of 6 and a pitch of 26: a box 72 wide stands
// for 78 / 26 = 3 rejects, and one 5 wide, rounded to 0, still for one.
size_t COcr::BigBoxRejects(const CBoxList& row, const CBox& box) {
    const int gap = (row.min_gap + row.max_gap) / 2, pitch = (row.max_width + row.min_width) / 2 + gap;
    if (pitch <= 0) return 0;
    return static_cast<size_t>(std::max(1L, std::lround(static_cast<double>(box.Width() + gap) / pitch)));
}

void COcr::AddUnreadInk(size_t regionIndex, CBoxList& row, const std::vector<bool>& writes, double minHeight,
                        double clearance) const {
    if (regionIndex >= box_lists.size()) return;
    const CBox& band = row.row_box;
    const auto held = [&](const CBox& c, double margin) {
        for (size_t k = 0; k < row.boxes.size(); ++k)
            if (writes[k] && c.top_left.x - margin <= row.boxes[k].bottom_right.x &&
                row.boxes[k].top_left.x <= c.bottom_right.x + margin)
                return true;
        return false;
    };
    std::vector<CBox> unread;
    for (const CBox& c : box_lists[regionIndex].boxes)
        if (c.top_left.y >= band.top_left.y - 3 && c.bottom_right.y <= band.bottom_right.y + 3 &&
            c.Height() >= minHeight / 2 && !held(c, 0))
            unread.push_back(c);
    // The grouping below looks only at the next left edge, so it needs this order. A component
    // starting at column 19 joins a group ending at 18; one starting at 20 opens a new group.
    std::sort(unread.begin(), unread.end(), ByLeftAsc);
    for (size_t k = 0; k < unread.size();) {
        CBox group(unread[k].top_left.x, unread[k].top_left.y, unread[k].bottom_right.x, unread[k].bottom_right.y);
        for (++k; k < unread.size() && unread[k].top_left.x <= group.bottom_right.x + 1; ++k)
            group = CBox::Union(group, unread[k]);
        if (group.Height() > minHeight && !held(group, clearance)) {
            group.is_big = true;
            row.boxes.push_back(std::move(group));
        }
    }
}

bool COcr::PredictCharacter(size_t, const cv::Mat& region, CBox& box, CVarnek& network, int inputSize) {
    const cv::Mat canvas = CharacterCanvas(region, box, inputSize);
    // An empty canvas never reaches the network. After true, the network's probabilities are those
    // of this box until its next prediction, so the caller must use them before the next box.
    return !canvas.empty() && network.Predict(canvas) == 0;
}

}  // namespace varnek
