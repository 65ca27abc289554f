// The bridge queue's spill list: with the queue full no event is dropped and none overtakes
// one that waits, and the waiting events go into the queue in their order as it frees room.
#include <gtest/gtest.h>

#include <vector>

#include "device/BridgeSpill.h"
#include "platform/clocked_sync.h"

namespace sorvel::test {
namespace {

std::vector<uint32_t> Drain(CEventQueue& queue, CBridgeSpill& spill) {
    const platform::Signal stop;
    std::vector<uint32_t> ids;
    while (!queue.IsEmpty()) {
        ids.push_back(queue.Get(stop).id);
        spill.Flush();  // what the bridge thread does after taking an event
    }
    return ids;
}

TEST(BridgeSpill, EventsOfAFullQueueWaitAndComeInTheirOrder) {
    CEventQueue queue;
    CBridgeSpill spill(queue);
    std::vector<uint32_t> posted;
    for (uint32_t id = 1; id <= CEventQueue::kCapacity + 3; ++id) {
        spill.Post(1, id, nullptr);
        posted.push_back(id);
    }
    EXPECT_EQ(queue.GetCount(), CEventQueue::kCapacity);

    // One event taken frees room: the next post first moves a waiting event in, and itself
    // waits behind the two still waiting.
    const platform::Signal stop;
    EXPECT_EQ(queue.Get(stop).id, 1u);
    spill.Post(1, 100, nullptr);
    posted.push_back(100);
    EXPECT_EQ(queue.GetCount(), CEventQueue::kCapacity);

    std::vector<uint32_t> delivered{1};
    const std::vector<uint32_t> rest = Drain(queue, spill);
    delivered.insert(delivered.end(), rest.begin(), rest.end());
    EXPECT_EQ(delivered, posted);
}

}  // namespace
}  // namespace sorvel::test
