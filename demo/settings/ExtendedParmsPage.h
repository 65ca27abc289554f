// The settings sheet's "Extended parameters" page without widgets: the page's copy of the 17
// extended-parameter words, which controls a device type shows, the snippet-resolution and
// money-order lists, and the checked exchange of its edits.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "settings/ExtendedParms.h"

namespace demo {

class CSettingsExtendedParmsPage {
public:
    // The check boxes, by word: 0-3 image and code-line switches, 6 machine tapes, 13 money
    // order filter, 15 micro-perforation OCR, 16 very long documents.
    static constexpr std::array<int, 8> kBoxWords = {0, 1, 2, 3, 6, 13, 15, 16};
    // The edits, by word: 4 minimum code-line length, 5 maximum skew, 7 tape length, 10-12 UV.
    static constexpr std::array<int, 6> kEditWords = {4, 5, 7, 10, 11, 12};
    static const std::vector<std::string>& MoneyOrderTypes();
    static const std::string& HelpText();

    // What the page shows.
    struct Visibility {
        bool imageAndCodelineSwitches = true;  // the first four boxes, the MICR labels and edits
        bool machineTape = true;
        bool snippetResolutions = true;
        bool uv = false;
        bool moneyOrder = true;
        bool help = true;
        bool veryLongDocument = true;
        bool microPerforation = true;
    };

    CSettingsExtendedParmsPage();

    void SetDeviceType(int type) { deviceType_ = type; }
    void SetUv(bool present) { uv_ = present; }
    void SetActiveKind(int* cell) { activeKind_ = cell; }
    // The sheet's words in (a money-order type 11 becomes 10) and back (an out-of-range UV
    // background removal becomes 0).
    void TakeExtendedParms(const ExtendedParmsRecord& record);
    void GiveExtendedParms(ExtendedParmsRecord& record) const;

    void OnInitDialog();
    void OnSetActive();
    // Each showing fills the lists afresh.
    void OnShow();
    // Leaving the page: the controls into the words; the message of the first edit that is not
    // an integer in its range, and then the page stays.
    std::optional<std::string> OnKillActive();

    const Visibility& Shown() const { return visibility_; }
    const std::vector<std::string>& FrontResolutions() const { return resolutions_; }
    const std::vector<std::string>& RearResolutions() const { return resolutions_; }
    // The entry a word selects; a value the list does not offer selects "200".
    int FrontResolutionSelection() const { return Selection(words_[8]); }
    int RearResolutionSelection() const { return Selection(words_[9]); }
    const std::vector<std::string>& MoneyOrderList() const { return moneyOrderList_; }
    int MoneyOrderSelection() const { return static_cast<int>(words_[14]); }
    // The lists write their words at once.
    void ChooseFrontResolution(int index) { words_[8] = ResolutionOf(index); }
    void ChooseRearResolution(int index) { words_[9] = ResolutionOf(index); }
    void ChooseMoneyOrder(int index) { words_[14] = static_cast<uint32_t>(index); }

    // The controls' values: a box per word of kBoxWords, an edit text per word of kEditWords.
    bool Box(int word) const { return boxes_[static_cast<size_t>(word)]; }
    void SetBox(int word, bool checked) { boxes_[static_cast<size_t>(word)] = checked; }
    const std::string& Edit(int word) const { return edits_[static_cast<size_t>(word)]; }
    void SetEdit(int word, const std::string& text);
    uint32_t Word(int word) const { return words_[static_cast<size_t>(word)]; }

private:
    static int ResolutionIndex(uint32_t dpi);
    int Selection(uint32_t dpi) const {
        const int index = ResolutionIndex(dpi);
        return index < static_cast<int>(resolutions_.size()) ? index : 1;
    }
    static uint32_t ResolutionOf(int index);
    void ToControls();

    std::array<uint32_t, kExtendedWords> words_{};
    std::array<bool, kExtendedWords> boxes_{};
    std::array<std::string, kExtendedWords> edits_{};
    int deviceType_ = 0;
    bool uv_ = false;
    int* activeKind_ = nullptr;
    Visibility visibility_;
    std::vector<std::string> resolutions_;
    std::vector<std::string> moneyOrderList_;
};

}  // namespace demo
