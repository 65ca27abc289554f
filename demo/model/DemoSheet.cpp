// The main sheet's pages and its polling thread.
#include "model/DemoSheet.h"

#include <cstring>
#include <memory>

#include "model/DemoTrace.h"
#include "model/Printf.h"
#include "platform/sync.h"

namespace demo {

namespace {

constexpr uint32_t kErrorTextSize = 256;

const char* const kDeviceNames[SORVEL_ENGINE_TYPES] = {"Lorix",   "Pemba",    "Halvo", "Tavik",
                                                       "LX-A4Pg", "Halvo Jr", "Quirn"};

}  // namespace

const char* CDemoSheet::DeviceName(int engineType) {
    return engineType >= 0 && engineType < SORVEL_ENGINE_TYPES ? kDeviceNames[engineType] : "";
}

CDemoSheet::CDemoSheet(DeviceApi& api, WindowThread& window, SheetHost& host, PageFactory factory, SheetTimings timings)
    : api_(api),
      window_(window),
      host_(host),
      factory_(std::move(factory)),
      timings_(timings),
      interval_(timings.firstPollMs) {
    quit_ = CreateEvent(nullptr, FALSE, FALSE, "__CorvanDemoEventWinDrvQuit");
    quitConfirm_ = CreateEvent(nullptr, FALSE, FALSE, "__CorvanDemoLXEventWinDrvQuitConfirm");
}

CDemoSheet::~CDemoSheet() {
    for (std::thread& t : retiring_)
        if (t.joinable()) t.join();
    if (polling_.joinable()) {
        SetEvent(quit_);
        polling_.join();
    }
    CloseHandle(quit_);
    CloseHandle(quitConfirm_);
}

void CDemoSheet::Start() {
    closing_ = false;
    pollingStarted_ = true;
    polling_ = std::thread([this] { PollingThread(); });
}

std::string CDemoSheet::TabName(int tab) const {
    if (tab == 0) return "Start";
    std::lock_guard<std::mutex> lock(tableMutex_);
    return tab > 0 && tab <= static_cast<int>(slots_.size()) ? slots_[static_cast<size_t>(tab - 1)].name : "";
}

std::string CDemoSheet::TabSerial(int tab) const {
    std::lock_guard<std::mutex> lock(tableMutex_);
    return tab > 0 && tab <= static_cast<int>(slots_.size()) ? slots_[static_cast<size_t>(tab - 1)].serial : "";
}

void CDemoSheet::SetTabName(const CDemoPage& page, const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        for (Slot& slot : slots_)
            if (slot.page.get() == &page) slot.name = name;
    }
    host_.TabsChanged();
}

void CDemoSheet::DestroyThisPage(CDemoPage& page) {
    window_.Post([this, gone = &page] { DestroyPage(gone); });
}

std::vector<CDemoPage*> CDemoSheet::Pages() const {
    std::lock_guard<std::mutex> lock(tableMutex_);
    std::vector<CDemoPage*> pages;
    for (const Slot& slot : slots_) pages.push_back(slot.page.get());
    return pages;
}

int CDemoSheet::PageCount() const {
    std::lock_guard<std::mutex> lock(tableMutex_);
    return static_cast<int>(slots_.size());
}

// ---- The polling thread ---------------------------------------------------------------------

void CDemoSheet::PollingThread() {
    for (;;) {
        const uint32_t wait = interval_.exchange(timings_.pollMs);
        DemoTrace("Polling SLEEP(%u)\n", wait);
        if (WaitForSingleObject(quit_, wait) == WAIT_OBJECT_0) break;
        DemoTrace("Polling WAITING...\n");
        std::optional<Candidate> candidate;
        {
            std::unique_lock<std::mutex> lock(tableMutex_);
            // A page went (or the sheet is closing) while this cycle waited: the next one waits longer.
            if (interval_ != timings_.pollMs) continue;
            DemoTrace("Polling BEGIN\n");
            DemoTrace("Polling GetDeviceList\n");
            _DeviceListStruct list[kSlots] = {};
            uint32_t count = 0;
            api_.SrApiGetDeviceList(list, kSlots, &count);
            if (count > kSlots) count = kSlots;
            DemoTrace("Polling Search NEW DEV\n");
            std::set<std::string> listed;
            for (uint32_t i = 0; i < count; ++i) {
                list[i].serialNumber[SORVEL_SERIAL_FIELD - 1] = '\0';
                listed.insert(std::to_string(list[i].engineType) + ":" + list[i].serialNumber);
                if (!candidate && IsNewDevice(list[i])) candidate = Candidate{list[i].engineType, list[i].serialNumber};
            }
            // A device that went away is told again when it comes back to a full sheet.
            for (auto it = toldFull_.begin(); it != toldFull_.end();)
                it = listed.count(*it) ? std::next(it) : toldFull_.erase(it);
        }
        if (candidate) {
            DemoTrace("Polling NEW DEV found (onDestroying=%d)\n", closing_ ? 1 : 0);
            if (!closing_) AddDevicePage(*candidate);
        }
        DemoTrace("Polling END\n");
    }
    SetEvent(quitConfirm_);
    DemoTrace("Thread END\n");
}

bool CDemoSheet::IsNewDevice(const _DeviceListStruct& entry) const {
    for (const Slot& slot : slots_)
        if (slot.page->EngineIndex() == entry.engineType && slot.page->Serial() == entry.serialNumber) return false;
    // A device told that the sheet is full waits quietly for a free slot.
    if (slots_.size() >= kSlots && toldFull_.count(std::to_string(entry.engineType) + ":" + entry.serialNumber))
        return false;
    DemoTrace("New Dev found: %s", entry.serialNumber);
    return true;
}

void CDemoSheet::AddDevicePage(const Candidate& candidate) {
    const char* serial = candidate.serial.c_str();
    DemoTrace("AddDevicePage(%s)", serial);
    DemoTrace("AddDevicePage(%s), CreatePage", serial);
    CPageEventRelay* relay = nullptr;
    window_.Send([&] { relay = CreatePage(candidate); });
    if (!relay) return;

    DemoTrace("AddDevicePage(%s), SrApiSelectDevice", serial);
    std::string selected = candidate.serial;
    api_.SrApiSelectDevice(selected.data(), static_cast<uint32_t>(candidate.engineType));
    DemoTrace("AddDevicePage(%s), StartUp", serial);
    const uint32_t id = api_.StartUp(relay->Window(), relay->Message());
    if (id) DemoTrace("AddDevicePage(%s), Successful (%u)", serial, id);

    bool orphan = false;
    window_.Send([&] {
        CDemoPage* page = nullptr;
        {
            std::lock_guard<std::mutex> lock(tableMutex_);
            for (Slot& slot : slots_)
                if (slot.relay.get() == relay) page = slot.page.get();
        }
        if (!page) {
            // The page went (the sheet closed) while its device started.
            orphan = true;
            return;
        }
        page->SetDeviceId(id);
        relay->Open();
        if (id) return;
        char error[kErrorTextSize] = {};
        api_.GetEngineApiErrorString(candidate.engineType, error, kErrorTextSize);
        error[kErrorTextSize - 1] = '\0';
        host_.ShowError(
            Printf("ZDEMO - Failed to StartUp the device %s SN %s.\n\nError: %s\n\nPlease disconnect the "
                   "USB cable.",
                   DeviceName(candidate.engineType), serial, error));
        // The device stays listed: a later poll tries it again unless it was unplugged.
        page->DestroyThisPage();
    });
    if (orphan && id) api_.ShutDown(id);
}

CPageEventRelay* CDemoSheet::CreatePage(const Candidate& candidate) {
    DemoTrace("CreatePage - BEGIN");
    std::unique_lock<std::mutex> lock(tableMutex_);
    if (closing_) return nullptr;
    if (slots_.size() >= kSlots) {
        // No slot beyond the eighth: the device is told once and waits for a free slot.
        toldFull_.insert(std::to_string(candidate.engineType) + ":" + candidate.serial);
        lock.unlock();
        host_.ShowError(
            Printf("The %s scanner SN %s has no page: the demo shows at most %d scanners. Unplug "
                   "another scanner to make room for it.",
                   DeviceName(candidate.engineType), candidate.serial.c_str(), kSlots));
        return nullptr;
    }
    Slot slot;
    slot.page = factory_(candidate.engineType, candidate.serial);
    CDemoPage* page = slot.page.get();
    page->SetSheet(this);
    slot.relay =
        std::make_unique<CPageEventRelay>(window_, api_, PageMessage(candidate.engineType),
                                          [page](WPARAM code, LPARAM data) { page->OnDeviceMessage(code, data); });
    toldFull_.erase(std::to_string(candidate.engineType) + ":" + candidate.serial);
    slot.name = DeviceName(candidate.engineType);
    slot.serial = candidate.serial;
    CPageEventRelay* relay = slot.relay.get();
    slots_.push_back(std::move(slot));
    const int index = static_cast<int>(slots_.size()) - 1;
    lock.unlock();
    host_.PageAdded(*page, index);
    DemoTrace("CreatePage - END");
    return relay;
}

// ---- Removal and closing --------------------------------------------------------------------

void CDemoSheet::DestroyPage(CDemoPage* page) {
    DemoTrace("DestroyPage - WAITING...");
    std::vector<Slot> gone;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        DemoTrace("DestroyPage - BEGIN");
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            if (it->page.get() != page) continue;
            DemoTrace("DestroyPage - Page found");
            it->relay->Retire();
            gone.push_back(std::move(*it));
            slots_.erase(it);  // the later pages, their names and serials move one place down
            break;
        }
        interval_ = timings_.afterRemovalMs;
    }
    if (!gone.empty()) {
        host_.PageRemoved(*gone.front().page);
        host_.TabsChanged();
        Retire(std::move(gone), nullptr, [] { DemoTrace("DestroyPage - OK"); });
    }
    DemoTrace("DestroyPage - END");
}

void CDemoSheet::Close() {
    closing_ = true;
    DemoTrace("OnDestroy WAITING...\n");
    std::vector<Slot> gone;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        DemoTrace("OnDestroy BEGIN\n");
        for (Slot& slot : slots_) {
            slot.relay->Retire();
            gone.push_back(std::move(slot));
        }
        slots_.clear();
        interval_ = timings_.afterRemovalMs;
        DemoTrace("OnDestroy END\n");
    }
    for (Slot& slot : gone) host_.PageRemoved(*slot.page);
    // The polling thread may be waiting for the window thread: it is stopped off that thread.
    Retire(
        std::move(gone),
        [this] {
            DemoTrace("KillThread BEGIN\n");
            SetEvent(quit_);
            if (pollingStarted_) WaitForSingleObject(quitConfirm_, INFINITE);
            DemoTrace("KillThread END\n");
        },
        [this] { host_.Closed(); });
}

void CDemoSheet::Retire(std::vector<Slot> slots, std::function<void()> first, std::function<void()> then) {
    std::lock_guard<std::mutex> lock(retireMutex_);
    retiring_.emplace_back(
        [this, slots = std::move(slots), first = std::move(first), then = std::move(then)]() mutable {
            if (first) first();
            for (Slot& slot : slots) {
                if (slot.page->DeviceId()) api_.ShutDown(slot.page->DeviceId());
                slot.relay->Close();
            }
            // Shared, so that the pages are freed even when the window thread ends before the task ran.
            auto done = std::make_shared<std::vector<Slot>>(std::move(slots));
            window_.Post([done, then]() mutable {
                done.reset();
                then();
            });
        });
}

}  // namespace demo
