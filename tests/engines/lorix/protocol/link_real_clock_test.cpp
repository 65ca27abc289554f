// Two threads' link queries on the real clock, where ThreadSanitizer (in its build) sees the
// device's command mutex at work: each query keeps it from its frame to its reply, so that
// neither thread reads the other's reply (whose length differs from its own).
#include <thread>

#include "LorixWire.h"

namespace sorvel::test {
namespace {

class LorixLinkRealClock : public LorixWireTest {
protected:
    LorixLinkRealClock() : LorixWireTest({.realClock = true}) {}
};

TEST_F(LorixLinkRealClock, QueriesOfTwoThreadsKeepTheirReplies) {
    constexpr int kQueries = 1000;
    int statuses = 0, versions = 0;
    std::thread first([&] {
        for (int i = 0; i < kQueries; ++i) {
            uint32_t word = 0;
            statuses += commands_->ReadSorterStatus(&word) == 1 && word == sim::kLorixGeneration3Profile.statusWord;
        }
    });
    std::thread second([&] {
        for (int i = 0; i < kQueries; ++i) versions += commands_->ReadFwVersion() == 1;
    });
    first.join();
    second.join();
    EXPECT_EQ(statuses, kQueries);
    EXPECT_EQ(versions, kQueries);
    EXPECT_EQ(commands_->FirmwareVersion(), sim::kLorixScanner.firmwareVersion);
}

}  // namespace
}  // namespace sorvel::test
