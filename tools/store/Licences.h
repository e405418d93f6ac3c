// The licence list of a store: which licences the service serves, each for one
// application prefix.
//
//   # licence   prefix
//   ZRT-1234-A  ZRT
//   KLM-0042-B  KLM
//
// One licence and its prefix per line, separated by blanks; "#" starts a comment line.
// Both compare without regard to letter case. Without the file every licence is served.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tresk::store {

struct TLicenceList {
    std::map<std::string, std::string> prefixByLicence;  // upper-cased licence → prefix
};

// Raises EStoreError naming origin and line for a line that is not a licence and a prefix.
TLicenceList ParseLicenceList(const std::string& text, const std::string& origin);

// The Dutch text of the refusal, or nullopt when the licence is served. Without a prefix
// (a call that sends none) only whether the licence is known counts.
std::optional<std::string> LicenceRefusal(const TLicenceList& list, const std::string& licence,
                                          const std::optional<std::string>& prefix);

}  // namespace tresk::store
