// The kit's drivers and device handles, and the event threads that run their callbacks.
#include "UsbKit.h"

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace usbkit {

namespace {

WDU_DEVICE_HANDLE ToHandle(uintptr_t id) { return reinterpret_cast<WDU_DEVICE_HANDLE>(id); }
uintptr_t FromHandle(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

bool Matches(const std::vector<WduMatchEntry>& table, const WduDeviceInfo& info) {
    for (const WduMatchEntry& row : table) {
        if ((row.vendorId == 0 || row.vendorId == info.vendorId) &&
            (row.productId == 0 || row.productId == info.productId))
            return true;
    }
    return false;
}

}  // namespace

UsbKit& UsbKit::Instance() {
    static UsbKit* kit = new UsbKit;  // never destroyed: event threads may outlive static destruction
    return *kit;
}

void UsbKit::Notify() {
    changed_.notify_all();
    platform::GetClock().Notify();
}

DWORD UsbKit::Init(WDU_DRIVER_HANDLE* driver, const WduMatchEntry* matchTable, DWORD matchCount,
                   const WduEventTable* events) {
    if (!driver || !matchTable || matchCount == 0 || !events) return WDU_ERR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> serial(initMutex_);
    std::shared_ptr<UsbBackend> starting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!backend_) {
            std::unique_ptr<UsbBackend> made = MakeBackendFromEnvironment();
            if (!made) return WDU_ERR_NO_BACKEND;
            backend_ = std::move(made);
            starting = backend_;
        }
    }
    // Start reports the present devices through DeviceArrived, which takes the lock.
    if (starting) {
        const DWORD status = starting->Start(this);
        if (status != WDU_OK) {
            std::lock_guard<std::mutex> lock(mutex_);
            backend_.reset();
            present_.clear();
            return status;
        }
    }
    auto made = std::make_unique<Driver>();
    Driver& d = *made;
    d.match.assign(matchTable, matchTable + matchCount);
    d.events = *events;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        d.id = nextId_++;
        for (uint64_t device : present_) d.queue.push_back({true, device});
        drivers_[d.id] = std::move(made);
    }
    d.thread = CreateThread(nullptr, 0, &UsbKit::EventThread, &d, 0, &d.threadId);
    if (!d.thread) {
        std::shared_ptr<UsbBackend> last;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            drivers_.erase(d.id);
            if (drivers_.empty()) last = std::move(backend_);
        }
        if (last) last->Stop();
        return WDU_ERR_NO_RESOURCES;
    }
    *driver = ToHandle(d.id);
    return WDU_OK;
}

// The driver's devices are reported detached before it closes, so that its table never keeps
// a handle that died with it.
void UsbKit::Uninit(WDU_DRIVER_HANDLE handle) {
    std::lock_guard<std::mutex> serial(initMutex_);
    Driver* d = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = drivers_.find(FromHandle(handle));
        if (it == drivers_.end()) return;
        d = it->second.get();
        // From inside one of its own callbacks the thread cannot be waited for.
        if (d->threadId == GetCurrentThreadId()) return;
        std::set<uint64_t> held;
        for (auto& [h, dev] : devices_)
            if (dev.driver == d->id) {
                dev.present = false;
                held.insert(dev.backendId);
            }
        for (uint64_t device : held) d->queue.push_back({false, device});
        d->stopping = true;
        Notify();
    }
    WaitForSingleObject(d->thread, INFINITE);
    CloseHandle(d->thread);
    std::shared_ptr<UsbBackend> last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = devices_.begin(); it != devices_.end();)
            it = it->second.driver == d->id ? devices_.erase(it) : std::next(it);
        drivers_.erase(d->id);
        if (drivers_.empty()) {
            last = std::move(backend_);
            present_.clear();
        }
    }
    if (last) last->Stop();
}

void UsbKit::DeviceArrived(uint64_t device) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_.insert(device).second) return;
    for (auto& [id, d] : drivers_) d->queue.push_back({true, device});
    Notify();
}

void UsbKit::DeviceLeft(uint64_t device) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (present_.erase(device) == 0) return;
    // From now on every transfer to it is refused, before its detach callback runs.
    for (auto& [handle, dev] : devices_)
        if (dev.backendId == device) dev.present = false;
    for (auto& [id, d] : drivers_) d->queue.push_back({false, device});
    Notify();
}

DWORD UsbKit::EventThread(void* driver) {
    Instance().RunEvents(*static_cast<Driver*>(driver));
    return 0;
}

void UsbKit::RunEvents(Driver& d) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        platform::GetClock().WaitUntil(lock, changed_, platform::kNever,
                                       [&] { return d.stopping || !d.queue.empty(); });
        if (d.queue.empty()) return;  // stopping, every removal told
        const Event event = d.queue.front();
        d.queue.pop_front();
        if (event.arrived && d.stopping) continue;
        if (event.arrived) {
            std::shared_ptr<UsbBackend> backend = backend_;
            lock.unlock();
            WduDeviceInfo info{};
            const bool wanted = backend && backend->Describe(event.device, &info) == WDU_OK && Matches(d.match, info);
            lock.lock();
            if (!wanted || !present_.count(event.device) || d.stopping) continue;
            const uintptr_t handle = nextId_++;
            devices_[handle] = Device{d.id, event.device, true};
            lock.unlock();
            const BOOL accepted = d.events.attach ? d.events.attach(ToHandle(handle), &info, d.events.context) : FALSE;
            lock.lock();
            if (!accepted) devices_.erase(handle);
        } else {
            std::vector<uintptr_t> gone;
            for (auto it = devices_.begin(); it != devices_.end();) {
                if (it->second.driver == d.id && it->second.backendId == event.device) {
                    gone.push_back(it->first);
                    it = devices_.erase(it);
                } else {
                    ++it;
                }
            }
            lock.unlock();
            if (d.events.detach)
                for (uintptr_t handle : gone) d.events.detach(ToHandle(handle), d.events.context);
            lock.lock();
        }
    }
}

DWORD UsbKit::Resolve(WDU_DEVICE_HANDLE device, std::shared_ptr<UsbBackend>* backend, uint64_t* id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(FromHandle(device));
    if (it == devices_.end()) return WDU_ERR_INVALID_HANDLE;
    if (!it->second.present || !backend_) return WDU_ERR_DEVICE_GONE;
    *backend = backend_;
    *id = it->second.backendId;
    return WDU_OK;
}

DWORD UsbKit::GetDeviceAddr(WDU_DEVICE_HANDLE device, DWORD* address) {
    if (!address) return WDU_ERR_INVALID_PARAMETER;
    std::shared_ptr<UsbBackend> backend;
    uint64_t id = 0;
    const DWORD status = Resolve(device, &backend, &id);
    return status != WDU_OK ? status : backend->Address(id, address);
}

DWORD UsbKit::GetDeviceInfo(WDU_DEVICE_HANDLE device, WduDeviceInfo** info) {
    if (!info) return WDU_ERR_INVALID_PARAMETER;
    *info = nullptr;
    std::shared_ptr<UsbBackend> backend;
    uint64_t id = 0;
    DWORD status = Resolve(device, &backend, &id);
    if (status != WDU_OK) return status;
    auto made = std::make_unique<WduDeviceInfo>();
    status = backend->Describe(id, made.get());
    if (status == WDU_OK) *info = made.release();  // given back through WDU_PutDeviceInfo
    return status;
}

DWORD UsbKit::ResetDevice(WDU_DEVICE_HANDLE device, DWORD options) {
    std::shared_ptr<UsbBackend> backend;
    uint64_t id = 0;
    const DWORD status = Resolve(device, &backend, &id);
    return status != WDU_OK ? status : backend->Reset(id, options);
}

DWORD UsbKit::SetInterface(WDU_DEVICE_HANDLE device, DWORD interfaceNumber, DWORD alternateSetting) {
    std::shared_ptr<UsbBackend> backend;
    uint64_t id = 0;
    const DWORD status = Resolve(device, &backend, &id);
    return status != WDU_OK ? status : backend->SetInterface(id, interfaceNumber, alternateSetting);
}

DWORD UsbKit::TransferDefaultPipe(WDU_DEVICE_HANDLE device, DWORD read, void* buffer, DWORD length, DWORD* transferred,
                                  const BYTE* setupPacket, DWORD timeoutMs) {
    DWORD ignored = 0;
    DWORD& count = transferred ? *transferred : ignored;
    count = 0;
    if (!setupPacket || (!buffer && length > 0)) return WDU_ERR_INVALID_PARAMETER;
    const UsbSetupPacket setup = ReadSetupPacket(setupPacket);
    if (setup.wLength > length || IsDeviceToHost(setup) != (read != 0)) return WDU_ERR_INVALID_PARAMETER;
    std::shared_ptr<UsbBackend> backend;
    uint64_t id = 0;
    const DWORD status = Resolve(device, &backend, &id);
    if (status != WDU_OK) return status;
    const DWORD result = backend->Control(id, setup, buffer, length, &count, timeoutMs);
    if (count > setup.wLength) {
        count = setup.wLength;
        return WDU_ERR_OVERFLOW;
    }
    return result;
}

DWORD UsbKit::TransferBulk(WDU_DEVICE_HANDLE device, DWORD pipe, DWORD read, void* buffer, DWORD length,
                           DWORD* transferred, DWORD timeoutMs) {
    DWORD ignored = 0;
    DWORD& count = transferred ? *transferred : ignored;
    count = 0;
    if ((!buffer && length > 0) || ((pipe & 0x80) != 0) != (read != 0)) return WDU_ERR_INVALID_PARAMETER;
    std::shared_ptr<UsbBackend> backend;
    uint64_t id = 0;
    const DWORD status = Resolve(device, &backend, &id);
    if (status != WDU_OK) return status;
    const DWORD result = backend->Bulk(id, pipe, buffer, length, &count, timeoutMs);
    if (count > length) {
        count = length;
        return WDU_ERR_OVERFLOW;
    }
    return result;
}

}  // namespace usbkit
