// The multi-area printing dialog.
#include "settings/MultiAreaDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/user_prompt.h"
#include "settings/LineBreaks.h"
#include "settings/PrintBitmap.h"
#include "settings/PrinterFont.h"

namespace demo {

// Copies the print areas from the settings block into editable copies and, on OK, back again,
// translating between stored values and list positions. The block must be set before OnInitDialog,
// which otherwise leaves the areas at their defaults. ClickEnable and ChooseFont also write to the
// block immediately, so those changes stay even if OnOK never runs.
void CMobileQvtDlg::OnInitDialog(int dpi) {
    dpi_ = dpi;
    if (!block_) return;
    for (int a = 0; a < kPrintAreas; ++a) {
        const PrintAreaSettings& s = block_->Areas[a];
        Area& area = areas_[static_cast<size_t>(a)];
        area.enable = s.enable != 0;
        area.alignment = s.trailingEdge == 1 ? 1 : 0;
        // Stored 0 is list position 1, 2 is position 2 and anything else position 0; OnOK reverses
        // this, so a stored 7 comes back as 1.
        area.quality = s.quality == 0 ? 1 : s.quality == 2 ? 2 : 0;
        area.text = WithCrLf(TextOf(s.text));
        area.bitmapPath = TextOf(s.imagePath);
        // A stored 300 becomes 230 here, and OnOK then writes 230.
        area.textPosition = std::clamp(s.textPos, 0, 230);
        area.bitmapPosition = std::clamp(s.bmpPos, 0, 230);
        area.fontText = PrinterFontText(s.font, dpi_);
    }
}

void CMobileQvtDlg::ClickEnable(int area, bool checked) {
    areas_[static_cast<size_t>(area)].enable = checked;
    if (block_) block_->Areas[area].enable = checked ? 1 : 0;
}

void CMobileQvtDlg::ChooseFont(int area, const LOGFONTA& font, int32_t colour) {
    if (!block_) return;
    block_->Areas[area].font = font;
    block_->PrinterFontColour = colour;
    areas_[static_cast<size_t>(area)].fontText = PrinterFontText(font, dpi_);
}

bool CMobileQvtDlg::ChooseBitmap(int area, const std::string& path) {
    PrintBitmapRule rule;
    rule.maxHeight = kMaxBitmapHeight;
    if (!PrintableBitmap(path, rule)) {
        MessageBox(nullptr, "The selected image cannot be printed on this device", "Printer Settings",
                   MB_OK | MB_ICONWARNING);
        return false;
    }
    areas_[static_cast<size_t>(area)].bitmapPath = path;
    return true;
}

void CMobileQvtDlg::OnOK() {
    if (!block_) return;
    for (int a = 0; a < kPrintAreas; ++a) {
        const Area& area = areas_[static_cast<size_t>(a)];
        PrintAreaSettings& s = block_->Areas[a];
        s.enable = area.enable ? 1 : 0;
        s.trailingEdge = area.alignment == 1 ? 1 : 0;
        s.quality = area.quality == 0 ? 1 : area.quality == 2 ? 2 : 0;
        // Line breaks are reduced before the cut so that carriage returns take up no room; one
        // byte is kept for the terminator.
        std::snprintf(s.text, sizeof s.text, "%s", WithLf(area.text).substr(0, sizeof s.text - 1).c_str());
        std::snprintf(s.imagePath, sizeof s.imagePath, "%s", area.bitmapPath.substr(0, sizeof s.imagePath - 1).c_str());
        s.textPos = area.textPosition;
        s.bmpPos = area.bitmapPosition;
    }
}

}  // namespace demo
