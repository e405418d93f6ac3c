// The text form of a node: what reading TMiddleXNode.XML gives, built without escaping
// and without recursion, so a tree of any depth can be written.
#pragma once

#include <string>

#include "core/definitions/middlex_Node.h"

namespace tresk {

void AppendTextForm(const TMiddleXNode& node, std::string& out);
// Lengths of the text form and of the stored value, found without building them: with
// repeated attribute names a text form can be far longer than the parsed text.
size_t TextFormSize(const TMiddleXNode& node);
size_t StoredValueSize(const TMiddleXNode& node);

// True when parsing the text form of the node gives the same tree again: named elements
// whose names and attributes hold no "/", quote or white space, and no element with both
// a body and children. Reading such a subtree directly equals re-reading its text form.
bool TextFormRoundTrips(const TMiddleXNode& node);

}  // namespace tresk
