// The document-kind pages' model.
#include "settings/DocumentKindPage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "model/DeviceFeatures.h"
#include "model/ImageFormats.h"
#include "platform/user_prompt.h"
#include "settings/LineBreaks.h"
#include "settings/PrintBitmap.h"
#include "settings/SnippetsPage.h"

namespace demo {

namespace {

// Turns the device's features, a _DeviceParameters record and a DocKindSettings block into the
// state of one document kind's controls, and that state back into both. OnInitDialog must run
// first, since it settles what the device offers; OnSetActive or ShowParameters then fills the
// controls, MICR before images and images before franking, because each step reads the one before.
// The Click, Choose and Set methods keep dependent controls in step, and StoreParameters packs the
// result. The two images of a side limit each other's formats through CutBy, and policy_ decides
// which parts a kind has and whether changes also go straight to the cheque block.
constexpr uint32_t kFranked = 1u << 16;
// This flag and kFranked share an image's Format word with the format code: code 2 with kPrinted
// is 0x40002, with kFranked 0x10002.
constexpr uint32_t kPrinted = 1u << 18;

// The MICR fonts by code; any other code reads as "E13B".
const char* MicrFontName(uint32_t code) {
    switch (code) {
        case 0: return "CMC7";
        case 2: return "AUTO";
        case 3: return "E13B OCR";
        case 4: return "CMC7 OCR";
        case 5: return "AUTO OCR";
        default: return "E13B";
    }
}

// The position in the array is the code, so the order must agree with the cases of MicrFontName:
// "AUTO OCR" is 5. An unknown name gives 1, the code of "E13B".
uint32_t MicrFontCode(const std::string& name) {
    const char* names[] = {"CMC7", "E13B", "AUTO", "E13B OCR", "CMC7 OCR", "AUTO OCR"};
    for (uint32_t code = 0; code < 6; ++code)
        if (name == names[code]) return code;
    return 1;
}

// These are the codes InitialFormats adds and PartnerFormats takes out and puts back for true
// colour; the three lists have to agree.
bool IsTrueColour(uint32_t code) { return (code >= 10 && code <= 14) || code == 25; }

// Decides whether an image's "Add to PDF" box can be used: code 2 enables it, while 1 and 4 fall
// to the default and leave it disabled.
bool PdfFormat(uint32_t code) {
    switch (code) {
        case 2:
        case 3:
        case 5:
        case 6:
        case 10:
        case 11:
        case 23:
        case 24:
        case 25: return true;
        default: return false;
    }
}

// Both ends are included: Range(5, 9) gives 5, 6, 7, 8 and 9.
std::set<uint32_t> Range(uint32_t first, uint32_t last) {
    std::set<uint32_t> codes;
    for (uint32_t c = first; c <= last; ++c) codes.insert(c);
    return codes;
}

// What setting `code` on one image removes from its partner's set.
std::set<uint32_t> CutBy(uint32_t code, bool nativeKeepsTrueColour) {
    // The same four codes InitialFormats offers for UV.
    const std::set<uint32_t> uv = {17, 20, 21, 22};
    // The first set is taken by value, so the union is built on a copy and calls can be nested.
    auto with = [](std::set<uint32_t> a, const std::set<uint32_t>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // The order of the tests matters, as the first that matches returns. None of the cuts holds 0,
    // 2, 3 or 23, so those four stay open to the partner whatever is chosen.
    if (code == 1) return {7, 8, 9, 15};
    // Leaves the partner 0, 1, 2, 3, 4 and 23. When the policy keeps true colour, code 4 goes on
    // to the next test instead.
    if (code == 4 && !nativeKeepsTrueColour) return with(with(Range(5, 15), uv), {24, 25});
    // Leaves the basic codes together with 10 to 14 and 25, so both images of the side can be true
    // colour.
    if (code == 4 || IsTrueColour(code)) return with(with(Range(5, 9), uv), {15, 24});
    // Native code 4 and true colour go, while 5, 6 and 24 stay available beside each other.
    if (code == 5 || code == 6 || code == 24) return with(with(with(Range(7, 15), uv), {4, 25}), {});
    // Of 7, 8 and 9 a side can use only one at a time: choosing 8 leaves the partner at most 0, 2,
    // 3, 8 and 23.
    if (code >= 7 && code <= 9) {
        std::set<uint32_t> cut = with(with(with(Range(4, 6), Range(10, 15)), uv), {1, 24, 25});
        for (uint32_t colour = 7; colour <= 9; ++colour)
            if (colour != code) cut.insert(colour);
        return cut;
    }
    // Cuts like the codes 7 to 9 do, and leaves 15 itself: the partner keeps at most 0, 2, 3, 15
    // and 23.
    if (code == 15) return with(with(Range(4, 14), uv), {1, 24, 25});
    // A UV code leaves the other UV codes and 0 to 3 and 23.
    if (uv.count(code)) return with(Range(4, 15), {24, 25});
    return {};
}

// The number of lines of a text (CR LF or LF ending each but the last).
bool MoreThanOneLine(const std::string& text) { return text.find('\n') != std::string::npos; }

// CR and LF are dropped without a blank in their place, so "AB", CR LF, "CD" becomes "ABCD".
std::string WithoutLineBreaks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// Takes at most N - 1 characters so that the terminator always fits: a field of 2000 holds 1999.
// The "%s" format keeps percent signs in the user's text from being read as conversions.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.substr(0, N - 1).c_str());
}

}  // namespace

CDocumentKindPage::CDocumentKindPage(const KindPolicy& policy) : policy_(policy) {}

// The names are in the order of the image's formats, which makes a position in this list the index
// ChooseFormat expects.
std::vector<std::string> CDocumentKindPage::FormatNames(int image) const {
    std::vector<std::string> names;
    for (uint32_t code : images_[static_cast<size_t>(image)].formats) names.push_back(FormatName(code));
    return names;
}

// Takes an image number, not a side: 0 and 1 are the front images, 2 and 3 the rear ones. Code
// that has a side passes side * 2.
bool CDocumentKindPage::SideHasCamera(int image) const {
    return Feature(Front(image) ? FeatImageFront : FeatImageRear) != 0;
}

// The device feature is required in every case. Under the policy's restriction type 7 has no true
// colour at all, and type 4 loses it on a front image while MICR reading is on, unless that image
// is franked.
bool CDocumentKindPage::TrueColourOffered(int image) const {
    if (!Feature(Front(image) ? FeatFrontTrueColour : FeatRearTrueColour)) return false;
    if (!policy_.trueColourRestricted) return true;
    if (DeviceType() == 7) return false;
    // Reads micr_.checked and the franked flags, so both have to be set before any format list is
    // built.
    return !(Front(image) && DeviceType() == 4 && micr_.checked && !frankedFlags_[static_cast<size_t>(image)]);
}

// Builds an image's list before its partner narrows it. Entry 0 is the code for no format and has
// to stay first, because the franking code compares an image's format with the first entry to see
// whether it has one.
std::vector<uint32_t> CDocumentKindPage::InitialFormats(int image) const {
    const bool front = Front(image);
    std::vector<uint32_t> codes = {0, 1, 2, 23, 3, 4};
    if (Feature(front ? FeatFrontFastColour : FeatRearFastColour)) codes.insert(codes.end(), {5, 6, 24});
    if (Feature(front ? FeatFrontFastDropout : FeatRearFastDropout)) codes.insert(codes.end(), {7, 8, 9});
    if (TrueColourOffered(image)) codes.insert(codes.end(), {10, 11, 25, 12, 13, 14});
    if (Feature(front ? FeatFrontFastDropoutIr : FeatRearFastDropoutIr)) codes.push_back(15);
    if (policy_.uv && Feature(front ? FeatFrontUv : FeatRearUv)) codes.insert(codes.end(), {17, 20, 21, 22});
    return codes;
}

// The partner's list after `image` was set to `code`: the side's availability set less the
// cut, in code order.
std::vector<uint32_t> CDocumentKindPage::PartnerFormats(int image, uint32_t code) const {
    const int partner = Partner(image);
    std::set<uint32_t> set = {0, 1, 2, 3, 4, 23};
    for (uint32_t c : InitialFormats(partner)) set.insert(c);
    // True colour is judged with the franked flag of the image just set.
    for (uint32_t c : {10u, 11u, 12u, 13u, 14u, 25u}) set.erase(c);
    if (TrueColourOffered(image) && Feature(Front(image) ? FeatFrontTrueColour : FeatRearTrueColour))
        set.insert({10, 11, 12, 13, 14, 25});
    for (uint32_t c : CutBy(code, policy_.nativeKeepsTrueColour)) set.erase(c);
    // The set iterates in ascending order, so 23 now follows 15 and not 2 as in InitialFormats.
    // Code 0 is never cut and therefore still comes first.
    return {set.begin(), set.end()};
}

// The feature gives the highest resolution, and the list holds the steps up to it: 300 gives 100,
// 200 and 300. A value without a case gives an empty list, and the image then has no resolution
// selected.
std::vector<uint32_t> CDocumentKindPage::Resolutions(int image) const {
    const bool front = Front(image);
    // The cards kind has feature words of its own for the resolution; the other kinds use the
    // general front and rear words.
    const int word = policy_.resolution == KindPolicy::Resolution::CardsDpi
                         ? (front ? FeatCardsFrontDpi : FeatCardsRearDpi)
                         : (front ? FeatFrontDpi : FeatRearDpi);
    switch (Feature(word)) {
        case 100: return {100};
        case 200: return {100, 200};
        case 300: return {100, 200, 300};
        case 600: {
            // Under the true-colour restriction's MICR condition a front image has no 600.
            const bool restricted = policy_.trueColourRestricted && front && DeviceType() == 4 && micr_.checked &&
                                    !frankedFlags_[static_cast<size_t>(image)];
            if (restricted) return {100, 200, 300};
            return {100, 200, 300, 600};
        }
        default: return {};
    }
}

// Picks the label, range and starting position of the quality control for a format. The position
// is reset on every call, even for an unchanged format, so a caller that wants to keep one must
// put it back afterwards.
void CDocumentKindPage::ApplyQuality(int image, uint32_t code) {
    Quality& q = images_[static_cast<size_t>(image)].quality;
    switch (code) {
        case 2:
        case 6:
        case 11:
        case 17:
        case 20: q = {"JPEG Quality", 1, 99, 75, true}; break;
        case 1:
        case 7:
        case 8:
        case 9:
        case 12:
        case 13:
        case 14:
        case 15:
        case 21:
        // Density starts at 2 on device type 7 when the policy asks for it, and at 4 otherwise.
        case 22: q = {"G4 Density", 1, 9, policy_.g4DensityByDevice && DeviceType() == 7 ? 2 : 4, true}; break;
        case 23:
        case 24:
        case 25: q = {"PNG Compression", 1, 9, 6, true}; break;
        // Codes without a case, such as 3, 5 and 10, have no quality to set, so the previous
        // format's label and range are dropped.
        default: q = Quality{}; break;
    }
}

// Reloads the side's brightness and contrast from this kind's block, or sets both to 0 when the
// side goes inactive or there is no block.
void CDocumentKindPage::SetSideActive(int side, bool active) {
    Adjustments& a = sides_[static_cast<size_t>(side)];
    a.active = active;
    a.brightness = active && block_ ? (side == 0 ? block_->FRONTBrightness : block_->REARBrightness) : 0;
    a.contrast = active && block_ ? (side == 0 ? block_->FRONTContrast : block_->REARContrast) : 0;
    // With write-through the cheque block follows at once, including the zeros of a side that has
    // just gone inactive.
    if (policy_.adjustmentsWriteThrough && cheques_) {
        (side == 0 ? cheques_->FRONTBrightness : cheques_->REARBrightness) = a.brightness;
        (side == 0 ? cheques_->FRONTContrast : cheques_->REARContrast) = a.contrast;
    }
}

// Sets one image's format and everything that depends on it: its quality control, the side's
// adjustments and the partner's list. PDF and franking boxes are not touched here; a change by the
// user also needs AfterFormatChoice.
void CDocumentKindPage::SetImageFormat(int image, uint32_t code) {
    code = FormatNumber(code);
    Image& img = images_[static_cast<size_t>(image)];
    // A code the list does not hold (or above 25) shows no format.
    img.format = std::find(img.formats.begin(), img.formats.end(), code) != img.formats.end() ? code : 0;
    ApplyQuality(image, img.format);
    img.enabled = img.format != 0;
    const int partner = Partner(image);
    // One image with a format is enough to keep the side's adjustments active, so clearing image 0
    // leaves them on while image 1 still has a format.
    const bool active = img.format != 0 || images_[static_cast<size_t>(partner)].format != 0;
    SetSideActive(Front(image) ? 0 : 1, active);
    // Both images of a side come from one scan: the partner's list follows (not while a front
    // image is franked).
    if (Front(image) && (frankedFlags_[0] || frankedFlags_[1]) && policy_.frankedImageFlag) return;
    Image& other = images_[static_cast<size_t>(partner)];
    other.formats = PartnerFormats(image, img.format);
    // The partner may hold a format that was just cut. With image 0 set to 7 and image 1 at 1, the
    // new list lacks 1 and image 1 falls back to its first entry, 0.
    if (std::find(other.formats.begin(), other.formats.end(), other.format) == other.formats.end()) {
        other.format = other.formats.empty() ? 0 : other.formats.front();
    }
}

// Brings the PDF and franked boxes in line with a format just chosen. It runs after
// SetImageFormat, whose result it reads; ShowImages leaves it out, so loading a record takes the
// PDF ticks from the block instead.
void CDocumentKindPage::AfterFormatChoice(int image) {
    const Image& img = images_[static_cast<size_t>(image)];
    // Only the first image of each side can go into the PDF: image 0 uses box 0 and image 2 box 1.
    // Box 2 belongs to the code line.
    if (policy_.pdf && (image == 0 || image == 2)) {
        Box& box = pdf_[image == 0 ? 0 : 1];
        if (PdfFormat(img.format)) {
            box.enabled = true;
        } else {
            // The tick is cleared in the block as well, otherwise the next ShowImages would bring
            // it back.
            box = {false, false};
            if (block_) (image == 0 ? block_->PdfFront : block_->PdfRear) = 0;
        }
    }
    if (policy_.franking != KindPolicy::Franking::None && Front(image)) {
        Box& franked = franking_.franked[static_cast<size_t>(image)];
        // The first entry is code 0, so an image without a format cannot be franked.
        const bool first = !img.formats.empty() && img.format == img.formats.front();
        if (franking_.request.checked && !first) {
            franked.enabled = true;
        } else {
            franked = {false, false};
            if (policy_.franking == KindPolicy::Franking::HiddenWriteThrough && cheques_)
                (image == 0 ? cheques_->FirstImage : cheques_->SecondImage) = 0;
        }
    }
}

// The index is a position in the image's own list, as FormatNames gives it. An index outside the
// list, such as -1 for no selection, changes nothing.
void CDocumentKindPage::ChooseFormat(int image, int index) {
    const Image& img = images_[static_cast<size_t>(image)];
    if (index < 0 || index >= static_cast<int>(img.formats.size())) return;
    SetImageFormat(image, img.formats[static_cast<size_t>(index)]);
    AfterFormatChoice(image);
}

// Unlike ChooseFormat this accepts -1, which stands for no resolution and is stored as 0.
void CDocumentKindPage::ChooseResolution(int image, int index) {
    Image& img = images_[static_cast<size_t>(image)];
    if (index < -1 || index >= static_cast<int>(img.resolutions.size())) return;
    img.resolution = index;
    if (!policy_.resolutionReappliesFormats) return;
    // A resolution change runs every image's format handler again: the qualities restart.
    for (int i = 0; i < kImages; ++i)
        if (SideHasCamera(i)) {
            // Setting the format it already has is enough to restart the quality: a JPEG position
            // of 60 goes back to 75.
            SetImageFormat(i, images_[static_cast<size_t>(i)].format);
            AfterFormatChoice(i);
        }
}

// A value outside the format's range is brought to the nearest end, so 120 on a JPEG format
// becomes 99. Without a quality control the call does nothing.
void CDocumentKindPage::SetQualityPosition(int image, int position) {
    Quality& q = images_[static_cast<size_t>(image)].quality;
    if (q.enabled) q.position = std::clamp(position, q.minimum, q.maximum);
}

// Ignored while the side is inactive, which keeps the zeros SetSideActive gave it. The value is
// held within -100 to 100 before it is passed on to the cheque block.
void CDocumentKindPage::SetBrightness(int side, int value) {
    Adjustments& a = sides_[static_cast<size_t>(side)];
    if (!a.active) return;
    a.brightness = std::clamp(value, -100, 100);
    if (policy_.adjustmentsWriteThrough && cheques_)
        (side == 0 ? cheques_->FRONTBrightness : cheques_->REARBrightness) = a.brightness;
}

// Same rule as for brightness: 150 becomes 100, and an inactive side ignores the call.
void CDocumentKindPage::SetContrast(int side, int value) {
    Adjustments& a = sides_[static_cast<size_t>(side)];
    if (!a.active) return;
    a.contrast = std::clamp(value, -100, 100);
    if (policy_.adjustmentsWriteThrough && cheques_)
        (side == 0 ? cheques_->FRONTContrast : cheques_->REARContrast) = a.contrast;
}

// Settles from the device's features alone what the page can offer. ShowMicr relies on
// micr_.available and ShowPrinting on printing_.present, so this has to run before either of them.
void CDocumentKindPage::OnInitDialog() {
    // MICR fonts the device reads.
    micr_ = Micr{};
    if (policy_.micr) {
        // The order here is the order of the list, not of the font codes, and fonts the device
        // lacks leave no gap. Without CMC7 position 0 is "E13B", whose code is 1, so conversions
        // must go through the name.
        const std::pair<int, const char*> fonts[] = {{FeatMicrCmc7, "CMC7"},
                                                     {FeatMicrE13b, "E13B"},
                                                     {FeatMicrAuto, "AUTO"},
                                                     {FeatGlyptorE13b, "E13B OCR"},
                                                     {FeatGlyptorCmc7, "CMC7 OCR"}};
        for (auto [feature, name] : fonts)
            if (Feature(feature)) micr_.fonts.push_back(name);
        // The automatic OCR choice needs both OCR fonts, as it has no feature of its own.
        if (Feature(FeatGlyptorE13b) && Feature(FeatGlyptorCmc7)) micr_.fonts.push_back("AUTO OCR");
        micr_.available = Feature(FeatMicrE13b) || Feature(FeatMicrCmc7) || Feature(FeatMicrAuto) ||
                          Feature(FeatGlyptorE13b) || Feature(FeatGlyptorCmc7);
    }
    for (int i = 0; i < kImages; ++i) images_[static_cast<size_t>(i)].groupEnabled = SideHasCamera(i);
    if (!SideHasCamera(0)) sides_[0] = Adjustments{};
    if (!SideHasCamera(2)) sides_[1] = Adjustments{};

    // Feeding and pocketing.
    const int32_t type = DeviceType();
    franking_.rotationsShown = !Feature(FeatFranking) || type == 1;
    feedingShown_ = false;
    pocketingShown_ = false;
    pocketingList_.clear();
    // The device type picks the list of pocketing choices, and the position in it is the stored
    // PocketingMode. The same number can therefore mean different things: 0 is "All Default" here
    // and "Pocket" for types 3 to 6. Only this branch asks for at least two pockets.
    if (type == 0 || type == 1 || type == 7) {
        feedingShown_ = policy_.feedingMode;
        if (policy_.pocketing && Feature(FeatPockets) >= 2) {
            pocketingShown_ = true;
            pocketingList_ = {"All Default", "All Reject", "Switch", "MICR Reject"};
        }
    } else if (type >= 3 && type <= 6 && policy_.pocketing) {
        pocketingShown_ = true;
        pocketingList_ = {"Pocket", "Return", "Switch"};
        if (policy_.returnRejected) pocketingList_.push_back("Return Rej");
    }

    // Printing: the heads' lines and bitmap height.
    printing_ = Printing{};
    // Types 3 and 6 count as having a printing section even when the device reports no printer
    // type.
    printing_.present = Feature(FeatPrinterType) != 0 || type == 3 || type == 6;
    if (Feature(FeatPrinterType) == 2) {
        printing_.requiredLines = static_cast<int>(Feature(FeatPrinterLines));
        // 25 for each line, so a head of 4 lines needs a bitmap 100 high. A multi-line printer
        // that reports no line count is also given 100.
        printing_.requiredHeight = Feature(FeatPrinterLines) ? 25 * static_cast<int>(Feature(FeatPrinterLines)) : 100;
    }
}

// Fills the MICR controls from the record. It can also write: an unreadable font is corrected in
// record_, and the code line's PDF setting is cleared in the block when MICR is off or
// unavailable.
void CDocumentKindPage::ShowMicr(const _DeviceParameters& record) {
    if (!policy_.micr) return;
    if (!micr_.available) {
        micr_.enabled = micr_.checked = false;
        pdf_[2] = {false, false};
        if (block_) block_->PdfCodeline = 0;
        return;
    }
    micr_.checked = record.MicrEnable != 0;
    micr_.enabled = micr_.checked;
    // The lookup goes by name because the list holds only the fonts the device reads. With a list
    // of "E13B" and "AUTO", a stored code 0 ("CMC7") is not found, so record_ gets 1 and position
    // 0 is selected.
    const auto font = std::find(micr_.fonts.begin(), micr_.fonts.end(), MicrFontName(record.MicrFont));
    if (font != micr_.fonts.end()) {
        micr_.font = static_cast<int>(font - micr_.fonts.begin());
    } else {
        // A stored font the device does not read becomes E13B.
        if (record_) record_->MicrFont = 1;
        const auto e13b = std::find(micr_.fonts.begin(), micr_.fonts.end(), "E13B");
        // Position -1 remains when the device does not read E13B either; StoreParameters then
        // leaves the record's font alone.
        micr_.font = e13b == micr_.fonts.end() ? -1 : static_cast<int>(e13b - micr_.fonts.begin());
    }
    micr_.spaces = static_cast<int>(record.MicrSpaces);
    micr_.saveSamples = record.MicrSaveSamples != 0;
    micr_.glyptor = block_ && block_->GlyptorFontOverride != 0;
    micr_.stopOnReject = block_ && block_->StopOnReject != 0;
    pdf_[2].enabled = micr_.checked;
    // There is no code line to add to the PDF without MICR reading, so the box is unticked and
    // disabled and the block cleared.
    if (!micr_.checked) {
        pdf_[2] = {false, false};
        if (block_) block_->PdfCodeline = 0;
    }
}

void CDocumentKindPage::ClickEnableMicr(bool checked) {
    if (!micr_.available) return;
    micr_.checked = checked;
    micr_.enabled = checked;
    pdf_[2].enabled = checked;
    if (!checked) {
        pdf_[2] = {false, false};
        if (block_) block_->PdfCodeline = 0;
    }
    // Whether a front image may have true colour depends on the MICR state, so both front images
    // are checked once micr_.checked holds the new value.
    RecheckTrueColour(0, true);
    RecheckTrueColour(1, true);
}

// The record takes the font's code at once, found by name because the position in the list is not
// the code.
void CDocumentKindPage::ChooseMicrFont(int index) {
    if (index < 0 || index >= static_cast<int>(micr_.fonts.size())) return;
    micr_.font = index;
    if (record_) record_->MicrFont = MicrFontCode(micr_.fonts[static_cast<size_t>(index)]);
}

// A front image cannot hold a true-colour format while MICR reading is on and the image is not
// franked.
void CDocumentKindPage::RecheckTrueColour(int image, bool micrMode) {
    if (!SideHasCamera(image)) return;
    // A MICR click passes micrMode true and leaves franked images as they are. A franking click
    // passes false and has nothing to check while MICR reading is off.
    if (micrMode && frankedFlags_[static_cast<size_t>(image)]) return;
    if (!micrMode && !micr_.checked) return;
    Image& img = images_[static_cast<size_t>(image)];
    if (micr_.checked && IsTrueColour(img.format)) {
        // Entry 0 is no format, so entry 1 is the first real one, normally code 1. The size test
        // covers a list with nothing else in it.
        if (img.formats.size() > 1) SetImageFormat(image, img.formats[1]);
        AfterFormatChoice(image);
        return;
    }
    // Setting the same format again lets the partner's list be rebuilt for the new state, but it
    // also resets the quality. The position is saved around the call, so a JPEG quality of 60 does
    // not jump to 75.
    const int position = img.quality.position;
    SetImageFormat(image, img.format);
    img.quality.position = position;
}

// Works through each side in passes. Both images need their full lists before either format is
// set, because SetImageFormat reads the partner's format and replaces its list. The second image
// can lose its format this way: with F1 at 7 and F2 at 4, setting 7 cuts 4, and F2 then shows no
// format.
void CDocumentKindPage::ShowImages(const _DeviceParameters& record) {
    const ImageSpec* specs[kImages] = {&record.ImgF1, &record.ImgF2, &record.ImgR1, &record.ImgR2};
    for (int first : {0, 2}) {
        if (!SideHasCamera(first)) continue;
        for (int image : {first, first + 1}) {
            Image& img = images_[static_cast<size_t>(image)];
            img.formats = InitialFormats(image);
            img.format = 0;
            // On a Tavik the MICR tip of a front image tells why its list has no true colour.
            img.tip = policy_.trueColourRestricted && Front(image) && DeviceType() == 4 && !TrueColourOffered(image);
            img.resolutions = Resolutions(image);
            // A stored resolution the device lacks, such as 600 where the list ends at 300,
            // selects nothing.
            const auto r = std::find(img.resolutions.begin(), img.resolutions.end(), specs[image]->Resolution);
            img.resolution = r == img.resolutions.end() ? -1 : static_cast<int>(r - img.resolutions.begin());
        }
        for (int image : {first, first + 1}) {
            Image& img = images_[static_cast<size_t>(image)];
            SetImageFormat(image, specs[image]->Format);
            img.paging = specs[image]->Paging != 0;
        }
        for (int image : {first, first + 1}) {
            Image& img = images_[static_cast<size_t>(image)];
            // The stored Comp replaces the default position SetImageFormat has just set, so it has
            // to come after it.
            if (img.quality.enabled) img.quality.position = static_cast<int>(specs[image]->Comp);
        }
        // On loading, the side's adjustments are shown even when neither image has a format.
        SetSideActive(first == 0 ? 0 : 1, true);
    }
    if (policy_.pdf && block_) {
        // A Box holds its tick first and whether it is enabled second: the tick comes from the
        // block, the other from the format just shown.
        pdf_[0] = {block_->PdfFront != 0, PdfFormat(images_[0].format)};
        pdf_[1] = {block_->PdfRear != 0, PdfFormat(images_[2].format)};
        // Only the tick is set, as ShowMicr has already decided whether the box is enabled. With
        // MICR off it has also cleared PdfCodeline, so the box stays unticked.
        pdf_[2].checked = block_->PdfCodeline != 0;
    }
}

// Enables or disables the franking controls without changing a tick. States 1 and 2 switch them
// on, 2 with the rotations; 0 switches everything off; 3 switches the controls off but leaves the
// two franked boxes as they were. Another value changes nothing.
void CDocumentKindPage::ApplyFrankingState(int32_t v) {
    Franking& f = franking_;
    if (v == 1 || v == 2) {
        f.vesk.enabled = true;
        f.controlsEnabled = true;
        f.rotationsEnabled = v == 2;
        for (int image : {0, 1}) {
            const Image& img = images_[static_cast<size_t>(image)];
            // Only an image with a format other than the first entry, code 0, can be franked.
            f.franked[static_cast<size_t>(image)].enabled = !img.formats.empty() && img.format != img.formats.front();
        }
    } else if (v == 0 || v == 3) {
        f.vesk.enabled = false;
        f.controlsEnabled = false;
        f.rotationsEnabled = false;
        if (v == 0) f.franked[0].enabled = f.franked[1].enabled = false;
    }
}

// Fills the franking controls from the block. The images must have been shown before, since their
// formats decide whether the franked boxes are enabled and whether the stored franked settings
// still hold.
void CDocumentKindPage::ShowFranking(int32_t request) {
    if (policy_.franking == KindPolicy::Franking::None || !Feature(FeatFranking) || !block_) return;
    Franking& f = franking_;
    ApplyFrankingState(request);
    f.request = {request != 0, true};
    // An image without a format cannot be franked, so the stored setting is cleared before the box
    // below reads it.
    if (FormatNumber(images_[0].format) == 0) block_->FirstImage = 0;
    if (FormatNumber(images_[1].format) == 0) block_->SecondImage = 0;
    f.franked[0].checked = block_->FirstImage != 0;
    f.franked[1].checked = block_->SecondImage != 0;
    f.vesk.checked = block_->Vesk != 0;
    // Skipping rejected documents can be chosen only while Vesk is ticked.
    f.skipRejected = {block_->SkipRejected != 0, f.vesk.checked};
    // Values out of range are brought to the nearest limit, so a zeroed block shows position 10
    // and 1 rotation.
    f.position = std::clamp(block_->FrankingPosition, 10, 200);
    f.rotations = std::clamp(block_->FrankingRotations, 1, 10);
    f.alignment = block_->TrailingEdgeAlign;
}

// Switching franking off also clears the ticks that depend on it. With write-through the cheque
// block is updated and the method ends there; the other kinds go on to check true colour again.
void CDocumentKindPage::ClickEnableFranking(bool checked) {
    Franking& f = franking_;
    f.request.checked = checked;
    ApplyFrankingState(checked ? 1 : 0);
    if (!checked) {
        f.vesk.checked = false;
        f.skipRejected = {false, false};
        f.franked[0].checked = f.franked[1].checked = false;
    }
    if (policy_.franking == KindPolicy::Franking::HiddenWriteThrough) {
        if (cheques_) {
            if (!checked) cheques_->Vesk = cheques_->FirstImage = cheques_->SecondImage = cheques_->SkipRejected = 0;
            cheques_->Request = checked ? 1 : 0;
            if (block_) cheques_->FrankingPosition = block_->FrankingPosition;
        }
        return;
    }
    if (!checked) {
        // The flags are cleared before the checks, which read them: an image that is no longer
        // franked loses a true-colour format if MICR reading is on.
        frankedFlags_ = {false, false};
        RecheckTrueColour(0, false);
        RecheckTrueColour(1, false);
    }
}

// With write-through only the tick and the cheque block change. Otherwise the image's franked flag
// is set first and the formats are checked against it.
void CDocumentKindPage::ClickFranked(int image, bool checked) {
    franking_.franked[static_cast<size_t>(image)].checked = checked;
    if (policy_.franking == KindPolicy::Franking::HiddenWriteThrough) {
        if (cheques_) (image == 0 ? cheques_->FirstImage : cheques_->SecondImage) = checked ? 1 : 0;
        return;
    }
    frankedFlags_[static_cast<size_t>(image)] = checked;
    RecheckTrueColour(image, false);
}

// Skip rejected depends on this box: it is enabled with it, and unticked when this one is
// unticked.
void CDocumentKindPage::ClickVesk(bool checked) {
    franking_.vesk.checked = checked;
    franking_.skipRejected.enabled = checked;
    if (!checked) franking_.skipRejected.checked = false;
    if (policy_.franking == KindPolicy::Franking::HiddenWriteThrough && cheques_) cheques_->Vesk = checked ? 1 : 0;
}

void CDocumentKindPage::ClickSkipRejected(bool checked) {
    franking_.skipRejected.checked = checked;
    if (policy_.franking == KindPolicy::Franking::HiddenWriteThrough && cheques_)
        cheques_->SkipRejected = checked ? 1 : 0;
}

// StoreParameters does not write the three PDF settings, so the block is updated here, at the
// click.
void CDocumentKindPage::ClickPdf(int box, bool checked) {
    Box& b = pdf_[static_cast<size_t>(box)];
    if (!b.enabled) return;
    b.checked = checked;
    if (block_) (box == 0 ? block_->PdfFront : box == 1 ? block_->PdfRear : block_->PdfCodeline) = checked ? 1 : 0;
}

// The block takes the position at once, as StoreParameters does not write PocketingMode.
void CDocumentKindPage::ChoosePocketing(int index) {
    if (index < 0 || index >= static_cast<int>(pocketingList_.size())) return;
    pocketing_ = index;
    if (block_) block_->PocketingMode = index;
}

// Unpacks the printer word that StoreParameters builds. On a multi-line printer 0x10103 reads as
// printing on, alignment 1, quality 0 and, where the device has the feature, pirella ticked.
void CDocumentKindPage::ShowPrinting(uint32_t w) {
    Printing& p = printing_;
    if (!p.present || !block_) return;
    const uint32_t type = Feature(FeatPrinterType);
    p.alignment = (w & 0xFF) == 3 ? 1 : 0;
    const uint32_t quality = (w >> 8) & 0xFF;
    // Only the multi-line printer, type 2, has a quality: byte 1 is choice 0 and byte 2 is choice
    // 2. Anything else shows the middle choice 1, which is stored without a bit.
    p.quality = type == 2 && quality == 1 ? 0 : type == 2 && quality == 2 ? 2 : 1;
    p.multiArea.checked = (w >> 4) & 1;
    p.enable = {(w & 0xFF) != 0, true};
    // Without a printer only the virtual endorsement is possible, so the box is ticked whatever
    // the word says.
    p.virtualBox.checked = type != 0 ? ((w >> 24) & 1) != 0 : true;
    const bool fixed = DeviceType() == 3 || DeviceType() == 6;
    if (Feature(FeatPirella) || fixed) p.pirella.checked = fixed || ((w >> 16) & 1);
    // Has to follow the virtual and multi-area ticks: it derives what is shown from the first and
    // may clear the second.
    ApplyPrintingVisibility();
    p.multiArea.enabled = p.enable.checked;
    // Single-area controls follow "Enable Printing" unless the areas print.
    ApplySingleAreaControls(p.enable.checked && !((w >> 4) & 1));
    // The capture boxes need printing on, device type 1 or 7 and a kind that shows the printing
    // section.
    const bool capture = p.enable.checked && (DeviceType() == 1 || DeviceType() == 7) && policy_.printingShown;
    p.r1Capture = {record_ && (record_->ImgR1.Format & kPrinted), capture};
    p.r2Capture = {record_ && (record_->ImgR2.Format & kPrinted), capture};
    p.textArea = block_->VirtualTextArea;
    p.bitmapArea = block_->VirtualBmpArea;
    p.textPosition = block_->TxtPos;
    p.bitmapPosition = block_->BmpPos;
    p.addCount = block_->AddCount != 0;
    p.fontText = PrinterFontText(block_->PrinterFont, dpi_);
    ShowPrintingTexts();
}

// Enables the controls that belong to printing a single area. On types 3 and 6 pirella is ticked
// and locked; elsewhere a multi-area printer keeps it available even when `on` is false. Without a
// printer the virtual box is locked.
void CDocumentKindPage::ApplySingleAreaControls(bool on) {
    Printing& p = printing_;
    p.singleAreaEnabled = on;
    const bool fixed = DeviceType() == 3 || DeviceType() == 6;
    if (fixed) p.pirella.checked = true;
    p.pirella.enabled = !fixed && Feature(FeatPirella) && (Feature(FeatPrinterMultiArea) || on);
    p.virtualBox.enabled = Feature(FeatPrinterType) != 0 && on;
}

// Derives which printing controls are shown from the virtual tick and the printer's features. It
// must run again after each change of that tick, as ClickVirtual does.
void CDocumentKindPage::ApplyPrintingVisibility() {
    Printing& p = printing_;
    const uint32_t type = Feature(FeatPrinterType);
    // The areas of the multi-line printer are the cheque page's only.
    const bool areas = policy_.printingShown && Feature(FeatPrinterMultiArea);
    p.alignmentShown = !p.virtualBox.checked && type != 0;
    p.qualityShown = p.alignmentShown && type == 2;
    // Cleaning goes with the multi-area choice, so it too is off while the virtual endorsement is
    // ticked.
    p.multiAreaShown = p.cleanEnabled = p.alignmentShown && areas;
    if (p.alignmentShown && !areas && policy_.printingShown) {
        // Where the page has no areas, the tick and the block's setting are both cleared, so a
        // hidden box cannot keep multi-area printing on. With the virtual endorsement ticked they
        // are left alone.
        p.multiArea.checked = false;
        if (block_) block_->AreaPrintEnable = 0;
    }
    p.bitmapShown = Feature(FeatPrinterBitmap) || p.virtualBox.checked;
    p.areasShown = p.virtualBox.checked;
}

// The block keeps a separate text and bitmap for each mode, and the virtual tick takes precedence
// over the printer type. Callers must have made sure that there is a block.
void CDocumentKindPage::ShowPrintingTexts() {
    Printing& p = printing_;
    const uint32_t type = Feature(FeatPrinterType);
    if (p.virtualBox.checked) {
        p.text = TextOf(block_->VirtualText);
        p.bitmapPath = TextOf(block_->VirtualImgPath);
    } else if (type == 1) {
        p.text = TextOf(block_->SingleLineText);
        p.bitmapPath = TextOf(block_->SingleLineImgPath);
    } else if (type == 2) {
        // The block's line breaks are turned into CR LF for editing; StorePrintingTexts turns them
        // back into LF.
        p.text = WithCrLf(TextOf(block_->QVTText));
        p.bitmapPath = TextOf(block_->QVTImgPath);
    } else {
        p.text.clear();
        p.bitmapPath.clear();
    }
}

// The counterpart of ShowPrintingTexts, and it must choose the mode by the same tests. Only the
// current mode's text and bitmap are written, so those of the other modes survive.
void CDocumentKindPage::StorePrintingTexts(DocKindSettings& block) const {
    const Printing& p = printing_;
    const uint32_t type = Feature(FeatPrinterType);
    if (p.virtualBox.checked) {
        CopyField(block.VirtualText, p.text);
        CopyField(block.VirtualImgPath, p.bitmapPath);
    } else if (type == 1) {
        CopyField(block.SingleLineText, p.text);
        CopyField(block.SingleLineImgPath, p.bitmapPath);
    } else if (type == 2) {
        CopyField(block.QVTText, WithLf(p.text));
        CopyField(block.QVTImgPath, p.bitmapPath);
    }
    // The areas, positions and count below have one set of fields for all modes, so they are
    // stored whichever mode is current.
    block.VirtualTextArea = p.textArea;
    block.VirtualBmpArea = p.bitmapArea;
    block.TxtPos = p.textPosition;
    block.BmpPos = p.bitmapPosition;
    block.AddCount = p.addCount ? 1 : 0;
}

void CDocumentKindPage::ClickEnablePrinting(bool checked) {
    printing_.enable.checked = checked;
    printing_.multiArea.enabled = checked;
    // With multi-area printing ticked the single-area controls stay off even though printing is
    // now on.
    ApplySingleAreaControls(checked && !printing_.multiArea.checked);
    const bool capture = checked && (DeviceType() == 1 || DeviceType() == 7);
    printing_.r1Capture.enabled = printing_.r2Capture.enabled = capture;
}

// The block is updated at once, because StoreParameters sets AreaPrintEnable but does not clear
// it.
void CDocumentKindPage::ClickMultiArea(bool checked) {
    printing_.multiArea.checked = checked;
    if (block_) block_->AreaPrintEnable = checked ? 1 : 0;
    ApplySingleAreaControls(!checked);
}

void CDocumentKindPage::ClickVirtual(bool checked) {
    if (!block_) return;
    // The texts of the mode left are kept before the new mode's are shown.
    StorePrintingTexts(*block_);
    printing_.virtualBox.checked = checked;
    // This is only a reminder; the virtual endorsement stays ticked.
    if (checked && record_ && record_->ImgR1.Format == 0 && record_->ImgR2.Format == 0)
        MessageBox(nullptr, "Be sure to enable the Rear image when the Virtual endorsement is requested",
                   "Printer Settings", MB_OK | MB_ICONWARNING);
    ApplyPrintingVisibility();
    ShowPrintingTexts();
}

// Line breaks are refused only by the single-line printer without virtual endorsement. After the
// message the lines are joined, and an LF is what counts as a break.
void CDocumentKindPage::EditPrintText(const std::string& text) {
    printing_.text = text;
    if (!printing_.virtualBox.checked && Feature(FeatPrinterType) == 1 && MoreThanOneLine(text)) {
        MessageBox(nullptr, "The single line printer cannot accept more that one line of text ", "Printer Settings",
                   MB_OK | MB_ICONWARNING);
        printing_.text = WithoutLineBreaks(text);
    }
}

// Virtual endorsement relaxes the rule through anyBmp, and the height is the one OnInitDialog
// worked out for the printer. A refused file leaves the previous path in place.
bool CDocumentKindPage::ChooseBitmap(const std::string& path) {
    PrintBitmapRule rule;
    rule.anyBmp = printing_.virtualBox.checked;
    rule.exactHeight = printing_.requiredHeight;
    if (!PrintableBitmap(path, rule)) {
        MessageBox(nullptr, "The selected image cannot be printed on this device", "Printer Settings",
                   MB_OK | MB_ICONWARNING);
        return false;
    }
    printing_.bitmapPath = path;
    return true;
}

PrinterFontLimits CDocumentKindPage::FontLimits() const {
    // The single-line printer prints 8 to 12 points in one colour; the multi-line printer and
    // the virtual endorsement any size from 8 up, with effects.
    if (Feature(FeatPrinterType) == 1 && !printing_.virtualBox.checked) return {8, 12, true, false};
    return {8, 72, false, true};
}

// Font and colour go straight into the block, as StoreParameters does not write them.
void CDocumentKindPage::ChoosePrinterFont(const LOGFONTA& font, int32_t colour) {
    if (!block_) return;
    block_->PrinterFont = font;
    block_->PrinterFontColour = colour;
    printing_.fontText = PrinterFontText(font, dpi_);
}

void CDocumentKindPage::OnClean() {
    // cleanEnabled comes from ApplyPrintingVisibility, so the call reaches the device only for a
    // multi-area printer with virtual endorsement off.
    if (api_ && block_ && printing_.cleanEnabled) api_->ServicePrinterHead(static_cast<uint32_t>(block_->DeviceId), 1);
}

void CDocumentKindPage::CopyChequeSettings() {
    // The cheques kind can have both pointers on the same block; copying it onto itself is avoided
    // because memcpy needs separate memory.
    if (!policy_.copiesChequeSettings || !block_ || !cheques_ || block_ == cheques_) return;
    CopySharedChequeSettings(*cheques_, *block_);
}

// Shows the page from its working record and block. The cheque settings are copied first so that
// the controls show them. MICR must come before the images, whose true-colour choice depends on
// it, and the images before franking, which reads their formats.
void CDocumentKindPage::OnSetActive() {
    if (activeKind_) *activeKind_ = policy_.activeCell;
    if (!record_ || !block_) return;
    CopyChequeSettings();
    ShowMicr(*record_);
    ShowImages(*record_);
    if (policy_.franking == KindPolicy::Franking::Full) ShowFranking(block_->Request);
    if (policy_.franking == KindPolicy::Franking::HiddenWriteThrough && Feature(FeatFranking)) {
        franking_.request.checked = block_->Request != 0;
        franking_.franked[0].checked = block_->FirstImage != 0;
        franking_.franked[1].checked = block_->SecondImage != 0;
        // ClickVesk unticks skip rejected when Vesk is off, so the stored value is put in after
        // it.
        ClickVesk(block_->Vesk != 0);
        franking_.skipRejected.checked = block_->SkipRejected != 0;
        franking_.alignment = block_->TrailingEdgeAlign;
    }
    oneDoc_ = record_->OneDoc != 0;
    feedingMode_ = static_cast<int>(record_->FeedingMode);
    pocketing_ = block_->PocketingMode;
    ShowPrinting(record_->PrtEnable);
}

// The controls' state reaches the working record here. The result is always true, so leaving the
// page is not prevented.
bool CDocumentKindPage::OnKillActive() {
    if (record_) StoreParameters(*record_);
    return true;
}

// Writes the controls back into the given record and this page's block. Parts that the device or
// the kind does not offer are skipped, so their stored values stay as they were.
void CDocumentKindPage::StoreParameters(_DeviceParameters& record) {
    if (!block_) return;
    DocKindSettings& b = *block_;
    if (policy_.micr && micr_.available) {
        record.MicrEnable = micr_.checked ? 1 : 0;
        record.MicrSaveSamples = micr_.saveSamples ? 1 : 0;
        // Position -1 means no font could be selected; the record then keeps the one it has.
        if (micr_.font >= 0) record.MicrFont = MicrFontCode(micr_.fonts[static_cast<size_t>(micr_.font)]);
        record.MicrSpaces = static_cast<uint32_t>(micr_.spaces);
        b.StopOnReject = micr_.stopOnReject ? 1 : 0;
        b.GlyptorFontOverride = micr_.glyptor ? 1 : 0;
    }
    ImageSpec* specs[kImages] = {&record.ImgF1, &record.ImgF2, &record.ImgR1, &record.ImgR2};
    for (int image = 0; image < kImages; ++image) {
        if (!SideHasCamera(image)) continue;
        const Image& img = images_[static_cast<size_t>(image)];
        uint32_t word = img.format;
        // The franked tick travels in the format word only for kinds whose policy asks for it:
        // code 2 on a franked front image is stored as 0x10002.
        if (policy_.frankedImageFlag && Front(image) && franking_.franked[static_cast<size_t>(image)].checked)
            word |= kFranked;
        // The test for 0 keeps a rear image without a format at 0, rather than storing a flag with
        // no format.
        if (policy_.printingShown && !Front(image) && word != 0 &&
            (image == 2 ? printing_.r1Capture.checked : printing_.r2Capture.checked))
            word |= kPrinted;
        specs[image]->Format = word;
        specs[image]->Resolution = img.resolution >= 0 ? img.resolutions[static_cast<size_t>(img.resolution)] : 0;
        specs[image]->Comp = static_cast<uint32_t>(img.quality.enabled ? img.quality.position : 0);
        // A ticked box is stored as 2, while ShowImages takes any value but 0 as ticked.
        specs[image]->Paging = img.paging ? 2 : 0;
    }
    for (int side : {0, 1}) {
        const Adjustments& a = sides_[static_cast<size_t>(side)];
        // An inactive side shows zeros that are not settings; skipping it keeps the brightness and
        // contrast the block already has.
        if (!a.active || !SideHasCamera(side * 2)) continue;
        (side == 0 ? b.FRONTBrightness : b.REARBrightness) = a.brightness;
        (side == 0 ? b.FRONTContrast : b.REARContrast) = a.contrast;
    }
    if (Feature(FeatFranking) && policy_.franking != KindPolicy::Franking::None) {
        const Franking& f = franking_;
        b.Request = f.request.checked ? 1 : 0;
        b.FirstImage = f.franked[0].checked ? 1 : 0;
        b.SecondImage = f.franked[1].checked ? 1 : 0;
        b.Vesk = f.vesk.checked ? 1 : 0;
        b.SkipRejected = f.skipRejected.checked ? 1 : 0;
        b.TrailingEdgeAlign = f.alignment;
        // The write-through kinds do not load position and rotations into their controls, so the
        // block's values are left alone.
        if (policy_.franking == KindPolicy::Franking::Full) {
            b.FrankingPosition = f.position;
            b.FrankingRotations = f.rotations;
        }
    }
    record.OneDoc = oneDoc_ ? 1 : 0;
    if (policy_.feedingMode) record.FeedingMode = static_cast<uint32_t>(feedingMode_);
    if (printing_.present) {
        const Printing& p = printing_;
        // Cleared first, so that both are 0 when printing is off or their boxes are unticked.
        b.Virtual = 0;
        b.PirellaEnable = 0;
        uint32_t word = 0;
        if (p.enable.checked) {
            if (p.pirella.checked) {
                word |= 0x10000;
                b.PirellaEnable = 1;
            }
            if (p.multiArea.checked) {
                word |= 0x10;
                b.AreaPrintEnable = 1;
            }
            if (p.virtualBox.checked) {
                // Sets bit 24 for the virtual endorsement, and bit 0 because ShowPrinting takes an
                // empty low byte to mean that printing is off.
                word |= 0x1000001;
                b.Virtual = 1;
            } else {
                word |= p.alignment == 1 ? 3 : 1;
                // The middle quality, 1, adds no bits, which is how ShowPrinting recognises it.
                if (Feature(FeatPrinterType) == 2) word |= p.quality == 0 ? 0x100 : p.quality == 2 ? 0x200 : 0;
            }
        }
        record.PrtEnable = word;
        // The texts are kept even when printing is off and the word is 0.
        StorePrintingTexts(b);
    }
}

// Shows a loaded record, which need not be the working one. The block must already hold the
// matching settings, as franking, texts and PDF ticks come from there. Most values reach the
// working record only when StoreParameters runs; the exceptions are copied at the end.
void CDocumentKindPage::ShowParameters(const _DeviceParameters& record) {
    if (!block_) return;
    if (policy_.frankedImageFlag && Feature(FeatFranking) && block_->Request) {
        // The franked boxes of a loaded record set the franked flags before the images show.
        frankedFlags_[0] = block_->FirstImage != 0;
        frankedFlags_[1] = block_->SecondImage != 0;
    }
    ShowMicr(record);
    ShowImages(record);
    if (policy_.franking == KindPolicy::Franking::Full && Feature(FeatFranking)) {
        ShowFranking(block_->Request);
        ClickEnableFranking(block_->Request != 0);
        if (block_->Request) {
            franking_.franked[0].checked = block_->FirstImage != 0;
            franking_.franked[1].checked = block_->SecondImage != 0;
            franking_.vesk.checked = block_->Vesk != 0;
            franking_.skipRejected = {block_->SkipRejected != 0, franking_.vesk.checked};
            // Both flags are set before either check, because setting one front image's format
            // looks at the flags of both.
            frankedFlags_ = {franking_.franked[0].checked, franking_.franked[1].checked};
            RecheckTrueColour(0, false);
            RecheckTrueColour(1, false);
        }
    }
    if (policy_.franking == KindPolicy::Franking::HiddenWriteThrough && Feature(FeatFranking)) {
        franking_.franked[0].checked = (record.ImgF1.Format & kFranked) != 0;
        franking_.franked[1].checked = (record.ImgF2.Format & kFranked) != 0;
        ClickEnableFranking(block_->Request != 0);
        if (block_->Request) {
            franking_.franked[0].checked = block_->FirstImage != 0;
            franking_.franked[1].checked = block_->SecondImage != 0;
            // Comes before the skip rejected tick, which it would otherwise clear when Vesk is
            // off.
            ClickVesk(block_->Vesk != 0);
            franking_.skipRejected.checked = block_->SkipRejected != 0;
            franking_.alignment = block_->TrailingEdgeAlign;
        }
        // The ticks above were set directly, without ClickFranked, so the cheque block is given
        // their final state here.
        if (cheques_) {
            cheques_->FirstImage = franking_.franked[0].checked ? 1 : 0;
            cheques_->SecondImage = franking_.franked[1].checked ? 1 : 0;
        }
    }
    oneDoc_ = record.OneDoc != 0;
    feedingMode_ = static_cast<int>(record.FeedingMode);
    ShowPrinting(record.PrtEnable);
    if (record_) {
        // The snippets have no controls among those filled above, and the editor reads them from
        // the working record, so they are copied straight across.
        std::memcpy(record_->Snippets, record.Snippets, sizeof record.Snippets);
        // The colour depths are not shown, but they are the file's too: a loaded file saves
        // back the same.
        record_->ImgF1.Clr = record.ImgF1.Clr;
        record_->ImgF2.Clr = record.ImgF2.Clr;
        record_->ImgR1.Clr = record.ImgR1.Clr;
        record_->ImgR2.Clr = record.ImgR2.Clr;
    }
}

// A snippet's settings are split between two places: Snippets is in the record, OCRSettings and
// ProcessPage are in the block. The editor is therefore filled only when both exist.
void CDocumentKindPage::SnippetsToEditor(CSettingsSnippetsPage& editor) const {
    if (record_ && block_) editor.SetEntries(record_->Snippets, block_->OCRSettings, block_->ProcessPage);
}

// Writes the editor's entries back to the same three arrays, directly and without waiting for
// StoreParameters.
void CDocumentKindPage::SnippetsFromEditor(const CSettingsSnippetsPage& editor) {
    if (record_ && block_) editor.GetEntries(record_->Snippets, block_->OCRSettings, block_->ProcessPage);
}

}  // namespace demo
