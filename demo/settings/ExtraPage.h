// The settings sheet's Extras page without widgets: the PDF of the device page's document
// images, the receipt printer's fields, and the ink-jet printer's cartridge and drops counter.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "model/DeviceApi.h"
#include "model/DocumentTree.h"
#include "settings/FileDialog.h"
#include "settings/SettingsSheet.h"

namespace demo {

class CSettingsExtraPage {
public:
    // The "Include Cheques", "Include Rigid Cards" and "Include Pages" boxes.
    struct Box {
        bool checked = false;
        bool enabled = false;
    };
    // The receipt printer's edits and boxes as the page shows them.
    struct Receipt {
        std::string institution, branch, account, amount, transaction, teller;
        std::array<bool, 5> flags{};  // CheckID, MICR, OCR, FrontImg, RearImg
    };

    void SetApi(DeviceApi* api) { api_ = api; }
    void SetTree(const CDocumentTree* tree) { tree_ = tree; }
    void SetFeatures(const DeviceFeatureRecord& features) { features_ = features; }
    void SetChequeBlock(DocKindSettings* block) { block_ = block; }
    void SetActiveKind(int* cell) { activeKind_ = cell; }

    void OnInitDialog();
    void OnSetActive() {
        if (activeKind_) *activeKind_ = 5;
    }
    // The receipt fields go into the cheque block; a number field that does not hold a number
    // keeps the block's value, and the message says so.
    std::optional<std::string> OnKillActive();

    const std::array<Box, 3>& IncludeBoxes() const { return include_; }
    void CheckInclude(int box, bool checked) { include_[static_cast<size_t>(box)].checked = checked; }
    bool FitPage() const { return fitPage_; }
    void SetFitPage(bool fit) { fitPage_ = fit; }
    bool ReceiptShown() const { return receiptShown_; }
    bool PrinterShown() const { return printerShown_; }
    Receipt& ReceiptFields() { return receipt_; }
    const std::string& PrinterInfo() const { return printerInfo_; }
    bool ResetEnabled() const { return resetEnabled_; }

    // "Reset drops": asks, resets, shows the new figures or says it failed.
    void ResetDrops();
    // "Create PDF": asks for the file, writes the images of every document of the tree.
    void CreatePdf(const FileDialog& dialog);

private:
    void ShowPrinterInfo();
    int32_t DeviceCode() const { return block_ ? block_->DeviceCode : -1; }
    uint32_t DeviceId() const { return block_ ? static_cast<uint32_t>(block_->DeviceId) : 0; }

    DeviceApi* api_ = nullptr;
    const CDocumentTree* tree_ = nullptr;
    DeviceFeatureRecord features_{};
    DocKindSettings* block_ = nullptr;
    int* activeKind_ = nullptr;
    std::array<Box, 3> include_{};
    bool fitPage_ = false;
    bool receiptShown_ = true;
    bool printerShown_ = true;
    Receipt receipt_;
    std::string printerInfo_;
    bool resetEnabled_ = false;
};

}  // namespace demo
