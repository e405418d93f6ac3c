// The licence list of a store: which licences the service serves, each for one
// application prefix.
//
//   # licence   prefix
//   ZRT-1234-A  ZRT
//   KLM-0042-B  KLM
//
// One licence and its prefix per line, separated by blanks; "#" starts a comment line.
// Both compare without regard to letter case. Without the file every licence is served.
// A licence is kept and compared in its normal form (NormalLicence).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tresk::store {

struct TLicenceList {
    std::map<std::string, std::string> prefixByLicence;  // upper-cased licence → prefix
};

// The licence as the store keeps it: without surrounding blanks, in upper case, so that
// " zrt-1234-a " is ZRT-1234-A. nullopt for a text that can be no licence: longer than
// kMaxLicenceBytes, or holding a control character (a licence ends up in file names, logs
// and on terminals).
constexpr size_t kMaxLicenceBytes = 100;
std::optional<std::string> NormalLicence(const std::string& text);

// Raises EStoreError naming origin and line for a line that is not a licence and a prefix.
TLicenceList ParseLicenceList(const std::string& text, const std::string& origin);

// The Dutch text of the refusal, or nullopt when the licence (in its normal form) is
// served. Without a prefix (a call that sends none) only whether the licence is known
// counts.
std::optional<std::string> LicenceRefusal(const TLicenceList& list, const std::string& licence,
                                          const std::optional<std::string>& prefix);

}  // namespace tresk::store
