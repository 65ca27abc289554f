// The simulated Halvo scanner's flash memory and its programming: the image the host reads
// whole (request 212), a write (request 226 and its pages on the bulk OUT pipe), the
// programming commands (227 with the boot partition, 236 without) and the PROM status
// (request 237).
//
// The board runs what its flash holds: at every restart its boot loader starts the firmware
// when the checksum page and the upgrade-test page vouch for it (halvo/flash/HalvoFlashImage.h)
// and the firmware partition holds a firmware image of the family (flash/FirmwareImage.h);
// otherwise only the boot loader runs.
//
// Programming takes its time on the scanner's clock, whoever reads its status and how often:
// from the programming command the status is 1, 2 and 3 for kHalvoPromStepMs each, then 5 (or the
// failure planned, 4 or another byte) for kHalvoPromOutcomeMs, then 0 again. The scanner programs
// into a spare area and takes the new image only once programming has finished, so a power cut
// or a failure before that leaves the flash as it was; a write whose pages have not all come
// is never programmed. The flash keeps each byte where it was written.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "halvo/flash/HalvoFlashPlaces.h"

namespace sim {

inline constexpr uint64_t kHalvoPromStepMs = 250;
inline constexpr uint64_t kHalvoPromOutcomeMs = 2000;

struct HalvoFlashMemory {
    std::vector<uint8_t> contents;  // the flash, as request 212 reads it
    // A write: the bytes request 226 announced and those received.
    bool receiving = false;
    uint32_t announced = 0;
    std::vector<uint8_t> received;
    // The last programming: when its command came and with which partitions.
    bool programming = false;
    bool withBoot = false;
    uint64_t startedMs = 0;
    bool committed = false;
    // The outcome planned for the next programming: 5 finishes it, any other status ends it
    // unfinished with that status; and that of the programming under way.
    uint8_t nextOutcome = 5;
    uint8_t outcome = 5;
    uint32_t programmed = 0;  // programmings that finished
    // A worn cell: the byte at this flash offset keeps what it held through every programming
    // that reports success (none when negative).
    int64_t stuckCell = -1;
    std::vector<uint8_t> lastWrite;
    // A flash that tells its layout: its resources {address, size, first page}, one per
    // partition (request 101; none on a scanner of the fixed table), and whether its layout
    // block (request 102) marks the flash as described by them (else the fixed table holds).
    std::vector<std::array<uint32_t, 3>> resources;
    bool describedLayout = false;
    // Where the board's boot loader finds the boot program, which a programming without it
    // keeps, and the checksum page, upgrade-test page and firmware it starts by.
    halvo::FlashPlaces places;
};

void StartFlashWrite(HalvoFlashMemory& memory, uint32_t pages);
void TakeFlashBytes(HalvoFlashMemory& memory, const uint8_t* data, uint32_t length);
// False when no whole write waits to be programmed.
bool StartProgramming(HalvoFlashMemory& memory, bool withBoot, uint64_t nowMs);
// The status at `nowMs`; a programming that has finished by then is taken into the flash.
uint8_t PromStatusAt(HalvoFlashMemory& memory, uint64_t nowMs);

}  // namespace sim
