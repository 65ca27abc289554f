// The image-quality page.
#include "settings/IqaPage.h"

#include <algorithm>
#include <cstdlib>

#include "model/DeviceFeatures.h"

namespace demo {

// Edits the image-quality settings in the page's own panels, one per test, each holding an enable
// word and property values for every image slot. TakeIqaTable copies the table into the panels,
// and OnKillActive copies them back. In between, OnSetActive lists the images in use, ShowTest
// fills the controls from the panel of the chosen image and test, and ReadBack stores the controls
// there after each edit. The chosen test and image are shared by all of these, so a change of
// either must be followed by ShowTest.
const char* const CSettingsIqaPage::kImageNames[kIqaSlots] = {"Front 1", "Front 2", "Rear 1", "Rear 2"};

// A test's position here is also its index in the panels, and differs from its number because 12
// and 14 are not used: test 13 sits at index 11. Properties stand in the order of the table's
// kinds 1, 2 and so on, so reordering them would put values under the wrong names. A list must not
// exceed kMaxProperties.
const std::vector<CSettingsIqaPage::TestInfo>& CSettingsIqaPage::Tests() {
    static const std::vector<TestInfo> tests = {
        {1, "Undersize Image", {"Minimum Image Height", "Minimum Image Width"}},
        {2,
         "Folder or Torn Document Corners",
         {"Maximum Bottom Left Corner Fold Tear Height", "Maximum Bottom Left Corner Fold Tear Width",
          "Maximum Bottom Right Corner Fold Tear Height", "Maximum Bottom Right Corner Fold Tear Width",
          "Maximum Top Left Corner Fold Tear Height", "Maximum Top Left Corner Fold Tear Width",
          "Maximum Top Right Corner Fold Tear Height", "Maximum Top Right Corner Fold Tear Width"}},
        {3,
         "Folder or Torn Document Edges",
         {"Maximum Bottom Edge Height", "Maximum Bottom Edge Width", "Maximum Left Edge Height",
          "Maximum Left Edge Width", "Maximum Right Edge Height", "Maximum Right Edge Width", "Maximum Top Edge Height",
          "Maximum Top Edge Width"}},
        {4,
         "Document Framing Error",
         {"Maximum Additional Bottom Scan Lines Height", "Maximum Additional Left Scan Lines Width",
          "Maximum Additional Right Scan Lines Width", "Maximum Additional Top Scan Lines Height"}},
        {5, "Document Skew", {"Maximum Negative Skew Angle", "Maximum Positive Skew Angle"}},
        {6, "Oversize Image", {"Maximum Image Height", "Maximum Image Width"}},
        {7, "Piggy Back Document", {}},
        {8,
         "Image Too Light",
         {"Maximum Percent Brightness", "Minimum Percent Black Pixels", "Minimum Percent Contrast"}},
        {9, "Image Too Dark", {"Maximum Percent Black Pixels", "Minimum Percent Brightness"}},
        {10,
         "Horizontal Streaks",
         {"Maximum Grey Level Streak Count", "Maximum Grey Level Streak Max Height", "Streak Contrast Threshold",
          "Maximum Black Streak Count", "Maximum Black Streak Max Height", "Black Streak Percentage Threshold",
          "Maximum Streak Height To Be Detected Threshold"}},
        {11,
         "Below Minimum Compressed Image Size",
         {"Minimum Bitonal Compressed Image Size", "Minimum Grey Level Compressed Image Size"}},
        {13,
         "Above Maximum Compressed Image Size",
         {"Maximum Bitonal Compressed Image Size", "Maximum Grey Level Compressed Image Size"}},
        {15, "Spot Noise", {"Maximum Average Spot Noise Groupings Per Square Inch"}},
        {16,
         "Front-Rear Dimension Mismatch",
         {"Maximum Front-Rear Height Difference", "Maximum Front-Rear Width Difference"}},
        {17, "Carbon Strip Detection", {"Minimum Carbon Strip Height"}},
        {18, "Out of Focus Detection", {"Minimum Image Focus Score"}},
    };
    return tests;
}

namespace {

// The panel of a test number; -1 for numbers without one.
int PanelOf(int32_t test) {
    const auto& tests = CSettingsIqaPage::Tests();
    for (size_t i = 0; i < tests.size(); ++i)
        if (tests[i].number == test) return static_cast<int>(i);
    return -1;
}

}  // namespace

CSettingsIqaPage::CSettingsIqaPage() : panels_(Tests().size()) {}

void CSettingsIqaPage::TakeIqaTable(IqaTables* tables) {
    // The pointer is kept for OnKillActive, so the tables must live until then. Null leaves the
    // panels as they are and turns the writing back off.
    tables_ = tables;
    if (!tables) return;
    for (int slot = 0; slot < kIqaSlots; ++slot)
        for (const IqaEntry& e : (*tables)[static_cast<size_t>(slot)]) {
            const int panel = PanelOf(e.test);
            if (panel < 0) continue;
            Panel& p = panels_[static_cast<size_t>(panel)];
            // Kind 0 carries the enable word, kind n the property n - 1. Test 1 with kind 2 goes
            // to panel 0, value 1, "Minimum Image Width". Other kinds are passed over.
            if (e.kind == 0) p.enable[static_cast<size_t>(slot)] = e.value;
            else if (e.kind >= 1 && e.kind <= kMaxProperties)
                p.values[static_cast<size_t>(slot)][static_cast<size_t>(e.kind - 1)] = e.value;
        }
}

void CSettingsIqaPage::OnSetActive() {
    if (activeKind_) *activeKind_ = 3;
    images_.clear();
    const ImageSpec none{};
    // Without a record all four point at the empty spec, so the loop needs no null test.
    const ImageSpec* specs[kIqaSlots] = {&none, &none, &none, &none};
    if (record_) {
        specs[0] = &record_->ImgF1;
        specs[1] = &record_->ImgF2;
        specs[2] = &record_->ImgR1;
        specs[3] = &record_->ImgR2;
    }
    for (int slot = 0; slot < kIqaSlots; ++slot) {
        const bool side = slot < 2 ? features_[FeatImageFront] != 0 : features_[FeatImageRear] != 0;
        // Unused slots are left out, so a list position is not a slot number. With just the first
        // front and first rear image in use, position 1 is "Rear 1", slot 2; Slot() finds it by
        // name.
        if (side && specs[slot]->Format != 0) images_.push_back(kImageNames[slot]);
    }
    test_ = 0;
    // -1 means no image, and then Slot() gives -1 and edits are ignored.
    image_ = images_.empty() ? -1 : 0;
    if (image_ >= 0) ShowTest();
}

int CSettingsIqaPage::Slot() const {
    if (image_ < 0) return -1;
    for (int slot = 0; slot < kIqaSlots; ++slot)
        if (images_[static_cast<size_t>(image_)] == kImageNames[slot]) return slot;
    return -1;
}

void CSettingsIqaPage::SelectImage(int index) {
    if (index < 0 || index >= static_cast<int>(images_.size())) return;
    image_ = index;
    test_ = 0;
    ShowTest();
}

void CSettingsIqaPage::SelectTest(int index) {
    if (index < 0 || index >= static_cast<int>(Tests().size())) return;
    // Kept even when no image is chosen; only the display is skipped.
    test_ = index;
    if (image_ >= 0) ShowTest();
}

void CSettingsIqaPage::ShowTest() {
    const int slot = Slot();
    if (slot < 0) return;
    const Panel& p = panels_[static_cast<size_t>(test_)];
    const TestInfo& info = Tests()[static_cast<size_t>(test_)];
    // Only the word 1 counts as enabled; any other value shows as unticked.
    enabled_ = p.enable[static_cast<size_t>(slot)] == 1;
    names_.assign(info.properties.begin(), info.properties.end());
    // One text per property of the shown test; EditProperty and ReadBack take their bounds from
    // this list.
    texts_.clear();
    for (size_t k = 0; k < info.properties.size(); ++k)
        texts_.push_back(std::to_string(p.values[static_cast<size_t>(slot)][k]));
}

void CSettingsIqaPage::ReadBack() {
    const int slot = Slot();
    if (slot < 0) return;
    Panel& p = panels_[static_cast<size_t>(test_)];
    // Writes 1 or 2, nothing else. Editing a property also comes through here, so a word that was
    // 0 becomes 2 even if the box was not touched.
    p.enable[static_cast<size_t>(slot)] = enabled_ ? 1 : 2;
    // Reads the leading number of at most 29 characters: "12abc" stores 12, and text without a
    // number stores 0. The text itself stays as typed until the next ShowTest.
    for (size_t k = 0; k < texts_.size(); ++k)
        p.values[static_cast<size_t>(slot)][k] =
            static_cast<int32_t>(std::strtol(texts_[k].substr(0, 29).c_str(), nullptr, 10));
}

void CSettingsIqaPage::ClickEnable(bool checked) {
    enabled_ = checked;
    ReadBack();
}

void CSettingsIqaPage::EditProperty(int index, const std::string& text) {
    if (index < 0 || index >= static_cast<int>(texts_.size())) return;
    texts_[static_cast<size_t>(index)] = text;
    ReadBack();
}

void CSettingsIqaPage::SetAll(int32_t word) {
    const int slot = Slot();
    if (slot < 0) return;
    // Changes the enable word of every test, but for the chosen image alone; property values stay.
    for (Panel& p : panels_) p.enable[static_cast<size_t>(slot)] = word;
    // Needed so that the tick follows the new word; otherwise the next ReadBack would store the
    // old tick again.
    ShowTest();
}

void CSettingsIqaPage::OnKillActive() {
    if (!tables_) return;
    for (int slot = 0; slot < kIqaSlots; ++slot)
        for (IqaEntry& e : (*tables_)[static_cast<size_t>(slot)]) {
            // Entries are updated in place and none are added, so a setting without an entry in
            // the table is not handed back. Entries of tests without a panel keep their values.
            // All slots are written, including images the page did not list.
            const int panel = PanelOf(e.test);
            if (panel < 0) continue;
            const Panel& p = panels_[static_cast<size_t>(panel)];
            if (e.kind == 0) e.value = p.enable[static_cast<size_t>(slot)];
            else if (e.kind >= 1 && e.kind <= kMaxProperties)
                e.value = p.values[static_cast<size_t>(slot)][static_cast<size_t>(e.kind - 1)];
        }
}

}  // namespace demo
