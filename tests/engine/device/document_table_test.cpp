// The document table: it owns its records and their images, finds a record by id in feeding
// order, and its one lock is recursive, excludes other threads and waits on the platform clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "device/DocumentTable.h"
#include "pipeline/EngineMemory.h"
#include "platform/clock.h"

namespace sorvel::test {
namespace {

std::unique_ptr<DocumentRecord> Record(uint32_t id, uint32_t docType = 0) {
    auto record = std::make_unique<DocumentRecord>();
    record->id = id;
    record->docType = docType;
    return record;
}

// A record holding a JPEG image that is also kept for the multipage TIFF (one buffer in two
// places) and a G4 page whose coded data are kept on their own, as the compression leaves them.
std::unique_ptr<DocumentRecord> RecordWithImages(uint32_t id) {
    auto record = Record(id);
    auto* jpeg = static_cast<uint8_t*>(MemAlloc(64));
    record->images[0] = {jpeg, 64};
    record->kept[0] = {10, 10, 1, jpeg, 64};
    record->images[2] = {static_cast<uint8_t*>(MemAlloc(32)), 32};
    record->kept[2] = {10, 10, 2, static_cast<uint8_t*>(MemAlloc(16)), 16};
    return record;
}

TEST(DocumentTable, FindsTheFirstRecordOfAnIdInFeedingOrder) {
    CDocumentTable table;
    table.Add(Record(5, 0));
    table.Add(Record(6, 0));
    table.Add(Record(5, 1));  // an id the scanner repeats: the earlier record answers first
    EXPECT_EQ(table.Count(), 3u);
    {
        CDocumentTable::Hold hold(table);
        ASSERT_NE(hold.Find(5), nullptr);
        EXPECT_EQ(hold.Find(5)->docType, 0u);
        EXPECT_EQ(hold.Find(7), nullptr);
        EXPECT_EQ(hold.First()->id, 5u);
        hold.Find(6)->pauses = 3;  // a change through the hold stays in the table's record
    }
    DocumentRecord copy;
    ASSERT_TRUE(table.Copy(6, &copy));
    EXPECT_EQ(copy.pauses, 3u);
    EXPECT_FALSE(table.Copy(7, &copy));

    EXPECT_TRUE(table.Remove(5, 0));
    {
        CDocumentTable::Hold hold(table);
        EXPECT_EQ(hold.First()->id, 6u);
        ASSERT_NE(hold.Find(5), nullptr);
        EXPECT_EQ(hold.Find(5)->docType, 1u);
    }
    EXPECT_FALSE(table.Remove(7, 0));
    EXPECT_EQ(table.Count(), 2u);
}

// A family's own fields of a document, kept with its record.
struct FamilyFields : DocumentExtension {
    explicit FamilyFields(std::vector<uint32_t> values) : values(std::move(values)) {}
    std::unique_ptr<DocumentExtension> Clone() const override { return std::make_unique<FamilyFields>(*this); }
    std::vector<uint32_t> values;
};
struct OtherFields : DocumentExtension {
    std::unique_ptr<DocumentExtension> Clone() const override { return std::make_unique<OtherFields>(*this); }
};

// The family's part stays with its record in the table, and a copy of the record has a copy of
// its own: a change to either leaves the other as it was, and the copy outlives the record.
TEST(DocumentTable, AFamilysPartOfARecordIsKeptWithItAndCopiedWithIt) {
    CDocumentTable table;
    auto record = Record(3);
    record->family.Set(std::make_unique<FamilyFields>(std::vector<uint32_t>{7, 8}));
    table.Add(std::move(record));
    table.Add(Record(4));
    DocumentRecord copy;
    ASSERT_TRUE(table.Copy(3, &copy));
    {
        CDocumentTable::Hold hold(table);
        FamilyFields* kept = hold.Find(3)->family.As<FamilyFields>();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(hold.Find(3)->family.As<OtherFields>(), nullptr) << "another family's type";
        EXPECT_EQ(hold.Find(4)->family.As<FamilyFields>(), nullptr) << "a record the family gave no part";
        kept->values.push_back(9);
    }
    EXPECT_TRUE(table.Remove(3, 0));
    ASSERT_NE(copy.family.As<FamilyFields>(), nullptr);
    EXPECT_EQ(copy.family.As<FamilyFields>()->values, (std::vector<uint32_t>{7, 8}));
    DocumentRecord again;
    again = copy;
    copy.family.As<FamilyFields>()->values.clear();
    EXPECT_EQ(again.family.As<FamilyFields>()->values, (std::vector<uint32_t>{7, 8}));
}

// The records' images go with them, each buffer once (the sanitizer builds see a double or
// missing free): on removal, on clearing, and with the table.
TEST(DocumentTable, FreesTheImagesOfTheRecordsItLetsGo) {
    CDocumentTable table;
    for (uint32_t id = 1; id <= 4; ++id) table.Add(RecordWithImages(id));
    EXPECT_TRUE(table.Remove(2, 0));
    EXPECT_EQ(table.Count(), 3u);
    table.Clear(0);
    EXPECT_EQ(table.Count(), 0u);
    {
        CDocumentTable::Hold hold(table);
        EXPECT_EQ(hold.First(), nullptr);
    }
    table.Add(RecordWithImages(9));
}

// Images posted to the host belong to the images record on its way; a record ended before its
// delivery (removed, or cleared at the end of a run) leaves them whole for the host to free.
TEST(DocumentTable, ImagesHandedToTheHostOutliveTheirRecord) {
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "removed");
        CDocumentTable table;
        auto record = RecordWithImages(1);
        record->handedOver[2] = true;
        ImageEntry posted = record->images[2];
        std::memset(posted.buffer, 0x3C, posted.size);
        table.Add(std::move(record));
        if (clear) {
            table.Clear(0);
        } else {
            EXPECT_TRUE(table.Remove(1, 0));
        }
        EXPECT_EQ(std::count(posted.buffer, posted.buffer + posted.size, 0x3C),
                  static_cast<std::ptrdiff_t>(posted.size));
        EXPECT_EQ(MemFree(posted.buffer), 1) << "freed by the host, once";
    }
}

TEST(DocumentTable, AHolderMayTakeTheLockAgainWhileOthersWait) {
    CDocumentTable table;
    std::atomic<bool> added{false};
    std::thread other;
    {
        CDocumentTable::Hold hold(table);
        table.Add(Record(1));  // takes the lock again on the holding thread
        other = std::thread([&] {
            table.Add(Record(2));
            added = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(added) << "another thread changed the table while it was held";
        EXPECT_EQ(table.Count(), 1u);
    }
    other.join();
    EXPECT_EQ(table.Count(), 2u);
}

// A thread waiting for the table waits on the clock: virtual time goes on while the holder
// sleeps in it.
TEST(DocumentTable, AWaitForTheLockIsAWaitOnTheClock) {
    platform::VirtualClock::Options options;
    options.autoAdvance = false;
    platform::VirtualClock clock(options);
    platform::ScopedClock installed(clock);
    CDocumentTable table;
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        platform::ScopedParticipant me(clock);
        CDocumentTable::Hold hold(table);
        holding = true;
        Sleep(100);
    });
    while (!holding) std::this_thread::yield();
    std::thread waiter([&] {
        platform::ScopedParticipant me(clock);
        table.Add(Record(1));
    });
    EXPECT_TRUE(clock.WaitForWaiters(2)) << "the thread waiting for the table is not waiting on the clock";
    clock.Advance(100);
    holder.join();
    waiter.join();
    EXPECT_EQ(table.Count(), 1u);
}

// Threads feeding, updating and removing their own documents while another walks the table:
// run under ThreadSanitizer, every access is under the one lock.
TEST(DocumentTable, ConcurrentUseKeepsEveryRecord) {
    CDocumentTable table;
    constexpr uint32_t kThreads = 4, kDocuments = 200;
    std::atomic<bool> done{false};
    std::thread walker([&] {
        while (!done) {
            CDocumentTable::Hold hold(table);
            if (DocumentRecord* first = hold.First()) ++first->pauses;
        }
    });
    std::vector<std::thread> feeders;
    for (uint32_t t = 0; t < kThreads; ++t) {
        feeders.emplace_back([&table, t] {
            for (uint32_t n = 0; n < kDocuments; ++n) {
                const uint32_t id = t * kDocuments + n + 1;
                table.Add(Record(id));
                {
                    CDocumentTable::Hold hold(table);
                    DocumentRecord* r = hold.Find(id);
                    ASSERT_NE(r, nullptr);
                    r->transfersDone[0] = id;
                }
                DocumentRecord copy;
                ASSERT_TRUE(table.Copy(id, &copy));
                EXPECT_EQ(copy.transfersDone[0], id);
                if (n % 2) {
                    EXPECT_TRUE(table.Remove(id, 0));
                }
            }
        });
    }
    for (std::thread& feeder : feeders) feeder.join();
    done = true;
    walker.join();
    EXPECT_EQ(table.Count(), kThreads * kDocuments / 2);
}

}  // namespace
}  // namespace sorvel::test
