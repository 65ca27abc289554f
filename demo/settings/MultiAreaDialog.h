// The multi-area printing dialog without widgets: the four print areas of a document kind's
// block (enable, alignment, quality, font, text, bitmap, positions), edited in place; enable
// and font are written at once, the rest on OK.
#pragma once

#include <array>
#include <string>

#include "settings/DocKindSettings.h"
#include "settings/PrinterFont.h"

namespace demo {

class CMobileQvtDlg {
public:
    static constexpr int kMaxBitmapHeight = 100;
    struct Area {
        bool enable = false;
        int alignment = 0;  // 0 "Leading", 1 "Trailing"
        int quality = 0;    // list position: 0 "HighQ", 1 "Normal", 2 "Draft"
        std::string text;   // as the edit shows it (CR LF)
        std::string bitmapPath;
        int textPosition = 0, bitmapPosition = 0;
        std::string fontText;
    };

    void SetSettingsBlock(DocKindSettings* block) { block_ = block; }
    // `dpi`: the screen's vertical pixels per inch, for the font sizes.
    void OnInitDialog(int dpi = 96);
    Area& AreaAt(int area) { return areas_[static_cast<size_t>(area)]; }
    bool ControlsEnabled(int area) const { return areas_[static_cast<size_t>(area)].enable; }

    void ClickEnable(int area, bool checked);
    // What the font dialog offers: 8 to 80 points listed, any size taken, with effects.
    static PrinterFontLimits FontLimits() { return {8, 80, false, true}; }
    void ChooseFont(int area, const LOGFONTA& font, int32_t colour);
    // The bitmap is taken only when it is a 1-bit BMP at most 100 dots high (the message says
    // why not).
    bool ChooseBitmap(int area, const std::string& path);
    void OnOK();

private:
    DocKindSettings* block_ = nullptr;
    std::array<Area, kPrintAreas> areas_{};
    int dpi_ = 96;
};

}  // namespace demo
