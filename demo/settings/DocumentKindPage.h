// A document-kind page of the settings sheet without widgets (Checks, Rigid Documents, Full
// Pages, by its policy): the MICR group, the four image groups with their format, resolution,
// quality and multipage controls and the rule that both images of a side come from one scan,
// the brightness and contrast, franking, feeding and pocketing, and the printing group. It
// stores its controls into a record and the kind's block, and shows a record loaded from a
// parameter file.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "settings/KindPolicy.h"
#include "settings/PrinterFont.h"
#include "settings/SettingsSheet.h"

namespace demo {

class CDocumentKindPage : public DocumentKindPage {
public:
    static constexpr int kImages = 4;  // front 1, front 2, rear 1, rear 2
    struct Quality {
        std::string label = "- - -";
        int minimum = 0, maximum = 0, position = 0;
        bool enabled = false;
    };
    struct Box {
        bool checked = false;
        bool enabled = false;
    };
    struct Image {
        std::vector<uint32_t> formats;      // the "Format" list, as codes
        uint32_t format = 0;                // the selected code
        std::vector<uint32_t> resolutions;  // the "Resolution" list
        int resolution = -1;                // its selected entry, -1 none
        bool paging = false;                // "Add to Multipage"
        Quality quality;
        bool enabled = false;      // resolution, multipage and quality controls
        bool groupEnabled = true;  // the side has a camera
        bool tip = false;          // the MICR tool-tip of a front image's lists is active
    };
    struct Adjustments {
        bool active = false;
        int brightness = 0, contrast = 0;
    };
    struct Micr {
        bool available = false;  // a MICR or OCR reader
        bool enabled = false;    // its controls
        bool checked = false;    // "Enable MICR"
        std::vector<std::string> fonts;
        int font = -1;
        int spaces = 0;
        bool saveSamples = false, stopOnReject = false, glyptor = false;
    };
    struct Franking {
        Box request, vesk, skipRejected;
        std::array<Box, 2> franked;    // "1st/2nd Front Image Franked"
        bool controlsEnabled = false;  // alignment, position
        bool rotationsEnabled = false;
        bool rotationsShown = true;  // on the Lorix models with franking only
        int alignment = 0;           // 0 leading, 1 trailing
        int position = 10, rotations = 1;
    };
    struct Printing {
        bool present = false;
        Box enable, pirella, virtualBox, multiArea, r1Capture, r2Capture;
        int alignment = 0;             // 0 leading, 1 trailing
        int quality = 1;               // 0 HighQ, 1 Normal, 2 Draft
        std::string text, bitmapPath;  // of the printing mode shown
        int textPosition = 0, bitmapPosition = 0, textArea = 0, bitmapArea = 0;
        bool addCount = false;
        int requiredLines = 1, requiredHeight = 12;
        std::string fontText = "API default";
        // What shows of the group by the printer and the mode: the virtual endorsement has
        // areas, the printers positions.
        bool alignmentShown = false, qualityShown = false, multiAreaShown = false, bitmapShown = false;
        bool areasShown = false;
        bool cleanEnabled = false;
        bool singleAreaEnabled = false;  // text, bitmap, positions, areas, font, alignment, quality
    };
    // The tool-tip of the front lists on a scanner whose MICR reading takes the true colours.
    static constexpr const char* kTrueColourTip = "MICR is ON and FRK is OFF => True Color and 600 DPI are disabled";

    explicit CDocumentKindPage(const KindPolicy& policy);

    // What the sheet hands over.
    void TakeFeatureRecord(const DeviceFeatureRecord& features) { features_ = features; }
    void SetActiveKind(int* cell) { activeKind_ = cell; }
    void SetParameterRecord(_DeviceParameters* record) { record_ = record; }
    void SetSettingsBlock(DocKindSettings* block) { block_ = block; }
    void SetChequeBlock(DocKindSettings* block) { cheques_ = block; }
    // The device's API, for "Clean".
    void SetApi(DeviceApi* api) { api_ = api; }
    // The screen's vertical pixels per inch, for the font's size in points.
    void SetScreenResolution(int dpi) { dpi_ = dpi; }

    void OnInitDialog();
    void OnSetActive();
    // Leaving the page stores it; it is never refused.
    bool OnKillActive();
    void StoreParameters(_DeviceParameters& record) override;
    void ShowParameters(const _DeviceParameters& record) override;

    const KindPolicy& Policy() const { return policy_; }
    const Image& ImageGroup(int image) const { return images_[static_cast<size_t>(image)]; }
    std::vector<std::string> FormatNames(int image) const;
    const Adjustments& Side(int side) const { return sides_[static_cast<size_t>(side)]; }
    const Micr& MicrGroup() const { return micr_; }
    const Franking& FrankingGroup() const { return franking_; }
    const Printing& PrintingGroup() const { return printing_; }
    std::array<Box, 3> PdfBoxes() const { return pdf_; }  // front 1, rear 1, MICR
    bool FeedingModeShown() const { return feedingShown_; }
    const std::vector<std::string>& PocketingList() const { return pocketingList_; }
    bool PocketingShown() const { return pocketingShown_; }
    int Pocketing() const { return pocketing_; }
    int FeedingMode() const { return feedingMode_; }
    bool OneDoc() const { return oneDoc_; }

    // The controls without rules of their own, for the view to set.
    Micr& MicrControls() { return micr_; }
    Franking& FrankingControls() { return franking_; }
    Printing& PrintingControls() { return printing_; }

    // The user's changes.
    void ChooseFormat(int image, int index);
    void ChooseResolution(int image, int index);
    void SetPaging(int image, bool on) { images_[static_cast<size_t>(image)].paging = on; }
    void SetQualityPosition(int image, int position);
    void SetBrightness(int side, int value);
    void SetContrast(int side, int value);
    void ClickEnableMicr(bool checked);
    void ChooseMicrFont(int index);
    void ClickEnableFranking(bool checked);
    void ClickFranked(int image, bool checked);
    void ClickVesk(bool checked);
    void ClickSkipRejected(bool checked);
    void ClickPdf(int box, bool checked);
    void ChoosePocketing(int index);
    void SetOneDoc(bool on) { oneDoc_ = on; }
    void ChooseFeedingMode(int index) { feedingMode_ = index; }
    void ClickEnablePrinting(bool checked);
    void ClickMultiArea(bool checked);
    void ClickVirtual(bool checked);
    // The print text as typed; the single-line printer takes one line (the message says so).
    void EditPrintText(const std::string& text);
    // "...": the chosen bitmap is taken only when the printer can print it.
    bool ChooseBitmap(const std::string& path);
    // "Font...": what the font dialog offers (the single-line printer prints 8 to 12 points
    // without effects), and the font chosen in it, which goes into the block at once.
    PrinterFontLimits FontLimits() const;
    void ChoosePrinterFont(const LOGFONTA& font, int32_t colour);
    // "Clean": the printer head is serviced; the result stays with the API's error functions.
    void OnClean();

    // "Manage Snippets ...": the record's entries and the block's words into the editor, and
    // back after its OK.
    void SnippetsToEditor(class CSettingsSnippetsPage& editor) const;
    void SnippetsFromEditor(const class CSettingsSnippetsPage& editor);

private:
    uint32_t Feature(int index) const { return features_[static_cast<size_t>(index)]; }
    bool Front(int image) const { return image < 2; }
    int Partner(int image) const { return image ^ 1; }
    bool SideHasCamera(int image) const;
    bool TrueColourOffered(int image) const;
    std::vector<uint32_t> InitialFormats(int image) const;
    std::vector<uint32_t> PartnerFormats(int image, uint32_t set) const;
    std::vector<uint32_t> Resolutions(int image) const;
    void ApplyQuality(int image, uint32_t code);
    void SetImageFormat(int image, uint32_t code);
    void AfterFormatChoice(int image);
    void SetSideActive(int side, bool active);
    void ShowImages(const _DeviceParameters& record);
    void ShowMicr(const _DeviceParameters& record);
    void ShowFranking(int32_t request);
    void ApplyFrankingState(int32_t v);
    void RecheckTrueColour(int image, bool micrMode);
    void ShowPrinting(uint32_t word);
    void ApplyPrintingVisibility();
    // Enables the controls of single-area printing (and "Pirella" and "Virtual" by them).
    void ApplySingleAreaControls(bool on);
    void ShowPrintingTexts();
    void StorePrintingTexts(DocKindSettings& block) const;
    void CopyChequeSettings();
    // The device type of the cheque block, which every kind shares.
    int32_t DeviceType() const { return cheques_ ? cheques_->DeviceCode : block_ ? block_->DeviceCode : 0; }

    const KindPolicy& policy_;
    DeviceFeatureRecord features_{};
    int* activeKind_ = nullptr;
    _DeviceParameters* record_ = nullptr;
    DocKindSettings* block_ = nullptr;
    DocKindSettings* cheques_ = nullptr;
    DeviceApi* api_ = nullptr;
    int dpi_ = 96;
    std::array<Image, kImages> images_;
    std::array<Adjustments, 2> sides_;
    std::array<bool, 2> frankedFlags_{};
    Micr micr_;
    Franking franking_;
    Printing printing_;
    std::array<Box, 3> pdf_{};
    bool feedingShown_ = false;
    bool pocketingShown_ = false;
    std::vector<std::string> pocketingList_;
    int pocketing_ = 0;
    int feedingMode_ = 1;
    bool oneDoc_ = false;
};

}  // namespace demo
