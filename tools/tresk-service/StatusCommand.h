// tresk-service status: the installations that called, as the store recorded them.
#pragma once

#include <cstdio>
#include <string>

namespace tresk::service {

// Prints one line per licence: last contact, the index it reported, whether that is the
// newest active release, and its helpdesk reports. Raises on an unreadable store.
void PrintStatus(const std::string& store, std::FILE* out);

}  // namespace tresk::service
