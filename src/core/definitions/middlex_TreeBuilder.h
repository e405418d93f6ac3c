// Builds the node tree of a text from its primitives. Closing tags are not matched
// against opening tags: malformed text gives a different tree, never an error.
#pragma once

#include <string_view>
#include <vector>

#include "core/definitions/middlex_Node.h"
#include "core/definitions/middlex_Tokenizer.h"

namespace tresk {

class TTreeBuilder {
public:
    explicit TTreeBuilder(TMiddleXNode& root) : root_(root), current_(&root) {}

    // The text must outlive the tree (it is kept in the tree's store).
    void Build(std::string_view text);

private:
    void OnTag(std::string_view tag);
    void OnEmptyElement(std::string_view tag);
    void OnClosingTag();
    void OnOpeningTag(std::string_view tag);
    void ReadNameAndAttributes(TMiddleXNode& node, std::string_view tag);
    std::string_view TakeBody();
    void CheckRoundTrip(TMiddleXNode& node, std::string_view name);
    TMiddleXNode& AddChildTo(TMiddleXNode& parent);
    void MarkSubtreesThatDoNotRoundTrip();

    TMiddleXNode& root_;
    TMiddleXNode* current_;
    // Data primitives since the accumulator was last cleared, from the first one that is
    // not blank on (leading blank pieces cannot survive the trim).
    std::vector<std::string_view> pieces_;
    // Elements with something unusual (no name, odd characters, body and children): once
    // the tree is complete, those whose text form does not read back mark their subtree.
    std::vector<TMiddleXNode*> suspects_;
};

}  // namespace tresk
