// The simulated scanner's multi-line ink-jet printer: it takes print-data downloads (the 5-byte
// raw form and the 20-byte job form of request 5, then whole 512-byte blocks on pipe 1), keeps
// every job and each document's last one, decodes the head data back into the dot image it
// prints, counts the drops, and answers the printer's other requests: the cartridge status
// (97), the head temperature and warming (103, 104), purge (102), the maintenance station
// (105), the lift (98), direct printing (40) and the franking sensor (88). Faults a test can set:
// no ink, a lost cartridge, a purge that never ends, a maintenance or lift outcome.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/wintypes.h"
#include "usbkit/UsbSetupPacket.h"

namespace sim {

// A head's dots, one byte per dot, rows from the head's top (row 0).
struct DotImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> dots;
    bool Dot(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && dots[static_cast<size_t>(y) * width + x] != 0;
    }
    size_t Count() const {
        size_t n = 0;
        for (uint8_t d : dots) n += d != 0;
        return n;
    }
};

// The HP 51645 head's column data (44 bytes a column) as dots: image column c, row r has a dot
// when a nozzle of row r fired for it. Plain layout: odd nozzles in column c, even ones 32
// columns on; reversed: even nozzles in column c, odd ones 32 on (the image then lies mirrored
// along the head, as the reversed form writes it). Bits no nozzle uses count in `strayBits`.
SORVEL_EXPORT DotImage DecodeHP51645(const std::vector<uint8_t>& head, bool reversed, uint32_t* strayBits = nullptr);

struct Document;
struct ReceivedJob;

// The rear of `document` as the printer left it with `job` (null: none for it): the head's dots,
// 300 to the inch both ways, darken the grey rear's lines from the job's start on, from 8 mm
// above the track floor up; a job whose ink did not reach the document, or a rear in colour, leaves
// the rear as it was.
SORVEL_EXPORT std::shared_ptr<const Document> PrintedRear(const Document& document, const ReceivedJob* job);

// One download as the printer received it.
struct ReceivedJob {
    bool jobForm = false;  // the 20-byte header of a queued job, else the 5-byte raw form
    uint16_t requestValue = 0;
    uint16_t blocks = 0;
    std::vector<uint8_t> header;
    std::vector<uint8_t> data;  // blocks x 512 bytes
    // The job form's fields.
    uint8_t flags = 0;
    uint32_t dots = 0;
    uint32_t end = 0;  // printed length + start position, millimetres
    uint32_t start = 0;
    uint32_t documentId = 0;
    uint8_t nozzleUse = 0;
    bool printed = false;     // ink reached the document
    uint32_t dropsFired = 0;  // set bits of the head data
};

// Outcomes of a maintenance-station service (request 105).
enum class ServiceOutcome { Done, Error, LiftError, NoAnswer };

class SORVEL_EXPORT PrinterModel {
public:
    static constexpr uint64_t kPurgeMs = 300;
    static constexpr uint64_t kServiceMs = 200;
    // A service's outcome shows in the status word this long after the service ends, whoever
    // reads it and how often (a host that polls every 100 ms sees it).
    static constexpr uint64_t kServiceOutcomeMs = 150;
    static constexpr uint64_t kLiftMs = 120;

    // Requests 5, 40, 88, 97, 98, 102, 103, 104 and 105; null for any other request. Else a
    // kit status: a stall for a packet that does not fit the request.
    std::optional<uint32_t> Handle(const UsbSetupPacket& setup, uint8_t* data, uint32_t* transferred, uint64_t nowMs);
    // Bytes on pipe 1 while a download is open; true when they were the printer's. The drops of
    // a job completed by them are added to `drops`.
    bool TakeBulkOut(const uint8_t* data, uint32_t length, uint32_t& drops);
    bool Receiving() const { return pending_.has_value(); }
    // The printer's bits of the status word at `nowMs`, and the bits it holds clear (the
    // idle bit while a purge runs).
    uint32_t StatusBits(uint64_t nowMs) const;
    uint32_t StatusClear(uint64_t nowMs) const;

    const std::vector<ReceivedJob>& Jobs() const { return jobs_; }
    // The last job of a document; null when none came for it.
    const ReceivedJob* LastJobOf(uint32_t documentId) const;

    // The cartridge: its four status bytes, and the faults.
    std::array<uint8_t, 4> cartridgeStatus{0x34, 0x12, 0x40, 0x00};
    bool cartridgeLost = false;
    bool outOfInk = false;
    // The head: thermal-sense value and raw temperature of request 104.
    uint8_t thermalSense = 0x40;
    uint8_t rawTemperature = 0x40;
    bool warming = false;
    uint8_t warmingTarget = 0;
    bool warmingTargetSet = false;
    // Purge: a purge that fails never shows its done bit.
    bool purgeFails = false;
    std::vector<uint16_t> purges;
    // Maintenance.
    ServiceOutcome serviceOutcome = ServiceOutcome::Done;
    std::vector<std::pair<uint16_t, uint16_t>> services;  // {command, argument}
    bool capped = false;
    // Lift.
    bool liftFails = false;
    std::vector<std::pair<uint16_t, uint16_t>> liftCommands;  // {command, position}
    std::vector<uint16_t> directPrints;                       // request 40
    uint16_t frankingSensorPwm = 0;                           // request 88, 0 to 220

private:
    void Finish();

    struct Pending {
        ReceivedJob job;
        size_t expected = 0;
    };
    std::optional<Pending> pending_;
    std::vector<ReceivedJob> jobs_;
    std::map<uint32_t, size_t> lastJobOf_;  // document -> index in jobs_
    bool printDone_ = false;
    uint64_t purgeEndsAt_ = 0;
    bool purging_ = false;
    uint64_t serviceEndsAt_ = 0;
    bool serviced_ = false;  // a service was asked for
    uint64_t liftReadyAt_ = 0;
    bool lifting_ = false;
};

}  // namespace sim
