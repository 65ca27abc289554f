// The pending and active endorsement lists: one entry per document however many areas it fills,
// documents drawn in their order, the hand-over between threads, and a reset.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "print/VirtualEndorsementLists.h"

namespace {

print::VirtualEndorsementData Data(uint32_t document, const char* text) { return {document, 0, text, 0, nullptr}; }

TEST(VirtualEndorsementLists, AreasOfOneDocumentFillOneEntryWithTheTemplatesAreas) {
    print::CVirtualEndorsement areas(1);
    const int32_t right = print::kEndorseRight;
    ASSERT_TRUE(areas.SetAreaProperty(2, print::kAreaFlags, &right));
    print::CVirtualEndorsementLists lists;
    EXPECT_TRUE(lists.SetData(areas, 1, 0, Data(10, "A")));
    EXPECT_TRUE(lists.SetData(areas, 1, 2, Data(10, "B")));
    EXPECT_FALSE(lists.SetData(areas, 1, 8, Data(10, "C")));  // refused, the entry stays
    EXPECT_EQ(lists.Pending(), 1u);
    EXPECT_TRUE(lists.EntryOpen());
    lists.TakeNext();
    // The next document's data go to an entry of its own, also while the entry is still marked
    // open (the feeding step closes it after the document).
    EXPECT_TRUE(lists.SetData(areas, 1, 0, Data(11, "D")));
    EXPECT_EQ(lists.Pending(), 1u);
    EXPECT_EQ(lists.Active(), 1u);
    const std::shared_ptr<const print::CVirtualEndorsement> head = lists.ActiveHead();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->DocumentId(0), 10u);
    EXPECT_EQ(head->DocumentId(2), 10u);
    EXPECT_EQ(head->Area(2).flags, right);
    lists.PopActive(head.get());
    EXPECT_FALSE(lists.ActiveHead());
    // A reset while an entry is drawn leaves the drawer's entry whole and the list empty.
    lists.TakeNext();
    const std::shared_ptr<const print::CVirtualEndorsement> drawing = lists.ActiveHead();
    ASSERT_TRUE(drawing);
    lists.Reset();
    EXPECT_EQ(drawing->DocumentId(0), 11u);
    lists.PopActive(drawing.get());
    EXPECT_EQ(lists.Pending(), 0u);
    EXPECT_FALSE(lists.EntryOpen());
}

TEST(VirtualEndorsementLists, ADrawingThreadGetsEveryDocumentInOrder) {
    constexpr uint32_t kDocuments = 200;
    print::CVirtualEndorsement areas(1);
    print::CVirtualEndorsementLists lists;
    std::vector<uint32_t> drawn;
    std::atomic<bool> done{false};
    std::thread drawer([&] {
        while (drawn.size() < kDocuments) {
            const std::shared_ptr<const print::CVirtualEndorsement> head = lists.ActiveHead();
            if (!head) {
                std::this_thread::yield();
                continue;
            }
            drawn.push_back(head->DocumentId(1));
            lists.PopActive(head.get());
        }
        done = true;
    });
    for (uint32_t d = 1; d <= kDocuments; ++d) {
        const std::string text = "DOC " + std::to_string(d);
        EXPECT_TRUE(lists.SetData(areas, 1, 1, Data(d, text.c_str())));
        lists.TakeNext();
        lists.CloseEntry();
    }
    drawer.join();
    ASSERT_TRUE(done);
    for (uint32_t d = 1; d <= kDocuments; ++d) EXPECT_EQ(drawn[d - 1], d);
}

}  // namespace
