// The update variables: the built-in folders of this installation added to a definition
// set, and the $NAME$ placeholders in variable values and file entries replaced.
#pragma once

#include <string>
#include <string_view>

#include "core/definitions/u_UpdateDef.h"

namespace tresk {

// A built-in folder's name (any letter case): with a pinned key an answer may not define one.
bool IsSystemVariableName(std::string_view name);
// Adds each built-in folder variable that the list does not hold yet (any letter case).
void AddSystemVariables(TVariableCollection& list);
// Replaces every $NAME$ of the list's variables, in list order, without regard to case.
std::string ExpandVariables(const std::string& text, const TVariableCollection& list);
// One pass in list order: a value sees the earlier values already expanded.
void ExpandVariableValues(TVariableCollection& list);
// DestinationDir (trimmed, expanded, "/" as delimiter, a trailing "/") and SourceURL
// (trimmed, expanded).
void ExpandFileItem(const TVariableCollection& list, TFileItem& entry);

}  // namespace tresk
