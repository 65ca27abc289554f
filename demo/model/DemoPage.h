// A device page of the demo, without its widgets: one per started scanner. It handles every
// event the device's engine delivers (on the window thread), starts and stops feeding with the
// page's settings, decides endorsements, saves each document's images, snippets, PDF and logs
// in the device folder, and keeps what the page shows: the message list, the two status
// texts, the buttons, the document tree and the previews. A view shows that state when told
// that it changed.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/CardReaderProbe.h"
#include "model/DeviceApi.h"
#include "model/DeviceFeatures.h"
#include "model/DocumentTree.h"
#include "model/DoubleFeedRecorder.h"
#include "model/FeedRecord.h"
#include "model/IqaTable.h"
#include "model/MicrTestRecorder.h"
#include "model/PdfCollector.h"
#include "model/PrinterSurface.h"
#include "model/Throughput.h"
#include "settings/SettingsSheet.h"

namespace demo {

class CDemoPage;

// What a page asks of the sheet it is on.
class PageSheet {
public:
    virtual ~PageSheet() = default;
    // Removes the page later (queued: the page may be inside its own handler).
    virtual void DestroyThisPage(CDemoPage& page) = 0;
    // The page's tab shows another device name.
    virtual void RenameTab(CDemoPage& page, const std::string& name) = 0;
};

// What a page tells its view.
class PageObserver {
public:
    enum Change : unsigned {
        kMessages = 1 << 0,
        kStatus = 1 << 1,
        kButtons = 1 << 2,
        kTree = 1 << 3,
        kPreviews = 1 << 4,
        kRejects = 1 << 5,
    };
    virtual ~PageObserver() = default;
    virtual void PageChanged(unsigned changes) = 0;
    virtual void Beep() = 0;
    // The chip-card presence timer (a tick each second calls OnPresenceTimer) runs or stops.
    virtual void PresenceTimer(bool /*on*/) {}
};

// Keys a page reacts to when they are released.
enum class PageKey { Delete, L, X, F5, F6, F7, F9 };

// Switches of the whole program that a page follows.
struct DemoOptions {
    bool micrTest = false;          // "/micrtest"
    std::string micrReferenceFile;  // chosen at start; empty: DefaultMicrReferenceFile()
    bool doubleFeedTest = false;    // "/dfdtest"
};

// "<common data folder>/Corvan/MICRReference/LE14_NCR.txt".
std::string DefaultMicrReferenceFile();

// The two status texts.
enum StatusLine : int { kStatusDevice = 0, kStatusFeeding = 1 };

// One of the five previews: the main one, then small ones for Front1, Front2, Rear1, Rear2.
struct Preview {
    std::shared_ptr<const std::vector<uint8_t>> image;  // null: empty
    std::string fileName;
    std::string text;
    bool shown = false;
};

struct PageButtons {
    bool startEnabled = false;
    bool settingsEnabled = false;
    bool stopEnabled = false;
    bool startVisible = true;  // the Stop button shows while the Start button is hidden
    bool ejectEnabled = false;
    bool printEnabled = false;
};

class CDemoPage {
public:
    CDemoPage(DeviceApi& api, int engineType, std::string serial, const DemoOptions& options);
    virtual ~CDemoPage();
    CDemoPage(const CDemoPage&) = delete;
    CDemoPage& operator=(const CDemoPage&) = delete;

    int EngineIndex() const { return engineIndex_; }
    const std::string& Serial() const { return serial_; }
    uint32_t DeviceId() const { return deviceId_; }
    void SetDeviceId(uint32_t id) { deviceId_ = id; }
    void SetObserver(PageObserver* observer) { observer_ = observer; }
    void SetSheet(PageSheet* sheet) { sheet_ = sheet; }
    // Dots per inch of the screen the page shows on (the endorsement font's height).
    void SetScreenResolution(int dotsPerInch);

    // The event handler: the first parameter of the page message and its data.
    virtual void OnDeviceMessage(WPARAM code, LPARAM data);

    // The Start/Stop command; the Start and Stop buttons run OnStart, which is it unless the
    // page does more.
    virtual void OnStartStop();
    virtual void OnStart() { OnStartStop(); }
    // A released key; true when the page handled it.
    virtual bool OnKeyUp(PageKey key);
    // The page becomes the sheet's active page, or stops being it.
    virtual void OnSetActive() {}
    virtual void OnKillActive() {}
    // The page's Eject and Print buttons.
    virtual bool HasEject() const { return false; }
    virtual bool HasPrint() const { return false; }
    virtual void OnEject() {}
    virtual void OnPrint() {}
    // A tick of the chip-card presence timer: the first status line says whether a card is in.
    void OnPresenceTimer();
    // A tick of the page's second timer: a hand-drop run whose documents have all gone through
    // and that has seen none for a while says that it waits for documents.
    void OnFeedingTimer();
    void SetCardReader(CardReaderProbe* reader) { cardReader_ = reader; }
    // Where receipts go: a surface, or null when the user cancelled.
    using ReceiptTarget = std::function<std::unique_ptr<PrinterSurface>()>;
    void SetReceiptTarget(ReceiptTarget target) { receiptTarget_ = std::move(target); }
    bool PresenceTimerRunning() const { return presenceTimerRunning_; }
    int StartFeedingSequence();
    int StopFeedingSequence();
    // The endorsement of document `documentId`; `first` 1 before feeding starts, 0 from an event.
    int PrinterDecision(uint32_t documentId, int first);

    // The message list: " [h:mm:ss.mmm]   text".
    void AddMessage(const std::string& text);
    void LogLastError();
    // Logs the exception's texts; the exception with them.
    CFeedRecord::Exception LogExceptionError(uint32_t code);
    void LogDeviceState();
    void EnableButtons(bool on);
    // Asks the sheet to remove the page.
    void DestroyThisPage();

    // Output files.
    int SaveImages(const _ImagesStruct& record, uint32_t type);
    int SaveSnippets(const _ImagesStruct& record, uint32_t type);
    std::string SnippetFileName(uint32_t documentId, int index, const char* extension, uint32_t type) const;
    void ClearOutputFolders();
    // The message list (or, while the tree is shown, the tree) appended to a file of the Log
    // folder.
    void SaveLog();

    // The Settings command, and its steps.
    virtual void OnSettings();
    // The device's firmware parameters up to the record that ends the list: their count, or
    // -1 (and no list) when one cannot be read.
    int ReadFirmwareParameters(std::vector<_AParameter>& list);
    // Sends each parameter whose value the sheet changed, then reads the double-feed options.
    void ExchangeSorterParameters(const std::vector<_AParameter>& sheetList);
    // Each image slot's image-quality switch: on when one of its tests is switched on.
    void UpdateIqaFlags();
    void LogDeviceParameters(const _DeviceParameters& record);
    // The receipt fields of the cheque settings in "PrinterSetup.ini".
    void LoadPrinterSetup();
    void SavePrinterSetup();
    // The Machine page's usage counters: "label\tvalue\r\n" per row.
    std::string CountersText() const;
    bool PageShown() const { return pageShown_; }
    // The MICR test recorder while the device is connected in MICR test mode; else null.
    const CMicrTestRecorder* MicrTest() const { return micrTest_.get(); }

    // The tree and the previews.
    void ClearDisplays();
    // The tree's selection moved to `item`: a document's (or its path's) files, or a snippet's,
    // go to the previews again.
    void OnTreeSelChanged(CDocumentTree::Item item);
    // Menu commands: the message list or the tree in their shared area; the small previews
    // hidden or shown; after the user's yes, numbering from 1 and every file and display gone.
    void ShowTree(bool tree);
    void TogglePreviews();
    void ResetDocuments();
    // The PDF made of the last selected document's first snippet; empty when there is none.
    std::string PdfToShow() const;

    // What the view shows.
    const std::deque<std::string>& Messages() const { return messages_; }
    const std::string& Status(StatusLine line) const { return status_[line]; }
    const PageButtons& Buttons() const { return buttons_; }
    int RejectCount() const { return rejectCount_; }
    const CDocumentTree& Tree() const { return tree_; }
    CDocumentTree& Tree() { return tree_; }
    const std::array<Preview, 5>& Previews() const { return previews_; }
    bool TreeShown() const { return listTreeToggle_ != 0; }
    bool PreviewsShown() const { return previewFlag_; }
    bool Busy() const { return busy_; }
    bool Connected() const { return connected_; }
    // What the page saw of its scanner's documents since it connected.
    const CFeedRecord& Feeds() const { return feeds_; }

    // The page's settings, for the settings exchange and the tests.
    _DeviceParameters& Record(int kind) { return records_[static_cast<size_t>(kind)]; }
    DocKindSettings& Block(int kind) { return *blocks_[static_cast<size_t>(kind)]; }
    ExtendedParmsRecord& Extended() { return extended_; }
    IqaTables& Iqa() { return iqa_; }
    std::array<bool, 4>& IqaSwitches() { return iqaSwitches_; }
    const DeviceFeatureRecord& Features() const { return features_.record; }
    uint32_t DeviceType() const { return static_cast<uint32_t>(blocks_[KindCheque]->DeviceCode); }
    const std::string& DeviceFolder() const { return deviceFolder_; }
    const std::string& ImagesFolder() const { return imagesFolder_; }
    const std::string& SnippetsFolder() const { return snippetsFolder_; }
    CSettingsSheet& Settings() { return *settings_; }

protected:
    // The standard threshold of the first front and rear images.
    void SetFirstImagesThreshold(uint32_t threshold);
    // In double-feed test mode, the device's double-feed record of the last document is
    // appended to the results file (when the first double-feed option is on).
    void RecordDoubleFeedResult();
    bool HasRejectSymbol() const;
    void SetPreviewFlag(bool on);
    void StartPresenceTimer();
    void StopPresenceTimer();
    // FreeTrack to pocket 1; the second status line says "ONLINE" when it worked.
    void FreeTrackEject();
    // Prints the receipt of the page's documents.
    void PrintReceipt();
    void SetCodeline(std::string codeline) { codeline_ = std::move(codeline); }
    void SetEjectPrint(bool eject, bool print);
    void Changed(unsigned changes);
    bool LatePrinterDecision() const { return (records_[KindCheque].PrtEnable >> 16) & 1; }
    bool IsReject(const std::string& codeline) const;
    // The pocket a pocketing mode gives document `documentId` with the last code line: mode 0
    // pocket 1, 1 pocket 2, 2 odd documents to pocket 2 and even ones to pocket 1, 3 code lines
    // with the reject symbol (and, with `emptyIsReject`, empty ones) to pocket 2 when the code
    // line is read; 0 (no pocket) for another mode.
    unsigned char PocketByMode(int32_t mode, uint32_t documentId, bool emptyIsReject) const;
    CPdfCollector::Parts PdfParts() const;
    const std::string& Codeline() const { return codeline_; }

    DeviceApi& api_;
    const DemoOptions& options_;
    PageObserver* observer_ = nullptr;
    PageSheet* sheet_ = nullptr;
    bool busy_ = false;
    bool stopRequested_ = false;
    std::array<bool, 2> doubleFeedOptions_{};
    bool pageShown_ = false;
    uint32_t lastCompleted_ = 1;
    struct UsageCounter {
        std::string label;
        std::string value;
    };
    std::vector<UsageCounter> counters_;  // the rows the page shows, in order
    PageButtons buttons_;

private:
    void OnConnectedEvent();
    void OnDisconnectedEvent();
    void OnNewDocument(uint32_t documentId);
    void OnCodeline(uint32_t documentId);
    void OnException(uint32_t documentId, uint32_t error);
    void OnImages(_ImagesStruct* record);
    void OnSnippets(_ImagesStruct* record);
    void OnCompleted(uint32_t documentId);
    void ReadDoubleFeedOptions();
    void StartMicrTest();
    // The MICR test's reports are written and its recorder goes (at a disconnection, at close).
    void EndMicrTest();
    void CreateFolders();
    void LoadDefaultParameterFiles();
    void ShareChequeSettings();
    bool SnippetFilesWanted(uint32_t type) const;
    // The parameter record that describes a document's images and snippets: its type's (1 card,
    // 2 page, else cheque); on a page scanner the page record, the only one the device is given.
    const _DeviceParameters& RecordOfType(uint32_t type) const;
    std::string ErrorText(int (DeviceApi::*text)(uint32_t, char*, int));
    // Start sequence steps.
    int FailStart(const char* message);
    int SetDocProcessingParams(int kind, const _DeviceParameters& record);
    int SetIqaParameters();
    int SetExtendedParameters();
    int SetEndorsementFont();
    int SendAreaPrint(uint32_t documentId, int first);
    // Tree.
    CDocumentTree::Item FindDocumentItem(uint32_t documentId) const;
    void AddDocumentItem(uint32_t documentId);
    void AddDocTypeItem(uint32_t documentId, uint32_t type);
    void AddCodelineItem(uint32_t documentId, const char* codeline, char origin);
    // The document's line in the tree says what ended it.
    void AddExceptionToDocumentItem(uint32_t documentId, const std::string& said);
    void AddImageItems(const _ImagesStruct& record, uint32_t type);
    void AddSnippetItems(const _ImagesStruct& record, uint32_t type);
    void AddIqaResults(uint32_t documentId);
    void AddIqaValues(uint32_t documentId);
    void ShowImages(const _ImagesStruct& record, uint32_t type);
    void ShowSnippetSelection(CDocumentTree::Item item);
    void ShowDocumentSelection(CDocumentTree::Item item);

    const int engineIndex_;
    const std::string serial_;
    uint32_t deviceId_ = 0;
    bool connected_ = false;
    bool previewFlag_ = true;
    CThroughput throughput_;
    std::string codeline_;
    std::array<std::string, 4> imagePaths_;
    int rejectCount_ = 0;
    int listTreeToggle_ = 1;
    uint32_t lastDocumentType_ = 0;
    CDocumentTree::Item lastDocumentItem_ = CDocumentTree::kNone;
    uint32_t docTypeDocument_ = 0;  // the document of the last DocType item or selection
    DeviceFeatures features_;
    std::array<std::unique_ptr<DocKindSettings>, kDocumentKinds> blocks_;
    std::array<_DeviceParameters, kDocumentKinds> records_{};
    IqaTables iqa_;
    std::array<bool, 4> iqaSwitches_{};
    ExtendedParmsRecord extended_;
    uint32_t nextPrintNumber_ = 1;
    int screenDpi_ = 96;
    std::string deviceFolder_, imagesFolder_, snippetsFolder_, micrTestFolder_;
    std::string snippetFrontImage_, snippetRearImage_;
    uint32_t snippetFrontResolution_ = 200, snippetRearResolution_ = 200;
    std::set<uint32_t> pageProcessed_;
    std::vector<_AParameter> fwParams_;
    int fwParamCount_ = 0;
    std::string printerSetupPath_;
    std::unique_ptr<CMicrTestRecorder> micrTest_;
    CDoubleFeedRecorder doubleFeed_;
    CardReaderProbe* cardReader_ = nullptr;
    bool presenceTimerRunning_ = false;
    int32_t lastCardResult_ = -1;
    ReceiptTarget receiptTarget_;
    DWORD feedingStartTick_ = 0;
    DWORD lastDocumentEventTick_ = 0;
    CFeedRecord feeds_;
    CPdfCollector pdf_;
    std::unique_ptr<CSettingsSheet> settings_;
    std::deque<std::string> messages_;
    std::array<std::string, 2> status_;
    CDocumentTree tree_;
    std::array<Preview, 5> previews_;
};

}  // namespace demo
