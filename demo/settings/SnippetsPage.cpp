// The snippet editor.
#include "settings/SnippetsPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/user_prompt.h"
#include "settings/SettingsSheet.h"

namespace demo {

namespace {

// Keeps the snippet zones of one document kind in step with the controls that edit them, without
// touching a widget. The owner hands over sample images, previews and entries first; OnInitDialog
// then lists the enabled entries and selects the first. Show copies the selected entry into zone_,
// and the editing calls change zone_ and let Store write it back, so both must agree after an
// edit. Zones are kept in mm or mils and drawn in preview pixels, converted through the preview's
// zoom and the sample's dpi. GetEntries hands the edited arrays back, while OnOK writes only the
// resolutions.
constexpr uint32_t kDecision = 1u << 8;

double UnitsPerInch(int unit) { return unit == 0 ? 25.4 : 1000.0; }

// Takes the leading integer of a typed text: "12abc" gives 12, an empty text 0 and "-5" gives -5,
// which callers must expect.
int ReadNumber(const std::string& text) {
    return static_cast<int>(std::strtol(text.substr(0, 99).c_str(), nullptr, 10));
}

// Positions follow the order 100, 200, 300, 600 of the resolution lists; a dpi outside them falls
// to position 1, that is 200. ResolutionAt is the inverse and must keep the same order.
int ResolutionPosition(uint32_t dpi) {
    switch (dpi) {
        case 100: return 0;
        case 300: return 2;
        case 600: return 3;
        default: return 1;
    }
}

uint32_t ResolutionAt(int position) {
    switch (position) {
        case 0: return 100;
        case 2: return 300;
        case 3: return 600;
        default: return 200;
    }
}

}  // namespace

// zone_.font holds a position in this list, not k: position 11 is "BarCode 128" with k 16. Entries
// can be reordered without changing the meaning of stored codes, except "NONE", which FontCode and
// FontPosition both expect at position 0.
const std::vector<CSettingsSnippetsPage::Font>& CSettingsSnippetsPage::Fonts() {
    static const std::vector<Font> fonts = {
        {"NONE", -1},
        {"OCR-A Euro Limited", 1},
        {"OCR-B Euro Limited", 2},
        {"OCR-A + OCR-B Euro Lim.", 3},
        {"OCR-B ext. for UK bank.", 4},
        {"E13B Optical", 5},
        {"E13B + OCR-B UK bank.switched on X", 6},
        {"OCR-A Alphanumeric", 7},
        {"OCR-B Alphanumeric", 8},
        {"OCR-B 1403", 9},
        {"OCR-A num. for use with OCRB1403", 10},
        {"BarCode 128", 16},
        {"BarCode 39", 17},
        {"BarCode Interleaved 2 of 5", 18},
        {"BarCode UPCA", 19},
        {"BarCode EAN13", 20},
        {"BarCode UPCE", 21},
        {"BarCode EAN8", 22},
        {"BarCode PDF417", 23},
        {"CMC7 Optical", 24},
        {"BarCode CODABAR", 25},
        {"BarCode UCC/EAN-128", 26},
        {"BarCode DATAMATRIX", 28},
        {"BarCode QRCODE", 29},
        {"BarCode Patch Symbols", 30},
        {"Barcode Code 93", 32},
        {"BarCode DATABAR", 33},
        {"BarCode 1D AUTO", 27},
        {"BarCode 2D AUTO", 34},
        {"OCR-B 2 Numeric", 35},
        {"OCR-B 2 Alphanumeric", 36},
        {"E13B 2 Optical", 37},
        {"CMC7 2 Optical", 38},
        {"Uperf 2 numeric", 39},
        {"Uperf 2 Letter", 40},
        {"Uperf 2 Alphanumeric", 41},
        {"Gen Font 2 Numeric", 42},
        {"Gen Font 2 Letter", 43},
        {"Gen Font 2 Alphanumeric", 44},
        {"Special Recipient 2", 45},
    };
    return fonts;
}

int32_t CSettingsSnippetsPage::FontCode(int position) {
    if (position == 0) return 0;
    // A position outside the list gets k 0 and so the code 0x01000032. Position 1 gives
    // 0x01000132.
    const int k =
        position > 0 && position < static_cast<int>(Fonts().size()) ? Fonts()[static_cast<size_t>(position)].k : 0;
    return 0x01000000 + k * 256 + 0x32;
}

int CSettingsSnippetsPage::FontPosition(int32_t code) {
    // Drops the low byte 0x32 and the top byte 0x01, leaving k: 0x01001032 gives 16. Both 0 and
    // 0x01000032 give k 0 and so "NONE".
    const int k = (static_cast<uint32_t>(code) >> 8) & 0xFFFF;
    if (k == 0) return 0;
    for (size_t i = 1; i < Fonts().size(); ++i)
        if (Fonts()[i].k == k) return static_cast<int>(i);
    return -1;
}

// The position in this list is stored as the entry's Orientation ("CCW" is 3), so changing the
// order would change what existing entries show.
const std::vector<std::string>& CSettingsSnippetsPage::Orientations() {
    static const std::vector<std::string> names = {"Normal",      "CW",      "Upside-down",      "CCW",
                                                   "Normal V.M.", "CW V.M.", "Upside-down V.M.", "CCW V.M."};
    return names;
}

void CSettingsSnippetsPage::SetSampleImages(const std::string& front, const std::string& rear, uint32_t frontDpi,
                                            uint32_t rearDpi, int32_t deviceCode, int kind) {
    frontPath_ = front;
    rearPath_ = rear;
    frontSampleDpi_ = frontDpi;
    rearSampleDpi_ = rearDpi;
    deviceCode_ = deviceCode;
    kind_ = kind;
}

// Replaces the entries only; the list, selection and controls still describe the old ones until
// OnInitDialog runs.
void CSettingsSnippetsPage::SetEntries(const SnippetSpec (&entries)[kSnippets], const int32_t (&ocr)[kSnippets],
                                       const int32_t (&processPage)[kSnippets]) {
    std::copy(std::begin(entries), std::end(entries), entries_.begin());
    std::copy(std::begin(ocr), std::end(ocr), ocr_.begin());
    std::copy(std::begin(processPage), std::end(processPage), processPage_.begin());
}

void CSettingsSnippetsPage::GetEntries(SnippetSpec (&entries)[kSnippets], int32_t (&ocr)[kSnippets],
                                       int32_t (&processPage)[kSnippets]) const {
    std::copy(entries_.begin(), entries_.end(), entries);
    std::copy(ocr_.begin(), ocr_.end(), ocr);
    std::copy(processPage_.begin(), processPage_.end(), processPage);
}

// Needs the device code, kind, entries and previews set beforehand: they decide the resolution
// lists, which entries are listed, whether the rectangle is shown and whether tracking is on.
void CSettingsSnippetsPage::OnInitDialog(const CRegistryUtils& registry) {
    zone_ = Zone{};
    rectShown_ = false;
    tracking_ = false;
    if (deviceCode_ == 0) frontDpis_ = {"100", "200"};
    else if (deviceCode_ == 4 || deviceCode_ == 5) frontDpis_ = {"100", "200", "300", "600"};
    else if (deviceCode_ == 7 && kind_ == 1) frontDpis_ = {"100", "200", "300", "600"};
    else frontDpis_ = {"100", "200", "300"};
    rearDpis_ = frontDpis_;
    // Set again before each read, so that 200 stands if the registry leaves dpi untouched and the
    // front's value can't carry over to the rear.
    uint32_t dpi = 200;
    registry.GetSnippetResolution(0, static_cast<uint32_t>(deviceCode_), kind_, &dpi);
    // The device's list may be shorter than the four known resolutions. A stored 600 is position
    // 3, but a list ending at 300 limits it to position 2, so 300 is selected.
    frontDpi_ = std::min<int>(ResolutionPosition(dpi), static_cast<int>(frontDpis_.size()) - 1);
    dpi = 200;
    registry.GetSnippetResolution(1, static_cast<uint32_t>(deviceCode_), kind_, &dpi);
    rearDpi_ = std::min<int>(ResolutionPosition(dpi), static_cast<int>(rearDpis_.size()) - 1);
    resolutionsShown_ = deviceCode_ != 0 && deviceCode_ != 1;

    listed_.clear();
    // Any non-zero Enable lists the entry. listed_ holds entry numbers in ascending order and
    // selection_ is a position in listed_, so with entries 0 and 3 enabled, position 1 means entry
    // 3.
    for (int i = 0; i < kSnippets; ++i)
        if (entries_[static_cast<size_t>(i)].Enable) listed_.push_back(i);
    selection_ = listed_.empty() ? -1 : 0;
    if (selection_ >= 0) {
        zone_.enabled = true;
        Show();
        tracking_ = previews_[0].Loaded() || previews_[1].Loaded();
    }
}

bool CSettingsSnippetsPage::OnOK(const CRegistryUtils& registry) {
    // Resolutions that were not shown are not written, and that counts as success.
    if (!resolutionsShown_) return true;
    bool written = registry.SetSnippetResolution(0, static_cast<uint32_t>(deviceCode_), kind_, ResolutionAt(frontDpi_));
    // The call stands before `&& written` so that the rear resolution is still written when the
    // front one failed.
    written =
        registry.SetSnippetResolution(1, static_cast<uint32_t>(deviceCode_), kind_, ResolutionAt(rearDpi_)) && written;
    if (!written)
        MessageBox(nullptr, "Can't set Snippet resolution in the Registry", CSettingsSheet::kTitle,
                   MB_OK | MB_ICONERROR);
    return written;
}

std::vector<std::string> CSettingsSnippetsPage::ListNames() const {
    std::vector<std::string> names;
    for (int entry : listed_) names.push_back("Snippet " + std::to_string(entry));
    return names;
}

// Gives X, Y, width and height. Y counts up from the bottom edge; X counts from the right edge on
// the front and from the left edge on the rear. In a front preview 400 pixels wide, a rectangle
// from 250 to 300 has X 100 and width 50, before scaling.
std::array<int, 4> CSettingsSnippetsPage::PixelsToUnits(const Rect& r, int side, int unit) const {
    const Preview& p = previews_[static_cast<size_t>(side)];
    const double dpi = SampleDpi(side);
    if (!p.Loaded() || dpi <= 0) return {0, 0, 0, 0};
    const int pixels[4] = {side == 0 ? p.width - r.right : r.left, p.height - r.bottom, r.right - r.left,
                           r.bottom - r.top};
    std::array<int, 4> units{};
    for (int i = 0; i < 4; ++i) {
        const double full = std::floor(pixels[i] * p.zoom);
        // Rounds up, but takes off 1e-9 first so floating-point noise can't push an exact result
        // one unit higher: 1000 full pixels at 200 dpi are 127 mm, not 128. At 200 full pixels,
        // 25.4 becomes 26.
        units[static_cast<size_t>(i)] = static_cast<int>(std::ceil(full * UnitsPerInch(unit) / dpi - 1e-9));
    }
    return units;
}

CSettingsSnippetsPage::Rect CSettingsSnippetsPage::UnitsToPixels(const std::array<int, 4>& units, int side,
                                                                 int unit) const {
    const Preview& p = previews_[static_cast<size_t>(side)];
    const double dpi = SampleDpi(side);
    // Without a preview or dpi the divisions below have no meaning, so an empty rectangle comes
    // back.
    if (!p.Loaded() || dpi <= 0) return {};
    int px[4];
    for (int i = 0; i < 4; ++i)
        px[i] =
            static_cast<int>(std::floor(std::floor(units[static_cast<size_t>(i)] * dpi / UnitsPerInch(unit)) / p.zoom));
    Rect r;
    // Undoes the mirrored X of the front: width 400, X 100 and W 50 give left 250 and right 300.
    r.left = side == 0 ? p.width - px[2] - px[0] : px[0];
    r.right = r.left + px[2];
    r.bottom = p.height - px[1];
    r.top = r.bottom - px[3];
    return r;
}

// Needs a valid selection, since EntryNumber indexes listed_ with selection_ unchecked.
void CSettingsSnippetsPage::Show() {
    const SnippetSpec& e = entries_[static_cast<size_t>(EntryNumber())];
    zone_.xywh = {std::to_string(e.XPos), std::to_string(e.YPos), std::to_string(e.Width), std::to_string(e.Height)};
    zone_.decision = (e.Enable & kDecision) != 0;
    zone_.side = e.Front ? 0 : 1;
    zone_.orientation = static_cast<int>(e.Orientation);
    zone_.color = static_cast<int>(e.Color);
    // Only the low 16 bits of mm choose the unit; Store writes back a plain 1 or 0.
    zone_.unit = e.mm & 0xFFFF ? 0 : 1;
    zone_.font = FontPosition(ocr_[static_cast<size_t>(EntryNumber())]);
    zone_.processPage = processPage_[static_cast<size_t>(EntryNumber())] != 0;
    rect_ = UnitsToPixels(
        {static_cast<int>(e.XPos), static_cast<int>(e.YPos), static_cast<int>(e.Width), static_cast<int>(e.Height)},
        zone_.side, zone_.unit);
    rectShown_ = Fits(e);
}

// Writes all the controls, not just the changed one, so zone_ must be complete before the call. It
// recomputes rect_ but leaves rectShown_ to the caller.
void CSettingsSnippetsPage::Store() {
    if (selection_ < 0) return;
    SnippetSpec& e = Entry();
    e.XPos = static_cast<uint32_t>(ReadNumber(zone_.xywh[0]));
    e.YPos = static_cast<uint32_t>(ReadNumber(zone_.xywh[1]));
    e.Width = static_cast<uint32_t>(ReadNumber(zone_.xywh[2]));
    e.Height = static_cast<uint32_t>(ReadNumber(zone_.xywh[3]));
    // 257 is 1 for an enabled entry plus 256, the kDecision bit that Show tests.
    e.Enable = zone_.decision ? 257 : 1;
    e.Front = zone_.side == 0 ? 1 : 0;
    e.Orientation = static_cast<uint32_t>(zone_.orientation);
    e.Color = static_cast<uint32_t>(zone_.color);
    e.mm = zone_.unit == 0 ? 1 : 0;
    ocr_[static_cast<size_t>(EntryNumber())] = zone_.font >= 0 ? FontCode(zone_.font) : 0x01000032;
    processPage_[static_cast<size_t>(EntryNumber())] = zone_.processPage ? 1 : 0;
    rect_ = UnitsToPixels(
        {static_cast<int>(e.XPos), static_cast<int>(e.YPos), static_cast<int>(e.Width), static_cast<int>(e.Height)},
        zone_.side, zone_.unit);
}

bool CSettingsSnippetsPage::Fits(const SnippetSpec& e) const {
    const int side = e.Front ? 0 : 1;
    const Preview& p = previews_[static_cast<size_t>(side)];
    // With no image to measure against, only an all-zero zone counts as fitting.
    if (!p.Loaded()) return e.XPos == 0 && e.YPos == 0 && e.Width == 0 && e.Height == 0;
    const std::array<int, 4> image = PixelsToUnits({0, 0, p.width, p.height}, side, e.mm & 0xFFFF ? 0 : 1);
    // The sums are made in 64 bits because the fields are unsigned: a typed -5 is stored as
    // 4294967291, and a 32-bit sum could wrap round to a small number and pass.
    return int64_t{e.XPos} + e.Width <= image[2] && int64_t{e.YPos} + e.Height <= image[3];
}

void CSettingsSnippetsPage::Select(int position) {
    if (position < 0 || position >= static_cast<int>(listed_.size())) return;
    selection_ = position;
    Show();
}

void CSettingsSnippetsPage::AddSnippet() {
    rectShown_ = false;
    if (listed_.size() < kSnippets) {
        // The first entry not in use (a file may enable entries with gaps).
        int entry = 0;
        while (std::find(listed_.begin(), listed_.end(), entry) != listed_.end()) ++entry;
        listed_.push_back(entry);
        std::sort(listed_.begin(), listed_.end());
        selection_ = static_cast<int>(std::find(listed_.begin(), listed_.end(), entry) - listed_.begin());
        SnippetSpec& e = entries_[static_cast<size_t>(entry)];
        e = SnippetSpec{};
        e.Enable = 1;
        e.Front = 1;
        e.mm = 1;
        zone_.side = 0;
        Show();
        zone_.enabled = true;
        tracking_ = previews_[0].Loaded() || previews_[1].Loaded();
    }
}

void CSettingsSnippetsPage::DeleteSnippets() {
    zone_ = Zone{};
    rectShown_ = false;
    tracking_ = false;
    // Clears every entry, not just the selected one. Enable becomes 0, so none is listed next
    // time.
    for (SnippetSpec& e : entries_) {
        e = SnippetSpec{};
        e.Front = 1;
        e.mm = 1;
    }
    ocr_.fill(0);
    listed_.clear();
    selection_ = -1;
}

void CSettingsSnippetsPage::ChooseSide(int side) {
    if (selection_ < 0 || (side == 0) == (Entry().Front != 0)) return;
    zone_.side = side;
    // X counts from the opposite edge on the other side, so the old numbers would mark a different
    // place; the zone starts again at zero.
    zone_.xywh = {"0", "0", "0", "0"};
    Store();
    rectShown_ = Fits(Entry());
}

void CSettingsSnippetsPage::ChooseUnit(int unit) {
    if (selection_ < 0 || (unit == 0) == ((Entry().mm & 0xFFFF) != 0)) return;
    for (std::string& text : zone_.xywh) {
        const double v = std::max(0, ReadNumber(text));
        // Mm to mils rounds down and mils to mm rounds up, so switching there and back keeps a mm
        // value: 26 mm becomes 1023 mils, then 26 mm again.
        text = std::to_string(unit == 1 ? static_cast<int>(std::floor(v * 1000 / 25.4))
                                        : static_cast<int>(std::ceil(v * 25.4 / 1000 - 1e-9)));
    }
    zone_.unit = unit;
    Store();
}

void CSettingsSnippetsPage::ChooseFont(int position) {
    zone_.font = position;
    if (position > 0) zone_.color = 1;  // a read zone is black and white
    Store();
}

void CSettingsSnippetsPage::ChooseColor(int color) {
    zone_.color = color;
    Store();
}

void CSettingsSnippetsPage::ChooseOrientation(int orientation) {
    zone_.orientation = orientation;
    Store();
}

void CSettingsSnippetsPage::ClickDecision(bool checked) {
    zone_.decision = checked;
    Store();
}

void CSettingsSnippetsPage::ClickProcessPage(bool checked) {
    zone_.processPage = checked;
    Store();
}

bool CSettingsSnippetsPage::EditCoordinate(int which, const std::string& text) {
    if (selection_ < 0 || which < 0 || which > 3) return false;
    // Keeps the text, so that a refused edit can put it back and store it again.
    const std::string before = zone_.xywh[static_cast<size_t>(which)];
    zone_.xywh[static_cast<size_t>(which)] = text;
    Store();
    const SnippetSpec& e = Entry();
    const Preview& p = previews_[static_cast<size_t>(zone_.side)];
    // Store has already written the new value, so this tests the zone as edited, with all four
    // coordinates together.
    if (Fits(e)) {
        rectShown_ = true;
        return true;
    }
    rectShown_ = false;
    if (!p.Loaded()) return true;  // without a sample image nothing can be checked
    // A zone outside the sample image is refused, not kept out of sight.
    const std::array<int, 4> image = PixelsToUnits({0, 0, p.width, p.height}, zone_.side, zone_.unit);
    char message[200];
    std::snprintf(message, sizeof message,
                  "The snippet does not fit the sample image (%d x %d %s): X + W and Y + H must stay inside it.",
                  image[2], image[3], zone_.unit == 0 ? "mm" : "mils");
    MessageBox(nullptr, message, CSettingsSheet::kTitle, MB_OK | MB_ICONWARNING);
    zone_.xywh[static_cast<size_t>(which)] = before;
    Store();
    // Checked again because the earlier zone may not have fitted either, for instance one read
    // from a file.
    rectShown_ = Fits(Entry());
    return false;
}

void CSettingsSnippetsPage::MouseSelection(const Rect& dragged, bool dragging) {
    if (selection_ < 0) return;
    std::array<int, 4> units{0, 0, 0, 0};
    if (dragging) {
        const Preview& p = previews_[static_cast<size_t>(zone_.side)];
        Rect r = dragged;
        // A drag may run in any direction; the corners are put in order first so that the clipping
        // below limits the proper edges.
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        r.right = std::min(r.right, p.width);
        r.bottom = std::min(r.bottom, p.height);
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        units = PixelsToUnits(r, zone_.side, zone_.unit);
    }
    // A plain click leaves units at zero and so resets the zone's coordinates.
    for (size_t i = 0; i < 4; ++i) zone_.xywh[i] = std::to_string(units[i]);
    Store();
    rectShown_ = true;
}

}  // namespace demo
