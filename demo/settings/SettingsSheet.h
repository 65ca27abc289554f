// The settings sheet of a device page: copies of everything the page keeps for the three
// document kinds, which the sheet's pages edit and the parameter files fill; the tabs the
// device supports; the four parameter-file buttons.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/DeviceApi.h"
#include "model/DocumentTree.h"
#include "model/IqaTable.h"
#include "settings/DocKindSettings.h"
#include "settings/ExtendedParms.h"
#include "settings/FileDialog.h"
#include "settings/ParameterFile.h"

namespace demo {

inline constexpr int kDeviceFeatures = 44;
using DeviceFeatureRecord = std::array<uint32_t, kDeviceFeatures>;

// The sheet's tabs; the current-tab cell holds the kind of the page shown.
enum class SettingsTab { Machine, Cheques, FullPages, RigidCards, Iqa, Extras, Extended };
enum ActiveKind : int {
    ActiveCheques = 0,
    ActiveCards = 1,
    ActivePages = 2,
    ActiveIqa = 3,
    ActiveExtended = 4,
    ActiveExtras = 5,
    ActiveMachine = 6,
};
const char* TabTitle(SettingsTab tab);
// The tab of a title, in any case and with or without its blanks ("Rigid Documents",
// "rigiddocuments"); none for a title no tab has.
std::optional<SettingsTab> TabNamed(const std::string& title);

// A family's parameter files: their folder below the common data folder's "Corvan", the file
// dialog's filter and the default extension.
struct IniFileFilter {
    std::string folder;
    std::string filter;
    std::string extension;
};

// What a document-kind page does for the parameter-file buttons.
class DocumentKindPage {
public:
    virtual ~DocumentKindPage() = default;
    // Writes the page's controls into `record` and into the kind's block.
    virtual void StoreParameters(_DeviceParameters& record) = 0;
    // Shows a record just loaded (the block holds the file's values already).
    virtual void ShowParameters(const _DeviceParameters& record) = 0;
};

class CSettingsMachinePage;
class CSettingsExtraPage;
class CSettingsExtendedParmsPage;
class CSettingsIqaPage;
class CDocumentKindPage;
class CSettingsSnippetsPage;

class CSettingsSheet {
public:
    static constexpr const char* kTitle = "Corvan OmnelDemo";  // caption of the sheet's messages

    CSettingsSheet();
    ~CSettingsSheet();

    // Reads one document kind from a parameter file into `record`, the sheet's block of that
    // kind and the sheet's extended parameters; the report names what got its default.
    LoadReport LoadParamsFromIni(int kind, _DeviceParameters& record, const std::string& path);
    // Writes the same; false when the file could not be written.
    bool SaveParamsToIni(int kind, const _DeviceParameters& record, const std::string& path);
    // Fills `record` and the sheet's block of that kind with the standard defaults.
    void SetStandardDefaults(int kind, _DeviceParameters& record);
    static IniFileFilter GetIniFileFilter(int deviceCode);

    DocKindSettings& Block(int kind) { return blocks_[static_cast<size_t>(kind)]; }
    _DeviceParameters& Record(int kind) { return records_[static_cast<size_t>(kind)]; }
    ExtendedParmsRecord& Extended() { return extended_; }
    DeviceFeatureRecord& Features() { return features_; }
    void SetRecognitionEngine(bool present) { recognitionEngine_ = present; }
    bool RecognitionEngine() const { return recognitionEngine_; }
    IqaTables& Iqa() { return iqa_; }

    // The firmware parameters the Machine page edits: `count` records (none for 0 or less).
    void AllocFwParams(int count);
    void FreeFwParams();
    std::vector<_AParameter>& FwParams() { return fwParams_; }
    int FwParamCount() const { return fwParamCount_; }

    // What the device page hands over besides the settings.
    struct SnippetImage {
        std::string path;
        uint32_t resolution = 200;
    };
    SnippetImage& SnippetFront() { return snippetFront_; }
    SnippetImage& SnippetRear() { return snippetRear_; }
    void SetDeviceId(uint32_t id) { deviceId_ = id; }
    uint32_t DeviceId() const { return deviceId_; }

    // The tabs: the Machine tab first, then those the device supports (AddPages, from the
    // feature record and the cheque block's device code); RemovePages takes them away again.
    void AddPage(SettingsTab tab);
    int AddPages(int first);
    void RemovePages(int first);
    void RemoveSettingsPage(SettingsTab tab);
    const std::vector<SettingsTab>& Tabs() const { return tabs_; }
    bool HasTab(SettingsTab tab) const;
    // The tab the sheet's window opens on next time (once; its first tab when the device's
    // sheet has no such tab).
    void SetStartTab(SettingsTab tab) { startTab_ = tab; }
    std::optional<SettingsTab> TakeStartTab() { return std::exchange(startTab_, std::nullopt); }

    // The current-tab cell, set by each page when it becomes active.
    int& ActiveKindCell() { return activeKind_; }

    // The pages, made with the sheet and living as long as it.
    CSettingsMachinePage& Machine() { return *machine_; }
    CSettingsExtraPage& Extras() { return *extras_; }
    CSettingsExtendedParmsPage& ExtendedPage() { return *extendedPage_; }
    CSettingsIqaPage& IqaPage() { return *iqaPage_; }
    // The Checks, Rigid Documents and Full Pages pages and their snippet editors, by kind.
    CDocumentKindPage& KindPageModel(int kind) { return *kindPageModels_[static_cast<size_t>(kind)]; }
    CSettingsSnippetsPage& SnippetEditor(int kind) { return *snippetEditors_[static_cast<size_t>(kind)]; }
    // The device page's API and document tree, for the Machine and Extras pages.
    void SetDeviceLinks(DeviceApi* api, const CDocumentTree* tree) {
        api_ = api;
        tree_ = tree;
    }
    // Window creation: each page of a tab gets its data.
    void InitPages();
    // Window destruction: the extended parameters come back from their page.
    void OnDestroy();

    // The document-kind pages the buttons store and show (none: the buttons work on the
    // sheet's copies directly); InitPages sets those of the tabs shown.
    void SetKindPage(int kind, DocumentKindPage* page) { kindPages_[static_cast<size_t>(kind)] = page; }
    void SetFileDialog(FileDialog dialog) { fileDialog_ = std::move(dialog); }

    // The four buttons, on the document kind of the active tab.
    void OnSave();
    void OnLoad();
    void OnLoadDefs();
    void OnSaveDefs();
    // "<DeviceFolder>/CHEQUEdefParameters.dfs" and its kin.
    std::string DefaultFilePath(int kind);

    // The sheet's window: `run` shows it modally and answers IDOK or IDCANCEL; `close` ends
    // it from outside (the device went). Without a window the sheet answers IDCANCEL.
    void SetWindow(std::function<int(CSettingsSheet&)> run, std::function<void()> close);
    int DoModal();
    bool IsOpen() const { return open_; }
    void Close();

private:
    // The active tab's document kind, when its page is in the sheet; -1 (with the message
    // `refusal` shown for a tab without parameters) otherwise.
    int ButtonKind(const char* refusal);
    void Save(int kind, const std::string& path);
    void Load(int kind, const std::string& path);
    std::optional<std::string> AskForFile(bool save);
    static SettingsTab KindTab(int kind);

    std::array<_DeviceParameters, kDocumentKinds> records_{};
    std::array<DocKindSettings, kDocumentKinds> blocks_{};
    ExtendedParmsRecord extended_;
    DeviceFeatureRecord features_{};
    bool recognitionEngine_ = false;
    IqaTables iqa_{};
    std::vector<_AParameter> fwParams_;
    int fwParamCount_ = 0;
    SnippetImage snippetFront_, snippetRear_;
    uint32_t deviceId_ = 0;
    std::vector<SettingsTab> tabs_;
    std::optional<SettingsTab> startTab_;
    int activeKind_ = ActiveMachine;
    DeviceApi* api_ = nullptr;
    const CDocumentTree* tree_ = nullptr;
    std::unique_ptr<CSettingsMachinePage> machine_;
    std::unique_ptr<CSettingsExtraPage> extras_;
    std::unique_ptr<CSettingsExtendedParmsPage> extendedPage_;
    std::unique_ptr<CSettingsIqaPage> iqaPage_;
    std::array<std::unique_ptr<CDocumentKindPage>, kDocumentKinds> kindPageModels_;
    std::array<std::unique_ptr<CSettingsSnippetsPage>, kDocumentKinds> snippetEditors_;
    std::array<DocumentKindPage*, kDocumentKinds> kindPages_{};
    FileDialog fileDialog_;
    std::function<int(CSettingsSheet&)> run_;
    std::function<void()> close_;
    bool open_ = false;
};

}  // namespace demo
