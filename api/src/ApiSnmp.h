// The API library's SNMP reporting: the library build of the SNMP object, registered with the
// agent as a library, and the three reports only the library sends (keep-alive, state change,
// the library table) besides its software-error trap. Without the agent's client library
// nothing is sent and nothing fails.
#pragma once

#include <cstdint>
#include <mutex>

#include "SorvelAPI.h"

class CSnmp;
struct SnmpData;
enum class SnmpTrap;

class CApiSnmp {
public:
    static constexpr uint32_t kLibraryConnection = 10000;
    static constexpr const char* kLibraryName = "SorvelAPI";

    // Library states of the state-change trap and the table.
    static constexpr int32_t kStateRemoteDisconnect = 0;
    static constexpr int32_t kStateLoaded = 1;
    static constexpr int32_t kStateLocked = 3;

    // Creates the object and starts it; 1 when the client library is loaded and registered,
    // 0 otherwise (also when reporting runs already).
    int ServiceStartUp(const char* libraryPath);
    // Stops and destroys the object; 1 when there was nothing to stop or the client was freed.
    int ServiceShutDown();
    // Hands the host's log callback to the client library; 0 without the object or the entry.
    int SetLogCallback(SorvelLogCallback callback);

    int SendLibraryKeepAliveTrap(const char* version, const char* path, int32_t state);
    int SendLibraryStateChangeTrap(int32_t state);
    // The columns given (name, version and path may be null), then the state; 1 when every
    // record was accepted.
    int SendLibraryTable(const char* name, const char* version, const char* path, int32_t state);
    int SendSwErrorTrap(int32_t code, const char* text);

private:
    // Queues a library trap, with its log lines; under the lock.
    int SendLibraryTrap(SnmpTrap trap, SnmpData& record);

    mutable std::mutex mutex_;  // the object's life against reports from the dashboard thread
    CSnmp* snmp_ = nullptr;
};
