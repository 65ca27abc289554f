// The fake engines' recorder and their answers.
#include "FakeEngines.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kOnLine = 5;
constexpr uint32_t kFeeding = 8;
constexpr uint32_t kShutDown = 0;

}  // namespace

FakeEngines& FakeEngines::Instance() {
    static auto* instance = new FakeEngines;
    return *instance;
}

void FakeEngines::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    serials_.clear();
    reportedCount_.clear();
    states_.clear();
    nextHandle_.clear();
    result_ = 1;
    engineError_ = 0;
}

void FakeEngines::SetSerials(int engineType, const std::vector<std::string>& serials) {
    std::lock_guard<std::mutex> lock(mutex_);
    serials_[engineType] = serials;
}

void FakeEngines::SetReportedCount(int engineType, int64_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    reportedCount_[engineType] = count;
}

void FakeEngines::SetState(int engineType, uint32_t handle, uint32_t state) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_[{engineType, handle}] = state;
}

std::vector<FakeEngines::Call> FakeEngines::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<FakeEngines::Call> FakeEngines::CallsOf(const std::string& entry) const {
    std::vector<Call> matching;
    for (const Call& call : Calls())
        if (call.entry == entry) matching.push_back(call);
    return matching;
}

void FakeEngines::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

bool FakeEngines::IsLoaded(int engineType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = loaded_.find(engineType);
    return it != loaded_.end() && it->second;
}

void FakeEngines::Attached(int engineType) {
    std::lock_guard<std::mutex> lock(mutex_);
    loaded_[engineType] = true;
}

void FakeEngines::Detached(int engineType) {
    std::lock_guard<std::mutex> lock(mutex_);
    loaded_[engineType] = false;
}

int FakeEngines::Record(int engineType, const char* entry, std::vector<uint64_t> words) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({engineType, entry, std::move(words)});
    return result_;
}

int FakeEngines::List(int engineType, char (*slots)[11], uint32_t max, uint32_t* found) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::vector<std::string>& serials = serials_[engineType];
    const uint32_t n = std::min<uint32_t>(max, static_cast<uint32_t>(serials.size()));
    for (uint32_t i = 0; i < n; ++i) std::strncpy(slots[i], serials[i].c_str(), 10);
    const auto count = reportedCount_.find(engineType);
    *found = count != reportedCount_.end() && count->second >= 0 ? static_cast<uint32_t>(count->second) : n;
    return 1;
}

int FakeEngines::State(int engineType, uint32_t handle, uint32_t* state) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = states_.find({engineType, handle});
    if (it == states_.end() || !state) return 0;
    *state = it->second;
    return 1;
}

uint32_t FakeEngines::StartUp(int engineType, const char* serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::vector<std::string>& serials = serials_[engineType];
    if (!serial || std::find(serials.begin(), serials.end(), serial) == serials.end()) return 0;
    const uint32_t handle = ++nextHandle_[engineType];
    states_[{engineType, handle}] = kOnLine;
    return handle;
}

int FakeEngines::ShutDown(int engineType, uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = states_.find({engineType, handle});
    if (it == states_.end() || it->second == kShutDown) return 0;
    it->second = kShutDown;
    return 1;
}

void FakeEngines::Feed(int engineType, uint32_t handle, bool feeding) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = states_.find({engineType, handle});
    if (it != states_.end() && it->second != kShutDown) it->second = feeding ? kFeeding : kOnLine;
}
