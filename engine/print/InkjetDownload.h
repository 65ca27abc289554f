// What goes over the wire when print data are downloaded: the 5-byte header of a raw download
// and the 20-byte header of a queued job (request 5), each followed by whole 512-byte blocks on
// pipe 1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "print/PrintJob.h"

namespace print {

inline constexpr uint32_t kInkjetBlockBytes = 512;
inline constexpr uint32_t kRawInkjetMaxBytes = 153600;
// The first firmware that takes a nozzle-use code and a sequence-start flag per area.
inline constexpr uint32_t kFirmwareAreaSequence = 0x02010200;

// 512-byte blocks that hold `length` bytes, at most 65535.
uint32_t InkjetBlocks(uint32_t length);

struct RawInkjetDownload {
    uint16_t blocks = 0;  // wIndex
    std::array<uint8_t, 5> header{};
    std::vector<uint8_t> data;  // the bytes given, padded with zeros to whole blocks
};
// Null for a length of 0 or above 153600 bytes.
std::optional<RawInkjetDownload> MakeRawInkjetDownload(const uint8_t* data, uint32_t length, uint8_t b1, uint8_t b2,
                                                       uint8_t b3, uint8_t b4);

// The nozzle-use code of the job header: with firmware from 0x02010200 on, 0 -> 3, 1 -> 2, 2 -> 1
// (anything else 0) of the first-area index with multi-area printing, of 1 without; 0 before.
uint8_t NozzleUseCode(uint32_t firmware, bool multiArea, uint32_t firstAreaIndex);

struct JobInkjetDownload {
    uint16_t blocks = 0;
    std::array<uint8_t, 20> header{};
};
// Null for a job without data or of more than 65535 blocks. The job's buffer is padded with zeros to whole blocks (the
// bytes sent) and its flag bits 4..7 are cleared, as the job is once its header is built.
std::optional<JobInkjetDownload> PrepareJobDownload(PrintJob& job, uint8_t defaultFlags, uint8_t nozzleUse);

}  // namespace print
