// Event queue rules: order, a full ring, the stop, concurrent producers.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/EventQueue.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "support/TestFolders.h"

namespace {

using platform::ScopedClock;
using platform::ScopedParticipant;
using platform::VirtualClock;
using sorvel::test::TestFolders;

TEST(EventQueue, AFullRingRefusesThe65thEventAfterFiveSecondsAndKeepsTheOthers) {
    TestFolders folders;  // its own runtime folder: the log's cross-process mutex is the test's alone
    VirtualClock clock;
    ScopedClock installed(clock);
    ScopedParticipant me(clock);
    CEventQueue queue;
    for (int i = 1; i <= 64; ++i) ASSERT_EQ(queue.Put(7, static_cast<uint32_t>(i), nullptr), 1);
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(queue.Put(7, 65, nullptr), 0);
    EXPECT_GE(clock.NowMs() - start, 4990u);
    EXPECT_LE(clock.NowMs() - start, 5000u);
    platform::Signal stop;
    for (uint32_t i = 1; i <= 64; ++i) {
        const QueuedEvent e = queue.Get(stop);
        ASSERT_EQ(e.code, 7);
        ASSERT_EQ(e.id, i);
    }
    EXPECT_EQ(queue.IsEmpty(), 1);
}

struct Consumer {
    CEventQueue* queue;
    platform::Signal* stop;
    std::vector<uint32_t> ids;
};

DWORD ConsumeOne(void* p) {
    auto* c = static_cast<Consumer*>(p);
    c->ids.push_back(c->queue->Get(*c->stop).id);
    return 0;
}

TEST(EventQueue, APutWaitingOnAFullRingGoesInWhenTheConsumerTakesOne) {
    TestFolders folders;  // its own runtime folder: the log's cross-process mutex is the test's alone
    VirtualClock clock;
    ScopedClock installed(clock);
    ScopedParticipant me(clock);
    CEventQueue queue;
    for (int i = 1; i <= 64; ++i) queue.Put(1, static_cast<uint32_t>(i), nullptr);
    platform::Signal stop;
    Consumer consumer{&queue, &stop, {}};
    HANDLE thread = CreateThread(nullptr, 0, ConsumeOne, &consumer, 0, nullptr);
    EXPECT_EQ(queue.Put(1, 65, nullptr), 1);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(consumer.ids, std::vector<uint32_t>{1});
    EXPECT_EQ(queue.GetCount(), 64);
    CloseHandle(thread);
}

TEST(EventQueue, TheStopWinsAndLeavesQueuedEventsInTheRing) {
    CEventQueue queue;
    platform::Signal stop;
    int payload = 0;
    queue.Put(3, 10, &payload);
    stop.Set();
    const QueuedEvent stopped = queue.Get(stop);
    EXPECT_EQ(stopped.code, 0);
    EXPECT_EQ(stopped.id, 0u);
    EXPECT_EQ(queue.GetCount(), 1);
    stop.Reset();
    const QueuedEvent e = queue.Get(stop);
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.data, &payload);
}

DWORD StopAfterAWhile(void* p) {
    auto* c = static_cast<Consumer*>(p);
    Sleep(300);
    c->stop->Set();
    c->queue->Wake();
    return 0;
}

// A consumer waiting on an empty ring sees a stop that comes while it waits.
TEST(EventQueue, AStopWhileWaitingEndsTheWait) {
    TestFolders folders;  // its own runtime folder: the log's cross-process mutex is the test's alone
    VirtualClock clock;
    ScopedClock installed(clock);
    ScopedParticipant me(clock);
    CEventQueue queue;
    platform::Signal stop;
    Consumer stopper{&queue, &stop, {}};
    HANDLE thread = CreateThread(nullptr, 0, StopAfterAWhile, &stopper, 0, nullptr);
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(queue.Get(stop).code, 0);
    EXPECT_EQ(clock.NowMs() - start, 300u);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

struct Producer {
    CEventQueue* queue;
    uint32_t base;
};

DWORD Produce(void* p) {
    auto* producer = static_cast<Producer*>(p);
    for (uint32_t i = 0; i < 40; ++i) producer->queue->Put(1, producer->base + i, nullptr);
    return 0;
}

TEST(EventQueue, ConcurrentProducersNeverOverfillTheRing) {
    CEventQueue queue;
    Producer a{&queue, 1000}, b{&queue, 2000};
    HANDLE threads[2] = {CreateThread(nullptr, 0, Produce, &a, 0, nullptr),
                         CreateThread(nullptr, 0, Produce, &b, 0, nullptr)};
    platform::Signal stop;
    std::vector<uint32_t> fromA, fromB;
    for (int i = 0; i < 80; ++i) {
        const QueuedEvent e = queue.Get(stop);
        (e.id < 2000 ? fromA : fromB).push_back(e.id);
    }
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    ASSERT_EQ(fromA.size(), 40u);
    ASSERT_EQ(fromB.size(), 40u);
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(fromA[i], 1000 + i);
        EXPECT_EQ(fromB[i], 2000 + i);
    }
    for (HANDLE t : threads) CloseHandle(t);
}

}  // namespace
