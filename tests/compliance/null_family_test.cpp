// The null family through the compliance host: its engine loaded by full path as a host loads
// it, its simulated scanner on the bus behind the USB kit layer, one deck fed through the two
// entries it has, and every document the scanner took heard of and ended exactly once, in a
// clean run and through each fault of the shared track that the null scanner reports.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "device/DeviceState.h"
#include "device/ErrorCodes.h"
#include "null/sim/NullScanner.h"
#include "platform/window_messages.h"
#include "sim/DocumentDeck.h"
#include "support/engine/EngineHost.h"
#include "support/engine/FedDocuments.h"
#include "support/engine/FeedingRun.h"

namespace sorvel::test {
namespace {

using StartUpFn = uint32_t (*)(char*, HWND, UINT);
using StartFeedingFn = int (*)(uint32_t);

constexpr uint32_t kSerial = 987654321;  // nine digits, as the USB layer writes a serial number
constexpr UINT kEventMessage = WM_USER + 11;
constexpr int kDeck = 5;
constexpr uint32_t kMiddle = 3;

struct Row {
    const char* name;
    const char* fault;  // the middle document's fault= setting; null: none
};

const Row kRows[] = {
    {"none", nullptr},
    {"jam at feed", "jam@feed"},
    {"jam when fed", "jam@fed"},
    {"jam at pocket", "jam@pocket"},
    {"double feed", "doublefeed"},
    {"feed failure", "feedfailure:3"},
    {"full pocket", "fullpocket"},
    {"cover open", "coveropen"},
};

class NullFamily : public EngineHost, public ::testing::WithParamInterface<Row> {
protected:
    NullFamily() {
        enginePath_ = SORVEL_NULL_ENGINE;
        window_ = CreateMessageTarget(&Receive, this, TRUE);
    }
    ~NullFamily() override {
        Unload();  // the detach hook ends the device's polling before the window goes
        DestroyMessageTarget(window_);
    }

    static LRESULT Receive(HWND window, UINT message, WPARAM code, LPARAM value) {
        auto* self = static_cast<NullFamily*>(GetTargetContext(window));
        if (self && message == kEventMessage) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->events_.emplace_back(code, value);
        }
        return 0;
    }
    ReceivedEvents Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    HWND window_ = nullptr;
    std::mutex mutex_;
    ReceivedEvents events_;
};

TEST_P(NullFamily, EveryFedDocumentEndsInExactlyOneTerminalEvent) {
    const Row& row = GetParam();
    std::string deck = Cheques(kMiddle - 1) + kPlaceholderCheque +
                       (row.fault ? std::string(" fault=") + row.fault : std::string()) + "\n" +
                       Cheques(kDeck - static_cast<int>(kMiddle));
    std::string error;
    auto documents = sim::DocumentDeck::Parse(deck, 7, &error);
    ASSERT_TRUE(documents) << error;
    sim::Simulator::Instance().Attach(sim::kNullScanner, kSerial);
    const auto scanner = sim::Simulator::Instance().FindSerial(kSerial);
    ASSERT_TRUE(scanner);
    scanner->Inspect([&](sim::CommonState& s) { sim::LoadFeeders(std::move(*documents), s.deck, s.cards); });

    Load();
    ASSERT_FALSE(HasFatalFailure());
    std::string serial = std::to_string(kSerial);
    uint32_t id = 0;
    // The scanner is listed once the USB layer's driver thread has read its serial number.
    ASSERT_TRUE(WaitFor([&] { return (id = Entry<StartUpFn>("devfunc029")(serial.data(), window_, kEventMessage)); }));
    EXPECT_EQ(Entry<StartFeedingFn>("devfunc034")(id + 1), 0) << "no such device";
    ASSERT_EQ(Entry<StartFeedingFn>("devfunc034")(id), 1);
    EXPECT_EQ(Entry<StartFeedingFn>("devfunc034")(id), 0) << "already feeding";

    ASSERT_TRUE(WaitFor([&] {
        const ReceivedEvents events = Events();
        return EveryFedDocumentEnded(events) &&
               (row.fault ? !ExceptionCodes(events).empty() : CompletedDocuments(events) == kDeck);
    }));
    ExpectEveryFedDocumentEndsOnce([&] { return Events(); });
    const size_t taken = ExpectEveryTakenDocumentHeard(scanner, [&] { return Events(); });
    EXPECT_EQ(taken + LeftInFeeders(scanner), static_cast<size_t>(kDeck));
    if (row.fault) {
        EXPECT_EQ(ExceptionCodes(Events()), std::vector<uint32_t>{kDeviceErrorSorterErrorPending});
        EXPECT_LT(CompletedDocuments(Events()), static_cast<size_t>(kDeck));
    } else {
        EXPECT_EQ(CompletedDocuments(Events()), static_cast<size_t>(kDeck));
        EXPECT_EQ(LeftInFeeders(scanner), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, NullFamily, ::testing::ValuesIn(kRows), [](const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
});

}  // namespace
}  // namespace sorvel::test
