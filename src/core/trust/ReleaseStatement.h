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

struct TReleaseStatement {
    int32_t index = 0;
    std::string activation;  // YYYYMMDD or YYYYMMDDHHNNSS, as the definitions carry it
    std::string published;   // YYYYMMDDHHNNSS (UTC)
    std::string expires;     // YYYYMMDDHHNNSS (UTC); empty: never
    std::vector<TSignedChange> changes;
    std::vector<TSignedDeletion> deletions;
    std::vector<TSignedScript> scripts;
    bool operator==(const TReleaseStatement&) const = default;
};

// At most this many bytes and lines are read: a statement is data from the network.
constexpr size_t kMaxStatementBytes = size_t{32} << 20;
constexpr size_t kMaxStatementLines = 400'000;

// The canonical text: one field or entry a line, "\n" line ends, entries in the order
// given. Raises EStatementError for a value the text cannot carry (a line break or other
// control character in a path, an area or hash of the wrong form).
std::string WriteStatement(const TReleaseStatement& statement);
// Reads exactly what WriteStatement writes; anything else raises EStatementError naming
// the line.
TReleaseStatement ReadStatement(std::string_view text);

}  // namespace tresk
