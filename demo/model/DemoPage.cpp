// The device page: its settings, its messages and what it does with each device event.
#include "model/DemoPage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/OmnelUtils.h"
#include "model/DemoTrace.h"
#include "model/DeviceErrors.h"
#include "model/Printf.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/window_messages.h"
#include "settings/PrinterSetup.h"

namespace demo {

namespace {

// Size handed to the engine for each error text. The callers set the last byte to zero themselves,
// so a text that fills the buffer still ends.
constexpr int kTextSize = 256;
constexpr int kStateTextSize = 50;
// Has to hold the code line, its terminator and the origin letter that OnCodeline reads behind the
// terminator.
constexpr uint32_t kCodelineSize = 200;
// Stands in for the text whenever the engine cannot give the error code or its wording.
constexpr const char* kInvalidErrorCode = "Invalid Error Code!!!";

// Engine API errors that say more through the device error.
constexpr uint32_t kApiErrorDevice = 14;
// LogLastError goes straight to the USB text for this code. Codes other than this one and
// kApiErrorDevice are reported with the engine API's own text.
constexpr uint32_t kApiErrorUsb = 15;

// The page-processed documents' folder of the default parameter files.
const char* const kKindNames[kDocumentKinds] = {"Cheques", "Cards", "Pages"};

// A hand-drop run that has seen no document for this long waits for the operator: the
// throughput's measurement starts afresh after the same pause.
constexpr DWORD kHandDropIdleMs = 3000;
// Serves as a state as well as a text: OnNewDocument and OnFeedingTimer compare the feeding status
// with it to tell whether the run is already waiting.
constexpr const char* kWaitingForDocuments = "WAITING FOR DOCUMENTS";
// The character of an unread code-line character; the parameter files do not carry it.
constexpr uint32_t kMicrRejectSymbol = '?';

}  // namespace

std::string DefaultMicrReferenceFile() {
    return platform::JoinPath(platform::CommonAppDataFolder(), "Corvan/MICRReference/LE14_NCR.txt");
}

// The page keeps references to `api` and `options`, so both must outlive it. The serial number is
// cut to its first 11 characters, and that short form names the device folder and appears in the
// traces. The settings built here are starting values; OnConnectedEvent replaces or completes them
// once the device has answered.
CDemoPage::CDemoPage(DeviceApi& api, int engineType, std::string serial, const DemoOptions& options)
    : api_(api),
      options_(options),
      engineIndex_(engineType),
      serial_(serial.substr(0, 11)),
      doubleFeed_(platform::JoinPath(platform::CommonAppDataFolder(), "Corvan")),
      settings_(std::make_unique<CSettingsSheet>()) {
    for (auto& block : blocks_) block = std::make_unique<DocKindSettings>();
    // The cheque record is filled in first because the card and page records are copied from it
    // below; a value set after that copy would reach cheques alone.
    _DeviceParameters& cheque = records_[KindCheque];
    cheque.MicrEnable = 1;
    cheque.MicrFont = 1;
    cheque.MicrRejectSymbol = kMicrRejectSymbol;
    cheque.ImgF1 = {1, 0, 200, 256, 4};
    cheque.ImgF2 = {0, 0, 200, 256, 75};
    cheque.ImgR1 = {1, 0, 200, 256, 4};
    cheque.ImgR2 = {0, 0, 200, 256, 75};
    cheque.FeedingMode = 1;
    records_[KindCard] = records_[KindPage] = cheque;
    // Cards and pages start out differing from cheques in this one field: no magnetic code line is
    // read from them.
    records_[KindCard].MicrEnable = records_[KindPage].MicrEnable = 0;

    // Same order as for the records: the cheque block is completed, then copied to the other two
    // kinds.
    DocKindSettings& block = *blocks_[KindCheque];
    block.GlyptorFontOverride = 1;
    block.TrailingEdgeAlign = 1;
    block.FrankingPosition = 10;
    block.FrankingRotations = 2;
    *blocks_[KindCard] = *blocks_[KindPage] = block;

    iqa_.fill(DefaultIqaTable());
    extended_ = PageDefaultExtendedParms();
    printerSetupPath_ = CPrinterSetup::DefaultPath();
    LoadPrinterSetup();
}

// A page closed while its device is still connected writes its MICR test summary here. After a
// disconnection the recorder is already gone and nothing happens.
CDemoPage::~CDemoPage() { EndMicrTest(); }

// Touches just the first front and rear images of the cheque record; the second images and the
// card and page records keep their values.
void CDemoPage::SetFirstImagesThreshold(uint32_t threshold) {
    records_[KindCheque].ImgF1.Comp = threshold;
    records_[KindCheque].ImgR1.Comp = threshold;
}

// Takes one or more PageObserver::Change bits. The page also works without a view, in which case
// the change goes unannounced.
void CDemoPage::Changed(unsigned changes) {
    if (observer_) observer_->PageChanged(changes);
}

// ---- Messages and errors ----------------------------------------------------------------

void CDemoPage::AddMessage(const std::string& text) {
    // Local time, with the hour unpadded: at five past nine a line begins like " [9:05:03.007]
    // ".
    SYSTEMTIME now;
    GetLocalTime(&now);
    messages_.push_back(
        Printf(" [%d:%02d:%02d.%03d]   %s", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, text.c_str()));
    Changed(PageObserver::kMessages);
}

// `text` picks which of the engine's text calls is made, so the device, USB and sorter errors
// share one buffer and one fallback. A call that returns 0 gives kInvalidErrorCode.
std::string CDemoPage::ErrorText(int (DeviceApi::*text)(uint32_t, char*, int)) {
    char buffer[kTextSize] = {};
    if (!(api_.*text)(deviceId_, buffer, kTextSize)) return kInvalidErrorCode;
    buffer[kTextSize - 1] = '\0';
    return buffer;
}

// Narrows the error down step by step: the engine API's code first, then for a device error the
// device's own code, and for a USB error the USB text. Each path ends with a text or with
// kInvalidErrorCode in the message list.
void CDemoPage::LogLastError() {
    uint32_t code = 0;
    if (!api_.GetEngineApiError(engineIndex_, &code)) return AddMessage(kInvalidErrorCode);
    if (code == kApiErrorDevice) {
        AddMessage("DEVICE ERROR");
        uint32_t deviceError = 0;
        if (!api_.GetDeviceError(deviceId_, &deviceError)) return AddMessage(kInvalidErrorCode);
        // A device error that is itself a USB error does not return here but falls through to the
        // USB text at the end, so the list then shows both "DEVICE ERROR" and "USB ERROR".
        if (deviceError != kErrorUsbDevice) return AddMessage(ErrorText(&DeviceApi::GetDeviceErrorString));
    } else if (code != kApiErrorUsb) {
        AddMessage("API ERROR");
        char buffer[kTextSize] = {};
        const bool read = api_.GetEngineApiErrorString(engineIndex_, buffer, kTextSize) != 0;
        buffer[kTextSize - 1] = '\0';
        return AddMessage(read ? buffer : kInvalidErrorCode);
    }
    AddMessage("USB ERROR");
    AddMessage(ErrorText(&DeviceApi::GetUsbErrorString));
}

// `code` decides which texts are asked for, but the texts come from the engine's current error
// state, so this has to run while that error still stands. The document number is left for the
// caller to fill in, as OnException does.
CFeedRecord::Exception CDemoPage::LogExceptionError(uint32_t code) {
    CFeedRecord::Exception exception;
    exception.error = code;
    AddMessage("DEVICE ERROR !!!");
    if (code == kErrorUsb) {
        exception.text = "USB ERROR !!!";
        exception.detail = ErrorText(&DeviceApi::GetUsbErrorString);
    } else {
        exception.text = ErrorText(&DeviceApi::GetDeviceErrorString);
        // A sorter error is the one non-USB case with a second, more detailed text; for the others
        // `detail` stays empty and is not logged.
        if (code == kErrorSorter) exception.detail = ErrorText(&DeviceApi::GetSorterErrorString);
    }
    AddMessage(exception.text);
    if (!exception.detail.empty()) AddMessage(exception.detail);
    return exception;
}

void CDemoPage::LogDeviceState() {
    char buffer[kStateTextSize] = {};
    if (api_.GetDeviceStateString(deviceId_, buffer, kStateTextSize)) {
        buffer[kStateTextSize - 1] = '\0';
        AddMessage(buffer);
    } else {
        AddMessage("GetDeviceStateString failed");
        LogLastError();
    }
}

// Switches Start, Settings and Stop together. Which of Start and Stop is seen depends on
// `startVisible`, which this leaves alone.
void CDemoPage::EnableButtons(bool on) {
    buttons_.startEnabled = buttons_.settingsEnabled = buttons_.stopEnabled = on;
    Changed(PageObserver::kButtons);
}

void CDemoPage::DestroyThisPage() {
    DemoTrace("DestroyThisPage - BEGIN - %s", serial_.c_str());
    if (sheet_) sheet_->DestroyThisPage(*this);
    // Still reads members after the request, which works because the sheet queues the removal
    // instead of deleting the page inside the call.
    DemoTrace("DestroyThisPage - END - %s : Ret %u,%u", serial_.c_str(), sheet_ ? 1u : 0u, 0u);
}

// ---- Events -------------------------------------------------------------------------------

void CDemoPage::OnDeviceMessage(WPARAM code, LPARAM data) {
    // Valid for the events that carry a number. For images and snippets `data` is a pointer, so
    // those cases cast the full value instead of this 32-bit one.
    const auto id = static_cast<uint32_t>(data);
    // Depends on the numeric order of the event codes: an event in this range counts as document
    // activity and restarts the idle time that OnFeedingTimer measures.
    if (code >= DeviceEventNewDocument && code <= DeviceEventDocCompleted) lastDocumentEventTick_ = GetTickCount();
    switch (code) {
        case DeviceEventConnected: OnConnectedEvent(); break;
        case DeviceEventDisconnected: OnDisconnectedEvent(); break;
        case DeviceEventNewDocument:
            AddMessage(Printf("New Doc (%u)", id));
            OnNewDocument(id);
            break;
        case DeviceEventMicrAvailable:
            AddMessage(Printf("MICR available(%u)", id));
            OnCodeline(id);
            break;
        case DeviceEventSetItemOutput: {
            AddMessage(Printf("Set Item Output(%u)", id));
            // Stays 0 when the length cannot be read, and the message then says 0 mm.
            uint32_t length = 0;
            api_.GetDocumentLength(deviceId_, id, &length);
            AddMessage(Printf("Document Length = %u mm", length));
            break;
        }
        case DeviceEventDocInPocket: AddMessage(Printf("DOC In pocket (%u)", id)); break;
        // The document number is in the upper 16 bits and the error in the lower: 0x0005000C is
        // error 12 on document 5.
        case DeviceEventException: OnException(id >> 16, id & 0xFFFF); break;
        case DeviceEventImages: OnImages(reinterpret_cast<_ImagesStruct*>(data)); break;
        case DeviceEventSnippets: OnSnippets(reinterpret_cast<_ImagesStruct*>(data)); break;
        case DeviceEventDocCompleted:
            AddMessage(Printf("DOC Complete (%u)", id));
            OnCompleted(id);
            break;
        case DeviceEventMicroPerforation: {
            // Zeroed so that a failed call gives empty texts, and ended by hand below in case a
            // text fills its 50 bytes.
            char rear[50] = {}, front[50] = {}, ocrb[50] = {};
            api_.GetMicrPerfStrings(deviceId_, id, rear, sizeof rear, front, sizeof front, ocrb, sizeof ocrb);
            rear[49] = front[49] = ocrb[49] = '\0';
            const CDocumentTree::Item item = FindDocumentItem(id);
            // The texts hang under the document's line in the tree; without that line they are
            // dropped.
            if (item == CDocumentTree::kNone) break;
            tree_.Insert(item, std::string("Micro Perforated Front: ") + front);
            tree_.Insert(item, std::string("Micro Perforated Rear : ") + rear);
            tree_.Insert(item, std::string("Micro Perforated OCR-B: ") + ocrb);
            Changed(PageObserver::kTree);
            break;
        }
        case DeviceEventPrintQuality:
            // One status per byte from the lowest up: 0x00020100 logs darkness 0, nozzle 1 and
            // alarm 2.
            AddMessage(Printf("PQA Darkness Status = %i", static_cast<int>(id & 0xFF)));
            AddMessage(Printf("PQA Nozzle Status = %i", static_cast<int>((id >> 8) & 0xFF)));
            AddMessage(Printf("PQA ALARM Status = %i", static_cast<int>((id >> 16) & 0xFF)));
            break;
        default: break;
    }
}

// Brings the page from a bare connection to a usable state. The order matters: the features give
// the device type, the type and serial number give the folders, and the parameter files are looked
// for once the folders are known. The buttons come on last, when the settings are complete.
void CDemoPage::OnConnectedEvent() {
    DemoTrace("Msg CONNECTED - %s", serial_.c_str());
    connected_ = true;
    if (observer_) observer_->Beep();
    status_[kStatusDevice] = "Device CONNECTED";
    Changed(PageObserver::kStatus);

    if (api_.OnLine(deviceId_)) {
        // Both stay 0 when a feature cannot be read, and the tab then keeps its name.
        uint32_t type = 0, feederType = 0;
        api_.GetDeviceFeature(deviceId_, 0, &type, 4);
        api_.GetDeviceFeature(deviceId_, 7, &feederType, 4);
        if (type == 1 && feederType == 2 && sheet_) sheet_->RenameTab(*this, "Sorvel 1");
        LogDeviceState();
        status_[kStatusFeeding] = "ONLINE";
        Changed(PageObserver::kStatus);
    } else {
        LogLastError();
    }

    std::vector<std::string> lines;
    features_ = ListDeviceFeatures(api_, deviceId_, lines);
    for (const std::string& line : lines) AddMessage(line);
    // DeviceType() reads this field, so it has to be set before anything that depends on the kind
    // of device.
    blocks_[KindCheque]->DeviceCode = static_cast<int32_t>(features_.deviceType);

    // This device type starts without code-line reading and with its own image settings. They are
    // put in before LoadDefaultParameterFiles, which does not clear the cheque record before its
    // file is read.
    if (features_.deviceType == 5) {
        _DeviceParameters& r = records_[KindCheque];
        r.MicrEnable = 0;
        r.ImgF1 = r.ImgF2 = {2, 0, 300, 256, 75};
        r.ImgR1.Format = r.ImgR2.Format = 0;
    }
    api_.f44(deviceId_, 1);
    lastCompleted_ = 1;
    // Document numbering restarts: nothing collected so far belongs to the coming documents.
    feeds_.Clear();
    pdf_.Clear();
    pageProcessed_.clear();
    throughput_.Reset();

    // Must come before the next two steps and the parameter files, which depend on the folder
    // paths. It also writes the device folder into the cheque block, which is copied to the
    // settings sheet below.
    CreateFolders();
    ClearOutputFolders();
    if (options_.micrTest) StartMicrTest();

    // The blocks make a round trip: the cheque block goes into the sheet, the sheet fills its
    // blocks from the default files, and all of them are copied back to the page.
    // ShareChequeSettings then runs last, so that the files cannot undo the shared values.
    settings_->Block(KindCheque) = *blocks_[KindCheque];
    settings_->SetRecognitionEngine(features_.recognitionEngine);
    LoadDefaultParameterFiles();
    for (int kind = 0; kind < kDocumentKinds; ++kind) *blocks_[kind] = settings_->Block(kind);
    ShareChequeSettings();

    _AParameter parameter{};
    // When the device has this parameter, it is switched on if it was 0, and the page notes the
    // option as on. When it cannot be read, the noted option stays as it was.
    if (api_.GetSorterParameter(deviceId_, 0, &parameter)) {
        if (parameter.actual == 0) api_.SetSorterParameter(deviceId_, 0, 1);
        doubleFeedOptions_[0] = true;
    }
    EnableButtons(true);
}

// The paths are emptied first so that a failure leaves them empty. An empty `deviceFolder_` is how
// StartMicrTest and LoadDefaultParameterFiles know that there is nowhere to read or write.
void CDemoPage::CreateFolders() {
    deviceFolder_.clear();
    imagesFolder_.clear();
    snippetsFolder_.clear();
    char path[kPathChars] = {};
    COmnelUtils utils;
    if (!utils.CreateDeviceFolder("Corvan", features_.deviceType, serial_.c_str(), path, sizeof path)) {
        // A serial number with other characters than letters, digits, '-' and '_' would lead
        // out of the data folder: such a device gets no folder and no files.
        AddMessage(Printf("No device folder for the serial number \"%s\": no files are saved", serial_.c_str()));
        return;
    }
    deviceFolder_ = path;
    // The names are appended without a separator, so the path from CreateDeviceFolder has to end
    // with one.
    imagesFolder_ = deviceFolder_ + "Images";
    snippetsFolder_ = deviceFolder_ + "Snippets";
    platform::MakeFolders(imagesFolder_);
    platform::MakeFolders(snippetsFolder_);
    std::snprintf(blocks_[KindCheque]->DeviceFolder, kPathChars, "%s", deviceFolder_.c_str());
}

// An unreadable reference file or a missing device folder does not stop the test mode: the
// recorder exists in both cases, but it is started only when there is a folder for its reports.
void CDemoPage::StartMicrTest() {
    micrTestFolder_ = deviceFolder_.empty() ? std::string() : deviceFolder_ + "MICRTest";
    micrTest_ = std::make_unique<CMicrTestRecorder>();
    const std::string references =
        options_.micrReferenceFile.empty() ? DefaultMicrReferenceFile() : options_.micrReferenceFile;
    std::vector<std::string> skipped;
    if (!micrTest_->LoadReferences(references, &skipped))
        AddMessage("The MICR reference file " + references + " cannot be read: every code line counts as misread");
    for (const std::string& line : skipped) AddMessage(line);
    // Without a device folder the reports have nowhere to go.
    if (!micrTestFolder_.empty()) micrTest_->Start(micrTestFolder_);
    // LoadDefaultParameterFiles sets this again, because the cheque file or the standard defaults
    // are applied after this point.
    records_[KindCheque].MicrSaveSamples = 1;
}

void CDemoPage::RecordDoubleFeedResult() {
    if (options_.doubleFeedTest) doubleFeed_.Record(api_, deviceId_, serial_, doubleFeedOptions_[0]);
}

// Runs once per document kind: a readable default file is loaded into the record and anything odd
// in it is logged; otherwise the kind gets the standard defaults. Without a device folder no file
// is tried.
void CDemoPage::LoadDefaultParameterFiles() {
    for (int kind = 0; kind < kDocumentKinds; ++kind) {
        const std::string path = settings_->DefaultFilePath(kind);
        _DeviceParameters& record = records_[static_cast<size_t>(kind)];
        // Opened just to find out whether the file can be read, and closed at once; the loader
        // gets the path, not this handle.
        FILE* file = deviceFolder_.empty() ? nullptr : std::fopen(path.c_str(), "r");
        if (file) {
            std::fclose(file);
            // A card or page record is cleared, keeping the reject symbol every record has: the
            // file has none to give, and an engine refuses a magnetic code line without one.
            if (kind != KindCheque) {
                record = _DeviceParameters{};
                record.MicrRejectSymbol = kMicrRejectSymbol;
            }
            const LoadReport report = settings_->LoadParamsFromIni(kind, record, path);
            if (!report.Clean()) AddMessage(report.Text(path));
        } else {
            AddMessage(
                Printf("No %s for %s or unable to open it. Setting standard defs.", path.c_str(), kKindNames[kind]));
            settings_->SetStandardDefaults(kind, record);
        }
        if (kind == KindCheque && options_.micrTest) record.MicrSaveSamples = 1;
    }
}

// The cheque block is the source and is not changed. The device's id, code and folder are copied
// too, since they belong to the scanner and not to a document kind.
void CDemoPage::ShareChequeSettings() {
    const DocKindSettings& c = *blocks_[KindCheque];
    for (int kind : {KindCard, KindPage}) {
        DocKindSettings& b = *blocks_[static_cast<size_t>(kind)];
        CopySharedChequeSettings(c, b);
        b.DeviceId = c.DeviceId;
        b.DeviceCode = c.DeviceCode;
        std::memcpy(b.DeviceFolder, c.DeviceFolder, sizeof b.DeviceFolder);
    }
}

// Both the disconnection and the destructor call this; whichever comes second finds no recorder
// and returns. The summary has to be written before the references and the recorder go.
void CDemoPage::EndMicrTest() {
    if (!micrTest_) return;
    micrTest_->WriteSummary(micrTestFolder_.empty());
    micrTest_->FreeReferences();
    micrTest_.reset();
}

void CDemoPage::OnDisconnectedEvent() {
    DemoTrace("Msg DISCONNECTED - %s", serial_.c_str());
    connected_ = false;
    EndMicrTest();
    if (observer_) observer_->Beep();
    AddMessage("Sorter Disconnected");
    settings_->Close();
    EnableButtons(false);
    snippetFrontImage_.clear();
    snippetRearImage_.clear();
    // Back to the resolution a new page starts with, now that the snippet images it described are
    // forgotten.
    snippetFrontResolution_ = snippetRearResolution_ = 200;
    ClearDisplays();
    status_[kStatusDevice] = "Device DISCONNECTED";
    Changed(PageObserver::kStatus);
}

void CDemoPage::OnNewDocument(uint32_t documentId) {
    feeds_.Announced(documentId);
    AddDocumentItem(documentId);
    uint32_t type = 0;
    const int read = api_.GetDocumentType(deviceId_, documentId, &type);
    // Kept for OnSnippets, which does not ask the engine again. If the type could not be read it
    // is 0, which RecordOfType treats as a cheque except on device type 5.
    lastDocumentType_ = type;
    AddMessage(Printf("Doc Type %u (Ret %u)", type, static_cast<unsigned>(read)));
    AddDocTypeItem(documentId, type);
    // A single-document run has no rate to measure; its status is set in OnCompleted.
    if (records_[KindCheque].OneDoc) return;
    if (const auto rate = throughput_.Arrival(GetTickCount())) {
        status_[kStatusFeeding] = Printf("FEEDING - %3u", *rate);
        // Reached when the throughput has no rate to give yet, as after a pause: the waiting text
        // must still go as soon as a document arrives.
        Changed(PageObserver::kStatus);
    } else if (status_[kStatusFeeding] == kWaitingForDocuments) {
        status_[kStatusFeeding] = "FEEDING";
        Changed(PageObserver::kStatus);
    }
}

void CDemoPage::OnFeedingTimer() {
    const _DeviceParameters& cheque = records_[KindCheque];
    // Waiting is announced just for a running hand-drop run of several documents, and not while a
    // document that was announced has yet to end.
    if (!busy_ || cheque.FeedingMode == 0 || cheque.OneDoc || !feeds_.NotEnded().empty()) return;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 512 ms. The second test keeps each later tick from announcing the same
    // text again.
    if (GetTickCount() - lastDocumentEventTick_ < kHandDropIdleMs || status_[kStatusFeeding] == kWaitingForDocuments)
        return;
    status_[kStatusFeeding] = kWaitingForDocuments;
    Changed(PageObserver::kStatus);
}

// An empty line counts as a reject, so a code line that could not be read does too.
bool CDemoPage::IsReject(const std::string& codeline) const {
    const char symbol = static_cast<char>(records_[KindCheque].MicrRejectSymbol);
    return codeline.empty() || codeline.find(symbol) != std::string::npos;
}

unsigned char CDemoPage::PocketByMode(int32_t mode, uint32_t documentId, bool emptyIsReject) const {
    const _DeviceParameters& cheque = records_[KindCheque];
    const char symbol = static_cast<char>(cheque.MicrRejectSymbol);
    switch (mode) {
        case 0: return 1;
        case 1: return 2;
        // Document 7 gives 1 + 1, pocket 2; document 8 gives 0 + 1, pocket 1.
        case 2: return static_cast<unsigned char>((documentId & 1) + 1);
        case 3: {
            // Looks at the last code line the page holds, not at one looked up by `documentId`, so
            // the decision has to be made before the next document's line arrives.
            const bool rejected = codeline_.find(symbol) != std::string::npos || (emptyIsReject && codeline_.empty());
            // With code-line reading switched off this mode sends everything to pocket 1, even
            // when empty lines count as rejects.
            return cheque.MicrEnable && rejected ? 2 : 1;
        }
        default: return 0;
    }
}

// Taken from the cheque block for every document, whatever its kind.
CPdfCollector::Parts CDemoPage::PdfParts() const {
    const DocKindSettings& b = *blocks_[KindCheque];
    return {b.PdfFront != 0, b.PdfRear != 0, b.PdfCodeline != 0};
}

void CDemoPage::OnCodeline(uint32_t documentId) {
    // Cleared before reading, so that a failed read cannot leave the previous document's line to
    // decide this one's pocket or reject count.
    codeline_.clear();
    char origin = 0;
    if (records_[KindCheque].MicrEnable) {
        char buffer[kCodelineSize] = {};
        if (api_.GetMicrCodeline(deviceId_, buffer, kCodelineSize)) {
            // The engine puts the line's origin letter after its terminator.
            buffer[kCodelineSize - 1] = '\0';
            codeline_ = buffer;
            // For "123" the terminator is at index 3 and the letter at 4. A line of 199 characters
            // leaves no room behind its terminator, so the origin then stays 0.
            if (codeline_.size() + 1 < kCodelineSize) origin = buffer[codeline_.size() + 1];
            AddMessage(codeline_);
            // The code line may be the last part the document's PDF was waiting for; the PDF is
            // then written right away.
            if (pdf_.AddCodeline(documentId, codeline_, PdfParts()))
                pdf_.Write(api_, documentId, PdfParts(), imagesFolder_);
        } else {
            AddMessage("GetMicrCodeline failed");
            LogLastError();
        }
    }
    AddCodelineItem(documentId, codeline_.c_str(), origin);
    feeds_.CodelineRead(IsReject(codeline_));
    if (IsReject(codeline_)) {
        ++rejectCount_;
        Changed(PageObserver::kRejects);
        // Uses the same command as the Start/Stop button, so a page that overrides OnStartStop
        // gets its own behaviour here as well.
        if (blocks_[KindCheque]->StopOnReject) OnStartStop();
    }
    // Without a folder the recorder was never started, so it is given no documents.
    if (micrTest_ && !micrTestFolder_.empty()) micrTest_->AddDocument({documentId, codeline_});
}

void CDemoPage::OnException(uint32_t documentId, uint32_t error) {
    AddMessage(Printf("Sorter Exception (Doc %u, Err %u)", documentId, error));
    CFeedRecord::Exception exception = LogExceptionError(error);
    exception.document = documentId;
    // Number 0 means that the exception belongs to no particular document, so the tree is left
    // alone.
    if (documentId != 0) {
        // A document the exception names first (it jammed as it was fed) gets its line too.
        if (FindDocumentItem(documentId) == CDocumentTree::kNone) AddDocumentItem(documentId);
        AddExceptionToDocumentItem(documentId, exception.Said());
    }
    // Moves the exception away, so its text has to be put in the tree before this.
    feeds_.ExceptionSeen(std::move(exception));
    if (error == kErrorCompression || error == kErrorFrankingCallMissing || error == kErrorFrankingFailed)
        StopFeedingSequence();
    // A hopper run ends with the feeder-empty exception once every document went through: the
    // device is on line again, as after a feed failure or a full pocket.
    const bool onLine = error == kErrorFeedFailure || error == kErrorFullPocket || error == kErrorFeederEmpty;
    status_[kStatusFeeding] = onLine ? "ONLINE" : "EXCEPTION";
    Changed(PageObserver::kStatus);
    // After a USB timeout the page is given up and its removal requested. After any other
    // exception the Start button comes back so that the operator can run again.
    if (error == kErrorUsbTimeout) {
        DestroyThisPage();
    } else {
        buttons_.startVisible = true;
        EnableButtons(true);
    }
    busy_ = false;
}

const _DeviceParameters& CDemoPage::RecordOfType(uint32_t type) const {
    if (DeviceType() == 5) return records_[KindPage];
    if (type == 1) return records_[KindCard];
    if (type == 2) return records_[KindPage];
    return records_[KindCheque];
}

void CDemoPage::OnImages(_ImagesStruct* record) {
    if (!record) return AddMessage("Images Ready without a record");
    const uint32_t id = record->documentId;
    AddMessage(Printf("Images Ready(%u)", id));
    if (record->table) {
        uint32_t type = 0;
        api_.GetDocumentType(deviceId_, id, &type);
        AddImageItems(*record, type);
        const bool anySwitch = std::find(iqaSwitches_.begin(), iqaSwitches_.end(), true) != iqaSwitches_.end();
        // Needs both the device's image-quality feature and at least one image slot switched on.
        if (features_.record[FeatIqa] && anySwitch) {
            AddIqaResults(id);
            AddIqaValues(id);
        }
        SaveImages(*record, type);
        ShowImages(*record, type);
    }
    // The page has to hand the record back, even one without a table. It comes last because the
    // tree, the files and the previews all read from the record.
    api_.FreeImagesBuffer(record);
}

// Documents of a type other than 0 get snippet files on every device. Those of type 0 get them in
// a single-document run or on device types 3 to 6.
bool CDemoPage::SnippetFilesWanted(uint32_t type) const {
    const uint32_t device = DeviceType();
    return records_[KindCheque].OneDoc || (device >= 3 && device <= 6) || type != 0;
}

void CDemoPage::OnSnippets(_ImagesStruct* record) {
    if (!record) return AddMessage("Snippets Ready without a record");
    AddMessage(Printf("Snippets Ready %s (%u)", record->side ? "FRONT" : "REAR", record->documentId));
    if (record->table) {
        // The type noted at the last new-document event, not one asked for by this record's
        // document number.
        const uint32_t type = lastDocumentType_;
        AddSnippetItems(*record, type);
        if (SnippetFilesWanted(type)) SaveSnippets(*record, type);
    }
    api_.FreeSnippetBuffer(record);
    Changed(PageObserver::kButtons);
}

void CDemoPage::OnCompleted(uint32_t documentId) {
    // A single-document run ends with its document, so Start returns here. A longer run stays busy
    // until it is stopped or an exception ends it.
    if (records_[KindCheque].OneDoc) {
        buttons_.startVisible = true;
        status_[kStatusFeeding] = "ONLINE";
        Changed(PageObserver::kStatus);
        AddMessage("Online");
        EnableButtons(true);
        busy_ = false;
    }
    lastCompleted_ = documentId;
    feeds_.Completed(documentId);
    // A document that completed without every part of its PDF never gets one.
    pdf_.Forget(documentId);
}

}  // namespace demo
