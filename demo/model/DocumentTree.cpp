// The document tree's items.
#include "model/DocumentTree.h"

namespace demo {

CDocumentTree::Item CDocumentTree::Insert(Item parent, std::string text) {
    if (parent != kNone && !Contains(parent)) parent = kNone;
    const Item item = static_cast<Item>(nodes_.size());
    nodes_.push_back(Node{std::move(text), parent, {}});
    nodes_[parent].children.push_back(item);
    return item;
}

void CDocumentTree::SetText(Item item, std::string text) {
    if (!Contains(item)) return;
    nodes_[item].text = std::move(text);
    changed_.push_back(item);
}

const std::string& CDocumentTree::Text(Item item) const {
    static const std::string kEmpty;
    return Contains(item) ? nodes_[item].text : kEmpty;
}

CDocumentTree::Item CDocumentTree::Parent(Item item) const { return Contains(item) ? nodes_[item].parent : kNone; }

const std::vector<CDocumentTree::Item>& CDocumentTree::Children(Item item) const {
    static const std::vector<Item> kNoChildren;
    return item == kNone || Contains(item) ? nodes_[item].children : kNoChildren;
}

CDocumentTree::Item CDocumentTree::FindChild(Item parent, const std::string& prefix) const {
    for (Item child : Children(parent))
        if (nodes_[child].text.compare(0, prefix.size(), prefix) == 0) return child;
    return kNone;
}

void CDocumentTree::Clear() {
    // Handles stay unique: the cleared items stay allocated as empty nodes below First().
    for (Item i = first_; i < nodes_.size(); ++i) nodes_[i] = Node{};
    nodes_[0].children.clear();
    first_ = static_cast<Item>(nodes_.size());
    changed_.clear();
    ++generation_;
}

std::vector<CDocumentTree::Item> CDocumentTree::TakeChangedTexts() {
    std::vector<Item> changed;
    changed.swap(changed_);
    return changed;
}

}  // namespace demo
