// The engine binder: loading, binding by the entry table, clean-up and freeing.
#include "DeviceEngine.h"

#include "common/EventLogger.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/sync.h"

namespace {

constexpr DWORD kCallPollMs = 10;

}  // namespace

CDeviceEngine::CDeviceEngine(const EngineFamily& family) : family_(family) {}

CDeviceEngine::~CDeviceEngine() { CleanUpPointers(0); }

int CDeviceEngine::Load(const std::string& folder, SorvelLogCallback callback) {
    std::unique_lock<std::mutex> lock(lifeMutex_);
    if (module_) return 1;
    // Only ever by full path from the engine folder: no search order finds a planted library.
    HMODULE module = platform::LoadLibraryFromFolder(folder, family_.library);
    if (!module) {
        LOG_LINE(0, family_.missingIsWarning ? LOG_WARN : LOG_ERROR, "%s not loaded (Err = %u)", family_.library,
                 GetLastError());
        return 0;
    }
    module_ = module;
    bool complete = true;
    for (const EntryRow& row : kEntryRows) {
        const char mark = row.marks[family_.type];
        if (mark == '-') continue;
        void* address = GetProcAddress(module, row.mangled());
        entries_[static_cast<size_t>(row.slot)] = address;
        if (!address && mark == 'R') {
            LOG_LINE(0, LOG_WARN, "%s: %s (%s) missing", family_.library, row.entry, row.mangled());
            complete = false;
        }
    }
    cleanUp_.cleanUp = reinterpret_cast<SlotFn<Slot::svc001>>(entries_[static_cast<size_t>(Slot::svc001)].load());
    cleanUp_.cleanUpWithFlag =
        reinterpret_cast<SlotFn<Slot::svc002>>(entries_[static_cast<size_t>(Slot::svc002)].load());
    cleanUp_.setLogCallback =
        reinterpret_cast<SlotFn<Slot::devfunc090>>(entries_[static_cast<size_t>(Slot::devfunc090)].load());
    if (!complete) {
        LOG_LINE(0, LOG_ERROR, "%s not loaded (Missing interface function)", family_.library);
        lock.unlock();
        CleanUpPointers(0);
        return 0;
    }
    lock.unlock();
    if (family_.postLoad) {
        if (callback && cleanUp_.setLogCallback) cleanUp_.setLogCallback(callback);
        if (Call<Slot::svc000> startUp{*this}) startUp();
    }
    LOG_LINE(0, LOG_TRACE, "%s loaded", family_.library);
    return 1;
}

void CDeviceEngine::ClearEntries() {
    for (auto& entry : entries_) entry = nullptr;
}

void CDeviceEngine::WaitForCallsInside() const {
    if (inFlight_.load() == 0) return;
    LOG_LINE(0, LOG_MESS, "%s: waiting for %d call(s) inside the engine", family_.library, inFlight_.load());
    while (inFlight_.load() != 0) Sleep(kCallPollMs);
}

int CDeviceEngine::CleanUpPointers(int exitInstance) {
    std::lock_guard<std::mutex> lock(lifeMutex_);
    if (!module_) return 1;
    // The engine's own clean-up ends its devices, threads and USB transport before it goes.
    if (family_.cleansUpWithFlag && cleanUp_.cleanUpWithFlag) cleanUp_.cleanUpWithFlag(exitInstance);
    else if (cleanUp_.cleanUp) cleanUp_.cleanUp();
    if (cleanUp_.setLogCallback) cleanUp_.setLogCallback(nullptr);
    LOG_LINE(0, LOG_MESS, "CleanUpPointers()");
    ClearEntries();
    cleanUp_ = CleanUpEntries();
    WaitForCallsInside();
    const BOOL freed = FreeLibrary(module_);
    if (!freed) LOG_LINE(0, LOG_ERROR, "Error in freeing %s (Err = %u)", family_.library, GetLastError());
    else LOG_LINE(0, LOG_TRACE, "%s unloaded", family_.library);
    module_ = nullptr;
    return freed ? 1 : 0;
}
