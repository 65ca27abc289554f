// Faults injected into a simulated scanner's transfers: which transfer, how often, what goes wrong.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/wintypes.h"

namespace sim {

enum class FaultKind {
    Timeout,     // the scanner does not answer: the transfer waits its time-out and fails
    ShortRead,   // an IN transfer delivers only `keepBytes`, with success
    Stall,       // the scanner stalls the pipe
    KitError,    // the transfer fails with the kit status `status`
    Disconnect,  // the scanner is unplugged in the middle of the transfer
    PowerCut,    // the scanner loses power in the middle of the transfer and comes back with
                 // what it keeps (flash, identity); a download in progress is lost
};

// Which transfers a rule hits: a control request (by number and direction) or a bulk pipe; on
// pipe 0x81 also only the reads of one fed document's data.
struct FaultTarget {
    enum class Kind { Control, Bulk } kind;
    uint32_t number;  // request number, or pipe (0x01, 0x81)
    bool in;          // control requests: device-to-host
    // Reads on 0x81: the fed document (its id; 0 for any data) whose data of type `data`
    // (0 magnetic samples, 1 front, 2 rear) the read brings.
    uint32_t document = 0;
    uint32_t data = 0;

    static FaultTarget ControlIn(uint8_t request) { return {Kind::Control, request, true}; }
    static FaultTarget ControlOut(uint8_t request) { return {Kind::Control, request, false}; }
    static FaultTarget Bulk(uint32_t pipe) { return {Kind::Bulk, pipe, (pipe & 0x80) != 0}; }
    static FaultTarget DataRead(uint32_t document, uint32_t data) { return {Kind::Bulk, 0x81, true, document, data}; }
};

struct Fault {
    FaultKind kind;
    uint32_t keepBytes = 0;  // ShortRead; Disconnect, PowerCut: bytes moved before the plug is pulled
    uint32_t status = 0;     // KitError
};

struct FaultRule {
    FaultTarget target;
    Fault fault;
    uint32_t skip = 0;   // matching transfers let through first
    uint32_t times = 1;  // transfers hit after that; 0 = every one
};

// Thread-safe; each transfer asks once.
class SORVEL_EXPORT FaultPlan {
public:
    void Add(const FaultRule& rule);
    void Clear();
    // The fault for this transfer, if a rule hits it (the rule's counters move on).
    std::optional<Fault> Take(const FaultTarget& transfer);

private:
    struct Active {
        FaultRule rule;
        uint32_t hits = 0;
    };
    std::mutex mutex_;
    std::vector<Active> rules_;
};

}  // namespace sim
