// Who is registered with the client library: the engines (by engine type, each with its
// incoming-data callback), the API library, and the devices of each engine.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

using IncomingCallback = int (*)(void*);

class CClientRegistrations {
public:
    // 1 when registered now or before; 0 for a null callback.
    int AddEngine(uint32_t type, IncomingCallback callback);
    // 1 when the engine was registered; its devices go with it.
    int RemoveEngine(uint32_t type);
    void SetLibrary(bool registered);
    int AddDevice(uint32_t type, uint32_t serial);
    // Removes the device of that type (type 0: of any type); 1 when one was removed.
    int RemoveDevice(uint32_t type, uint32_t serial);
    bool Empty() const;
    // Every registered device with the callback of its engine.
    std::vector<std::pair<uint32_t, IncomingCallback>> Devices() const;

private:
    mutable std::mutex mutex_;
    std::map<uint32_t, IncomingCallback> engines_;
    std::set<std::pair<uint32_t, uint32_t>> devices_;  // {type, serial}
    bool library_ = false;
};
