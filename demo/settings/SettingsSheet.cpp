// The settings sheet's copies, its tabs and its parameter-file buttons.
#include "settings/SettingsSheet.h"

#include <algorithm>
#include <cctype>

#include "model/DeviceFeatures.h"
#include "platform/folders.h"
#include "platform/user_prompt.h"
#include "settings/DocumentKindPage.h"
#include "settings/ExtendedParmsPage.h"
#include "settings/ExtraPage.h"
#include "settings/IqaPage.h"
#include "settings/MachinePage.h"
#include "settings/SnippetsPage.h"
#include "settings/StandardDefaults.h"

namespace demo {

namespace {

// Indexed by document kind, in the same order as the policies in the constructor.
const char* const kDefaultFileNames[kDocumentKinds] = {"CHEQUEdefParameters.dfs", "RIGIDdefParameters.dfs",
                                                       "PAGEdefParameters.dfs"};
const char* const kNothingToSave = "No parameters can be saved for this tab.";
const char* const kNothingToLoad = "No parameters can be loaded for this tab.";

}  // namespace

const char* TabTitle(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::Machine: return "Machine";
        case SettingsTab::Cheques: return "Checks";
        case SettingsTab::FullPages: return "Full Pages";
        case SettingsTab::RigidCards: return "Rigid Documents";
        case SettingsTab::Iqa: return "IQA";
        case SettingsTab::Extras: return "Extras";
        case SettingsTab::Extended: return "Extended parameters";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can point out a tab without a title.
    return "";
}

// Compares titles without spaces and case, so "full pages" and "FullPages" both find the Full
// Pages tab. The titles come from TabTitle, so renaming a tab there changes what is found here.
std::optional<SettingsTab> TabNamed(const std::string& title) {
    const auto folded = [](const std::string& text) {
        std::string out;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char above 127 can have.
        for (char c : text)
            if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (SettingsTab tab : {SettingsTab::Machine, SettingsTab::Cheques, SettingsTab::FullPages, SettingsTab::RigidCards,
                            SettingsTab::Iqa, SettingsTab::Extras, SettingsTab::Extended})
        if (folded(TabTitle(tab)) == folded(title)) return tab;
    return std::nullopt;
}

// Builds a page model and a snippet editor for every kind, whatever the device offers. InitPages
// later decides from the tabs which of them are put to use.
CSettingsSheet::CSettingsSheet()
    : machine_(std::make_unique<CSettingsMachinePage>(activeKind_)),
      extras_(std::make_unique<CSettingsExtraPage>()),
      extendedPage_(std::make_unique<CSettingsExtendedParmsPage>()),
      iqaPage_(std::make_unique<CSettingsIqaPage>()) {
    const KindPolicy* policies[kDocumentKinds] = {&kChequePolicy, &kCardPolicy, &kPagePolicy};
    for (int kind = 0; kind < kDocumentKinds; ++kind) {
        kindPageModels_[static_cast<size_t>(kind)] = std::make_unique<CDocumentKindPage>(*policies[kind]);
        snippetEditors_[static_cast<size_t>(kind)] = std::make_unique<CSettingsSnippetsPage>();
    }
}

// Defined here, where the page headers are included, because a unique_ptr needs the complete type
// to delete its object.
CSettingsSheet::~CSettingsSheet() = default;

namespace {

// InitPages, OnDestroy and AddPages all ask this, so the extended page is filled, read back and
// shown for the same device codes.
bool HasExtendedPage(int32_t deviceCode) {
    return deviceCode == 0 || deviceCode == 1 || deviceCode == 3 || deviceCode == 7;
}

}  // namespace

// Hands the sheet's state to the pages. The tabs must be settled by AddPages before this runs,
// since HasTab decides which kind pages are set up, and each page gets its data before its
// OnInitDialog is called.
void CSettingsSheet::InitPages() {
    const DocKindSettings& cheques = Block(KindCheque);
    machine_->SetDeviceId(deviceId_);
    machine_->SetHistoricalText(TextOf(cheques.HistoricalText));
    machine_->SetOptions(features_[FeatUltrasonicDfd] != 0, features_[FeatMagCard] != 0, features_[FeatFranking] != 0);
    machine_->SetDeviceFolder(TextOf(cheques.DeviceFolder));
    // A count of -1 with a null pointer tells the page that there are no firmware parameters.
    if (fwParamCount_ > 0) machine_->SetFwParams(fwParamCount_, &fwParams_);
    else machine_->SetFwParams(-1, nullptr);
    if (api_) machine_->OnInitDialog(*api_);
    for (int kind = 0; kind < kDocumentKinds; ++kind) {
        CDocumentKindPage& page = KindPageModel(kind);
        if (!HasTab(KindTab(kind))) {
            // A kind without a tab has no page; Save and Load then work on the sheet's record
            // directly.
            SetKindPage(kind, nullptr);
            continue;
        }
        page.TakeFeatureRecord(features_);
        page.SetActiveKind(&activeKind_);
        // The page gets the addresses of the sheet's own record and blocks, not copies, so these
        // must stay in place while the page is in use.
        page.SetParameterRecord(&Record(kind));
        page.SetSettingsBlock(&Block(kind));
        // Every kind page also gets the cheque block; for the cheque page it is the same object as
        // its own block.
        page.SetChequeBlock(&Block(KindCheque));
        page.SetApi(api_);
        page.OnInitDialog();
        SetKindPage(kind, &page);
        // The device code comes from the cheque block for every kind, as elsewhere in the sheet;
        // the snippet kind comes from the page's policy.
        SnippetEditor(kind).SetSampleImages(snippetFront_.path, snippetRear_.path, snippetFront_.resolution,
                                            snippetRear_.resolution, cheques.DeviceCode, page.Policy().snippetKind);
    }
    if (HasTab(SettingsTab::Iqa)) {
        iqaPage_->TakeFeatureRecord(features_);
        iqaPage_->SetChequeRecord(&Record(KindCheque));
        iqaPage_->TakeIqaTable(&iqa_);
    }
    iqaPage_->SetActiveKind(&activeKind_);
    extras_->SetApi(api_);
    extras_->SetTree(tree_);
    extras_->SetFeatures(features_);
    extras_->SetChequeBlock(&Block(KindCheque));
    extras_->SetActiveKind(&activeKind_);
    extras_->OnInitDialog();
    if (HasExtendedPage(cheques.DeviceCode)) {
        extendedPage_->SetDeviceType(cheques.DeviceCode);
        extendedPage_->SetUv(features_[FeatFrontUv] != 0 || features_[FeatRearUv] != 0);
        extendedPage_->TakeExtendedParms(extended_);
        extendedPage_->SetActiveKind(&activeKind_);
        extendedPage_->OnInitDialog();
    }
}

void CSettingsSheet::OnDestroy() {
    // Takes the extended values back from the page under the same condition that InitPages used to
    // fill it. For other devices extended_ stays as it is.
    if (HasExtendedPage(Block(KindCheque).DeviceCode)) extendedPage_->GiveExtendedParms(extended_);
}

// Only the record is the caller's. The kind's block and extended_ are the sheet's own and are
// changed by the load itself, even if the caller drops the record.
LoadReport CSettingsSheet::LoadParamsFromIni(int kind, _DeviceParameters& record, const std::string& path) {
    return CParameterFile::Load(kind, {record, Block(kind), extended_}, path);
}

bool CSettingsSheet::SaveParamsToIni(int kind, const _DeviceParameters& record, const std::string& path) {
    // KindSettings holds references that can be written through, so a const record has to be
    // copied first.
    _DeviceParameters copy = record;
    return CParameterFile::Save(kind, {copy, Block(kind), extended_}, features_[FeatPrinterType], path);
}

void CSettingsSheet::SetStandardDefaults(int kind, _DeviceParameters& record) {
    // The qualifier is needed: inside the class the plain name would find this method and not the
    // free function.
    demo::SetStandardDefaults(kind, {record, Block(kind), extended_}, Block(KindCheque).DeviceCode, recognitionEngine_);
}

// The device code picks the folder, filter and extension that AskForFile puts into its request.
// Codes 0 and 1, and any unknown code, share the default entry.
IniFileFilter CSettingsSheet::GetIniFileFilter(int deviceCode) {
    switch (deviceCode) {
        case 2: return {"PbConfig", "Pemba Ini File(*.pbini)", "pbini"};
        case 3: return {"HvConfig", "Halvo Ini File(*.hvini)", "hvini"};
        case 4: return {"TkConfig", "Tavik Ini File(*.tkini)", "tkini"};
        case 5: return {"LX-A4PgConfig", "LX-A4Pg Ini File(*.lxa4ini)", "lxa4ini"};
        case 6: return {"JrConfig", "Halvo Junior Ini File(*.jrini)", "jrini"};
        case 7: return {"RvConfig", "Rv Ini File(*.rvini)", "rvini"};
        default: return {"LxConfig", "Lorix Ini File(*.lxini)", "lxini"};
    }
}

void CSettingsSheet::AllocFwParams(int count) {
    fwParamCount_ = count > 0 ? count : 0;
    // assign replaces the old entries, so every parameter starts zeroed even when the count stays
    // the same. A negative count gives an empty list.
    fwParams_.assign(static_cast<size_t>(fwParamCount_), _AParameter{});
}

void CSettingsSheet::FreeFwParams() {
    fwParams_.clear();
    // The count goes to 0 together with the list, because InitPages tests the count and not the
    // list.
    fwParamCount_ = 0;
}

void CSettingsSheet::AddPage(SettingsTab tab) {
    if (!HasTab(tab)) tabs_.push_back(tab);
}

// Rebuilds the tabs behind `first` from the device's features and returns the new number of tabs.
// With `first` 0 or less one tab stays, with 2 three stay; the minimum keeps resize from growing a
// shorter list with made-up tabs.
int CSettingsSheet::AddPages(int first) {
    // The tabs before `first` stay; the Machine tab is the first of them.
    tabs_.resize(std::min(tabs_.size(), static_cast<size_t>(std::max(first, 0) + 1)));
    const DeviceFeatureRecord& f = features_;
    const int32_t code = Block(KindCheque).DeviceCode;
    if (f[FeatCheques]) AddPage(SettingsTab::Cheques);
    if (f[FeatPages]) AddPage(SettingsTab::FullPages);
    if (f[FeatCards]) AddPage(SettingsTab::RigidCards);
    // The IQA tab needs its feature, a recognition engine and an image of at least one side.
    if (f[FeatIqa] && recognitionEngine_ && (f[FeatImageFront] || f[FeatImageRear])) AddPage(SettingsTab::Iqa);
    AddPage(SettingsTab::Extras);
    if (HasExtendedPage(code)) AddPage(SettingsTab::Extended);
    return static_cast<int>(tabs_.size());
}

// Leaves only the Machine tab, whatever index is given. A tab that is not there is passed over, so
// calling this twice does no harm.
void CSettingsSheet::RemovePages(int /*first*/) {
    for (SettingsTab tab : {SettingsTab::Extended, SettingsTab::Extras, SettingsTab::Iqa, SettingsTab::RigidCards,
                            SettingsTab::FullPages, SettingsTab::Cheques})
        RemoveSettingsPage(tab);
}

void CSettingsSheet::RemoveSettingsPage(SettingsTab tab) {
    tabs_.erase(std::remove(tabs_.begin(), tabs_.end(), tab), tabs_.end());
}

bool CSettingsSheet::HasTab(SettingsTab tab) const { return std::find(tabs_.begin(), tabs_.end(), tab) != tabs_.end(); }

SettingsTab CSettingsSheet::KindTab(int kind) {
    switch (kind) {
        case KindCard: return SettingsTab::RigidCards;
        case KindPage: return SettingsTab::FullPages;
        // Any other number falls to the cheque tab, so callers have to check the kind's range
        // themselves, as ButtonKind does.
        default: return SettingsTab::Cheques;
    }
}

// Returns the kind the four file buttons work on, or -1 when there is none. An active kind outside
// the range shows the refusal; a kind whose tab is missing gives -1 without a message. The check
// also keeps the index into the per-kind arrays within bounds.
int CSettingsSheet::ButtonKind(const char* refusal) {
    if (activeKind_ < 0 || activeKind_ >= kDocumentKinds) {
        MessageBox(nullptr, refusal, kTitle, MB_OK | MB_ICONERROR);
        return -1;
    }
    return HasTab(KindTab(activeKind_)) ? activeKind_ : -1;
}

std::string CSettingsSheet::DefaultFilePath(int kind) {
    std::string folder = TextOf(Block(KindCheque).DeviceFolder);
    // With no device folder the bare file name is returned, which is then relative to the current
    // directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + kDefaultFileNames[kind];
}

std::optional<std::string> CSettingsSheet::AskForFile(bool save) {
    // No dialog set gives the same empty result as no file chosen, and the callers then do
    // nothing.
    if (!fileDialog_) return std::nullopt;
    const IniFileFilter family = GetIniFileFilter(Block(KindCheque).DeviceCode);
    const std::string corvan = platform::JoinPath(platform::CommonAppDataFolder(), "Corvan");
    platform::MakeFolders(corvan);
    FileDialogRequest request;
    request.save = save;
    request.folder = platform::JoinPath(corvan, family.folder);
    request.filter = family.filter;
    request.extension = family.extension;
    return fileDialog_(request);
}

void CSettingsSheet::Save(int kind, const std::string& path) {
    // The page writes its current entries into a copy, so what is stored in the file does not pass
    // through the sheet's record.
    _DeviceParameters copy = Record(kind);
    if (DocumentKindPage* page = kindPages_[static_cast<size_t>(kind)]) page->StoreParameters(copy);
    // A failed write is said, not passed over.
    if (!SaveParamsToIni(kind, copy, path))
        MessageBox(nullptr, ("The parameter file " + path + " cannot be written").c_str(), kTitle,
                   MB_OK | MB_ICONERROR);
}

void CSettingsSheet::Load(int kind, const std::string& path) {
    _DeviceParameters copy = Record(kind);
    const LoadReport report = LoadParamsFromIni(kind, copy, path);
    // With a page the loaded values are only shown there and the sheet's record is not assigned
    // here; without one they go straight into the record.
    if (DocumentKindPage* page = kindPages_[static_cast<size_t>(kind)]) page->ShowParameters(copy);
    else Record(kind) = copy;
    // The warning comes after the values were taken, so it informs and undoes nothing: keys it
    // names already have their default or cut text.
    if (!report.Clean()) MessageBox(nullptr, report.Text(path).c_str(), kTitle, MB_OK | MB_ICONWARNING);
}

void CSettingsSheet::OnSave() {
    const int kind = ButtonKind(kNothingToSave);
    if (kind < 0) return;
    if (const auto path = AskForFile(true)) Save(kind, *path);
}

void CSettingsSheet::OnLoad() {
    const int kind = ButtonKind(kNothingToLoad);
    if (kind < 0) return;
    if (const auto path = AskForFile(false)) Load(kind, *path);
}

void CSettingsSheet::OnLoadDefs() {
    // The default files need no dialog, so the path follows from the kind alone and must be asked
    // for only after the kind is known to be valid.
    const int kind = ButtonKind(kNothingToLoad);
    if (kind >= 0) Load(kind, DefaultFilePath(kind));
}

void CSettingsSheet::OnSaveDefs() {
    const int kind = ButtonKind(kNothingToSave);
    if (kind >= 0) Save(kind, DefaultFilePath(kind));
}

void CSettingsSheet::SetWindow(std::function<int(CSettingsSheet&)> run, std::function<void()> close) {
    run_ = std::move(run);
    close_ = std::move(close);
}

int CSettingsSheet::DoModal() {
    // Without a window function, or when called again while the sheet is open, the result is the
    // same as a cancel.
    if (!run_ || open_) return IDCANCEL;
    // Set before run_ is called, because Close works only while this is true and is meant for the
    // time run_ is still busy.
    open_ = true;
    const int result = run_(*this);
    open_ = false;
    return result;
}

void CSettingsSheet::Close() {
    // Only asks the window to close; open_ is cleared by DoModal once run_ has returned.
    if (open_ && close_) close_();
}

}  // namespace demo
