// The test program's side of the fake engine libraries: every entry of a fake reports here,
// and the tests say here what the fakes answer. One instance per process, in a library of its
// own that the test program and every fake link, so that it outlives a fake's unloading.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// An argument as the fakes record it: a pointer by its address, a number by its value, a
// record by its first eight bytes.
template <typename T>
uint64_t FakeWord(const T& value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<uint64_t>(value);
    } else {
        uint64_t word = 0;
        std::memcpy(&word, &value, sizeof value < sizeof word ? sizeof value : sizeof word);
        return word;
    }
}

class SORVEL_EXPORT FakeEngines {
public:
    // One call of an entry: its name and its arguments as words (FakeWord).
    struct Call {
        int engineType;
        std::string entry;
        std::vector<uint64_t> words;
    };

    static FakeEngines& Instance();

    // What the tests set.
    void Reset();
    void SetSerials(int engineType, const std::vector<std::string>& serials);
    // The count devfunc071 reports beside its list (-1: the list's length).
    void SetReportedCount(int engineType, int64_t count);
    void SetState(int engineType, uint32_t handle, uint32_t state);
    // The result of every entry that only records its call.
    void SetResult(int result) { result_ = result; }
    void SetEngineError(uint32_t code) { engineError_ = code; }

    // What the tests read.
    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(const std::string& entry) const;
    void ClearCalls();
    bool IsLoaded(int engineType) const;

    // What the fakes call.
    void Attached(int engineType);
    void Detached(int engineType);
    int Record(int engineType, const char* entry, std::vector<uint64_t> words);
    int List(int engineType, char (*slots)[11], uint32_t max, uint32_t* found);
    int State(int engineType, uint32_t handle, uint32_t* state);
    uint32_t StartUp(int engineType, const char* serial);
    int ShutDown(int engineType, uint32_t handle);
    uint32_t EngineError() const { return engineError_; }
    void Feed(int engineType, uint32_t handle, bool feeding);

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<int, std::vector<std::string>> serials_;
    std::map<int, int64_t> reportedCount_;
    std::map<std::pair<int, uint32_t>, uint32_t> states_;
    std::map<int, uint32_t> nextHandle_;
    std::map<int, bool> loaded_;
    int result_ = 1;
    uint32_t engineError_ = 0;
};
