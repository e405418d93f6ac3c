// Making a release: from a source folder holding the installation as of the release to a
// release in the store, visible all at once or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Release.h"
#include "core/trust/Signature.h"

namespace tresk::store {

// The manifest's name inside a source folder.
constexpr const char* kManifestName = "manifest.txt";

struct TPublishRequest {
    std::string source;  // program/, data/, database/ and the optional manifest
    std::string store;
    std::optional<int32_t> index;  // default: the last index + 1
    std::string activate;          // YYYYMMDD; default: the day of publishing
    std::string description;
    std::string now;  // YYYYMMDDHHNNSS, local time of publishing
    // Signs the release (release.sig beside its record). A store that holds a signed
    // release takes only signed ones.
    std::optional<TSecretKey> signingKey;
    std::string expires;  // YYYYMMDDHHNNSS the statement stops counting; empty: never
};

// The published release. Raises EStoreError for every refusal (and for a failed copy);
// the store then holds no trace of it. Publishers of one store take turns.
TRelease Publish(const TPublishRequest& request);

}  // namespace tresk::store
