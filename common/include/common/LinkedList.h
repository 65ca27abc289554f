// A thread-safe doubly linked list of {identifier, data} items. The list owns its nodes; the
// data belong to the caller unless a removal is asked to free them.
#pragma once

#include <cstdint>
#include <mutex>

struct ListItem {
    uint32_t id = 0;
    void* data = nullptr;
};

class CLinkedList {
public:
    // How a removal frees the data it is asked to free (an object allocated with new).
    using DataDeleter = void (*)(void* data);

    explicit CLinkedList(DataDeleter deleter = nullptr);
    virtual ~CLinkedList();
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;

    // Appends; 0 when no node could be allocated.
    int AddTail(const ListItem& item);
    // Removes the first node with `id` (counted from the head); 1 when one was removed.
    int Remove(uint32_t id, bool freeData);
    void RemoveAll(bool freeData);
    uint32_t GetCount();
    int IsEmpty();
    // Copies the first node with `id`; clears `item` and returns 0 when there is none.
    int FindItem(uint32_t id, ListItem& item);
    // Copies the node at `index` (0 = head); clears `item` and returns 0 when there is none.
    int GetItemAt(uint32_t index, ListItem& item);

private:
    struct Node {
        Node* previous;
        uint32_t id;
        void* data;
        Node* next;
    };

    Node* FindNode(uint32_t id) const;
    void FreeData(void* data) const;

    std::mutex mutex_;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    uint32_t count_ = 0;
    DataDeleter deleter_;
};
