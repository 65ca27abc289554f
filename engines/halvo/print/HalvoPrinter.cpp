// The Halvo printer, franking and virtual-endorsement operations.
#include "halvo/print/HalvoPrinter.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/EventLogger.h"
#include "common/ParamsOverride.h"
#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "halvo/print/HalvoHeadGeometry.h"
#include "halvo/print/HalvoStringFormat.h"
#include "imaging/Dib.h"
#include "pipeline/EngineMemory.h"
#include "platform/clock.h"
#include "print/PrinterOverrides.h"

namespace halvo {

namespace {

constexpr int32_t kEventNewDocument = 5;
constexpr int32_t kEventSetItemOutput = 10;
constexpr int32_t kTrapPrinterSequence = 18;
constexpr int32_t kTrapInvalidParameters = 19;
constexpr uint32_t kBitmapFile = 0;
constexpr uint32_t kBitmapInMemory = 1;
constexpr uint32_t kBlockBytes = 512;
constexpr uint32_t kJobHeaderBytes = 15;
constexpr uint32_t kJobDocumentBytes = 4;
// The purge: a block whose first column fires every nozzle, 300 drops a cycle.
constexpr uint32_t kPurgeBlockBytes = 4096;
constexpr uint32_t kHeadColumnBytes = 44;
constexpr uint32_t kDropsPerCycle = 300;
constexpr DWORD kPurgeCycleMs = 25;
constexpr DWORD kHeadPulseMs = 3;
constexpr uint32_t kFrankingSensor = 0;
constexpr uint32_t kFrankingLevel = 1;

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// 1 the HP 51645 head, 2 the Olivetti head, 0 the HP96 head (its geometry without a printer).
uint8_t HeadTypeFor(const PrinterSettings& s) { return s.inkjet && s.headFormat ? (s.printerKind != 0 ? 1 : 2) : 0; }

}  // namespace

CHalvoPrinter::CHalvoPrinter(CHalvoCommands& commands, CHalvoLink& link, PrinterOwner& owner)
    : commands_(commands), link_(link), owner_(owner), template_(commands.Owner().LogSerial()) {}

int CHalvoPrinter::SequenceFailed(const char* text, const char* fallback) {
    HalvoCommandOwner& o = commands_.Owner();
    o.SetDeviceError(kDeviceErrorPrinterSequence, __LINE__);
    o.SendDeviceErrorTrap(kTrapPrinterSequence, text ? text : fallback);
    return 0;
}

int CHalvoPrinter::Refuse(const char* trapText, int line) {
    HalvoCommandOwner& o = commands_.Owner();
    o.SetDeviceError(kDeviceErrorWrongParameters, line);
    if (trapText) o.SendDeviceErrorTrap(kTrapInvalidParameters, trapText);
    return 0;
}

bool CHalvoPrinter::BridgeAllows(const PrinterSettings& s, const char* prefix, uint32_t* documentId) {
    *documentId = 0;
    const int32_t event = owner_.CurrentBridgeEvent(documentId);
    if (event == kEventNewDocument || event == kEventSetItemOutput) {
        if (*documentId != 0) return true;
        LOG_LINE(Tag(), LOG_ERROR, "-%s Invalid Bridge ID (%u)", prefix, *documentId);
        return false;
    }
    if (owner_.GetDeviceState() == kDeviceStateOnLine && !s.perDocument) return true;
    LOG_LINE(Tag(), LOG_ERROR, "-%s Invalid Bridge Event (%d)", prefix, event);
    return false;
}

int CHalvoPrinter::SendPrinterDataVesk(LOGFONTA* font, const char* text, uint32_t textPosition, const void* bitmap,
                                       uint32_t bitmapPosition, uint32_t bitmapSource) {
    static const char* const kFallback = "SendPrinterDataVesk failed";
    const PrinterSettings s = owner_.Printing();
    uint32_t documentId = 0;
    if (!BridgeAllows(s, "PRT", &documentId)) return SequenceFailed(nullptr, kFallback);
    if (s.virtualEndorsement) {
        LOG_LINE(Tag(), LOG_ERROR, "-PRINTER Invalid call. Virtual endorsement is enabled (%d)", 1);
        return SequenceFailed("PRINTER Invalid call. Virtual endorsement is enabled (1)", kFallback);
    }
    if (!TrailingPositions(s, text, textPosition, bitmap, bitmapPosition, kFallback)) return 0;
    return Compose(s, true, documentId, font, text, textPosition, bitmap, bitmapPosition, bitmapSource, kFallback);
}

bool CHalvoPrinter::TrailingPositions(const PrinterSettings& s, const char* text, uint32_t& textPosition,
                                      const void* bitmap, uint32_t& bitmapPosition, const char* fallback) {
    const uint32_t least = s.trailingMinOffsetMm;
    if (!s.endAligned || least == 0) return true;
    if ((text && textPosition < least) || (bitmap && (bitmapPosition & 0xFFFF) < least)) {
        char message[80];
        std::snprintf(message, sizeof message, "Cannot print on the trailing edge starting before %u mm", least);
        LOG_LINE(Tag(), LOG_ERROR, "%s", message);
        SequenceFailed(message, fallback);
        return false;
    }
    if (text) {
        LOG_LINE(Tag(), LOG_MESS, "Text Offset for Printer Trailing decreased by %u from %u to %u", least, textPosition,
                 textPosition - least);
        textPosition -= least;
    }
    if (bitmap) {
        LOG_LINE(Tag(), LOG_MESS, "Image Offset for Printer Trailing decreased by %u from %u to %u", least,
                 bitmapPosition, bitmapPosition - least);
        bitmapPosition -= least;
    }
    return true;
}

int CHalvoPrinter::SendPrinterData(LOGFONTA* font, const char* text, uint32_t textPosition, const void* bitmap,
                                   uint32_t bitmapPosition, uint32_t bitmapSource) {
    return Compose(owner_.Printing(), false, 0, font, text, textPosition, bitmap, bitmapPosition, bitmapSource,
                   "SendPrinterData failed");
}

int CHalvoPrinter::Compose(const PrinterSettings& s, bool overrides, uint32_t documentId, LOGFONTA* font,
                           const char* text, uint32_t textPosition, const void* bitmap, uint32_t bitmapPosition,
                           uint32_t bitmapSource, const char* fallback) {
    const uint8_t selected = rotation_;
    rotation_ = static_cast<uint8_t>((selected + 1) % 3);
    const uint32_t state = owner_.GetDeviceState();
    const bool inOrder =
        (state == kDeviceStateOnLine && (!overrides || !s.perDocument)) || (state == kDeviceStateFeeding && requested_);
    if (available_) {
        // SendPrinterData logs the same words without the flag.
        const std::string line = overrides ? "PRINTER data already sent (1)" : "PRINTER data already sent";
        LOG_LINE(Tag(), LOG_ERROR, "-%s", line.c_str());
        if (state == kDeviceStateOnLine && !requested_) {
            available_ = false;
            owner_.ResetPrintJobs();
        }
        return SequenceFailed(line.c_str(), fallback);
    }
    if (!inOrder) {
        LOG_LINE(Tag(), LOG_ERROR, "-PRINTER data sequence wrong");
        return SequenceFailed(nullptr, fallback);
    }
    requested_ = false;

    print::PrinterRequest request;
    if (font) request.font = *font;
    request.text = text ? text : "";
    request.textPosition = textPosition;
    request.bitmapIsFile = bitmapSource == kBitmapFile;
    if (request.bitmapIsFile && bitmap) request.bitmapFile = static_cast<const char*>(bitmap);
    request.bitmapPosition = bitmapPosition;
    CParamsOverride* table = overrides ? owner_.ParameterOverrides() : nullptr;
    if (table) {
        table->UpdateParamsStatus();
        print::ApplyPrinterOverrides(print::ReadPrinterOverrides(*table), request);
        if (font) *font = request.font;
    }

    print::BitmapSource source;
    if (bitmapSource == kBitmapInMemory && bitmap) {
        source.inMemory = true;
        source.data = static_cast<const uint8_t*>(bitmap);
        source.size = imaging::PackedDibSize(source.data);
    } else if (bitmapSource == kBitmapFile) {
        source.file = request.bitmapFile;
    }
    const bool textGiven = text != nullptr || !request.text.empty();
    const char* printed = textGiven ? request.text.c_str() : nullptr;
    const uint32_t start = GetPerformanceTimeMs();
    print::HeadBuffer job;
    try {
        const print::HeadType head = HeadTypeOf(HeadTypeFor(s));
        CHalvoStringFormat format(Tag(),
                                  s.geometry ? s.geometry(head, s.printLines) : HalvoGeometryOf(head, s.printLines),
                                  s.printLines, print::QualityCode(s.printQuality), selected);
        const int at = static_cast<int>(request.textPosition);
        job = s.endAligned
                  ? format.FormatPrintDataEndAligned(&request.font, printed, at, source, request.bitmapPosition)
                  : format.FormatPrintData(&request.font, printed, at, source, request.bitmapPosition);
    } catch (const std::bad_alloc&) {
        job.bytes.clear();
    }
    LOG_LINE(Tag(), LOG_MESS, "-PRINTER Format Dly %.1f ms", static_cast<double>(GetPerformanceTimeMs() - start));
    if (job.bytes.empty()) {
        // Nothing can be queued: the call fails rather than report a print that never comes.
        LOG_LINE(Tag(), LOG_ERROR, "-PRINTER Buffer not valid");
        return SequenceFailed(nullptr, fallback);
    }
    const ::PrintJob descriptor{s.perDocument ? documentId : 0,
                                0,
                                static_cast<uint32_t>(job.bytes.size()),
                                job.dots,
                                static_cast<uint32_t>(job.lengthMm),
                                static_cast<uint32_t>(job.startMm),
                                0};
    if (!owner_.QueuePrintJob(job.bytes.data(), static_cast<uint32_t>(job.bytes.size()), descriptor)) {
        LOG_LINE(Tag(), LOG_ERROR, "-PRINTER ID %u Data Add refused (0x%08x,0x%08x)", owner_.FeedingDocumentId(),
                 descriptor.length, descriptor.dotCount);
        return SequenceFailed(nullptr, fallback);
    }
    available_ = true;
    LOG_LINE(Tag(), LOG_MESS, "-PRINTER ID %u Data Add (0x%08x,0x%08x)", owner_.FeedingDocumentId(), descriptor.length,
             descriptor.dotCount);
    return 1;
}

int CHalvoPrinter::SendInkjetData(int first, int second, print::PrintJob& job) {
    LOG_LINE(Tag(), LOG_CALL, "-SendInkjetData(%d,%d,0x%08x)", first, second, job.Length());
    if (job.buffer.empty() || job.Length() > kMaxInkjetJobBytes)
        return owner_.Printing().virtualEndorsement && job.buffer.empty() ? 1 : 0;
    const uint32_t blocks = job.Length() / kBlockBytes;
    job.buffer.resize(static_cast<size_t>(blocks) * kBlockBytes);
    uint8_t header[kJobHeaderBytes + kJobDocumentBytes] = {};
    header[0] = static_cast<uint8_t>(blocks);
    header[1] = static_cast<uint8_t>(blocks >> 8);
    header[2] = static_cast<uint8_t>(second);
    Put32(header + 3, job.dots);
    Put32(header + 7, job.lengthMm + job.startMm);
    Put32(header + 11, job.startMm);
    Put32(header + 15, job.documentId);
    const uint32_t headerBytes =
        kJobHeaderBytes + (job.documentId != 0 || owner_.Printing().modedHeader ? kJobDocumentBytes : 0);
    char text[80];
    std::snprintf(text, sizeof text, "SendInkjetData(%d,%d,0x%08x)", first, second, job.Length());
    return commands_.SendInkjetJob(header, headerBytes, job.buffer.data(), job.Length(), text);
}

int CHalvoPrinter::SendInkjetData(int first, int second, const void* data, uint32_t length) {
    return commands_.SendInkjetData(first, second, data, length);
}

int CHalvoPrinter::PurgePrinter(uint32_t type) {
    LOG_LINE(Tag(), LOG_CALL, "-PurgePrinter(%u)", type);
    const uint32_t cycles = type == 1 ? 15 : type == 2 ? 200 : 1;
    const PrinterSettings s = owner_.Printing();
    if (HeadTypeFor(s) != 1) return 0;
    print::PrintJob job;
    job.buffer.assign(kPurgeBlockBytes, 0);
    std::memset(job.buffer.data(), 0xFF, kHeadColumnBytes);
    job.dots = cycles * kDropsPerCycle;
    SendInkjetData(0, 0, job);
    job.dots = 0;
    SendInkjetData(0, 0, job);
    for (uint32_t i = 0; i < cycles; ++i) {
        if (cycles > 1) Sleep(kPurgeCycleMs);
        commands_.SetPrintHeadPulse(1);
        Sleep(kHeadPulseMs);
        commands_.SetPrintHeadPulse(0);
    }
    return link_.FirmwareSwitchAlign();
}

bool CHalvoPrinter::TakeDataReady() {
    if (!available_.exchange(false)) return false;
    endorsements_.CloseEntry();
    return true;
}

print::JobSending CHalvoPrinter::SendNextJob(bool, uint32_t, uint32_t* descriptorFlags) {
    if (descriptorFlags) *descriptorFlags = 0;
    print::PrintJob job;
    if (!owner_.TakePrintJob(job)) {
        // The virtual endorsement queues no job: there is nothing to send.
        return owner_.Printing().virtualEndorsement ? print::JobSending::Sent : print::JobSending::NoJob;
    }
    const PrinterSettings s = owner_.Printing();
    const int mode = s.modedHeader ? (s.endAligned ? 2 : 1) + (s.perDocument ? 4 : 0) : 0;
    return SendInkjetData(0, mode, job) ? print::JobSending::Sent : print::JobSending::Failed;
}

void CHalvoPrinter::ResetPrinterSequence(int) {
    LOG_LINE(Tag(), LOG_CALL, "-ResetPrinterSequence(0x%08x,%d)", owner_.Printing().printerWord, available_ ? 1 : 0);
    owner_.ResetPrintJobs();
    endorsements_.Reset();
    available_ = false;
    requested_ = false;
}

int CHalvoPrinter::ReadCartridgeInfo() {
    uint8_t status[4] = {};
    if (!commands_.ReadPrinterStatus(status, sizeof status)) return 0;
    LOG_LINE(Tag(), LOG_MESS, "-CartridgeID %02x%02x%02x%02x", status[3], status[2], status[1], status[0]);
    std::lock_guard<std::mutex> lock(mutex_);
    cartridge_ = print::DecodeCartridgeStatus(status);
    return 1;
}

print::CartridgeInfo CHalvoPrinter::Cartridge() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cartridge_;
}

int CHalvoPrinter::GetCartridgeInfo(int* valid, uint32_t* identifier) {
    if (!valid || !identifier) return Refuse("GetCartridgeInfo invalid paramters", __LINE__);
    if (!owner_.Printing().cartridgeCheck) {
        *valid = 1;
        *identifier = 0;
        return 1;
    }
    *valid = 0;
    *identifier = 0;
    if (!ReadCartridgeInfo()) return 1;
    const print::CartridgeInfo c = Cartridge();
    *valid = c.valid ? 1 : 0;
    if (c.present && (c.valid || owner_.GetDeviceState() == kDeviceStateOffLine)) *identifier = c.identifier;
    return 1;
}

int CHalvoPrinter::SetFrankingParameters(uint32_t item, const void* values, uint32_t length) {
    LOG_LINE(Tag(), LOG_CALL, "-SetFrankingParameters(%u,0x%08lx,%u)", item,
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(values)), length);
    if (!values || length == 0) return Refuse("SetFrankingParameter failed", __LINE__);
    if (item != kFrankingSensor && item != kFrankingLevel) return Refuse("Invalid Franking Param ID", __LINE__);
    if (length < 4) return Refuse(nullptr, __LINE__);
    uint16_t level = 0;
    std::memcpy(&level, values, sizeof level);
    return item == kFrankingSensor ? commands_.SendFrankingSensorPWM(level) : commands_.SendFrankingParam1(level);
}

int CHalvoPrinter::SetVE(uint32_t area, const char* data, const char* buffer, uint32_t value) {
    const PrinterSettings s = owner_.Printing();
    uint32_t documentId = 0;
    const auto failed = [this] { return SequenceFailed(nullptr, "SetVE"); };
    if (!BridgeAllows(s, "VE", &documentId)) return failed();
    if (!s.virtualEndorsement) {
        LOG_LINE(Tag(), LOG_ERROR, "-VE Invalid call. It's non enabled (%d)", 0);
        return failed();
    }
    const uint32_t state = owner_.GetDeviceState();
    if (!((state == kDeviceStateOnLine && !s.perDocument) || state == kDeviceStateFeeding)) {
        LOG_LINE(Tag(), LOG_ERROR, "-VE data sequence wrong");
        return failed();
    }
    requested_ = false;
    const print::VirtualEndorsementData record{s.perDocument ? documentId : 0, 0, data, value, buffer};
    bool stored;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stored = endorsements_.SetData(template_, Tag(), area, record);
    }
    if (!stored) {
        // An area past the eighth, no data or a bitmap not from a file: nothing is drawn for it.
        LOG_LINE(Tag(), LOG_ERROR, "-VE data not valid");
        return Refuse(nullptr, __LINE__);
    }
    if (state == kDeviceStateOnLine) available_ = true;
    LOG_LINE(Tag(), LOG_MESS, "-VE ID %u Data in List", owner_.FeedingDocumentId());
    return 1;
}

int CHalvoPrinter::SetVEAreaProperty(uint32_t area, uint32_t property, const void* value) {
    std::lock_guard<std::mutex> lock(mutex_);
    return template_.SetAreaProperty(area, property, value) ? 1 : 0;
}

int CHalvoPrinter::GetVEAreaProperty(uint32_t area, uint32_t property, void* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return template_.GetAreaProperty(area, property, out) ? 1 : 0;
}

void CHalvoPrinter::TakeNextVirtualEndorsement() {
    // An endorsement given while feeding stands for the document's print data.
    if (owner_.Printing().virtualEndorsement && endorsements_.EntryOpen()) available_ = true;
    endorsements_.TakeNext();
}

void CHalvoPrinter::BeforeNewDocument() {
    const PrinterSettings s = owner_.Printing();
    if (!s.printerEnabled || !s.perDocument) return;
    // Still asked for from the last document: its data never came.
    if (requested_.exchange(true)) MissingData("NEW ITEM OUTPUT");
}

void CHalvoPrinter::AfterSetItemOutput() {
    TakeNextVirtualEndorsement();
    const PrinterSettings s = owner_.Printing();
    if (s.printerEnabled && s.perDocument && requested_.exchange(false)) MissingData("SET ITEM OUTPUT (<=60DPM)");
}

void CHalvoPrinter::MissingData(const char* where) {
    LOG_LINE(Tag(), LOG_ERROR, "Missing PRINTER data on %s Enable %d Requested %d", where, 1, 1);
    available_ = true;
}

compression::IVirtualEndorsement* CHalvoPrinter::ActiveEndorsement() {
    std::shared_ptr<const print::CVirtualEndorsement> head = endorsements_.ActiveHead();
    if (!head) return nullptr;
    activeView_ = std::make_unique<compression::EndorsementView<print::CVirtualEndorsement>>(std::move(head));
    return activeView_.get();
}

void CHalvoPrinter::ReleaseActiveEndorsement() {
    if (!activeView_) return;
    endorsements_.PopActive(activeView_->Get());
    activeView_.reset();
}

}  // namespace halvo
