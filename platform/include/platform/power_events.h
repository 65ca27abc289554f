// Power and end-of-session notices (suspend, resume, log-off, shut-down) for the parts of a
// program that must hold or finish their work while the system goes down.
//
// A notice is delivered to every subscriber in turn, on the thread that raises it, and
// RaisePowerEvent returns when every subscriber has returned: like the system, which waits for
// a program's answer to a shut-down query before it goes on. Tests raise notices with the
// calls below; on a running system SIGTERM raises a shut-down once a program has asked for it
// with InstallShutdownSignalHandler.
#pragma once

#include <functional>

#include "platform/wintypes.h"

// Power-broadcast codes, numbered as the system numbers them.
inline constexpr DWORD PBT_APMSUSPEND = 4;
inline constexpr DWORD PBT_APMRESUMESUSPEND = 7;
inline constexpr DWORD PBT_APMPOWERSTATUSCHANGE = 10;
inline constexpr DWORD PBT_APMRESUMEAUTOMATIC = 18;

// Flag of an end-of-session notice that stands for a log-off rather than a shut-down.
inline constexpr DWORD ENDSESSION_LOGOFF = 0x80000000u;

// The power source and battery, with the system's "unknown" values where a part is missing.
struct SYSTEM_POWER_STATUS {
    BYTE ACLineStatus;          // 0 off line, 1 on line, 255 unknown
    BYTE BatteryFlag;           // 1 high, 2 low, 4 critical, 8 charging, 128 no battery, 255 unknown
    BYTE BatteryLifePercent;    // 0 to 100, 255 unknown
    BYTE SystemStatusFlag;      // 0
    DWORD BatteryLifeTime;      // seconds, 0xFFFFFFFF unknown
    DWORD BatteryFullLifeTime;  // seconds, 0xFFFFFFFF unknown
};

// Reads the power supplies the kernel lists; TRUE unless `status` is null.
SORVEL_EXPORT BOOL GetSystemPowerStatus(SYSTEM_POWER_STATUS* status);

namespace platform {

enum class PowerEventKind {
    PowerBroadcast,   // `code` is a PBT_ code: suspend, resume, power status change ...
    QueryEndSession,  // the session is about to end; subscribers finish their work first
    EndSession,       // the end of the session goes on (`proceed`) or was cancelled
};

struct PowerEvent {
    PowerEventKind kind = PowerEventKind::PowerBroadcast;
    DWORD code = 0;       // PowerBroadcast only
    bool logOff = false;  // QueryEndSession, EndSession: the user logs off (else shut-down)
    bool proceed = true;  // EndSession only
};

using PowerEventHandler = std::function<void(const PowerEvent&)>;

// Adds a subscriber; the number to unsubscribe with.
SORVEL_EXPORT int SubscribePowerEvents(PowerEventHandler handler);
// Removes a subscriber and waits until no notice is being delivered to it, so that what the
// handler uses may go afterwards. Never call it from inside the subscriber's own handler.
SORVEL_EXPORT void UnsubscribePowerEvents(int subscription);

SORVEL_EXPORT void RaisePowerEvent(const PowerEvent& event);
SORVEL_EXPORT void RaiseSuspend();
SORVEL_EXPORT void RaiseResume();
// The shut-down query followed by the end of the session.
SORVEL_EXPORT void RaiseShutDown();

// From now on SIGTERM raises a shut-down on a thread of the platform; when every subscriber has
// answered, the signal takes its default course and ends the process. Called by programs, never
// by a library as it loads. True when the handler is in place.
SORVEL_EXPORT bool InstallShutdownSignalHandler();

}  // namespace platform
