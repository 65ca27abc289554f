// The main sheet of the demo, without its widgets: the table of device pages (at most 8, the
// introduction page before them), the polling thread that finds newly attached scanners and
// starts a page for each, and the removal of pages and the closing of the sheet.
//
// Threads: the polling thread asks the API for the device list and starts each new device;
// everything else runs on the window thread. The page-table lock guards the table and the tab
// texts; no thread holds it while it waits for the window thread, and the window thread never
// waits for anything the polling thread holds. A page's device is shut down off the window
// thread, while the window thread goes on handling the events that shut-down brings.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/DemoPage.h"
#include "model/DeviceApi.h"
#include "model/PageEventRelay.h"
#include "model/WindowThread.h"

namespace demo {

// What the sheet's window does for it, on the window thread.
class SheetHost {
public:
    virtual ~SheetHost() = default;
    // The page joined the sheet in `slot` (tab slot + 1): show it and make it the active page.
    virtual void PageAdded(CDemoPage& page, int slot) = 0;
    // The page leaves the sheet: its widgets go now, the page object a little later.
    virtual void PageRemoved(CDemoPage& page) = 0;
    // Tab names or serial numbers changed.
    virtual void TabsChanged() = 0;
    // A message box owned by the sheet, with the error icon.
    virtual void ShowError(const std::string& text) = 0;
    // Closing is over: every device is shut down.
    virtual void Closed() = 0;
};

struct SheetTimings {
    uint32_t firstPollMs = 500;
    uint32_t pollMs = 5000;
    uint32_t afterRemovalMs = 10000;
};

class CDemoSheet : public PageSheet {
public:
    static constexpr int kSlots = 8;
    // The page message of an engine type (WM_APP+10 for type 0 up to WM_APP+16 for type 6).
    static UINT PageMessage(int engineType) { return WM_APP + 10 + static_cast<UINT>(engineType); }
    static const char* DeviceName(int engineType);

    using PageFactory = std::function<std::unique_ptr<CDemoPage>(int engineType, const std::string& serial)>;

    CDemoSheet(DeviceApi& api, WindowThread& window, SheetHost& host, PageFactory factory, SheetTimings timings = {});
    ~CDemoSheet();
    CDemoSheet(const CDemoSheet&) = delete;
    CDemoSheet& operator=(const CDemoSheet&) = delete;

    // Starts polling (the end of the sheet's initialisation).
    void Start();
    // Window thread: the page asked to go (its DestroyThisPage); a page already gone is left.
    void DestroyPage(CDemoPage* page);
    // Window thread: the sheet closes; Closed() follows once every device is shut down.
    void Close();

    // Tab texts: tab 0 is the introduction page ("Start"), tab k the page in slot k-1.
    std::string TabName(int tab) const;
    std::string TabSerial(int tab) const;
    void SetTabName(const CDemoPage& page, const std::string& name);
    // The pages' requests: removal (queued) and another tab name.
    void DestroyThisPage(CDemoPage& page) override;
    void RenameTab(CDemoPage& page, const std::string& name) override { SetTabName(page, name); }
    // The pages in slot order.
    std::vector<CDemoPage*> Pages() const;
    int PageCount() const;
    bool Closing() const { return closing_; }

private:
    struct Slot {
        std::unique_ptr<CDemoPage> page;
        std::unique_ptr<CPageEventRelay> relay;
        std::string name;
        std::string serial;
    };
    struct Candidate {
        int engineType;
        std::string serial;
    };

    void PollingThread();
    bool IsNewDevice(const _DeviceListStruct& entry) const;
    void AddDevicePage(const Candidate& candidate);
    // Window thread: makes the page of a new device in the next free slot; its relay, or
    // null when the sheet is full or closing.
    CPageEventRelay* CreatePage(const Candidate& candidate);
    // Shuts the slots' devices down off the window thread, after `first` (when given) ran
    // there; `then` runs on the window thread after.
    void Retire(std::vector<Slot> slots, std::function<void()> first, std::function<void()> then);

    DeviceApi& api_;
    WindowThread& window_;
    SheetHost& host_;
    PageFactory factory_;
    const SheetTimings timings_;

    mutable std::mutex tableMutex_;
    std::vector<Slot> slots_;         // slots 0 to count-1
    std::set<std::string> toldFull_;  // devices told that the sheet is full
    std::atomic<uint32_t> interval_;
    std::atomic<bool> closing_{false};

    HANDLE quit_ = nullptr;
    HANDLE quitConfirm_ = nullptr;
    std::thread polling_;
    bool pollingStarted_ = false;  // set before any closing worker exists
    std::mutex retireMutex_;
    std::list<std::thread> retiring_;
};

}  // namespace demo
