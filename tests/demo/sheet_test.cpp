// The main sheet's device discovery without widgets, over the recording API: a page per new
// scanner, one per polling cycle, the page table's order when a page goes, a failed start,
// the ninth scanner, and the shut-down of every device when the sheet closes.
#include <gmock/gmock.h>

#include <cstring>
#include <thread>

#include "FakeDeviceApi.h"
#include "QueueWindowThread.h"
#include "model/DemoPageFactory.h"
#include "model/DemoSheet.h"
#include "model/PageEventRelay.h"
#include "platform/user_prompt.h"
#include "support/TestFolders.h"

namespace sorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Keeps the sheet's notifications as plain text for the tests to compare. An added page is noted
// with its slot, as in "111@0"; slots count from 0 and leave out the Start tab. TabsChanged is
// ignored because the tests read the tabs from the sheet itself.
class RecordingHost : public demo::SheetHost {
public:
    void PageAdded(demo::CDemoPage& page, int slot) override {
        added.push_back(page.Serial() + "@" + std::to_string(slot));
    }
    void PageRemoved(demo::CDemoPage& page) override { removed.push_back(page.Serial()); }
    void TabsChanged() override {}
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void Closed() override { closed = true; }
    std::vector<std::string> added, removed, errors;
    bool closed = false;
};

// The entry starts zeroed, and a serial longer than its field is cut off and terminated.
_DeviceListStruct Listed(const std::string& serial, int engineType = EngineTypeQuirn) {
    _DeviceListStruct entry{};
    entry.engineType = engineType;
    std::snprintf(entry.serialNumber, sizeof entry.serialNumber, "%s", serial.c_str());
    entry.present = 1;
    return entry;
}

class Sheet : public ::testing::Test {
protected:
    // The sheet calls the factory for each new scanner, so the API and the options it reaches
    // through the fixture must outlive the sheet.
    Sheet() {
        sheet = std::make_unique<demo::CDemoSheet>(
            api, window, host,
            [this](int type, const std::string& serial) { return demo::CreateDemoPage(api, type, serial, options); },
            demo::SheetTimings{10, 40, 80});
    }
    // Closing finishes later, through the window's queue, so the queue is pumped until the host
    // hears of it and only then is the sheet destroyed. A test that has already closed the sheet
    // skips this part.
    ~Sheet() override {
        if (!host.closed) {
            sheet->Close();
            window.PumpUntil([&] { return host.closed; });
        }
        sheet.reset();
    }
    // Replaces the whole list under the API's lock, so a poll on another thread sees either the
    // old list or the new one, not a half-filled one.
    void List(const std::vector<std::string>& serials) {
        std::lock_guard<std::recursive_mutex> lock(api.mutex);
        api.devices.clear();
        for (const std::string& serial : serials) api.devices.push_back(Listed(serial));
    }
    // Gives null when no page has the serial, which the tests also use to wait for a page to
    // appear.
    demo::CDemoPage* PageOf(const std::string& serial) {
        for (demo::CDemoPage* page : sheet->Pages())
            if (page->Serial() == serial) return page;
        return nullptr;
    }
    // Tab 0 is the Start tab, with an empty serial, so the loop runs up to and including the page
    // count: two pages give tabs 0, 1 and 2.
    std::vector<std::string> Tabs() {
        std::vector<std::string> tabs;
        for (int tab = 0; tab <= sheet->PageCount(); ++tab)
            tabs.push_back(sheet->TabName(tab) + "/" + sheet->TabSerial(tab));
        return tabs;
    }

    TestFolders folders;
    FakeDeviceApi api;
    QueueWindowThread window;
    RecordingHost host;
    demo::DemoOptions options;
    // Declared last, so it is destroyed before the API, window and host it was given.
    std::unique_ptr<demo::CDemoSheet> sheet;
};

TEST_F(Sheet, EachNewScannerGetsAPageOfItsFamilyOneAPoll) {
    List({"111", "222"});
    sheet->Start();
    // The page is announced before its DeviceID is known, so the wait covers both. The size is
    // tested first, so PageOf is not asked for a page that has not been added.
    ASSERT_TRUE(window.PumpUntil([&] { return host.added.size() == 2 && PageOf("222")->DeviceId() != 0; }));
    EXPECT_THAT(host.added, ElementsAre("111@0", "222@1"));
    // Between the two pages the API was asked for the list again: one device a cycle.
    const auto calls = api.Calls();
    std::vector<std::string> order;
    for (const std::string& call : calls)
        if (call.rfind("SrApiSelectDevice", 0) == 0 || call.rfind("SrApiGetDeviceList", 0) == 0) order.push_back(call);
    // Polling goes on, so there may be more calls than these; the check makes sure that four exist
    // before the range below is formed.
    ASSERT_GE(order.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(order.begin(), order.begin() + 4),
                ElementsAre("SrApiGetDeviceList(8)", "SrApiSelectDevice(\"111\",6)", "SrApiGetDeviceList(8)",
                            "SrApiSelectDevice(\"222\",6)"));
    // 32784 is WM_APP (32768) + 16, the message number that the relay tests below use.
    EXPECT_THAT(api.CallsOf("StartUp"), ElementsAre("StartUp(32784)", "StartUp(32784)")) << "the Quirn page message";
    EXPECT_EQ(PageOf("111")->DeviceId(), 1u);
    EXPECT_EQ(PageOf("222")->DeviceId(), 2u);
    EXPECT_THAT(Tabs(), ElementsAre("Start/", "Quirn/111", "Quirn/222"));
    // A listed device that has its page is not added again.
    window.PumpFor(200);
    EXPECT_EQ(host.added.size(), 2u);
}

TEST_F(Sheet, RemovingTheFirstOfThreePagesMovesTheOthersDown) {
    List({"111", "222", "333"});
    sheet->Start();
    ASSERT_TRUE(window.PumpUntil([&] { return host.added.size() == 3; }));
    // Scanner 111 leaves the list first; otherwise a later poll would find it without a page and
    // add it again.
    List({"222", "333"});
    demo::CDemoPage* first = PageOf("111");
    sheet->DestroyPage(first);
    EXPECT_THAT(Tabs(), ElementsAre("Start/", "Quirn/222", "Quirn/333"));
    EXPECT_EQ(sheet->PageCount(), 2);
    EXPECT_THAT(host.removed, ElementsAre("111"));
    // The page leaves the table at once, but the device's shut-down has to be waited for.
    ASSERT_TRUE(window.PumpUntil([&] { return api.Count("ShutDown") == 1; }));
    EXPECT_THAT(api.CallsOf("ShutDown"), ElementsAre("ShutDown(1)"));
    // A second request for the same page changes nothing.
    sheet->DestroyPage(first);
    window.PumpFor(100);
    EXPECT_EQ(api.Count("ShutDown"), 1u);
    EXPECT_EQ(sheet->PageCount(), 2);
}

TEST_F(Sheet, AFailedStartShowsTheDeviceAndItsErrorAndRemovesThePage) {
    // A result of 0 counts as a failed start. The page is already added by then and is removed
    // again, so each attempt leaves one more entry in host.added; the last wait looks for the
    // second.
    api.SetResult("StartUp", 0);
    List({"111"});
    sheet->Start();
    ASSERT_TRUE(window.PumpUntil([&] { return !host.errors.empty() && !host.removed.empty(); }));
    EXPECT_THAT(host.errors.at(0), HasSubstr("Failed to StartUp the device Quirn SN 111.\n\nError: text of "
                                             "GetEngineApiErrorString\n\nPlease disconnect the USB cable."));
    EXPECT_EQ(sheet->PageCount(), 0);
    EXPECT_EQ(api.Count("ShutDown"), 0u) << "a device that did not start is not shut down";
    // It stays listed: a later poll tries it again.
    ASSERT_TRUE(window.PumpUntil([&] { return host.added.size() == 2; }));
}

TEST_F(Sheet, ANinthScannerIsToldOnceAndWaitsForAFreePage) {
    std::vector<std::string> serials;
    for (int i = 1; i <= 8; ++i) serials.push_back(std::to_string(i));
    List(serials);
    sheet->Start();
    ASSERT_TRUE(window.PumpUntil([&] { return host.added.size() == 8; }));
    // Scanner 1 is unplugged, its page not yet removed, and scanner 9 comes.
    serials[0] = "9";
    // The list still has eight entries (9, 2 to 8), but scanner 1's page holds its slot, so
    // nothing is free for scanner 9.
    List(serials);
    ASSERT_TRUE(window.PumpUntil([&] { return !host.errors.empty(); }));
    window.PumpFor(300);
    EXPECT_EQ(sheet->PageCount(), 8);
    ASSERT_EQ(host.errors.size(), 1u) << "told once, not every poll";
    EXPECT_THAT(host.errors[0], HasSubstr("SN 9 has no page: the demo shows at most 8 scanners"));
    // The pattern ends after the serial, so a select with any engine type would be counted.
    EXPECT_EQ(api.Count("SrApiSelectDevice(\"9\""), 0u);
    // Scanner 1's page goes: the ninth takes its place.
    sheet->DestroyPage(PageOf("1"));
    ASSERT_TRUE(window.PumpUntil([&] { return PageOf("9") != nullptr; }));
    EXPECT_EQ(sheet->PageCount(), 8);
}

TEST_F(Sheet, ClosingShutsEveryDeviceDownAndEndsThePolling) {
    List({"111", "222"});
    sheet->Start();
    // This waits for both StartUp calls to be made, not for the pages to have their DeviceIDs, so
    // closing may overlap the end of a start-up. That is why the order of the shut-downs is left
    // open below.
    ASSERT_TRUE(window.PumpUntil([&] { return api.Count("StartUp") == 2; }));
    sheet->Close();
    ASSERT_TRUE(window.PumpUntil([&] { return host.closed; }));
    // A device whose start-up ends while the sheet closes is shut down by the polling thread.
    EXPECT_THAT(api.CallsOf("ShutDown"), UnorderedElementsAre("ShutDown(1)", "ShutDown(2)"));
    EXPECT_THAT(host.removed, ElementsAre("111", "222"));
    // The count is taken after Closed, so any later poll would raise it.
    const size_t polls = api.Count("SrApiGetDeviceList");
    window.PumpFor(150);
    EXPECT_EQ(api.Count("SrApiGetDeviceList"), polls) << "no poll after closing";
}

class PageRelay : public ::testing::Test {
protected:
    FakeDeviceApi api;
    QueueWindowThread window;
    std::vector<std::pair<WPARAM, LPARAM>> handled;
    // Declared last, because its callback writes into the vector and it uses the window and the
    // API; it is therefore destroyed first.
    demo::CPageEventRelay relay{window, api, WM_APP + 16,
                                [this](WPARAM code, LPARAM data) { handled.emplace_back(code, data); }};
};

TEST_F(PageRelay, HoldsEventsUntilThePageIsOpenAndHandsThemOverOnTheWindowThread) {
    // This event is posted before Open and must be kept, then delivered ahead of the later one.
    // The event with the other message number is dropped, so two events arrive in the end, not
    // three.
    PostMessage(relay.Window(), WM_APP + 16, DeviceEventConnected, DeviceEventConnectedValue);
    PostMessage(relay.Window(), WM_APP + 15, DeviceEventNewDocument, 1);  // another page's message
    window.PumpFor(50);
    EXPECT_TRUE(handled.empty()) << "the DeviceID is not known yet";
    relay.Open();
    // A sent event waits until the window thread has handled it.
    std::thread engine([&] { SendMessage(relay.Window(), WM_APP + 16, DeviceEventNewDocument, 1); });
    ASSERT_TRUE(window.PumpUntil([&] { return handled.size() == 2; }));
    engine.join();
    EXPECT_THAT(handled, ElementsAre(std::pair<WPARAM, LPARAM>{DeviceEventConnected, DeviceEventConnectedValue},
                                     std::pair<WPARAM, LPARAM>{DeviceEventNewDocument, 1}));
}

// Events that carry a record are answered by freeing it under its document number, here 4 and 5,
// without calling the page. The completed event carries no record and causes no API call.
TEST_F(PageRelay, ARetiredPageOnlyGivesTheRecordsBack) {
    relay.Open();
    relay.Retire();
    _ImagesStruct images{}, snippets{};
    images.documentId = 4;
    snippets.documentId = 5;
    std::thread engine([&] {
        SendMessage(relay.Window(), WM_APP + 16, DeviceEventImages, reinterpret_cast<LPARAM>(&images));
        SendMessage(relay.Window(), WM_APP + 16, DeviceEventSnippets, reinterpret_cast<LPARAM>(&snippets));
        SendMessage(relay.Window(), WM_APP + 16, DeviceEventDocCompleted, 4);
    });
    // Nothing is pumped before this join, so a retired relay must answer its senders without help
    // from the window thread's queue. The join also keeps the two records alive while they are in
    // use.
    engine.join();
    EXPECT_TRUE(handled.empty());
    EXPECT_THAT(api.Calls(), ElementsAre("FreeImagesBuffer(4)", "FreeSnippetBuffer(5)"));
    // The handle is copied first, so that it can still be tested after Close.
    const HWND target = relay.Window();
    relay.Close();
    EXPECT_FALSE(IsWindow(target));
}

}  // namespace
}  // namespace sorvel::test
