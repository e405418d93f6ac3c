// The publisher's statement of one release: what it installs (path, size, SHA-256, flags),
// deletes and runs, as a canonical text that a key signs and every updater reads alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace tresk {

class EStatementError : public Exception {
public:
    explicit EStatementError(const std::string& message) : Exception(message, "EStatementError") {}
};

struct TSignedChange {
    std::string area;  // "program", "data" or "database"
    std::string path;  // "/"-separated inside the area
    int64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    uint16_t flags = 0;  // TFileFlags bits
    bool operator==(const TSignedChange&) const = default;
};

struct TSignedDeletion {
    std::string area;
    std::string path;
    bool operator==(const TSignedDeletion&) const = default;
};

struct TSignedScript {
    std::string name;
    int64_t size = 0;
    std::string sha256;
    bool operator==(const TSignedScript&) const = default;
};

// Version 1 statements stand alone; version 2 ones name the store they belong to and the
// release before them, so that an answer cannot leave a release out or bring another
// product's. Updaters with a pinned key take version 2 only.
constexpr int kStatementVersion = 2;

struct TReleaseStatement {
    int version = kStatementVersion;
    std::string store;  // the store's id, fixed at its first release (version 2)
    int32_t index = 0;
    int32_t previous = 0;    // the release before this one in its store; 0: the first (version 2)
    std::string activation;  // YYYYMMDD or YYYYMMDDHHNNSS, as the definitions carry it
    std::string published;   // YYYYMMDDHHNNSS (UTC)
    std::string expires;     // YYYYMMDDHHNNSS (UTC); empty: never
    std::vector<TSignedChange> changes;
    std::vector<TSignedDeletion> deletions;
    std::vector<TSignedScript> scripts;
    bool operator==(const TReleaseStatement&) const = default;
};

// A release may lie at most this far above the one before it: a statement that jumps
// further would leave the store, and every workstation that took it, unable to go on.
constexpr int32_t kDefaultMaxIndexJump = 1000;

// At most this many bytes and lines are read: a statement is data from the network.
constexpr size_t kMaxStatementBytes = size_t{32} << 20;
constexpr size_t kMaxStatementLines = 400'000;

// Letters, digits, "-" and "." only, 1 to 64 of them: a store's id.
bool IsStoreId(std::string_view id);

// The canonical text: one field or entry a line, "\n" line ends, entries in the order
// given. Raises EStatementError for a value the text cannot carry (a line break or other
// control character in a path, an area or hash of the wrong form).
std::string WriteStatement(const TReleaseStatement& statement);
// Reads exactly what WriteStatement writes; anything else raises EStatementError naming
// the line.
TReleaseStatement ReadStatement(std::string_view text);

}  // namespace tresk
