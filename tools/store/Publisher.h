// Making a release: from a source folder holding the installation as of the release to a
// release in the store, visible all at once or not at all. The plan decides what the
// release holds; the commit copies exactly the files the plan compared, or nothing.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Release.h"
#include "core/trust/ReleaseStatement.h"
#include "core/trust/Signature.h"
#include "platform/Transfer.h"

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
    // The signed text by which an earlier key names the signing key as its successor
    // (treskctl keygen --successor-of); empty: none. Needed when the key is new to a store
    // of signed releases, so that workstations pinning the earlier key follow.
    std::string succession;
    // How far above the last release the new one may lie: workstations refuse a larger
    // jump, and an index too high leaves the store no room to go on.
    int32_t maxIndexJump = kDefaultMaxIndexJump;
    // The largest answer an updater takes: a release that would make the answer for a new
    // installation larger is refused, since no updater could read it.
    uint64_t maxAnswerBytes = platform::TransferLimits{}.maxBodyBytes;
};

// A file of the source as the plan saw it: one that differs at the commit (another file
// put in its place, or written since) is not published.
struct TSourceFile {
    std::string path;  // below the source folder
    uint64_t device = 0;
    uint64_t fileNumber = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
};

// A release as planned, with the store locked for it until the plan is dropped.
struct TPublishPlan {
    std::string store;
    std::string source;
    TRelease release;  // the sizes and hashes of what it stores come from the commit
    // The source of each stored file, by its path below the release's files/ folder.
    std::map<std::string, TSourceFile> sources;
    std::shared_ptr<const void> lock;
    std::optional<TSecretKey> signingKey;
    std::string expires;
    std::string succession;  // kept with the release: its key is new to the store
    std::string storeId;     // what a signed statement names as its store
    int32_t previous = 0;    // the release before it, 0 for the store's first
};

// Raises EStoreError for every refusal; the store is left as it was.
TPublishPlan PlanRelease(const TPublishRequest& request);
// Copies the planned files and makes the release visible. Raises EStoreError when a source
// file is no longer the one planned or a copy fails; the store then holds no trace of it.
TRelease CommitRelease(const TPublishPlan& plan);

// Both. Publishers of one store take turns.
TRelease Publish(const TPublishRequest& request);

}  // namespace tresk::store
