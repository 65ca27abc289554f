// The client library's sender: one thread that sends every record to every configured trap
// receiver as an SNMPv2c notification, in the order the records were handed over. A queued
// record goes as a trap; a synchronous one as an inform, and its caller waits for every
// receiver's acknowledgement, never longer than the receivers' time-outs allow.
//
// A receiver that does not acknowledge makes the agent unavailable: synchronous records are
// then refused at once, and the sender asks the receivers again every probe interval; when they
// all answer it calls `reconnected` on its own thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "ClientSettings.h"
#include "common/SnmpData.h"

class CNotificationSender {
public:
    using Log = std::function<void(const char* line)>;

    CNotificationSender(ClientSettings settings, std::function<void()> reconnected, Log log);
    ~CNotificationSender();
    CNotificationSender(const CNotificationSender&) = delete;
    CNotificationSender& operator=(const CNotificationSender&) = delete;

    bool HasReceivers() const { return !settings_.receivers.empty(); }
    // True while every receiver acknowledged the last inform.
    bool IsAvailable() const { return HasReceivers() && available_; }
    // Copies the record into the queue; 1, or 0 with the reason in `error`.
    int Enqueue(const SnmpData& record, int32_t* error);
    // Sends the record as an inform and waits for the acknowledgements; 1 when every receiver
    // acknowledged it.
    int Send(const SnmpData& record, int32_t* error);

private:
    struct Outcome {
        bool done = false;
        int32_t error = 0;
    };
    struct Job {
        SnmpData record;
        bool inform;
        std::shared_ptr<Outcome> outcome;  // informs only
    };

    void Run();
    // One record to every receiver; kClientOk or the first error.
    int32_t Deliver(const SnmpData& record, bool inform);
    void Probe();
    void Finish(Job& job, int32_t error);

    const ClientSettings settings_;
    const std::function<void()> reconnected_;
    const Log log_;
    std::vector<void*> sessions_;  // one net-snmp session per receiver, used by the thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable answered_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::atomic<bool> available_{true};
    std::thread thread_;
};
