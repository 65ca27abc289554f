// The one clock behind every wait, sleep, tick count and time stamp: real, or virtual for tests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/wintypes.h"

// Local time as the system gives it, field for field like a Windows SYSTEMTIME.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

namespace platform {

inline constexpr uint64_t kNever = UINT64_MAX;

class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic milliseconds.
    virtual uint64_t NowMs() = 0;
    // Wall-clock local time.
    virtual SYSTEMTIME Local() = 0;

    // Blocks until ready() holds (returns true) or NowMs() reaches deadlineMs (returns ready()).
    // `lock` guards what ready() reads and is held on entry and on return. Whoever changes that
    // state notifies `cv` and then calls Notify().
    virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                           const std::function<bool()>& ready) = 0;

    // Tells the clock that some waited-on state changed.
    virtual void Notify() {}

    // Called on a thread of ours when it starts and when it ends.
    virtual void ThreadStarted() {}
    virtual void ThreadEnded() {}
};

// The installed clock; the real clock unless a test installed another.
SORVEL_EXPORT Clock& GetClock();
// Installs a clock (nullptr: the real clock again). Install before starting the threads that
// use it and remove it after they end.
SORVEL_EXPORT void SetClock(Clock* clock);

// Milliseconds now on the installed clock.
inline uint64_t NowMs() { return GetClock().NowMs(); }

// Deadline `ms` from now on the installed clock; INFINITE gives kNever.
SORVEL_EXPORT uint64_t DeadlineAfter(DWORD ms);

class SORVEL_EXPORT RealClock final : public Clock {
public:
    uint64_t NowMs() override;
    SYSTEMTIME Local() override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& ready) override;
};

// Virtual time for tests. Time stands still until Advance() moves it or, in automatic mode,
// until every participating thread waits on the clock and has seen the latest state change:
// then time jumps to the nearest deadline. Threads of ours started while the clock is
// installed take part; other threads join with ScopedParticipant. A participant that blocks
// outside the clock (a socket, another process) would stop time, so after `stallMs` of real
// time without progress the clock moves on to the nearest deadline anyway.
class SORVEL_EXPORT VirtualClock final : public Clock {
public:
    struct Options {
        SYSTEMTIME start{2020, 1, 3, 22, 15, 30, 38, 123};
        bool autoAdvance = true;
        uint32_t stallMs = 1000;
    };
    VirtualClock();
    explicit VirtualClock(const Options& options);
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    uint64_t NowMs() override;
    SYSTEMTIME Local() override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& ready) override;
    void Notify() override;
    void ThreadStarted() override;
    void ThreadEnded() override;

    // Moves time forward by `ms`, stopping at every deadline on the way so that the waits end
    // in order and what they start gets to run.
    void Advance(uint64_t ms);
    // Moves time forward by `ms` at once, as when the whole machine was held that long: every
    // wait that ends on the way ends now, together. For stretches of idle time whose steps a
    // test has no need to run through.
    void Jump(uint64_t ms);
    void SetAutoAdvance(bool on);

    // Waits, in real time up to `realTimeoutMs`, until at least `count` threads wait on the
    // clock; tests use it before advancing time by hand.
    bool WaitForWaiters(size_t count, uint32_t realTimeoutMs = 5000);

    // Makes the calling thread a participant (or no longer one).
    void AddParticipant();
    void RemoveParticipant();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Installs a clock for the life of the object.
class SORVEL_EXPORT ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// Makes the calling thread a participant of a virtual clock for the life of the object.
class SORVEL_EXPORT ScopedParticipant {
public:
    explicit ScopedParticipant(VirtualClock& clock) : clock_(clock) { clock_.AddParticipant(); }
    ~ScopedParticipant() { clock_.RemoveParticipant(); }
    ScopedParticipant(const ScopedParticipant&) = delete;
    ScopedParticipant& operator=(const ScopedParticipant&) = delete;

private:
    VirtualClock& clock_;
};

}  // namespace platform

// Windows-style time services over the installed clock.
SORVEL_EXPORT DWORD GetTickCount();
SORVEL_EXPORT ULONGLONG GetTickCount64();
SORVEL_EXPORT void Sleep(DWORD ms);
SORVEL_EXPORT void GetLocalTime(SYSTEMTIME* time);
