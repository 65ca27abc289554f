// Doubly linked {identifier, data} list under its own mutex.
#include "common/LinkedList.h"

#include <new>

// Keeps pairs of identifier and data in the order they were added, with one mutex around the links
// and the count. The nodes belong to the list, but the data goes to the deleter only when Remove
// or RemoveAll is called with freeData. The destructor releases the nodes alone, so data that the
// list should free needs a RemoveAll(true) before it.
CLinkedList::CLinkedList(DataDeleter deleter) : deleter_(deleter) {}

CLinkedList::~CLinkedList() { RemoveAll(false); }

void CLinkedList::FreeData(void* data) const {
    if (data && deleter_) deleter_(data);
}

// The caller must hold mutex_. Among duplicate identifiers the one added first is found.
CLinkedList::Node* CLinkedList::FindNode(uint32_t id) const {
    for (Node* node = head_; node; node = node->next)
        if (node->id == id) return node;
    return nullptr;
}

int CLinkedList::AddTail(const ListItem& item) {
    Node* node = new (std::nothrow) Node{nullptr, item.id, item.data, nullptr};
    if (!node) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) {
        head_ = tail_ = node;
    } else {
        node->previous = tail_;
        tail_->next = node;
        tail_ = node;
    }
    ++count_;
    return 1;
}

int CLinkedList::Remove(uint32_t id, bool freeData) {
    Node* node;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        node = FindNode(id);
        if (!node) return 0;
        if (node->previous) node->previous->next = node->next;
        else head_ = node->next;
        if (node->next) node->next->previous = node->previous;
        else tail_ = node->previous;
        --count_;
    }
    // The node is already unlinked, so this runs outside the lock, and a deleter may call the list
    // again without a deadlock.
    if (freeData) FreeData(node->data);
    delete node;
    return 1;
}

void CLinkedList::RemoveAll(bool freeData) {
    Node* node;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the whole chain off under the lock empties the list at once; the nodes are then
        // released without blocking other threads.
        node = head_;
        head_ = tail_ = nullptr;
        count_ = 0;
    }
    while (node) {
        Node* next = node->next;
        if (freeData) FreeData(node->data);
        delete node;
        node = next;
    }
}

uint32_t CLinkedList::GetCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

int CLinkedList::IsEmpty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_ == 0 ? 1 : 0;
}

int CLinkedList::FindItem(uint32_t id, ListItem& item) {
    item = {};
    std::lock_guard<std::mutex> lock(mutex_);
    const Node* node = FindNode(id);
    if (!node) return 0;
    item = {node->id, node->data};
    return 1;
}

// index counts from 0; one at or past the end returns 0 and leaves item cleared.
int CLinkedList::GetItemAt(uint32_t index, ListItem& item) {
    item = {};
    std::lock_guard<std::mutex> lock(mutex_);
    const Node* node = head_;
    for (uint32_t i = 0; node && i < index; ++i) node = node->next;
    if (!node) return 0;
    item = {node->id, node->data};
    return 1;
}
