// The canonical form of an object as a definitions document: the form publishers and
// the reference service write and support tools print. The updater never writes one.
#pragma once

#include <string>
#include <string_view>

#include "core/definitions/QuickRTTI_Objects.h"

namespace tresk {

// The element is named elementName, or when that is empty by the object's own name:
// a named component's name, otherwise the class name without its first letter.
std::string WriteCanonical(const TPersistent& object, std::string_view elementName = {});

}  // namespace tresk
