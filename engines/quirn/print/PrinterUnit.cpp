// The printer data sequence, print jobs and their download, cartridge and franking commands, and
// the virtual endorsements of the device.
#include "quirn/print/PrinterUnit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/EventLogger.h"
#include "common/ParamsOverride.h"
#include "compression/EndorsementView.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "imaging/Dib.h"
#include "pipeline/BufferManager.h"
#include "pipeline/EngineMemory.h"
#include "print/InkjetDownload.h"
#include "quirn/print/PrinterCommands.h"
#include "print/PrinterOverrides.h"
#include "print/StringFormat.h"
#include "quirn/protocol/Requests.h"
#include "transport/MutexHold.h"

namespace print {

namespace {

constexpr int32_t kTrapPrinterSequence = 18;
constexpr int32_t kTrapParameters = 19;
constexpr int32_t kTrapEndorsement = 18;
constexpr int32_t kEventNewDocument = 5;
constexpr int32_t kEventSetItemOutput = 10;
constexpr uint32_t kFirmwareLastAreaFlag = 0x02010105;  // later firmware takes the last-area flag
constexpr uint32_t kJobLastArea = 0x80;
constexpr uint32_t kBitmapInMemory = 1;
constexpr uint32_t kCommitAreas = 9;
constexpr uint32_t kAllAreas = 4;
constexpr uint32_t kFrankingPwmFullScale = 220;
constexpr uint32_t kSlowPrintingDpm = 60;  // at this speed or below the data may come at the item output
constexpr DWORD kBulkTimeoutMs = 5000;
constexpr uint32_t kPrinterOutPipe = 1;

using ActiveEndorsementView = compression::EndorsementView<CVirtualEndorsement>;

::PrintJob Descriptor(const PrintJob& job) {
    return {job.documentId, 0, job.Length(), job.dots, job.lengthMm, job.startMm, job.flags};
}

}  // namespace

CPrinterUnit::CPrinterUnit(ScannerCommands& commands, IPrinterDevice& device, const CFeedingStateMachine& feeding)
    : commands_(commands), device_(device), feeding_(feeding), template_(commands.LogSerial()) {}

int CPrinterUnit::PrinterSequenceFailed(const char* text) {
    commands_.SetDeviceError(kDeviceErrorPrinterSequence, __LINE__);
    commands_.SendDeviceErrorTrap(kTrapPrinterSequence, text ? text : "SendPrinterDataVesk failed");
    return 0;
}

// Print data are taken during the new-document or set-item-output event of a listed document,
// or outside the events while the device is on line without per-document printing.
bool CPrinterUnit::BridgeAllows(const PrinterSwitches& s, const char* prefix, uint32_t* documentId) {
    uint32_t id = 0;
    const int32_t event = device_.CurrentBridgeEvent(&id);
    *documentId = id;
    if (event == kEventNewDocument || event == kEventSetItemOutput) {
        if (id != 0) return true;
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-%s Invalid Bridge ID (%u)", prefix, id);
        return false;
    }
    if (device_.GetDeviceState() == kDeviceStateOnLine && !s.pirella) return true;
    LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-%s Invalid Bridge Event (%d)", prefix, event);
    return false;
}

int CPrinterUnit::SendPrinterDataVesk(LOGFONTA* font, const char* text, uint32_t textPosition, const void* bitmap,
                                      uint32_t bitmapPosition, uint32_t bitmapSource) {
    const uint32_t tag = commands_.LogSerial();
    const PrinterSwitches s = device_.PrinterSettings();
    uint32_t documentId = 0;
    if (!BridgeAllows(s, "PRT", &documentId)) return PrinterSequenceFailed(nullptr);
    if (s.multiArea) {
        LOG_LINE(tag, LOG_ERROR, "-PRINTER Invalid call. Multi line area printing is enabled (%d)", 1);
        return PrinterSequenceFailed(nullptr);
    }
    if (s.virtualEndorsement) {
        LOG_LINE(tag, LOG_ERROR, "-PRINTER Invalid call. Virtual endorsement is enabled (%d)", 1);
        return PrinterSequenceFailed("PRINTER Invalid call. Virtual endorsement is enabled (1)");
    }
    const uint8_t rotation = rotation_;
    rotation_ = static_cast<uint8_t>((rotation + 1) % 3);
    const uint32_t state = device_.GetDeviceState();
    const bool mayTake = (state == kDeviceStateOnLine && !s.pirella) || (state == kDeviceStateFeeding && requested_);
    if (sent_) {
        char line[64];
        std::snprintf(line, sizeof line, "PRINTER data already sent (%d)", 1);
        LOG_LINE(tag, LOG_ERROR, "-%s", line);
        if (state == kDeviceStateOnLine && !requested_) {
            sent_ = false;
            ResetPrinterSequence(__LINE__);
        }
        return PrinterSequenceFailed(line);
    }
    if (!mayTake) {
        LOG_LINE(tag, LOG_ERROR, "-PRINTER data sequence wrong");
        return PrinterSequenceFailed(nullptr);
    }
    requested_ = false;

    PrinterRequest request;
    if (font) request.font = *font;
    request.text = text ? text : "";
    request.textPosition = textPosition;
    request.bitmapIsFile = bitmapSource != kBitmapInMemory;
    if (request.bitmapIsFile && bitmap) request.bitmapFile = static_cast<const char*>(bitmap);
    request.bitmapPosition = bitmapPosition;
    if (CParamsOverride* overrides = device_.ParameterOverrides()) {
        overrides->UpdateParamsStatus();
        ApplyPrinterOverrides(ReadPrinterOverrides(*overrides), request);
    }
    if (font) *font = request.font;

    BitmapSource source;
    source.inMemory = !request.bitmapIsFile;
    if (source.inMemory && bitmap) {
        source.data = static_cast<const uint8_t*>(bitmap);
        source.size = imaging::PackedDibSize(source.data);
    } else {
        source.file = request.bitmapFile;
    }
    const uint32_t start = GetPerformanceTimeMs();
    CStringFormat format(tag, HeadType::HP51645, lines_, QualityCode(s.printQuality), rotation, 0);
    const char* printed = request.text.empty() ? nullptr : request.text.c_str();
    std::optional<HeadBuffer> built =
        s.trailingEdge ? format.BuildHeadBufferTrailing(&request.font, printed, static_cast<int>(request.textPosition),
                                                        source, request.bitmapPosition, false)
                       : format.BuildHeadBuffer(&request.font, printed, static_cast<int>(request.textPosition), source,
                                                request.bitmapPosition, false);
    LOG_LINE(tag, LOG_MESS, "-PRINTER ID %u Format Printing Buffers completed (%.1f ms)", documentId,
             static_cast<double>(GetPerformanceTimeMs() - start));
    if (!built) {
        // Nothing was queued: the call fails rather than report a print that never comes.
        LOG_LINE(tag, LOG_ERROR, "-PRINTER Buffer not valid");
        return PrinterSequenceFailed(nullptr);
    }
    PrintJob job;
    job.documentId = s.pirella ? documentId : 0;
    job.buffer = std::move(built->bytes);
    job.dots = built->dots;
    job.lengthMm = static_cast<uint32_t>(built->lengthMm);
    job.startMm = static_cast<uint32_t>(built->startMm);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!QueueJob(job)) return PrinterSequenceFailed(nullptr);
    plan_.firstIndex = 2;
    sent_ = true;
    FillSlot(1);
    LOG_LINE(tag, LOG_MESS, "-PRINTER ID %u Data add (0x%08x,0x%08x)", documentId, job.Length(), job.dots);
    return 1;
}

bool CPrinterUnit::QueueJob(PrintJob& job) {
    const ::PrintJob descriptor = Descriptor(job);
    return device_.BufferManager().PrinterBuffersAdd(job.buffer.data(), static_cast<int32_t>(job.Length()),
                                                     &descriptor) != 0;
}

void CPrinterUnit::FillSlot(uint32_t jobs) {
    slots_[fillIndex_] = {jobs, 0, 0};
    fillIndex_ ^= 1;
}

int CPrinterUnit::SendInkjetData(uint8_t b1, uint8_t b2, const uint8_t* data, uint32_t length, uint16_t requestValue,
                                 uint8_t b3, uint8_t b4) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-SendInkjetData(%u,%u,0x%p,%u,%u)", b1, b2,
             static_cast<const void*>(data), length, requestValue);
    std::optional<RawInkjetDownload> download = MakeRawInkjetDownload(data, length, b1, b2, b3, b4);
    if (!download) return 0;
    bool ok = device_.WaitUsbChannelsFree() != 0;
    if (ok) {
        MutexHold command(commands_.CommandMutex());
        ok = commands_.VendorRequest(true, quirn::kInkjetData, requestValue, download->blocks, download->header.data(),
                                     static_cast<DWORD>(download->header.size()));
        if (ok) {
            MutexHold bulk(commands_.BulkDataMutex());
            ok = commands_.WriteBulk(kPrinterOutPipe, download->data.data(), static_cast<DWORD>(download->data.size()),
                                     kBulkTimeoutMs);
        }
    }
    if (ok) return 1;
    char text[96];
    std::snprintf(text, sizeof text, "SendInkjetData(%d,%d,0x%p,%d)", b1, b2, static_cast<const void*>(data),
                  static_cast<int>(download->data.size()));
    commands_.CommandFailed(text);
    return 0;
}

int CPrinterUnit::SendInkjetData(const char* callerTag, uint8_t defaultFlags, PrintJob& job) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-SendInkjetData(%d,%d,0x%08x)", callerTag ? 1 : 0, defaultFlags,
             job.Length());
    const PrinterSwitches s = device_.PrinterSettings();
    const uint8_t nozzleUse = NozzleUseCode(commands_.FirmwareVersion(), s.multiArea, plan_.firstIndex);
    std::optional<JobInkjetDownload> download = PrepareJobDownload(job, defaultFlags, nozzleUse);
    if (!download) return 0;
    bool ok = device_.WaitUsbChannelsFree() != 0;
    if (ok) {
        MutexHold command(commands_.CommandMutex());
        MutexHold bulk(commands_.BulkDataMutex());
        ok = commands_.VendorRequest(true, quirn::kInkjetData, 4, download->blocks, download->header.data(),
                                     static_cast<DWORD>(download->header.size())) &&
             commands_.WriteBulk(kPrinterOutPipe, job.buffer.data(), job.Length(), kBulkTimeoutMs);
    }
    if (ok) return 1;
    char text[96];
    std::snprintf(text, sizeof text, "SendInkjetData(%d,%d,0x%p)", callerTag ? 1 : 0, defaultFlags,
                  static_cast<const void*>(job.buffer.data()));
    commands_.CommandFailed(text);
    return 0;
}

int CPrinterUnit::InkjetPrint(uint32_t value) {
    char text[48];
    std::snprintf(text, sizeof text, "InkjetPrint(%d)", static_cast<int>(value));
    return commands_.VendorCommand(true, quirn::kInkjetPrint, value, 0, nullptr, 0, text) ? 1 : 0;
}

int CPrinterUnit::ReadPrinterStatus(uint8_t* buffer, uint32_t size) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-ReadPrinterStatus(%p,%u)", static_cast<void*>(buffer), size);
    if (!buffer || size != 4) return 0;
    if (commands_.FirmwareVersion() <= kLastFirmwareWithoutPurge) {
        LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-ReadPrinterStatus: FW does not support this command");
        return 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "ReadPrinterStatus(0x%p,%u)", static_cast<void*>(buffer), size);
    return commands_.VendorCommand(false, quirn::kPrinterStatus, 0, 0, buffer, 4, text) ? 1 : 0;
}

int CPrinterUnit::ReadCartridgeInfo() {
    uint8_t status[4] = {};
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        cartridge_ = {};
    }
    if (!ReadPrinterStatus(status, sizeof status)) return 0;
    LOG_LINE(commands_.LogSerial(), LOG_MESS, "-CartridgeID %02x%02x%02x%02x", status[3], status[2], status[1],
             status[0]);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    cartridge_ = DecodeCartridgeStatus(status);
    return 1;
}

int CPrinterUnit::GetCartridgeInfo(int* valid, uint32_t* identifier) {
    if (!valid || !identifier) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        commands_.SendDeviceErrorTrap(kTrapParameters, "GetCartridgeInfo invalid paramters");
        return 0;
    }
    *valid = 0;
    *identifier = 0;
    if (!ReadCartridgeInfo()) return 1;
    const CartridgeInfo c = Cartridge();
    *valid = c.valid ? 1 : 0;
    if (c.present && (c.valid || device_.GetDeviceState() == kDeviceStateOffLine)) *identifier = c.identifier;
    return 1;
}

CartridgeInfo CPrinterUnit::Cartridge() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return cartridge_;
}

void CPrinterUnit::ResetPrinterSequence(int line) {
    const uint32_t tag = commands_.LogSerial();
    LOG_LINE(tag, LOG_CALL, "-ResetPrinterSequence(0x%08x, En=%d Req=%d Sent=%d) line:%d", 0u,
             device_.PrinterSettings().printerEnabled ? 1 : 0, requested_ ? 1 : 0, sent_ ? 1 : 0, line);
    if (!device_.UltrasoundDfdLogging()) {
        device_.FirmwareSwitchAlign(0);
        device_.BufferManager().PrinterBuffersReset();
        endorsements_.Reset();
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        sent_ = false;
        requested_ = false;
        fillIndex_ = sendIndex_ = 0;
        slots_ = {};
    }
    LOG_LINE(tag, LOG_RETURN, "-ResetPrinterSequence End");
}

int CPrinterUnit::SetFrankingParameters(uint32_t parameter, const void* data, uint32_t size) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-SetFrankingParameters(%u,0x%08x,%u)", parameter,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)), size);
    if (!data || size == 0) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        commands_.SendDeviceErrorTrap(kTrapParameters, "SetFrankingParameter failed");
        return 0;
    }
    if (parameter > 1) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        commands_.SendDeviceErrorTrap(kTrapParameters, "Invalid Franking Param ID");
        return 0;
    }
    if (size < 4) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    uint16_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return parameter == 0 ? SendFrankingSensorPWM(value) : device_.SendFrankingStampParameter(value);
}

int CPrinterUnit::SendFrankingSensorPWM(uint32_t percent) {
    LOG_LINE(commands_.LogSerial(), LOG_CALL, "-SendFrankingSensorPWM(%u)", percent);
    if (percent > 100) {
        commands_.SetDeviceError(kDeviceErrorWrongParameters, __LINE__);
        return 0;
    }
    const DWORD value = percent * kFrankingPwmFullScale / 100;
    return commands_.VendorCommand(true, quirn::kFrankingSensorPwm, value, 0, nullptr, 0) ? 1 : 0;
}

int CPrinterUnit::SetPrinterParam(uint32_t area, uint32_t type, const void* value, uint32_t size) {
    const uint32_t tag = commands_.LogSerial();
    const PrinterSwitches s = device_.PrinterSettings();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    areaDocumentId_ = 0;
    if (type == kCommitAreas) {
        uint32_t id = 0;
        const int32_t event = device_.CurrentBridgeEvent(&id);
        if (event == kEventNewDocument || event == kEventSetItemOutput) {
            if (id != 0) areaDocumentId_ = id;
            else LOG_LINE(tag, LOG_ERROR, "-PRT Invalid Bridge ID (%u)", id);
        } else if (!(device_.GetDeviceState() == kDeviceStateOnLine && !s.pirella)) {
            LOG_LINE(tag, LOG_ERROR, "-PRT Invalid Bridge Event (%d)", event);
        }
    }
    const char* failed = "SetPrinterParam failed";
    if (s.virtualEndorsement) {
        LOG_LINE(tag, LOG_ERROR, "-PRINTER Invalid call. Virtual endorsement is enabled (%d)", 1);
        return PrinterSequenceFailed("PRINTER Invalid call. Virtual endorsement is enabled (1)");
    }
    const uint32_t state = device_.GetDeviceState();
    const bool allowed =
        state == kDeviceStateFeeding || (state == kDeviceStateOnLine && (type != kCommitAreas || !s.pirella));
    if (!allowed) {
        LOG_LINE(tag, LOG_ERROR, "-PRINTER data sequence wrong");
        return PrinterSequenceFailed(failed);
    }
    if (type == kCommitAreas) {
        committed_ = true;
        PrepareAreas();
        for (int i = 0; i < kPrintAreas; ++i)
            LOG_LINE(tag, LOG_MESS, "-QVT-14 Area:%u %s", i, areas_[i].Describe().c_str());
        return 1;
    }
    if (type == kParamEnabled) plan_.enabledCount = 0;
    if (area > kAllAreas) {
        LOG_LINE(tag, LOG_ERROR, "-PRINTER GroupID not valid (%d)", static_cast<int>(area));
        return PrinterSequenceFailed(failed);
    }
    bool stored = true;
    if (area == kAllAreas) {
        for (int i = 0; i < kPrintAreas; ++i) stored = areas_[i].SetParam(type, value, size);
    } else {
        stored = areas_[area].SetParam(type, value, size);
    }
    return stored ? 1 : PrinterSequenceFailed(failed);
}

uint32_t CPrinterUnit::PrepareAreas() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    plan_ = print::PrepareAreas(areas_, device_.PrinterSettings().pirella, commands_.FirmwareVersion());
    return plan_.enabledCount;
}

int CPrinterUnit::FormatPrintingBuffers() {
    const uint32_t tag = commands_.LogSerial();
    const PrinterSwitches s = device_.PrinterSettings();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    LOG_LINE(tag, LOG_MESS, "-PRINTER ID %u Format Printing Buffers", areaDocumentId_);
    const uint32_t start = GetPerformanceTimeMs();
    const uint8_t rotation = rotation_;
    // Every area is formatted before any is queued: a document never gets part of its job.
    std::optional<std::vector<PrintJob>> jobs =
        FormatAreaJobs(areas_, plan_, tag, rotation, s.pirella, areaDocumentId_, commands_.FirmwareVersion());
    if (!jobs) return 0;
    LOG_LINE(tag, LOG_MESS, "-PRINTER ID %u Format Printing Buffers completed (%.1f ms)", areaDocumentId_,
             static_cast<double>(GetPerformanceTimeMs() - start));
    rotation_ = static_cast<uint8_t>((rotation + 1) % 3);
    for (size_t i = 0; i < jobs->size(); ++i) {
        if (!QueueJob((*jobs)[i])) {
            LOG_LINE(tag, LOG_ERROR, "-PRINTER ID %u Error executing PrinterBuffersAdd", areaDocumentId_);
            // The areas queued before it would print on the next document: they go.
            device_.BufferManager().PrinterBuffersReset();
            return 0;
        }
    }
    FillSlot(plan_.enabledCount);
    sent_ = true;
    committed_ = false;
    LOG_LINE(tag, LOG_MESS, "-PRINTER ID %u Format Printing Buffers End", areaDocumentId_);
    return 1;
}

bool CPrinterUnit::FormatCommittedAreas() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!committed_) return true;
    if (device_.FeedingCard()) ResetPrinterSequence(__LINE__);
    return FormatPrintingBuffers() != 0;
}

int CPrinterUnit::SetQvtLines(uint32_t lines) {
    if (lines > 2) return 0;
    lines_ = static_cast<uint8_t>(lines);
    return 1;
}

int CPrinterUnit::SetVirtualEndorsement(uint32_t area, const char* text, const char* bitmap, uint32_t source) {
    const uint32_t tag = commands_.LogSerial();
    const PrinterSwitches s = device_.PrinterSettings();
    auto failed = [&] {
        commands_.SetDeviceError(kDeviceErrorPrinterSequence, __LINE__);
        commands_.SendDeviceErrorTrap(kTrapEndorsement, "Set Virtual Endorsement");
        return 0;
    };
    uint32_t id = 0;
    const int32_t event = device_.CurrentBridgeEvent(&id);
    const uint32_t state = device_.GetDeviceState();
    if (event == kEventNewDocument || event == kEventSetItemOutput) {
        if (id == 0) {
            LOG_LINE(tag, LOG_ERROR, "-VE Invalid Bridge ID (%u)", id);
            return failed();
        }
    } else if (!(state == kDeviceStateOnLine && !s.pirella)) {
        LOG_LINE(tag, LOG_ERROR, "-VE Invalid Bridge Event (%d)", event);
        return failed();
    }
    if (!s.virtualEndorsement) {
        LOG_LINE(tag, LOG_ERROR, "-VE Invalid call. It's non enabled (%d)", 0);
        return failed();
    }
    if (!((state == kDeviceStateOnLine && !s.pirella) || state == kDeviceStateFeeding)) {
        LOG_LINE(tag, LOG_ERROR, "-VE data sequence wrong");
        return failed();
    }
    requested_ = false;
    const VirtualEndorsementData data{s.pirella ? id : 0, 0, text, source, bitmap};
    // A refused area (above 7, or a bitmap not given by file) fails the call; the entry stays.
    if (!endorsements_.SetData(template_, tag, area, data)) return failed();
    if (state == kDeviceStateOnLine) sent_ = true;
    LOG_LINE(tag, LOG_MESS, "-VE ID %u Data in List", data.documentId);
    return 1;
}

int CPrinterUnit::SetVirtualEndorsementAreaProperty(uint32_t area, uint32_t type, const void* value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return template_.SetAreaProperty(area, type, value) ? 1 : 0;
}

int CPrinterUnit::GetVirtualEndorsementAreaProperty(uint32_t area, uint32_t type, void* value) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return template_.GetAreaProperty(area, type, value) ? 1 : 0;
}

int CPrinterUnit::TakeNextVirtualEndorsement() {
    if (!device_.PrinterSettings().virtualEndorsement) return 1;
    sent_ = endorsements_.EntryOpen();
    endorsements_.TakeNext();
    return 1;
}

compression::IVirtualEndorsement* CPrinterUnit::ActiveEndorsement() {
    std::shared_ptr<const CVirtualEndorsement> head = endorsements_.ActiveHead();
    if (!head) return nullptr;
    activeView_ = std::make_unique<ActiveEndorsementView>(std::move(head));
    return activeView_.get();
}

void CPrinterUnit::ReleaseActiveEndorsement() {
    if (!activeView_) return;
    endorsements_.PopActive(static_cast<ActiveEndorsementView&>(*activeView_).Get());
    activeView_.reset();
}

void CPrinterUnit::BeforeNewDocument() {
    const PrinterSwitches s = device_.PrinterSettings();
    if (!s.printerEnabled || s.multiArea) return;
    // Still asked from the last document: its data never came.
    if (requested_.exchange(true)) MissingData("NEW ITEM OUTPUT");
}

void CPrinterUnit::AfterNewDocument() {
    TakeNextVirtualEndorsement();
    const PrinterSwitches s = device_.PrinterSettings();
    if (s.printerEnabled && s.multiArea) {
        if (!FormatCommittedAreas())
            LOG_LINE(commands_.LogSerial(), LOG_ERROR, "-PRINTER ID %u Error creating printer data occurred",
                     feeding_.currentId.load());
        return;
    }
    // At speed the host gives the next document's data during this event; with per-document
    // data it may wait for the document's item output.
    if (s.printerEnabled && !s.pirella && FastPrinting() && requested_) MissingData("NEW ITEM (>60DPM)");
}

void CPrinterUnit::AfterSetItemOutput() {
    TakeNextVirtualEndorsement();
    const PrinterSwitches s = device_.PrinterSettings();
    if (s.printerEnabled && !s.multiArea && !FastPrinting() && requested_) MissingData("SET ITEM OUTPUT (<=60DPM)");
}

bool CPrinterUnit::FastPrinting() const { return device_.SpeedLimit() > kSlowPrintingDpm; }

// The feeding step finds the data ready but no job, and stops; the host hears of it at once.
void CPrinterUnit::MissingData(const char* where) {
    sent_ = true;
    char text[96];
    std::snprintf(text, sizeof text, "Missing PRINTER data on %s Enable %d Requested %d", where, 1, requested_ ? 1 : 0);
    LOG_LINE(commands_.LogSerial(), LOG_ERROR, "%s", text);
    uint32_t documentId = 0;
    device_.CurrentBridgeEvent(&documentId);
    device_.ReportException(kDeviceErrorPrinterSequence, documentId, kTrapPrinterSequence, text);
}

bool CPrinterUnit::TakeDataReady() {
    if (!sent_.exchange(false)) return false;
    endorsements_.CloseEntry();
    return true;
}

uint32_t CPrinterUnit::AreasLeft() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return slots_[sendIndex_].areasLeft;
}

uint32_t CPrinterUnit::SendSlotArea() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return slots_[sendIndex_].areaNumber;
}

void CPrinterUnit::NextSendSlot() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    slots_[sendIndex_] = {};
    sendIndex_ ^= 1;
}

JobSending CPrinterUnit::SendNextJob(bool areaJob, uint32_t documentId, uint32_t* descriptorFlags) {
    const PrinterSwitches s = device_.PrinterSettings();
    uint8_t* data = nullptr;
    int32_t length = 0;
    ::PrintJob descriptor{};
    if (!device_.BufferManager().PrinterBuffersGet(&data, &length, &descriptor, s.virtualEndorsement) || !data ||
        length <= 0)
        return JobSending::NoJob;
    // With virtual endorsement the scanner gets a blank job: no drops, whatever the ring held.
    if (s.virtualEndorsement) descriptor = ::PrintJob{};
    PrintJob job;
    job.documentId = s.virtualEndorsement ? (s.pirella ? documentId : 0) : descriptor.documentId;
    job.buffer.assign(data, data + length);
    job.dots = descriptor.dotCount;
    job.lengthMm = descriptor.printedLength;
    job.startMm = descriptor.startPosition;
    job.flags = descriptor.flags;
    if (areaJob) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        SequenceSlot& slot = slots_[sendIndex_];
        if (slot.areasLeft) --slot.areasLeft;
        slot.areaNumber = job.flags & 0x0F;
        if (slot.areasLeft == 0 && commands_.FirmwareVersion() > kFirmwareLastAreaFlag) job.flags |= kJobLastArea;
    }
    if (descriptorFlags) *descriptorFlags = job.flags;
    LOG_LINE(commands_.LogSerial(), LOG_MESS, "-PRINTER ID %u Info: Drops %u, Len %u, Pos %u", job.documentId, job.dots,
             job.lengthMm, job.startMm);
    if (!SendInkjetData("feeding", 0, job)) return JobSending::Failed;
    ++sequence_;
    if (areaJob) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        ++slots_[sendIndex_].areasSent;
    }
    return JobSending::Sent;
}

}  // namespace print
