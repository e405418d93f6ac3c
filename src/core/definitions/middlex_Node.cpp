/*
 * Implements the store and the tree of nodes. Each root's TNodeStore holds the nodes in fixed-size
 * chunks, the attributes in one vector linked by 1-based handles, and kept copies of the texts
 * that views point into. Every inner node is made through NewNode with the root's store and
 * appended to its parent's sibling chain, which keeps first and last pointers so that adding a
 * child takes constant time. Lookups walk these chains and compare names ignoring case. SetXML and
 * SetXMLBorrowed reset a root and rebuild it through TTreeBuilder, charging what is built to the
 * store's budget when one is set.
 */
#include "core/definitions/middlex_Node.h"

#include <memory>
#include <stdexcept>

#include "core/definitions/middlex_Budget.h"
#include "core/definitions/middlex_TreeBuilder.h"
#include "platform/Text.h"

namespace tresk {

using platform::SameText;

// A deque's emplace_back leaves earlier elements in place, so views into texts kept earlier stay
// valid as more are added.
std::string_view TNodeStore::KeepText(std::string_view text) {
    return texts_.emplace_back(text);
}

std::string_view TNodeStore::KeepText(std::string&& text) {
    return texts_.emplace_back(std::move(text));
}

TNodeStore::~TNodeStore() {
    Clear();
}

// Without a budget nothing limits the tree; with one, an overrun raises EReadError through Spend.
void TNodeStore::Charge(size_t bytes) {
    if (budget_) budget_->Spend(bytes, "The document has too many elements for its size");
}

// The charge comes before any allocation, so an overrun throws before the node exists. Because
// usedInLastChunk_ starts at kChunkNodes, the first call allocates a chunk. Chunks never move, so
// node pointers stay valid until Clear.
TMiddleXNode& TNodeStore::NewNode(TMiddleXNode* parent) {
    Charge(sizeof(TMiddleXNode));
    if (usedInLastChunk_ == kChunkNodes) {
        chunks_.push_back(std::allocator<TMiddleXNode>().allocate(kChunkNodes));
        usedInLastChunk_ = 0;
    }
    TMiddleXNode* node = chunks_.back() + usedInLastChunk_;
    std::construct_at(node, TMiddleXNode::StoreKey{}, *this, parent);
    ++usedInLastChunk_;
    return *node;
}

// The size after the push is index + 1: the first attribute gets handle 1, and 0 stays free to end
// a chain. Handles are indices, so a reallocation of the vector does not break them.
uint32_t TNodeStore::NewAttribute(std::string_view name, std::string_view value) {
    Charge(sizeof(TAttribute));
    attributes_.push_back({name, value, 0});
    return static_cast<uint32_t>(attributes_.size());
}

void TNodeStore::Clear() {
    // Nodes made here never own a store, so their destructors would do nothing; skipping
    // them spares a walk over every node of a large document just before it is freed.
    for (TMiddleXNode* chunk : chunks_)
        std::allocator<TMiddleXNode>().deallocate(chunk, kChunkNodes);
    chunks_.clear();
    // Marking the last chunk full makes the next NewNode allocate a fresh chunk.
    usedInLastChunk_ = kChunkNodes;
    attributes_.clear();
    texts_.clear();
}

std::string_view TAttributeList::Values(std::string_view name) const {
    for (uint32_t h = first_; h != 0; h = store_->Attribute(h).next) {
        const TAttribute& a = store_->Attribute(h);
        if (SameText(a.name, name)) return a.value;
    }
    return {};
}

int TAttributeList::IndexOfName(std::string_view name) const {
    int index = 0;
    for (uint32_t h = first_; h != 0; h = store_->Attribute(h).next, ++index) {
        if (SameText(store_->Attribute(h).name, name)) return index;
    }
    return -1;
}

// The value is written without quotes: name k with value v gives "k=v".
std::vector<std::string> TAttributeList::Lines() const {
    std::vector<std::string> lines;
    ForEach([&](const TAttribute& a) {
        lines.push_back(std::string(a.name) + "=" + std::string(a.value));
    });
    return lines;
}

TMiddleXNode::TMiddleXNode() : ownStore_(std::make_unique<TNodeStore>()) {
    store_ = ownStore_.get();
}

// An inner node copies its parent's shortTags_. Its buildChildren_ is false, so SetXML on it does
// nothing.
TMiddleXNode::TMiddleXNode(StoreKey, TNodeStore& store, TMiddleXNode* parent)
    : store_(&store), parent_(parent) {
    if (parent) shortTags_ = parent->shortTags_;
    buildChildren_ = false;
}

TMiddleXNode::~TMiddleXNode() = default;

const TMiddleXNode& TMiddleXNode::Children(int index) const {
    // The cost grows with the index, since each step follows one next_ link.
    if (index < 0 || index >= childCount_) throw std::out_of_range("TMiddleXNode::Children");
    const TMiddleXNode* child = firstChild_;
    while (index-- > 0) child = child->next_;
    return *child;
}

int TMiddleXNode::IndexOfChild(std::string_view name) const {
    int index = 0;
    for (const TMiddleXNode* c = firstChild_; c; c = c->next_, ++index) {
        if (SameText(c->tag_, name)) return index;
    }
    return -1;
}

const TMiddleXNode* TMiddleXNode::FindChild(std::string_view name) const {
    for (const TMiddleXNode* c = firstChild_; c; c = c->next_) {
        if (SameText(c->tag_, name)) return c;
    }
    return nullptr;
}

TMiddleXNode& TMiddleXNode::AddChild() {
    TMiddleXNode& child = store_->NewNode(this);
    if (lastChild_) {
        lastChild_->next_ = &child;
    } else {
        firstChild_ = &child;
    }
    lastChild_ = &child;
    ++childCount_;
    return child;
}

void TMiddleXNode::AddAttribute(std::string_view name, std::string_view value) {
    const uint32_t handle = store_->NewAttribute(name, value);
    if (lastAttr_) {
        store_->Attribute(lastAttr_).next = handle;
    } else {
        firstAttr_ = handle;
    }
    lastAttr_ = handle;
    ++attrCount_;
}

void TMiddleXNode::Reset() {
    // A root's store holds nothing but its own descendants; an inner node leaves its old
    // children in the shared store until the root is cleared.
    if (ownStore_) ownStore_->Clear();
    firstChild_ = lastChild_ = nullptr;
    childCount_ = 0;
    tag_ = body_ = {};
    firstAttr_ = lastAttr_ = 0;
    attrCount_ = 0;
    textFormDiffers_ = false;
}

void TMiddleXNode::SetXML(std::string_view text) {
    if (!buildChildren_) return;
    // Copied before the reset: the text may be a view into this very tree.
    std::string copy(text);
    Reset();
    // KeepText runs after Reset, so the store's Clear cannot drop the copy that the new tree's
    // views point into.
    TTreeBuilder(*this).Build(store_->KeepText(std::move(copy)));
}

void TMiddleXNode::SetXMLBorrowed(std::string_view text) {
    if (!buildChildren_) return;
    // Neither a copy is made nor is the text charged to the budget.
    Reset();
    TTreeBuilder(*this).Build(text);
}

}  // namespace tresk
