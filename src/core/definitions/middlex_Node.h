// TMiddleXNode: one element of a definitions text (tag, attributes, trimmed body and
// children) and the parse of a text into a tree of them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tresk {

class TMiddleXNode;
class TReadBudget;

struct TAttribute {
    std::string_view name;
    std::string_view value;
    uint32_t next = 0;  // index + 1 of the node's next attribute in the store; 0 ends
};

// Everything the nodes of one tree share: the texts their views point into, the nodes
// themselves and their attributes. Nodes never own each other, so a tree of any depth
// is freed without recursion.
class TNodeStore {
public:
    TNodeStore() = default;
    ~TNodeStore();
    TNodeStore(const TNodeStore&) = delete;
    TNodeStore& operator=(const TNodeStore&) = delete;

    std::string_view KeepText(std::string_view text);
    std::string_view KeepText(std::string&& text);
    TMiddleXNode& NewNode(TMiddleXNode* parent);
    uint32_t NewAttribute(std::string_view name, std::string_view value);
    // Charges what the tree builds to a read's budget; nothing is charged without one.
    void SetBudget(TReadBudget* budget) { budget_ = budget; }
    void Charge(size_t bytes);
    const TAttribute& Attribute(uint32_t handle) const { return attributes_[handle - 1]; }
    TAttribute& Attribute(uint32_t handle) { return attributes_[handle - 1]; }
    void Clear();

private:
    TReadBudget* budget_ = nullptr;
    std::deque<std::string> texts_;
    // Nodes live in chunks of kChunkNodes, allocated as the tree grows.
    static constexpr size_t kChunkNodes = 1024;
    std::vector<TMiddleXNode*> chunks_;
    size_t usedInLastChunk_ = kChunkNodes;
    std::vector<TAttribute> attributes_;
};

// The attributes of one node in document order: "name=value" lines whose lookups by
// name ignore case and take the first match.
class TAttributeList {
public:
    TAttributeList(const TNodeStore& store, uint32_t first, int count)
        : store_(&store), first_(first), count_(count) {}

    int Count() const { return count_; }
    // First value whose name matches, ignoring case; empty when none does.
    std::string_view Values(std::string_view name) const;
    int IndexOfName(std::string_view name) const;
    std::vector<std::string> Lines() const;

    template <typename Fn>
    void ForEach(Fn fn) const {
        for (uint32_t h = first_; h != 0; h = store_->Attribute(h).next) fn(store_->Attribute(h));
    }

private:
    const TNodeStore* store_;
    uint32_t first_;
    int count_;
};

class TMiddleXNode {
public:
    // Only the store creates inner nodes.
    class StoreKey {
        StoreKey() = default;
        friend class TNodeStore;
    };

    TMiddleXNode();
    TMiddleXNode(StoreKey, TNodeStore& store, TMiddleXNode* parent);
    ~TMiddleXNode();
    TMiddleXNode(const TMiddleXNode&) = delete;
    TMiddleXNode& operator=(const TMiddleXNode&) = delete;

    std::string_view Tag() const { return tag_; }
    std::string_view Body() const { return body_; }
    TAttributeList Properties() const { return TAttributeList(*store_, firstAttr_, attrCount_); }
    TMiddleXNode* Parent() const { return parent_; }

    int ChildCount() const { return childCount_; }
    // Walks the sibling chain: iterate with FirstChild and NextSibling instead.
    const TMiddleXNode& Children(int index) const;
    const TMiddleXNode* FirstChild() const { return firstChild_; }
    const TMiddleXNode* NextSibling() const { return next_; }
    int IndexOfChild(std::string_view name) const;
    const TMiddleXNode* FindChild(std::string_view name) const;

    bool ShortTags() const { return shortTags_; }
    void SetShortTags(bool value) { shortTags_ = value; }
    bool BuildChildren() const { return buildChildren_; }
    void SetBuildChildren(bool value) { buildChildren_ = value; }

    // Charges the trees that assigning a text builds to a read's budget (a root only).
    void SetReadBudget(TReadBudget* budget) { store_->SetBudget(budget); }

    // The text form of the element; assigning parses a text into this node.
    std::string XML() const;
    void SetXML(std::string_view text);
    // As SetXML, but the tree refers to the text instead of a copy of it: the text
    // must stay unchanged for as long as the tree is used.
    void SetXMLBorrowed(std::string_view text);
    // The content as text: the body, then the text form of every child.
    std::string StoredValue() const;
    // True when the node has neither children nor a body.
    bool IsEmptyElement() const { return childCount_ == 0 && body_.empty(); }
    // True when the parser found that the text form of this element and of every element
    // below it parses back to them: reading the subtree directly equals re-reading its text
    // form. An element that does not read back marks only itself and its ancestors.
    bool SubtreeRoundTrips() const { return !textFormDiffers_; }

private:
    friend class TTreeBuilder;

    TMiddleXNode& AddChild();
    void AddAttribute(std::string_view name, std::string_view value);
    void Reset();

    // What a walk over the children reads comes first: one cache line per node.
    std::string_view tag_;
    TMiddleXNode* next_ = nullptr;
    TMiddleXNode* firstChild_ = nullptr;
    std::string_view body_;
    int childCount_ = 0;
    TNodeStore* store_;
    std::unique_ptr<TNodeStore> ownStore_;
    TMiddleXNode* parent_ = nullptr;
    TMiddleXNode* lastChild_ = nullptr;
    uint32_t firstAttr_ = 0;
    uint32_t lastAttr_ = 0;
    int attrCount_ = 0;
    bool shortTags_ = true;
    bool buildChildren_ = true;
    bool textFormDiffers_ = false;  // somewhere in the subtree; see SubtreeRoundTrips
};

}  // namespace tresk
