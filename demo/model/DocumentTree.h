// The device page's document tree as data: items with a text and children, in insertion
// order. A view follows it by the items added and the texts changed since it last looked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

class CDocumentTree {
public:
    using Item = uint32_t;  // 0: no item (the root, as a parent)
    static constexpr Item kNone = 0;

    // Adds an item at the end of `parent`'s children; its handle.
    Item Insert(Item parent, std::string text);
    void SetText(Item item, std::string text);
    const std::string& Text(Item item) const;
    Item Parent(Item item) const;
    const std::vector<Item>& Children(Item item) const;
    // The first child whose text begins with `prefix`; kNone when none.
    Item FindChild(Item parent, const std::string& prefix) const;
    bool Contains(Item item) const { return item != kNone && item >= first_ && item < nodes_.size(); }
    // Removes every item (handles are not given again).
    void Clear();

    // For views: items are numbered from First() on, a parent before its children; every
    // Clear() gives a new generation.
    Item First() const { return first_; }
    Item End() const { return static_cast<Item>(nodes_.size()); }
    uint64_t Generation() const { return generation_; }
    // The items whose text changed since the last call.
    std::vector<Item> TakeChangedTexts();

private:
    struct Node {
        std::string text;
        Item parent = kNone;
        std::vector<Item> children;
    };
    std::vector<Node> nodes_{Node{}};  // node 0 is the root
    Item first_ = 1;
    uint64_t generation_ = 0;
    std::vector<Item> changed_;
};

}  // namespace demo
