// The process-wide class registry: from a class name to the class, so the reader can
// create collection items and owned components from the names a document gives.
#pragma once

#include <string_view>

#include "core/definitions/QuickRTTI_Types.h"

namespace tresk {

class TClassRegistry {
public:
    // Registering a class twice keeps the first registration.
    static void RegisterClass(const TClassInfo& info);
    // Names are compared without regard to case; nullptr when none matches.
    static const TClassInfo* FindClass(std::string_view name);
};

}  // namespace tresk
