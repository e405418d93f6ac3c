// The calls of the installations, per licence, in the store's SQLite database (write-ahead
// log, so that a status query reads while the service writes).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Sqlite.h"

namespace tresk::store {

struct TContact {
    std::string licence;
    std::string prefix;
    std::string operation;         // initEx, getAppEx, log
    std::string remote;            // the caller's address
    std::optional<int32_t> index;  // the index it asked with (getAppEx) or sent (initEx)
    std::string message;           // log's text
};

struct TLicenceContact {
    std::string licence;
    std::string lastContact;               // UTC, ISO 8601
    std::optional<int32_t> reportedIndex;  // of its last getAppEx
};

// Creates the database on first use. One writer object per process; calls may come
// from any thread.
class TContactLog {
public:
    explicit TContactLog(const std::string& file);
    void Record(const TContact& contact);

private:
    std::mutex mutex_;
    TSqliteDatabase db_;
};

// Read-only: every licence that called, in licence order. Empty when there is no database.
std::vector<TLicenceContact> ReadContacts(const std::string& file);

}  // namespace tresk::store
