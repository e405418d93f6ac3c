// A release as the publisher's signed statement says it: what the updater holds every
// entry of an answer against when a key is pinned.
#pragma once

#include <string>

#include "Release.h"
#include "core/trust/ReleaseStatement.h"
#include "core/trust/Signature.h"

namespace tresk::store {

// expires: YYYYMMDDHHNNSS or empty (never); store: the store's id; previous: the index of
// the release before it in the store, 0 for the first.
TReleaseStatement StatementOf(const TRelease& release, const std::string& expires,
                              const std::string& store, int32_t previous);
// The statement's text with the key's signature line.
std::string SignRelease(const TRelease& release, const std::string& expires,
                        const std::string& store, int32_t previous, const TSecretKey& key);

// The store's id (store.id), fixed at its first signed release: made now when create is
// true and there is none. Raises EStoreError for an unreadable or malformed one, and when
// there is none and create is false.
std::string StoreId(const std::string& storeRoot, bool create);

}  // namespace tresk::store
