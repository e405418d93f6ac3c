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

// True when the element's own part of its text form reads back to it: a name, names and
// attribute values without quotes or white space, not both a body and children, and no
// "/" where it changes the kind of tag ("<a/b />" opens an element, "<ab/>" is empty).
bool ElementTextFormRoundTrips(const TMiddleXNode& node);
// True when parsing the text form of the node gives the same tree again: every element
// of the subtree reads back. Reading such a subtree directly equals re-reading its text form.
bool TextFormRoundTrips(const TMiddleXNode& node);

}  // namespace tresk
