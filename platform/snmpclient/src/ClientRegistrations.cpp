// The client library's registrations.
#include "ClientRegistrations.h"

int CClientRegistrations::AddEngine(uint32_t type, IncomingCallback callback) {
    if (!callback) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    engines_[type] = callback;
    return 1;
}

int CClientRegistrations::RemoveEngine(uint32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = devices_.begin(); it != devices_.end();) it = it->first == type ? devices_.erase(it) : ++it;
    return engines_.erase(type) ? 1 : 0;
}

void CClientRegistrations::SetLibrary(bool registered) {
    std::lock_guard<std::mutex> lock(mutex_);
    library_ = registered;
}

int CClientRegistrations::AddDevice(uint32_t type, uint32_t serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!engines_.count(type)) return 0;
    devices_.insert({type, serial});
    return 1;
}

int CClientRegistrations::RemoveDevice(uint32_t type, uint32_t serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = devices_.begin(); it != devices_.end(); ++it)
        if ((type == 0 || it->first == type) && it->second == serial) {
            devices_.erase(it);
            return 1;
        }
    return 0;
}

bool CClientRegistrations::Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return engines_.empty() && !library_;
}

std::vector<std::pair<uint32_t, IncomingCallback>> CClientRegistrations::Devices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<uint32_t, IncomingCallback>> out;
    for (const auto& [type, serial] : devices_) out.push_back({serial, engines_.at(type)});
    return out;
}
