// The flash memory of a simulated Quirn scanner and its programming: the megabyte the host
// reads whole (request 25), the downloads (requests 151 to 156, the data on pipe 1) and the
// programming status (request 23). A firmware or FPGA download is checked whole (size, CRCs,
// family, contents) before the scanner takes it; it takes effect at the next reboot. A download
// that fails its check, or that a power cut interrupts, leaves the scanner as it was.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace sim {

inline constexpr uint32_t kFlashMemoryBytes = 0x100000;
inline constexpr uint32_t kDownloadBlockBytes = 512;
// The family a Quirn scanner takes images of.
inline constexpr uint32_t kQuirnImageFamily = 6;

// Programming statuses of request 23.
enum PromStatus : uint8_t {
    kPromIdle = 0,
    kPromFailed = 1,
    kPromDone = 2,
    kPromErasing = 3,
    kPromWriting = 4,
    kPromVerifying = 5,
};

struct FirmwareMemory {
    std::vector<uint8_t> contents;  // what request 25 reads
    uint8_t download = 0;           // the request of the download in progress, 0 none
    uint32_t announced = 0;         // its length: the request's block count times 512
    std::vector<uint8_t> received;
    std::deque<uint8_t> promStatus;    // what the next reads of request 23 answer; then idle
    uint32_t firmwareAfterReboot = 0;  // what a taken download brings at the next reboot
    uint32_t fpgaAfterReboot = 0;
    uint32_t downloadsTaken = 0;
    std::vector<std::string> refusals;  // why each refused download was refused
};

// The flash at power-on: the first megabyte of a flash image with its gain table, its
// tables-layout version and its CRC.
SORVEL_EXPORT FirmwareMemory BuildFirmwareMemory();
// A download request (151 flash, 152 FPGA, 153 firmware, 155 firmware unlocked, 156 flash
// unlocked) announcing `blocks` blocks of 512 bytes; false for another request or no blocks.
// A download in progress is dropped.
SORVEL_EXPORT bool BeginDownload(FirmwareMemory& memory, uint8_t request, uint32_t blocks);
// Bytes the host wrote on pipe 1; false when no download takes them. Once the announced bytes
// are in, the download is checked and the programming statuses are queued.
SORVEL_EXPORT bool TakeDownloadBytes(FirmwareMemory& memory, const uint8_t* data, uint32_t length);
// The answer of one status read.
SORVEL_EXPORT uint8_t NextPromStatus(FirmwareMemory& memory);
// After a restart: what was taken stays, a download in progress is lost.
SORVEL_EXPORT void RestartFirmwareMemory(FirmwareMemory& memory);

}  // namespace sim
