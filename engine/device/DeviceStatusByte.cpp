// The rules of the device status byte, in the order in which they apply.
#include "device/DeviceStatusByte.h"

#include "quirn/protocol/StatusBits.h"

namespace {

// A sorter error of this family leaves the device ready.
constexpr uint32_t kHarmlessSorterError = 0x0510;

constexpr uint8_t kReady = 0;
constexpr uint8_t kBusy = 1;
constexpr uint8_t kCover = 2;
constexpr uint8_t kMaintenance = 3;
constexpr uint8_t kFull = 4;

}  // namespace

uint8_t DeviceStatusByte(const DeviceStatusFacts& facts, const TrackCheck& trackCheck) {
    const uint32_t word = facts.statusWord;
    if (word & quirn::kStatusCoverOpen) return kCover;
    if (word & quirn::kStatusPocketFull) return kFull;
    if (word & (quirn::kStatusSorterError | quirn::kStatusLiftError)) return kBusy;
    if (facts.trackToFree) return kBusy;
    if (facts.maintenancePending) return kMaintenance;
    if (facts.freeTrackRunning) return kBusy;
    if (!(word & quirn::kStatusLiftReady)) return kBusy;
    int free = 1;
    if (trackCheck && trackCheck(&free) && !free) return kBusy;
    if (facts.sorterError != 0 && (facts.sorterError >> 16) != kHarmlessSorterError) return kBusy;
    return kReady;
}
