// The Extras page.
#include "settings/ExtraPage.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "model/DeviceFeatures.h"
#include "platform/user_prompt.h"
#include "settings/ExtrasPdf.h"
#include "settings/PrinterSetup.h"

namespace demo {

namespace {

// Exchanges the receipt fields with the cheque block, shows the printer's state and starts the
// PDF. The block's device code decides in OnInitDialog which boxes are ticked, which groups show
// and whether the receipt fields are filled, so the setters must have run before it. OnKillActive
// writes the receipt fields back under the same codes. ShowPrinterInfo reads cartridge and drop
// figures from the device, at opening and again after a reset. Block, API and tree are held as
// plain pointers and are tested for null before use.
bool OneOf(int32_t code, std::initializer_list<int32_t> codes) {
    for (int32_t c : codes)
        if (c == code) return true;
    return false;
}

// A whole decimal number of 32 bits (blanks around it allowed).
std::optional<int32_t> WholeNumber(const std::string& text) {
    char* end = nullptr;
    // strtoll skips leading blanks and the loop below skips trailing ones, so " 42 " gives 42 and
    // "12a" stops at the "a". Values beyond 64 bits are clamped by strtoll, and the 32-bit range
    // test then refuses them, as it does 2147483648.
    const long long v = std::strtoll(text.c_str(), &end, 10);
    while (end && *end == ' ') ++end;
    if (text.empty() || !end || *end || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<float> Amount(const std::string& text) {
    char* end = nullptr;
    // The decimal sign is that of the C locale in force; any other character left after the number
    // refuses the text.
    const float v = std::strtof(text.c_str(), &end);
    while (end && *end == ' ') ++end;
    if (text.empty() || !end || *end) return std::nullopt;
    return v;
}

}  // namespace

void CSettingsExtraPage::OnInitDialog() {
    const int32_t code = DeviceCode();
    // Start state: box 2 enabled but unticked, which code 1 and a missing block (-1) keep. Code 3
    // ends with all three ticked, code 6 with boxes 0 and 1, code 0 with box 0 alone.
    include_ = {};
    include_[2].enabled = true;
    fitPage_ = false;
    if (OneOf(code, {0, 2, 3, 4, 5, 6})) include_[0] = {true, true};
    if (OneOf(code, {3, 4, 6})) include_[1] = {true, true};
    if (OneOf(code, {3, 4})) include_[2] = {true, true};
    if (OneOf(code, {0, 2, 5, 6})) include_[2] = {false, false};

    receiptShown_ = !OneOf(code, {3, 4, 6});
    // This list must match the one in OnKillActive: a code found only there would write fields
    // that were never filled over the block's values.
    if (block_ && OneOf(code, {0, 1, 5, 7})) {
        const DocKindSettings& b = *block_;
        receipt_ = {TextOf(b.Institution),
                    std::to_string(b.Branch),
                    std::to_string(b.Account),
                    CPrinterSetup::AmountText(b.Amount),
                    std::to_string(b.Transaction),
                    TextOf(b.Teller),
                    {b.CheckID != 0, b.MICR != 0, b.OCR != 0, b.FrontImg != 0, b.RearImg != 0}};
    }
    printerShown_ = !OneOf(code, {3, 5, 6});
    ShowPrinterInfo();
}

void CSettingsExtraPage::ShowPrinterInfo() {
    const uint32_t type = features_[FeatPrinterType];
    const uint32_t lines = features_[FeatPrinterLines];
    char text[128];
    if (type == 1) std::snprintf(text, sizeof text, "Printer: SINGLE LINE - 1/8 inch - 96 dpi");
    else if (type == 2 && lines)
        std::snprintf(text, sizeof text, "Printer: QVT MULTILINE - 1/2 inch - 200 dpi - %u lines", lines);
    else if (type == 2)
        std::snprintf(text, sizeof text, "Printer: QVT MULTILINE - 1/2 inch - 200 dpi - unlimited lines");
    else std::snprintf(text, sizeof text, "Printer: DISABLED");
    // Copied out here because the buffer is used again for the cartridge and drops lines.
    printerInfo_ = text;
    if (type != 0 && api_) {
        int present = 0;
        uint32_t cartridge = 0;
        if (api_->GetPrinterCartridgeInfo(DeviceId(), &present, &cartridge)) {
            // The ID is shown for type 2 alone; type 1 says just whether a cartridge is there.
            if (present && type == 2) std::snprintf(text, sizeof text, "Cartridge: DETECTED (ID 0x%08X)", cartridge);
            else std::snprintf(text, sizeof text, present ? "Cartridge: DETECTED" : "Cartridge: NOT PRESENT");
            printerInfo_ += std::string("\r\n") + text;
        }
        uint32_t drops = 0;
        if (api_->ReadPrinterDropsCounter(DeviceId(), &drops)) {
            std::snprintf(text, sizeof text, "DROPS COUNTER: %u", drops);
            printerInfo_ += std::string("\r\n") + text;
        }
        resetEnabled_ = true;
    }
}

void CSettingsExtraPage::ResetDrops() {
    // The button stays off while the message boxes are open, so a second reset cannot start
    // meanwhile.
    resetEnabled_ = false;
    if (MessageBox(nullptr, "Would you like to reset the printer drops counter?\nYES to reset, NO to cancel",
                   "Printer Settings", MB_YESNO | MB_ICONQUESTION) == IDYES) {
        if (api_ && api_->ResetPrinterDropsCounter(DeviceId())) ShowPrinterInfo();
        else MessageBox(nullptr, "Reset failed!", "Printer Settings", MB_OK);
    }
    resetEnabled_ = true;
}

std::optional<std::string> CSettingsExtraPage::OnKillActive() {
    // Quirn pages print receipts too: their fields are kept as well.
    if (!block_ || !OneOf(DeviceCode(), {0, 1, 5, 7})) return std::nullopt;
    DocKindSettings& b = *block_;
    // snprintf cuts the text to the field's size and always ends it with a zero.
    std::snprintf(b.Institution, sizeof b.Institution, "%s", receipt_.institution.substr(0, 999).c_str());
    std::snprintf(b.Teller, sizeof b.Teller, "%s", receipt_.teller.substr(0, 999).c_str());
    std::string refused;
    const std::pair<const std::string*, int32_t*> numbers[] = {
        {&receipt_.branch, &b.Branch}, {&receipt_.account, &b.Account}, {&receipt_.transaction, &b.Transaction}};
    for (auto [text, field] : numbers) {
        // Good numbers are stored even when others are refused. Branch "12a" keeps the old branch
        // and adds "12a" in quotes to the message, while a valid account still goes in.
        if (const auto v = WholeNumber(*text)) *field = *v;
        else refused += (refused.empty() ? "" : ", ") + ("\"" + *text + "\"");
    }
    if (const auto v = Amount(receipt_.amount)) b.Amount = *v;
    else refused += (refused.empty() ? "" : ", ") + ("\"" + receipt_.amount + "\"");
    // Same order as the flags filled in OnInitDialog; the two are matched by position.
    int32_t* flags[] = {&b.CheckID, &b.MICR, &b.OCR, &b.FrontImg, &b.RearImg};
    for (size_t i = 0; i < receipt_.flags.size(); ++i) *flags[i] = receipt_.flags[i] ? 1 : 0;
    if (refused.empty()) return std::nullopt;
    return "Not a number: " + refused + ". The receipt keeps its previous value there.";
}

void CSettingsExtraPage::CreatePdf(const FileDialog& dialog) {
    if (!include_[0].checked && !include_[1].checked && !include_[2].checked) {
        MessageBox(nullptr, "No doc type selected", CSettingsSheet::kTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    FileDialogRequest request;
    request.save = true;
    request.fileName = "Corvan.pdf";
    request.filter = "PDF files(*.pdf)";
    request.extension = "pdf";
    // Calling an empty std::function would throw, so a missing dialog counts as Cancel.
    const std::optional<std::string> path = dialog ? dialog(request) : std::nullopt;
    if (!path) return;
    // Without a tree the list is empty, and MakeExtrasPdf answers with "No PDF file created".
    const ExtrasPdfResult result =
        MakeExtrasPdf(tree_ ? CollectTreeImages(*tree_) : std::vector<TreeImage>{}, *path, fitPage_);
    for (const auto& m : result.messages) MessageBox(nullptr, m.text.c_str(), CSettingsSheet::kTitle, MB_OK | m.icon);
}

}  // namespace demo
