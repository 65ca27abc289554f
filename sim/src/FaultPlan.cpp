// Faults injected into a simulated scanner's transfers.
#include "sim/FaultPlan.h"

namespace sim {

void FaultPlan::Add(const FaultRule& rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back({rule});
}

void FaultPlan::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.clear();
}

std::optional<Fault> FaultPlan::Take(const FaultTarget& transfer) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        const FaultTarget& t = it->rule.target;
        if (t.kind != transfer.kind || t.number != transfer.number || t.in != transfer.in) continue;
        if (t.document != 0 && (t.document != transfer.document || t.data != transfer.data)) continue;
        if (it->rule.skip > 0) {
            --it->rule.skip;
            continue;
        }
        const Fault fault = it->rule.fault;
        if (it->rule.times != 0 && ++it->hits >= it->rule.times) rules_.erase(it);
        return fault;
    }
    return std::nullopt;
}

}  // namespace sim
