// A release as the publisher's signed statement says it: what the updater holds every
// entry of an answer against when a key is pinned.
#pragma once

#include <string>

#include "Release.h"
#include "core/trust/ReleaseStatement.h"
#include "core/trust/Signature.h"

namespace tresk::store {

// expires: YYYYMMDDHHNNSS or empty (never).
TReleaseStatement StatementOf(const TRelease& release, const std::string& expires);
// The statement's text with the key's signature line.
std::string SignRelease(const TRelease& release, const std::string& expires, const TSecretKey& key);

}  // namespace tresk::store
