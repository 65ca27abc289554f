// The "Extended parameters" page.
#include "settings/ExtendedParmsPage.h"

#include <cctype>
#include <cstdlib>

namespace demo {

namespace {

// One row for each number edit of the page. The bounds are 64-bit because word 12 accepts both -1
// and 4294967295, which no 32-bit type holds together. OnKillActive checks the bounds, while
// SetEdit applies only the character limit.
struct EditRange {
    int word;
    int64_t low, high;
    size_t limit;  // characters the edit takes
};
// Word 12 is an integer without a range here; it is checked when given back.
constexpr EditRange kEditRanges[] = {{4, 0, 200, 10}, {5, 10, 50, 10}, {7, 80, 3048, 10},
                                     {10, 0, 200, 3}, {11, 0, 200, 3}, {12, -1, 0xFFFFFFFFLL, 8}};

// A word without a row gets the first row, that of word 4, so the returned reference is valid for
// whatever word is asked.
const EditRange& RangeOf(int word) {
    for (const EditRange& r : kEditRanges)
        if (r.word == word) return r;
    return kEditRanges[0];
}

// A whole decimal integer (blanks around it and a leading sign allowed).
std::optional<int64_t> Integer(const std::string& text) {
    // Only spaces are trimmed; a tab makes the text invalid. Empty or all-blank text gives no
    // value.
    const size_t begin = text.find_first_not_of(' ');
    const size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos) return std::nullopt;
    const std::string t = text.substr(begin, end - begin + 1);
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    // Refuses a lone sign, and more than ten digits, leading zeros included and the sign not
    // counted. Ten digits fit easily in 64 bits, so strtoll below cannot overflow.
    if (i == t.size() || t.size() - i > 10) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return std::nullopt;
    return std::strtoll(t.c_str(), nullptr, 10);
}

}  // namespace

// The list has eleven entries, so its last index is 10. The order matters wherever an entry is
// chosen by its index.
const std::vector<std::string>& CSettingsExtendedParmsPage::MoneyOrderTypes() {
    static const std::vector<std::string> types = {"WESTERN UNION",
                                                   "MONEY GRAM TALL",
                                                   "MONEY GRAM TINY",
                                                   "POSTAL",
                                                   "CASHLAND",
                                                   "CUSTOM 1",
                                                   "CUSTOM 2",
                                                   "CUSTOM 3",
                                                   "CUSTOM 4",
                                                   "CUSTOM 5",
                                                   "GET DOC TYPE FROM MICR"};
    return types;
}

const std::string& CSettingsExtendedParmsPage::HelpText() {
    // The text is joined once, on the first call, and every line including the last ends in CR LF.
    // The last two literals have no comma between them and form one line.
    static const std::string text = [] {
        const char* lines[] = {
            "EXTENDED PARAMETERS MINI-HELP",
            "",
            "\"Auto-Orientation\" requires:",
            " - MicrFont: E13B+OCR or CMC7+OCR",
            "",
            "\"Auto-Deskew\" requires:",
            " - Image format: BMP, JPEG or G4",
            "",
            "\"Allow MICR with OCR only\" requires:",
            " - \"Auto-Orientation\" or \"Auto-Deskew\" enabled",
            " - MicrFont: E13B+OCR or CMC7+OCR",
            "When enabled the API could return only the OCR result of MICR codeline.",
            "",
            "\"MICR minimum length\" is used to help to detect:",
            " - document wrong orientation (upsidedown)",
            " - document skew",
            "The API check for a minumum number of chars in the codeline.",
            "",
            "\"MICR Maximum valid skew\" is expressed in tenth of degrees. (e.g. 15 means 1.5\u00b0)",
            "When the document skew is greater than this value and \"Allow MICR with OCR only\" is enabled,",
            "the API returns the OCR results of the MICR codeline.",
            "",
            "\"UV Image Brightness\" is expressed in percentage, in the range 0 to 200,",
            "where 100 will preserve original brightness.",
            "",
            "\"UV Image Contrast\" is expressed in percentage, in the range 0 to 200,",
            "where 100 will preserve original contrast.",
            "",
            "\"UV Image Background Removal\" sets fraction of the dark areas to suppress.",
            "Values are in percentage, in the range 1 to 100. Set to -1 (4294967295) to use the mean image or 0 to "
            "disable.",
        };
        std::string all;
        for (const char* line : lines) all += std::string(line) + "\r\n";
        return all;
    }();
    return text;
}

CSettingsExtendedParmsPage::CSettingsExtendedParmsPage() {
    words_ = PageDefaultExtendedParms().words;
    ToControls();
}

void CSettingsExtendedParmsPage::TakeExtendedParms(const ExtendedParmsRecord& record) {
    words_ = record.words;
    // 11 lies one past the last index of MoneyOrderTypes, so it is taken as 10, the last entry.
    if (words_[14] == 11) words_[14] = 10;
    ToControls();
}

void CSettingsExtendedParmsPage::GiveExtendedParms(ExtendedParmsRecord& record) const {
    record.words = words_;
    const uint32_t removal = words_[12];
    // The comparison is unsigned, so 101 to 4294967294 are given back as 0, while -1, held as
    // 4294967295, passes. For example 250 becomes 0. Only the caller's record changes; the page
    // keeps its own word.
    if (removal > 100 && removal != 0xFFFFFFFFu) record.words[12] = 0;
}

// Overwrites whatever was typed or ticked but not yet stored by OnKillActive. Any nonzero word
// ticks its box, and is stored as 1 later. The edits are written directly, not through SetEdit, so
// 4294967295 in word 12 is not cut to eight characters.
void CSettingsExtendedParmsPage::ToControls() {
    for (int w : kBoxWords) boxes_[static_cast<size_t>(w)] = words_[static_cast<size_t>(w)] != 0;
    for (int w : kEditWords) edits_[static_cast<size_t>(w)] = std::to_string(words_[static_cast<size_t>(w)]);
}

void CSettingsExtendedParmsPage::SetEdit(int word, const std::string& text) {
    edits_[static_cast<size_t>(word)] = text.substr(0, RangeOf(word).limit);
}

void CSettingsExtendedParmsPage::OnInitDialog() {
    visibility_ = Visibility{};
    if (deviceType_ >= 3 && deviceType_ <= 6) {
        // The values are positional, so they depend on the member order of Visibility.
        visibility_ = Visibility{false, false, false, false, false, false, false, true};
    } else if (deviceType_ == 0 || deviceType_ == 1) {
        visibility_.veryLongDocument = false;
    }
    // The UV controls stay hidden until OnShow sets them from uv_, so OnShow has to run after
    // this.
    visibility_.uv = false;
    ToControls();
}

void CSettingsExtendedParmsPage::OnSetActive() {
    if (activeKind_) *activeKind_ = 4;
}

void CSettingsExtendedParmsPage::OnShow() {
    const bool moneyOrder = deviceType_ == 0 || deviceType_ == 1 || deviceType_ == 7;
    visibility_.moneyOrder = moneyOrder;
    moneyOrderList_ = moneyOrder ? MoneyOrderTypes() : std::vector<std::string>{};
    // Each list is a leading part of 100, 200, 300, 600, so an index means the same resolution in
    // all of them, as ResolutionIndex and ResolutionOf expect.
    if (deviceType_ == 0) resolutions_ = {"100", "200"};
    else if (deviceType_ == 4 || deviceType_ == 5) resolutions_ = {"100", "200", "300", "600"};
    else resolutions_ = {"100", "200", "300"};
    visibility_.uv = uv_;
}

// A value outside the four known ones selects index 1, which is 200; 240 does so, for example.
int CSettingsExtendedParmsPage::ResolutionIndex(uint32_t dpi) {
    switch (dpi) {
        case 100: return 0;
        case 300: return 2;
        case 600: return 3;
        default: return 1;
    }
}

// The inverse of ResolutionIndex. An index outside the list, such as -1, gives 200.
uint32_t CSettingsExtendedParmsPage::ResolutionOf(int index) {
    switch (index) {
        case 0: return 100;
        case 2: return 300;
        case 3: return 600;
        default: return 200;
    }
}

// Returns the message for the first bad edit in table order, or nothing when the page has been
// stored. A skew of 9 in word 5 gives "Enter an integer between 10 and 50."
std::optional<std::string> CSettingsExtendedParmsPage::OnKillActive() {
    // The work is done on a copy, so a failed check leaves words_ untouched. Words with neither an
    // edit nor a box keep their values.
    std::array<uint32_t, kExtendedWords> words = words_;
    for (const EditRange& r : kEditRanges) {
        const std::optional<int64_t> v = Integer(edits_[static_cast<size_t>(r.word)]);
        if (!v) return std::string("Enter an integer.");
        if (*v < r.low || *v > r.high)
            return "Enter an integer between " + std::to_string(r.low) + " and " + std::to_string(r.high) + ".";
        // The cast wraps modulo 2^32, so -1 in word 12 is stored as 4294967295, the value
        // GiveExtendedParms lets through.
        words[static_cast<size_t>(r.word)] = static_cast<uint32_t>(*v);
    }
    for (int w : kBoxWords) words[static_cast<size_t>(w)] = boxes_[static_cast<size_t>(w)] ? 1 : 0;
    words_ = words;
    return std::nullopt;
}

}  // namespace demo
