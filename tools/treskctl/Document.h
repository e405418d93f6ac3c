// A definitions document read as the updater reads one: a file or standard input, within
// the size the service may send, decoded, loaded by the updater's own reader.
#pragma once

#include <string>

#include "core/definitions/u_UpdateDef.h"

namespace treskctl {

// file is a path or "-" for standard input. Values the reader could not set are printed as
// warnings on standard error; an unreadable or broken document raises.
void LoadDocument(const std::string& file, tresk::TUpdateDefinities& definitions);

}  // namespace treskctl
