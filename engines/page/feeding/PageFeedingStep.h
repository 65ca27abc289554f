// The page scanner's feeding step: the Halvo branch's step (halvo/feeding/HalvoFeedingStep.h)
// with what the page scanner's status word adds. A fed document whose page bit (24) is set is a
// page; a status word without the automatic document feeder's bit (26) after one with it stops
// the run with exception 7, once: the feeder is forgotten until a status word shows it again,
// so that later runs without it feed by hand. Its jams map their error codes 1 to 10 to the
// paper-error trap's codes (the feeder's jam, 10, to a code of its own only where the engine's
// scanners have the feeder), and the open lid is its "Safety Error".
#pragma once

#include <atomic>
#include <cstdint>

#include "halvo/feeding/HalvoFeedingStep.h"

namespace page {

class CPageFeedingStep final : public halvo::CHalvoFeedingStep {
public:
    // `adfSeen`: set by the device's status reads whenever the feeder's bit is read.
    CPageFeedingStep(halvo::HalvoFeedingDevice& device, std::atomic<bool>& adfSeen)
        : CHalvoFeedingStep(device), adfSeen_(adfSeen) {}

    // The paper-error code of the SNMP jam trap for jam error code 1 to 10.
    static int32_t PagePaperErrorCode(uint8_t error);
    // The branch's fill levels, but the next document waits only once every input buffer of
    // the engine's pool holds a side.
    static ThrottleLimits PageLimits();

private:
    int32_t PaperErrorCode(uint8_t error) const override { return PagePaperErrorCode(error); }
    const char* CoverText() const override { return "Safety Error"; }
    bool FamilyStatusStops() override;
    uint32_t FedDocumentType(uint32_t feederType) override;
    ThrottleLimits PipelineLimits() const override { return PageLimits(); }

    std::atomic<bool>& adfSeen_;
};

}  // namespace page
