// Power and end-of-session notices: subscribers, delivery, the SIGTERM bridge, power status.
#include "platform/power_events.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"

namespace {

struct Subscriber {
    int id;
    platform::PowerEventHandler handler;
    int deliveries = 0;  // notices being delivered to it now
};

struct Subscribers {
    std::mutex mutex;
    std::condition_variable changed;
    std::list<std::shared_ptr<Subscriber>> list;
    int nextId = 1;
};

Subscribers& TheSubscribers() {
    static Subscribers* subscribers = new Subscribers;  // never destroyed: unsubscribing may come late
    return *subscribers;
}

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    const ssize_t ignored = write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

// Waits for SIGTERM, has it answered, then lets it end the process as it would have.
void WatchTerminate() {
    char byte;
    ssize_t n;
    do n = read(g_signalPipe[0], &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1) return;
    platform::RaiseShutDown();
    std::signal(SIGTERM, SIG_DFL);
    std::raise(SIGTERM);
}

std::string ReadLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

BOOL GetSystemPowerStatus(SYSTEM_POWER_STATUS* status) {
    if (!status) return FALSE;
    *status = {255, 128, 255, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::error_code error;
    for (std::filesystem::directory_iterator it("/sys/class/power_supply", error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path supply = it->path();
        const std::string type = ReadLine(supply / "type");
        if (type == "Mains") {
            status->ACLineStatus = ReadLine(supply / "online") == "1" ? 1 : 0;
        } else if (type == "Battery") {
            const int percent = std::clamp(std::atoi(ReadLine(supply / "capacity").c_str()), 0, 100);
            status->BatteryLifePercent = static_cast<BYTE>(percent);
            status->BatteryFlag = percent > 66 ? 1 : percent < 5 ? 4 : percent < 33 ? 2 : 0;
            if (ReadLine(supply / "status") == "Charging") status->BatteryFlag |= 8;
        }
    }
    return TRUE;
}

namespace platform {

int SubscribePowerEvents(PowerEventHandler handler) {
    Subscribers& s = TheSubscribers();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int id = s.nextId++;
    s.list.push_back(std::make_shared<Subscriber>(Subscriber{id, std::move(handler)}));
    return id;
}

void UnsubscribePowerEvents(int subscription) {
    Subscribers& s = TheSubscribers();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto it = std::find_if(s.list.begin(), s.list.end(), [&](const auto& sub) { return sub->id == subscription; });
    if (it == s.list.end()) return;
    const std::shared_ptr<Subscriber> gone = *it;
    s.list.erase(it);
    GetClock().WaitUntil(lock, s.changed, kNever, [&] { return gone->deliveries == 0; });
}

void RaisePowerEvent(const PowerEvent& event) {
    Subscribers& s = TheSubscribers();
    std::vector<std::shared_ptr<Subscriber>> targets;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto& sub : s.list) {
            ++sub->deliveries;
            targets.push_back(sub);
        }
    }
    for (const auto& sub : targets) {
        sub->handler(event);
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            --sub->deliveries;
        }
        s.changed.notify_all();
        GetClock().Notify();
    }
}

void RaiseSuspend() { RaisePowerEvent({PowerEventKind::PowerBroadcast, PBT_APMSUSPEND}); }

void RaiseResume() { RaisePowerEvent({PowerEventKind::PowerBroadcast, PBT_APMRESUMEAUTOMATIC}); }

void RaiseShutDown() {
    RaisePowerEvent({PowerEventKind::QueryEndSession});
    RaisePowerEvent({PowerEventKind::EndSession});
}

bool InstallShutdownSignalHandler() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        if (pipe2(g_signalPipe, O_CLOEXEC) != 0) return;
        // A plain thread: it blocks on the pipe, outside the clock, and must not hold virtual time.
        std::thread(WatchTerminate).detach();
        struct sigaction action {};
        action.sa_handler = OnTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed = sigaction(SIGTERM, &action, nullptr) == 0;
    });
    return installed;
}

}  // namespace platform
