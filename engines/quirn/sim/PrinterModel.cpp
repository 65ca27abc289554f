// The simulated multi-line printer.
#include "quirn/sim/PrinterModel.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "print/NozzleTable.h"
#include "quirn/protocol/Requests.h"
#include "quirn/protocol/StatusBits.h"
#include "sim/DocumentDeck.h"
#include "usbkit/wd_utils.h"

namespace sim {

namespace {

constexpr size_t kBlockBytes = 512;
constexpr size_t kColumnBytes = 44;
constexpr uint16_t kJobRequestValue = 4;
constexpr size_t kJobHeaderBytes = 20;
constexpr size_t kRawHeaderBytes = 5;

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

uint16_t ColumnWord(const std::vector<uint8_t>& head, size_t column, int word) {
    const size_t at = column * kColumnBytes + 2 * static_cast<size_t>(word);
    return static_cast<uint16_t>(head[at] | head[at + 1] << 8);
}

std::array<uint16_t, print::kHP51645WordsPerColumn> UsedBits() {
    std::array<uint16_t, print::kHP51645WordsPerColumn> used{};
    for (const print::NozzleBit& b : print::kHP51645NozzleTable)
        used[b.word - 1] = static_cast<uint16_t>(used[b.word - 1] | 1u << (b.bit - 1));
    return used;
}

bool IsIn(const UsbSetupPacket& s) { return (s.bmRequestType & 0x80) != 0; }

}  // namespace

DotImage DecodeHP51645(const std::vector<uint8_t>& head, bool reversed, uint32_t* strayBits) {
    DotImage image;
    const size_t columns = head.size() / kColumnBytes;
    image.width = static_cast<int>(columns);
    image.height = print::kHP51645Nozzles / 3;
    image.dots.assign(columns * image.height, 0);
    static const std::array<uint16_t, print::kHP51645WordsPerColumn> used = UsedBits();
    uint32_t stray = 0;
    for (size_t c = 0; c < columns; ++c)
        for (int w = 0; w < print::kHP51645WordsPerColumn; ++w)
            stray += static_cast<uint32_t>(std::popcount(static_cast<uint16_t>(ColumnWord(head, c, w) & ~used[w])));
    for (size_t c = 0; c < columns; ++c) {
        for (int n = 0; n < print::kHP51645Nozzles; ++n) {
            const bool inOwnColumn = reversed ? n % 2 == 0 : n % 2 == 1;
            const size_t column = inOwnColumn ? c : c + 32;
            if (column >= columns) continue;
            const print::NozzleBit b = print::kHP51645NozzleTable[n];
            if ((ColumnWord(head, column, b.word - 1) & (1u << (b.bit - 1))) != 0)
                image.dots[static_cast<size_t>(n / 3) * columns + c] = 1;
        }
    }
    if (strayBits != nullptr) *strayBits = stray;
    return image;
}

std::optional<uint32_t> PrinterModel::Handle(const UsbSetupPacket& s, uint8_t* data, uint32_t* transferred,
                                             uint64_t nowMs) {
    const bool in = IsIn(s);
    switch (s.bRequest) {
        case quirn::kInkjetData: {
            if (in) return WDU_ERR_STALL;
            const bool jobForm = s.wValue == kJobRequestValue;
            if (s.wLength != (jobForm ? kJobHeaderBytes : kRawHeaderBytes) || s.wIndex == 0) return WDU_ERR_STALL;
            // The header's block count must be the request's.
            const uint16_t headerBlocks = jobForm ? static_cast<uint16_t>(data[0] | data[1] << 8) : data[0];
            if (headerBlocks != (jobForm ? s.wIndex : (s.wIndex & 0xFF))) return WDU_ERR_STALL;
            Pending p;
            p.job.jobForm = jobForm;
            p.job.requestValue = s.wValue;
            p.job.blocks = s.wIndex;
            p.job.header.assign(data, data + s.wLength);
            if (jobForm) {
                p.job.flags = data[2];
                p.job.dots = Get32(data + 3);
                p.job.end = Get32(data + 7);
                p.job.start = Get32(data + 11);
                p.job.documentId = Get32(data + 15);
                p.job.nozzleUse = data[19];
            }
            p.expected = static_cast<size_t>(s.wIndex) * kBlockBytes;
            pending_ = std::move(p);
            printDone_ = false;
            return WDU_OK;
        }
        case quirn::kInkjetPrint:
            if (in || s.wLength != 0) return WDU_ERR_STALL;
            directPrints.push_back(s.wValue);
            return WDU_OK;
        case quirn::kFrankingSensorPwm:
            if (in || s.wLength != 0 || s.wValue > 220) return WDU_ERR_STALL;
            frankingSensorPwm = s.wValue;
            return WDU_OK;
        case quirn::kPrinterStatus: {
            if (!in || s.wLength != 4) return WDU_ERR_STALL;
            const std::array<uint8_t, 4> none{};
            std::memcpy(data, (cartridgeLost ? none : cartridgeStatus).data(), 4);
            *transferred = 4;
            return WDU_OK;
        }
        case quirn::kLiftCommand:
            if (in || s.wLength != 0 || s.wIndex > 3) return WDU_ERR_STALL;
            liftCommands.emplace_back(s.wValue, s.wIndex);
            lifting_ = true;
            liftReadyAt_ = nowMs + kLiftMs;
            return WDU_OK;
        case quirn::kPurgePrinter:
            if (in || s.wLength != 0) return WDU_ERR_STALL;
            purges.push_back(s.wValue);
            purging_ = true;
            purgeEndsAt_ = nowMs + kPurgeMs;
            return WDU_OK;
        case quirn::kQvtWarming:
            if (in || s.wLength != 0 || s.wValue > 1) return WDU_ERR_STALL;
            warming = s.wValue == 1;
            return WDU_OK;
        case quirn::kQvtTemperature:
            if (in) {
                if (s.wLength != 4) return WDU_ERR_STALL;
                data[0] = thermalSense;
                data[1] = rawTemperature;
                data[2] = data[3] = 0;
                *transferred = 4;
                return WDU_OK;
            }
            if (s.wLength != 0 || s.wValue > 0xFF) return WDU_ERR_STALL;
            warmingTarget = static_cast<uint8_t>(s.wValue);
            warmingTargetSet = true;
            return WDU_OK;
        case quirn::kMaintenanceService:
            if (in || s.wLength != 0 || s.wValue < 1 || s.wValue > 4) return WDU_ERR_STALL;
            services.emplace_back(s.wValue, s.wIndex);
            serviced_ = true;
            serviceEndsAt_ = nowMs + kServiceMs;
            if (serviceOutcome == ServiceOutcome::Done) capped = s.wValue == 2 || s.wValue == 4;
            return WDU_OK;
        default: return std::nullopt;
    }
}

bool PrinterModel::TakeBulkOut(const uint8_t* data, uint32_t length, uint32_t& drops) {
    if (!pending_) return false;
    const size_t room = pending_->expected - pending_->job.data.size();
    const size_t taken = std::min<size_t>(room, length);
    pending_->job.data.insert(pending_->job.data.end(), data, data + taken);
    if (pending_->job.data.size() < pending_->expected) return true;
    ReceivedJob& job = pending_->job;
    for (uint8_t byte : job.data) job.dropsFired += static_cast<uint32_t>(std::popcount(byte));
    job.printed = !outOfInk && !cartridgeLost && job.dropsFired != 0;
    if (job.printed && job.jobForm) drops += job.dropsFired;
    Finish();
    return true;
}

void PrinterModel::Finish() {
    const uint32_t document = pending_->job.documentId;
    const bool jobForm = pending_->job.jobForm;
    jobs_.push_back(std::move(pending_->job));
    pending_.reset();
    if (jobForm) {
        lastJobOf_[document] = jobs_.size() - 1;
        printDone_ = true;
    }
}

const ReceivedJob* PrinterModel::LastJobOf(uint32_t documentId) const {
    const auto it = lastJobOf_.find(documentId);
    return it == lastJobOf_.end() ? nullptr : &jobs_[it->second];
}

uint32_t PrinterModel::StatusBits(uint64_t nowMs) const {
    uint32_t bits = 0;
    if (printDone_) bits |= quirn::kStatusPrintDone;
    if (lifting_ && nowMs >= liftReadyAt_) bits |= liftFails ? quirn::kStatusLiftError : quirn::kStatusLiftReady;
    if (serviced_ && nowMs >= serviceEndsAt_ && nowMs < serviceEndsAt_ + kServiceOutcomeMs) {
        switch (serviceOutcome) {
            case ServiceOutcome::Done: bits |= quirn::kStatusServiceDone; break;
            case ServiceOutcome::Error: bits |= quirn::kStatusSorterError; break;
            case ServiceOutcome::LiftError: bits |= quirn::kStatusLiftError; break;
            case ServiceOutcome::NoAnswer: break;
        }
    }
    return bits;
}

uint32_t PrinterModel::StatusClear(uint64_t nowMs) const {
    return purging_ && (purgeFails || nowMs < purgeEndsAt_) ? quirn::kStatusPurgeDone : 0;
}

std::shared_ptr<const Document> PrintedRear(const Document& document, const ReceivedJob* job) {
    auto printed = std::make_shared<Document>(document);
    const documents::NativeGeometry& g = document.rearGeometry;
    const int mode = document.scanned.rear.colourMode;
    if (!job || !job->printed || (mode != 1 && mode != 7) || g.pixelsPerLine == 0) return printed;
    constexpr double kHeadDpi = 300, kMmPerInch = 25.4, kInk = 24;
    // The head's lowest nozzle prints this high above the track floor.
    constexpr double kHeadAboveFloorMm = 8;
    const DotImage dots = DecodeHP51645(job->data, false);
    const double scale = document.scanned.rear.dpi / kHeadDpi;
    const double firstLine = job->start * document.scanned.rear.dpi / kMmPerInch;
    const double firstPixel =
        (document.scanned.rear.floorMm + kHeadAboveFloorMm) * document.scanned.rear.dpi / kMmPerInch;
    const size_t lines = printed->rear.size() / g.pixelsPerLine;
    const uint32_t pixels = std::min<uint32_t>(g.validPixels ? g.validPixels : g.pixelsPerLine, g.pixelsPerLine);
    for (int x = 0; x < dots.width; ++x)
        for (int y = 0; y < dots.height; ++y) {
            if (!dots.Dot(x, y)) continue;
            const auto line = static_cast<size_t>(firstLine + x * scale);
            const auto pixel = static_cast<uint32_t>(firstPixel + y * scale);
            if (line >= lines || pixel >= pixels) continue;
            uint8_t& at = printed->rear[line * g.pixelsPerLine + pixel];
            at = std::min<uint8_t>(at, static_cast<uint8_t>(kInk));
        }
    return printed;
}

}  // namespace sim
