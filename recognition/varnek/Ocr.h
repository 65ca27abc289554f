// The recogniser base of a reading session: the image, the host's text areas, the font's two
// networks, and the steps from which each font assembles its read: regions of interest from
// the areas, binarisation, components, rows, their refinement, the gaps between characters
// and the splitting of boxes wider than one character. The fonts (OcrE13B.h, OcrCMC7.h,
// OcrB.h) choose the steps and classify the character boxes into text.
#pragma once

#include <functional>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "BoxList.h"
#include "Varnek.h"

namespace varnek {

class COcr {
public:
    // A text area by size and margins, in millimetres: a height or width of 0 is the whole
    // extent between the margins, a positive one is measured from the top (left) margin, a
    // negative one is a band of that size ending at the bottom (right) margin.
    struct RectTextEx {
        int height, width, right, left, top, bottom;
    };

    COcr();
    virtual ~COcr();
    COcr(const COcr&) = delete;
    COcr& operator=(const COcr&) = delete;

    // Font-specific steps, in the order of the class's operations.
    virtual void ResegmentGaps(std::vector<Rows>& rows, bool enlarge);
    virtual std::vector<Rows> RefineRows(std::vector<Rows> rows);
    virtual void SplitBigBoxes(std::vector<Rows>& rows);
    virtual std::vector<CBox> SplitIntoCharacters(std::vector<CBox>& bigBoxes, int count, int minWidth, int maxWidth,
                                                  int minGap, cv::Mat region);
    virtual void Classify() = 0;
    // Reads the image (turned half round first when `upsideDown`) in the area `area` (-1 all);
    // true once the steps have run.
    virtual bool Read(bool upsideDown, int area) = 0;

    // Keeps the folder (without a trailing '/'), loads the 300-dpi network from it and the
    // 200-dpi network from its "200" folder; true when at least one loaded.
    bool SetConfigFolder(const std::string& folder);
    bool HasNetwork(int dpiCode) const;
    // The network for a resolution code and its input size; the 300-dpi network stands in for
    // a missing 200-dpi one. Null when none is loaded.
    virtual CVarnek* SelectNetwork(int dpiCode, int& inputSize) const;
    void SetImage(const cv::Mat& image) { input_image = image.clone(); }
    // The same for an image no one else holds: it is taken over instead of copied.
    void TakeImage(cv::Mat&& image) { input_image = std::move(image); }
    void SetDpiCode(int code) { dpi_code = code; }
    int GetDpiCode() const { return dpi_code; }
    // Pixels a millimetre at the resolution code (that of 200 dpi for an unknown code).
    double PixelsPerMm() const;
    // Only 0, 1 and 2 are taken.
    void SetSpaceSetting(int setting);
    int GetSpaceSetting() const { return space_setting; }
    // The index of the new area; -1 when areas of the other kind exist, or (plain areas) for a
    // size of 0 or less.
    int AddRectTextEx(int height, int width, int left, int right, int top, int bottom);
    int AddRectText(int x, int y, int width, int height);
    void ResetRectText();
    // The text of that area; the first text for -1 or an index beyond the texts; "" without any.
    std::string GetTextArea(int index) const;
    // Writes the character and big boxes of the last read as images into `folder` (made when
    // missing), named by region, row and place from the left.
    void SaveChars(const std::string& folder);

    int space_setting = 2;
    char reject_char = '?';
    int dpi_code = 1;                 // 0 100 dpi, 1 200, 2 300, 3 600
    cv::Mat image;                    // the working image of a read: binarised region by region
    cv::Mat input_image;              // the caller's image
    CBoxList roi_list;                // regions of interest in `image`
    std::vector<CBoxList> box_lists;  // the components of each region
    std::vector<std::string> texts;   // one per region read
    std::vector<RectTextEx> rect_text_ex_list;
    std::vector<cv::Rect> rect_text_list;
    std::vector<Rows> wl;  // the rows of every region, in region coordinates
    std::string config_folder;
    bool models_set = false;
    std::unique_ptr<CVarnek> net_300;
    std::unique_ptr<CVarnek> net_200;

protected:
    // How a read binarises its regions: Sauvola with k 0.7, or with k by each region's mean grey,
    // cleaned, the broken bars of its components merged (CMC-7).
    enum class RegionBinarisation { Fixed, AdaptiveCleaned };
    // The steps every read begins with: the image (turned when asked), its regions binarised,
    // their components, rows and refined rows in `wl`. False when the read has no region on an
    // image: it then has no text.
    bool PrepareRows(bool upsideDown, int area, RegionBinarisation binarisation);
    // Calls `take` for every gap region of every row (5 rows taller at both ends when
    // `enlarge`; clipped) with the ink components under it, in the gap's coordinates.
    void ForEachGap(std::vector<Rows>& rows, bool enlarge,
                    const std::function<void(CBoxList& row, const CBox& gap, CBoxList& found)>& take);

    // Read steps.
    void ResetRead();
    void FlipImage(bool upsideDown);
    void BuildRegions(int area);
    // True when the read has regions on an image: a read that has none has no text.
    bool HasRegions() const { return !image.empty() && !roi_list.boxes.empty(); }
    void BinariseRegions(double k);
    void BinariseRegionsAdaptive();
    void CleanRegions();
    void ExtractComponents();
    void MergeFragments();
    void FilterByRatio(double upper, double lower);
    void SeparateSmallBoxes(int minHeight, int minWidth);
    std::vector<Rows> BuildRows();
    void ExtractWideBoxes(std::vector<Rows>& rows);
    // The row refinement with the given tolerances of row heights.
    std::vector<Rows> RefineRowsWith(std::vector<Rows> rows, int shrink, int grow);
    // The number of regions the row steps may go through.
    size_t RegionCount(const std::vector<Rows>& rows) const;
    // The part of `image` under region i (its box clipped and kept).
    cv::Mat Region(size_t i);
    // Shows one character box of region `regionIndex` to the network on its canvas (the box
    // shrinks to the input size and is clipped); false when nothing of it lies in the region or
    // the network fails. The training tool collects the canvases of a reading here.
    virtual bool PredictCharacter(size_t regionIndex, const cv::Mat& region, CBox& box, CVarnek& network,
                                  int inputSize);

    // Whether a box of a row is read: high and wide enough against the row's means, or a narrow
    // box the splitter took whole as one character and that lies clear of the row's other boxes
    // (the E-13B "1" is half as wide as the others; a narrow slice beside a character is not one).
    static bool LargeEnough(const std::vector<CBox>& boxes, size_t k, double minHeight, double minWidth);

    // The rejects a big box that could not be split stands for: as many characters as the row's
    // pitch lays along it (the pitch's gap once more for the last character), at least one, so
    // that ink too narrow for a whole pitch (a character cut by the area's edge, one the split
    // could not free) is never dropped; none when the row has no pitch.
    static size_t BigBoxRejects(const CBoxList& row, const CBox& box);

    // Ink of region `regionIndex` inside `row`'s band that no box of the row holds (a character
    // the area's edge cut, a piece the splitter left over) is a character seen and not read:
    // each group of such components, each at least half `minHeight` high, that overlap in their
    // columns, together stand higher than `minHeight` and lie more than `clearance` columns
    // from every box that writes (a piece broken off a character read beside it is not another
    // character) joins the row's boxes as a big box. `writes` says which of the row's boxes
    // write something.
    void AddUnreadInk(size_t regionIndex, CBoxList& row, const std::vector<bool>& writes, double minHeight,
                      double clearance) const;

    static std::vector<CBox> HysteresisSegments(const std::vector<int>& profile, int on, int off, int top, int bottom);
    static std::vector<CBox> MergeCandidates(std::vector<CBox> candidates, int minWidth, int maxWidth, int minGap,
                                             bool skipFirst);

    bool flipped_ = false;  // the last read turned the image

private:
    cv::Rect AreaFromMargins(const RectTextEx& area) const;
};

}  // namespace varnek
