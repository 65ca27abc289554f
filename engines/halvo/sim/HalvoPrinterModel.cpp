// The simulated Halvo printer.
#include "halvo/sim/HalvoPrinterModel.h"

#include <algorithm>

#include "halvo/protocol/StatusBits.h"
#include "print/NozzleTable.h"

namespace sim {

namespace {

constexpr uint16_t kJobHeader = 15;
constexpr uint16_t kJobHeaderWithDocument = 19;
constexpr uint16_t kDirectHeader = 3;
constexpr uint16_t kMaxDirectBlocks = 254;
constexpr uint16_t kMaxJobBlocks = 510;
constexpr size_t kBlockBytes = 512;
constexpr size_t kHP51645ColumnBytes = 44;
constexpr int kEvenNozzleShift = 31;
// Counters of the historical block.
constexpr size_t kFrankedDocuments = 32;
constexpr size_t kFrankingCounter = 36;
constexpr size_t kInkDrops = 44;

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void AddTo(std::vector<uint8_t>& block, size_t offset, uint32_t n) {
    if (offset + 4 > block.size()) return;
    const uint32_t value = Get32(block.data() + offset) + n;
    for (int b = 0; b < 4; ++b) block[offset + b] = static_cast<uint8_t>(value >> (8 * b));
}

void Fire(HalvoPrinterState& printer, std::vector<uint8_t>& historical, const HalvoPrintJob& job) {
    ++printer.jobsFired;
    AddTo(historical, kInkDrops, job.dots);
}

}  // namespace

bool TakeInkjetHeader(HalvoPrinterState& printer, std::vector<uint8_t>& historical, const uint8_t* header,
                      uint16_t length) {
    HalvoPrintJob job;
    job.header.assign(header, header + length);
    if (length == kDirectHeader) {
        job.direct = true;
        job.blocks = header[0];
        job.first = header[1];
        job.second = header[2];
        if (job.blocks > kMaxDirectBlocks) return false;
    } else if (length == kJobHeader || length == kJobHeaderWithDocument) {
        job.blocks = static_cast<uint16_t>(header[0] | header[1] << 8);
        job.second = header[2];
        job.dots = Get32(header + 3);
        job.end = Get32(header + 7);
        job.start = Get32(header + 11);
        if (length == kJobHeaderWithDocument) job.documentId = Get32(header + 15);
        if (job.blocks > kMaxJobBlocks || job.end < job.start) return false;
    } else {
        return false;
    }
    printer.jobs.push_back(std::move(job));
    if (printer.jobs.back().Complete()) Fire(printer, historical, printer.jobs.back());
    return true;
}

size_t TakeInkjetData(HalvoPrinterState& printer, std::vector<uint8_t>& historical, const uint8_t* data,
                      size_t length) {
    if (printer.jobs.empty() || printer.jobs.back().Complete()) return 0;
    HalvoPrintJob& job = printer.jobs.back();
    const size_t take = std::min(length, job.blocks * kBlockBytes - job.data.size());
    job.data.insert(job.data.end(), data, data + take);
    if (job.Complete()) Fire(printer, historical, job);
    return take;
}

void TakeHeadPulse(HalvoPrinterState& printer, uint8_t on) {
    if (on && !printer.headPulseOn) ++printer.headPulses;
    printer.headPulseOn = on != 0;
}

void FrankDocument(HalvoPrinterState& printer, std::vector<uint8_t>& historical, uint32_t& status) {
    status &= ~(halvo::kStatusFrankingDetected | halvo::kStatusFrankingTimeout);
    if (printer.frankingTimesOut) {
        printer.frankingTimesOut = false;
        status |= halvo::kStatusFrankingTimeout;
        return;
    }
    ++printer.frankedDocuments;
    status |= halvo::kStatusFrankingDetected;
    AddTo(historical, kFrankedDocuments, 1);
    AddTo(historical, kFrankingCounter, 1);
}

std::vector<std::pair<int, int>> DecodeHalvoHeadData(uint8_t headType, const std::vector<uint8_t>& data) {
    std::vector<std::pair<int, int>> dots;
    if (headType == 1) {
        const size_t columns = data.size() / kHP51645ColumnBytes;
        for (size_t x = 0; x < columns; ++x)
            for (int n = 0; n < print::kHP51645Nozzles; ++n) {
                const print::NozzleBit b = print::kHP51645NozzleTable[n];
                const size_t at = x * kHP51645ColumnBytes + 2 * static_cast<size_t>(b.word - 1);
                const uint16_t word = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
                if ((word & (1u << (b.bit - 1))) == 0) continue;
                const int column = static_cast<int>(x) - (n % 2 == 0 ? kEvenNozzleShift : 0);
                if (column >= 0) dots.emplace_back(column, n / 3);
            }
    } else {
        // The HP96 head: two bytes a column, the top row in bit 11.
        for (size_t x = 0; x + 1 < data.size(); x += 2) {
            const uint32_t value = data[x] | (data[x + 1] & 0x0F) << 8;
            for (int bit = 0; bit < 12; ++bit)
                if (value & (1u << bit)) dots.emplace_back(static_cast<int>(x / 2), 11 - bit);
        }
    }
    std::sort(dots.begin(), dots.end());
    dots.erase(std::unique(dots.begin(), dots.end()), dots.end());
    return dots;
}

}  // namespace sim
