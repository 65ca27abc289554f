// Print-data download headers.
#include "print/InkjetDownload.h"

#include <algorithm>

namespace print {

namespace {

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

uint32_t InkjetBlocks(uint32_t length) {
    return std::min<uint32_t>((length + kInkjetBlockBytes - 1) / kInkjetBlockBytes, 65535);
}

std::optional<RawInkjetDownload> MakeRawInkjetDownload(const uint8_t* data, uint32_t length, uint8_t b1, uint8_t b2,
                                                       uint8_t b3, uint8_t b4) {
    if (data == nullptr || length == 0 || length > kRawInkjetMaxBytes) return std::nullopt;
    RawInkjetDownload out;
    out.blocks = static_cast<uint16_t>(InkjetBlocks(length));
    out.header = {static_cast<uint8_t>(out.blocks), b1, b2, b3, b4};
    out.data.assign(data, data + length);
    out.data.resize(static_cast<size_t>(out.blocks) * kInkjetBlockBytes, 0);
    return out;
}

uint8_t NozzleUseCode(uint32_t firmware, bool multiArea, uint32_t firstAreaIndex) {
    if (firmware < kFirmwareAreaSequence) return 0;
    switch (multiArea ? firstAreaIndex : 1) {
        case 0: return 3;
        case 1: return 2;
        case 2: return 1;
        default: return 0;
    }
}

std::optional<JobInkjetDownload> PrepareJobDownload(PrintJob& job, uint8_t defaultFlags, uint8_t nozzleUse) {
    if (job.buffer.empty() || job.Length() > 65535u * kInkjetBlockBytes) return std::nullopt;
    JobInkjetDownload out;
    out.blocks = static_cast<uint16_t>(InkjetBlocks(job.Length()));
    job.buffer.resize(static_cast<size_t>(out.blocks) * kInkjetBlockBytes, 0);
    uint8_t* h = out.header.data();
    h[0] = static_cast<uint8_t>(out.blocks);
    h[1] = static_cast<uint8_t>(out.blocks >> 8);
    h[2] = static_cast<uint8_t>(job.flags != 0 ? job.flags : defaultFlags);
    Put32(h + 3, job.dots);
    Put32(h + 7, job.lengthMm + job.startMm);
    Put32(h + 11, job.startMm);
    Put32(h + 15, job.documentId);
    h[19] = nozzleUse;
    job.flags &= ~0xF0u;
    return out;
}

}  // namespace print
