// What the entry frame asks of a family's application object: the lock that keeps the entries
// and the local request server apart, the device of an identifier, the API error and the
// application-error trap. Each family's engine library has one such object and hands it out
// through TheEntryApplication.
#pragma once

#include <cstdint>

#include "framework/EntryDevice.h"
#include "platform/clocked_sync.h"

class IEntryApplication {
public:
    // Device identifiers run from 1 to this.
    static constexpr uint32_t kMaxDevices = 32;

    // Re-entrant; the entries take it whether or not the request server runs.
    virtual platform::RecursiveMutex& RequestServerLock() = 0;
    // The device of identifier `id` (1 to kMaxDevices), null when there is none.
    virtual IEntryDevice* Device(uint32_t id) = 0;
    virtual void SetApiError(uint32_t code) = 0;
    // 1 while SNMP reporting does not run, else the trap's result.
    virtual int SnmpSendAppErrorTrap(uint32_t code, const char* text) = 0;

protected:
    ~IEntryApplication() = default;
};

// The application object of the engine library the frame is built into, null while it is not
// alive; defined by the family's engine.
IEntryApplication* TheEntryApplication();
