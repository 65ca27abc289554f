// The snippet editor without widgets: up to ten zones cut from the front or rear image of every
// document of one kind, drawn over a sample image or typed, each with its side, unit,
// orientation, colour, recognition font and flags; and the snippet resolutions kept in the
// registry.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "SorvelAPI.h"
#include "settings/DocKindSettings.h"
#include "settings/RegistryUtils.h"

namespace demo {

class CSettingsSnippetsPage {
public:
    struct Font {
        const char* name;
        int k;  // the code is 0x01000000 + k * 256 + 0x32; "NONE" (k -1) has code 0
    };
    static const std::vector<Font>& Fonts();
    static int32_t FontCode(int position);
    // The list position of a code; -1 when its font is not in the list.
    static int FontPosition(int32_t code);
    static const std::vector<std::string>& Orientations();

    // A preview of one side: the displayed size of its image and the zoom (full / displayed);
    // all 0 without an image.
    struct Preview {
        int width = 0, height = 0;
        double zoom = 0;
        bool Loaded() const { return width > 0 && height > 0 && zoom > 0; }
    };
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    // The zone controls.
    struct Zone {
        std::array<std::string, 4> xywh{"0", "0", "0", "0"};
        int side = 0;   // 0 "Front", 1 "Rear"
        int unit = 0;   // 0 "mm", 1 "mils"
        int color = 0;  // "GL", "BW", "CLR"
        int orientation = 0;
        int font = 0;  // list position, -1 none
        bool decision = false, processPage = false;
        bool enabled = false;
    };

    // The sample images' resolutions, the device code and the editor's kind (2 cheques,
    // 1 rigid cards, 0 full pages).
    void SetSampleImages(const std::string& front, const std::string& rear, uint32_t frontDpi, uint32_t rearDpi,
                         int32_t deviceCode, int kind);
    const std::string& SamplePath(int side) const { return side == 0 ? frontPath_ : rearPath_; }
    int Kind() const { return kind_; }
    void SetPreview(int side, const Preview& preview) { previews_[static_cast<size_t>(side)] = preview; }

    // The owner's data in and out.
    void SetEntries(const SnippetSpec (&entries)[kSnippets], const int32_t (&ocr)[kSnippets],
                    const int32_t (&processPage)[kSnippets]);
    void GetEntries(SnippetSpec (&entries)[kSnippets], int32_t (&ocr)[kSnippets],
                    int32_t (&processPage)[kSnippets]) const;

    void OnInitDialog(const CRegistryUtils& registry);
    // OK: the visible resolutions go to the registry; false when a write failed (said).
    bool OnOK(const CRegistryUtils& registry);

    const std::vector<int>& Listed() const { return listed_; }  // entry numbers, in list order
    std::vector<std::string> ListNames() const;
    int Selection() const { return selection_; }
    bool AddEnabled() const { return listed_.size() < kSnippets; }
    bool DeleteEnabled() const { return !listed_.empty(); }
    const Zone& ZoneControls() const { return zone_; }
    const std::vector<std::string>& FrontResolutions() const { return frontDpis_; }
    const std::vector<std::string>& RearResolutions() const { return rearDpis_; }
    bool ResolutionsShown() const { return resolutionsShown_; }
    int FrontResolution() const { return frontDpi_; }
    int RearResolution() const { return rearDpi_; }
    void ChooseFrontResolution(int index) { frontDpi_ = index; }
    void ChooseRearResolution(int index) { rearDpi_ = index; }
    const Rect& Rectangle() const { return rect_; }
    bool RectangleShown() const { return rectShown_; }
    bool Tracking() const { return tracking_; }

    void Select(int position);
    void AddSnippet();
    void DeleteSnippets();
    void ChooseSide(int side);
    void ChooseUnit(int unit);
    void ChooseFont(int position);
    void ChooseColor(int color);
    void ChooseOrientation(int orientation);
    void ClickDecision(bool checked);
    void ClickProcessPage(bool checked);
    // A typed X (0), Y, W or H (3). A zone that would leave the sample image is refused with a
    // message: the value goes back to what it was.
    bool EditCoordinate(int which, const std::string& text);
    // The mouse was released over a preview: the rectangle dragged (in preview pixels), or a click.
    void MouseSelection(const Rect& dragged, bool dragging);

    // Pixels of the side's preview to units and back.
    std::array<int, 4> PixelsToUnits(const Rect& rect, int side, int unit) const;
    Rect UnitsToPixels(const std::array<int, 4>& units, int side, int unit) const;

private:
    SnippetSpec& Entry() { return entries_[static_cast<size_t>(listed_[static_cast<size_t>(selection_)])]; }
    int EntryNumber() const { return listed_[static_cast<size_t>(selection_)]; }
    uint32_t SampleDpi(int side) const { return side == 0 ? frontSampleDpi_ : rearSampleDpi_; }
    void Show();
    void Store();
    bool Fits(const SnippetSpec& entry) const;

    std::string frontPath_, rearPath_;
    uint32_t frontSampleDpi_ = 200, rearSampleDpi_ = 200;
    int32_t deviceCode_ = 0;
    int kind_ = 2;
    std::array<Preview, 2> previews_{};
    std::array<SnippetSpec, kSnippets> entries_{};
    std::array<int32_t, kSnippets> ocr_{};
    std::array<int32_t, kSnippets> processPage_{};
    std::vector<int> listed_;
    int selection_ = -1;
    Zone zone_;
    std::vector<std::string> frontDpis_, rearDpis_;
    bool resolutionsShown_ = true;
    int frontDpi_ = 1, rearDpi_ = 1;
    Rect rect_;
    bool rectShown_ = false;
    bool tracking_ = false;
};

}  // namespace demo
