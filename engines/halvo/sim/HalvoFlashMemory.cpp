// The simulated Halvo flash: a write's pages, the programming in time and its outcome.
#include "halvo/sim/HalvoFlashMemory.h"

#include <algorithm>

#include "halvo/flash/HalvoFlashImage.h"
#include "halvo/protocol/Requests.h"

namespace sim {

void StartFlashWrite(HalvoFlashMemory& memory, uint32_t pages) {
    memory.receiving = true;
    memory.programming = false;
    // The board takes whole pages, but never more than its flash.
    memory.announced =
        std::min<uint32_t>(pages * halvo::kFlashPageBytes, static_cast<uint32_t>(memory.contents.size()));
    memory.received.clear();
}

void TakeFlashBytes(HalvoFlashMemory& memory, const uint8_t* data, uint32_t length) {
    if (!memory.receiving) return;
    const size_t take = std::min<size_t>(length, memory.announced - memory.received.size());
    memory.received.insert(memory.received.end(), data, data + take);
    if (memory.received.size() >= memory.announced) memory.receiving = false;
}

bool StartProgramming(HalvoFlashMemory& memory, bool withBoot, uint64_t nowMs) {
    if (memory.receiving || memory.received.empty()) return false;
    memory.programming = true;
    memory.committed = false;
    memory.withBoot = withBoot;
    memory.startedMs = nowMs;
    memory.outcome = memory.nextOutcome;
    memory.nextOutcome = halvo::kPromFinished;
    return true;
}

uint8_t PromStatusAt(HalvoFlashMemory& memory, uint64_t nowMs) {
    if (!memory.programming || nowMs < memory.startedMs) return halvo::kPromIdle;
    const uint64_t step = (nowMs - memory.startedMs) / kHalvoPromStepMs;
    if (step < halvo::kPromVerifying) return static_cast<uint8_t>(std::max<uint64_t>(step, 1));
    if (step == halvo::kPromVerifying) return halvo::kPromVerifying;
    if (!memory.committed) {
        memory.committed = true;
        if (memory.outcome == halvo::kPromFinished) {
            // The boot partition stays unless the command asked for it.
            const int64_t stuck = memory.stuckCell;
            const bool keeps = stuck >= 0 && static_cast<uint64_t>(stuck) < memory.contents.size();
            const uint8_t kept = keeps ? memory.contents[stuck] : 0;
            const size_t written = memory.received.size();
            const size_t bootFrom = std::min<size_t>(memory.places.bootOffset, written);
            const size_t bootTo = std::min<size_t>(size_t{memory.places.bootOffset} + memory.places.bootBytes, written);
            const auto from = memory.received.begin();
            if (memory.withBoot) std::copy(from, memory.received.end(), memory.contents.begin());
            else {
                std::copy(from, from + bootFrom, memory.contents.begin());
                std::copy(from + bootTo, memory.received.end(), memory.contents.begin() + bootTo);
            }
            if (keeps) memory.contents[stuck] = kept;
            memory.lastWrite = memory.received;
            ++memory.programmed;
        }
    }
    if (nowMs - memory.startedMs >= (halvo::kPromVerifying + 1) * kHalvoPromStepMs + kHalvoPromOutcomeMs) {
        memory.programming = false;
        return halvo::kPromIdle;
    }
    return memory.outcome;
}

}  // namespace sim
