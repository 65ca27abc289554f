// A device-parameter record that the host's thread replaces while the worker threads read it:
// every read is a consistent copy.
#pragma once

#include <mutex>

#include "common/DeviceParameters.h"

class SharedParameters {
public:
    _DeviceParameters Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return record_;
    }
    void Set(const _DeviceParameters& record) {
        std::lock_guard<std::mutex> lock(mutex_);
        record_ = record;
    }

private:
    mutable std::mutex mutex_;
    _DeviceParameters record_{};
};
