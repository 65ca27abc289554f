// The list's sequence rules: links in both directions, first match from the head, ownership.
#include <gtest/gtest.h>

#include <vector>

#include "common/LinkedList.h"

namespace {

// Builds short lists in CLinkedList, changes them and compares the identifiers met from the head
// on. Ids walks by index until GetItemAt returns 0, so the order checks also rely on an index
// equal to the count being refused. Nodes whose data the list must not free hold null or the
// address of a local, and are removed with false.
std::vector<uint32_t> Ids(CLinkedList& list) {
    std::vector<uint32_t> ids;
    ListItem item;
    for (uint32_t i = 0; list.GetItemAt(i, item); ++i) ids.push_back(item.id);
    return ids;
}

TEST(LinkedList, RemovingHeadTailAndMiddleKeepsTheOrder) {
    // Identifier 9 is not in the list, so Remove returns 0 and the four nodes stay as they are.
    struct Case {
        uint32_t removed;
        std::vector<uint32_t> left;
    } cases[] = {{1, {2, 3, 4}}, {4, {1, 2, 3}}, {3, {1, 2, 4}}, {9, {1, 2, 3, 4}}};
    for (const Case& c : cases) {
        CLinkedList list;
        for (uint32_t id = 1; id <= 4; ++id) list.AddTail({id, nullptr});
        EXPECT_EQ(list.Remove(c.removed, false), c.removed == 9 ? 0 : 1);
        EXPECT_EQ(Ids(list), c.left) << "removing " << c.removed;
        EXPECT_EQ(list.GetCount(), c.left.size());
        // The links still hold after further adds and removals at both ends.
        list.AddTail({5, nullptr});
        // For the first case {2, 3, 4} becomes {2, 3, 4, 5} and then {3, 4, 5}.
        list.Remove(c.left.front(), false);
        std::vector<uint32_t> expected(c.left.begin() + 1, c.left.end());
        expected.push_back(5);
        EXPECT_EQ(Ids(list), expected);
    }
}

TEST(LinkedList, EmptyAndSingleNodeEdges) {
    CLinkedList list;
    EXPECT_EQ(list.IsEmpty(), 1);
    EXPECT_EQ(list.Remove(1, false), 0);
    list.AddTail({7, nullptr});
    EXPECT_EQ(list.Remove(7, false), 1);
    EXPECT_EQ(list.IsEmpty(), 1);
    // Adding after the sole node has gone fails if its removal left a stale head or tail.
    list.AddTail({8, nullptr});
    EXPECT_EQ(Ids(list), std::vector<uint32_t>{8});
    // Filled beforehand to show that a failed lookup clears the item.
    ListItem item{99, &list};
    EXPECT_EQ(list.GetItemAt(1, item), 0);
    EXPECT_EQ(item.id, 0u);
    EXPECT_EQ(item.data, nullptr);
    EXPECT_EQ(list.FindItem(3, item), 0);
    EXPECT_EQ(item.data, nullptr);
}

TEST(LinkedList, DuplicateIdentifiersActOnTheNodeNearerTheHead) {
    CLinkedList list;
    int a = 0, b = 0;
    list.AddTail({5, &a});
    list.AddTail({6, nullptr});
    list.AddTail({5, &b});
    ListItem item;
    ASSERT_EQ(list.FindItem(5, item), 1);
    EXPECT_EQ(item.data, &a);
    list.Remove(5, false);
    ASSERT_EQ(list.FindItem(5, item), 1);
    EXPECT_EQ(item.data, &b);
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{6, 5}));
}

int g_freed = 0;

TEST(LinkedList, DataAreFreedOnlyWhenAsked) {
    // Reset because the counter outlives the test when the program repeats it.
    g_freed = 0;
    auto deleter = [](void* data) {
        delete static_cast<int*>(data);
        ++g_freed;
    };
    CLinkedList list(deleter);
    int kept = 0;
    list.AddTail({1, new int(1)});
    list.AddTail({2, new int(2)});
    list.AddTail({3, &kept});
    list.Remove(1, true);
    EXPECT_EQ(g_freed, 1);
    // This node points to a local variable, so it has to leave the list before RemoveAll(true)
    // hands the remaining data to the deleter.
    list.Remove(3, false);
    list.RemoveAll(true);
    EXPECT_EQ(g_freed, 2);
    EXPECT_EQ(list.IsEmpty(), 1);
}

}  // namespace
