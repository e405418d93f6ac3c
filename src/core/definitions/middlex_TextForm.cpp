/*
 * Writes a node's text form and measures it. The same templated appenders write into a std::string
 * or into SizeCounter, which only adds up lengths, so TextFormSize and StoredValueSize give the
 * lengths of what XML and StoredValue would build without allocating them. Walk visits a subtree
 * without recursion through parent and sibling pointers. AppendOpening writes an element's start,
 * or its whole form when it is empty, on the way in; AppendClosing writes its end tag on the way
 * out. ElementTextFormRoundTrips judges one element and TextFormRoundTrips combines it over the
 * subtree.
 */
#include "core/definitions/middlex_TextForm.h"

#include <unordered_map>

#include "core/definitions/middlex_Text.h"
#include "platform/Text.h"

namespace tresk {

namespace {

// Takes the text form's pieces and only counts them.
struct SizeCounter {
    size_t size = 0;
    // It returns itself so the chained append calls in the templates compile just as they do for
    // std::string.
    SizeCounter& append(std::string_view piece) {
        size += piece.size();
        return *this;
    }
};

// A repeated attribute name repeats the first value, as the lookup by name does.
template <typename Out>
void AppendAttributePart(const TAttributeList& attributes, Out& out) {
    // Up to eight attributes, each Values call walks the chain, which is at most 64 comparisons.
    // Beyond that, a map keyed by the upper-cased name keeps the first value seen. For example,
    // a="1" A="2" is written as a="1" A="1".
    constexpr int kLinearLookupLimit = 8;
    if (attributes.Count() <= kLinearLookupLimit) {
        attributes.ForEach([&](const TAttribute& a) {
            out.append(" ").append(a.name).append("=\"");
            out.append(attributes.Values(a.name)).append("\"");
        });
        return;
    }
    std::unordered_map<std::string, std::string_view> first;
    attributes.ForEach([&](const TAttribute& a) {
        auto [it, inserted] = first.try_emplace(platform::UpperCase(a.name), a.value);
        out.append(" ").append(a.name).append("=\"").append(it->second).append("\"");
    });
}

template <typename Out>
void AppendOpening(const TMiddleXNode& node, Out& out) {
    // Here the body follows the opening tag, and Walk adds the children and the closing tag. An
    // empty element gets its whole form here: with short tags, tag x and k=v give <x k="v" />,
    // while a blank tag writes nothing.
    if (!node.IsEmptyElement()) {
        out.append("<").append(node.Tag());
        AppendAttributePart(node.Properties(), out);
        out.append(">").append(node.Body());
    } else if (node.ShortTags()) {
        if (middlex::IsBlank(node.Tag())) return;
        out.append("<").append(node.Tag());
        AppendAttributePart(node.Properties(), out);
        out.append(" />\r\n");
    } else {
        out.append("<").append(node.Tag());
        AppendAttributePart(node.Properties(), out);
        out.append("></").append(node.Tag()).append(">\r\n");
    }
}

template <typename Out>
void AppendClosing(const TMiddleXNode& node, Out& out) {
    out.append("</").append(node.Tag()).append(">\r\n");
}

// Visits the subtree in document order without recursion: enter(node) on the way down,
// leave(node) after the node's children, for nodes that have content.
template <typename Enter, typename Leave>
void Walk(const TMiddleXNode& top, Enter enter, Leave leave) {
    const TMiddleXNode* node = &top;
    for (;;) {
        enter(*node);
        if (node->FirstChild()) {
            node = node->FirstChild();
            continue;
        }
        // A leaf with a body closes here. An empty leaf already wrote its whole form on entry and
        // is not left.
        if (!node->IsEmptyElement()) leave(*node);
        // Each parent reached while climbing has children, so it is never empty and always gets
        // its closing tag. For example, a with an empty child b and a child c with body t gives
        // <a><b />, then <c>t</c>, then </a>.
        while (node != &top && !node->NextSibling()) {
            node = node->Parent();
            leave(*node);
        }
        // A top without children ends here after its first visit.
        if (node == &top) return;
        node = node->NextSibling();
    }
}

template <typename Out>
void AppendTextFormTo(const TMiddleXNode& node, Out& out) {
    Walk(
        node, [&](const TMiddleXNode& n) { AppendOpening(n, out); },
        [&](const TMiddleXNode& n) { AppendClosing(n, out); });
}

}  // namespace

void AppendTextForm(const TMiddleXNode& node, std::string& out) {
    AppendTextFormTo(node, out);
}

size_t TextFormSize(const TMiddleXNode& node) {
    SizeCounter counter;
    AppendTextFormTo(node, counter);
    return counter.size;
}

size_t StoredValueSize(const TMiddleXNode& node) {
    // This mirrors StoredValue below, so both lengths agree.
    if (node.IsEmptyElement()) return 0;
    SizeCounter counter;
    counter.append(node.Body());
    for (const TMiddleXNode* child = node.FirstChild(); child; child = child->NextSibling()) {
        AppendTextFormTo(*child, counter);
    }
    return counter.size;
}

bool ElementTextFormRoundTrips(const TMiddleXNode& node) {
    const std::string_view tag = node.Tag();
    // The tree builder skips tags beginning with "?", and it carries text that stands before a
    // child tag into that child's body. So a '?' tag, or a body together with children, does not
    // read back.
    if (tag.empty() || tag.front() == '?' || middlex::HasUnreadableCharacters(tag) ||
        (node.ChildCount() > 0 && !node.Body().empty())) {
        return false;
    }
    bool readable = true;
    bool slash = tag.find('/') != std::string_view::npos;
    node.Properties().ForEach([&](const TAttribute& a) {
        if (middlex::HasUnreadableCharacters(a.name) || middlex::HasUnreadableCharacters(a.value))
            readable = false;
        if (a.name.find('/') != std::string_view::npos ||
            a.value.find('/') != std::string_view::npos)
            slash = true;
    });
    if (!readable) return false;
    // "<tag attributes />" is an empty-element tag only when its first "/" is the last one.
    if (node.IsEmptyElement() && node.ShortTags()) return !slash;
    // "<tag>" is an opening tag unless it ends in "/"; with attributes it ends in a quote.
    return node.Properties().Count() > 0 || tag.back() != '/';
}

bool TextFormRoundTrips(const TMiddleXNode& node) {
    bool safe = true;
    // Once safe is false the && skips further checks, but the walk still visits every node.
    Walk(
        node, [&](const TMiddleXNode& n) { safe = safe && ElementTextFormRoundTrips(n); },
        [](const TMiddleXNode&) {});
    return safe;
}

std::string TMiddleXNode::XML() const {
    std::string out;
    AppendTextForm(*this, out);
    return out;
}

std::string TMiddleXNode::StoredValue() const {
    if (IsEmptyElement()) return {};
    std::string out(body_);
    for (const TMiddleXNode* child = firstChild_; child; child = child->next_) {
        AppendTextForm(*child, out);
    }
    return out;
}

}  // namespace tresk
