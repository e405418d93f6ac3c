// tresk-service status: the installations that called, as the store recorded them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "store/ContactLog.h"

namespace tresk::service {

// The INDEX and UP TO DATE columns of an installation. INDEX is the index its last getAppEx
// asked with, or "K..M" when the answer offered releases up to M: it is at K, or at M once
// that session succeeded. UP TO DATE: "yes", "no", or "offered" when M is the newest
// active release (newest: none when no release is active).
struct TFleetLine {
    std::string index;
    std::string upToDate;
};
TFleetLine FleetLine(const store::TLicenceContact& contact, std::optional<int32_t> newest);

// Prints one line per licence: last contact, its index (FleetLine), whether that is the
// newest active release, and its helpdesk reports; then, when workstations reported how
// their sessions ended, one line per workstation. Raises on an unreadable store.
// database: as ReadFleetStatus takes it.
void PrintStatus(const std::string& store, std::FILE* out, const std::string& database = {});

}  // namespace tresk::service
