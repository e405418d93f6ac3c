// The calls of the installations, per licence, in the store's SQLite database (write-ahead
// log, so that a status query reads while the service writes). The database stays
// bounded: a message is cut at kMaxMessageBytes, and calls older than the time kept are
// removed.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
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
    // getAppEx: the index of the newest release the answer held, when it held one; the
    // installation leaves the index it asked with for this one once its session succeeds.
    std::optional<int32_t> offered;
};

struct TLicenceContact {
    std::string licence;
    std::string lastContact;               // UTC, ISO 8601
    std::optional<int32_t> reportedIndex;  // of its last getAppEx
    std::optional<int32_t> offeredIndex;   // what that call's answer raised it to
};

// Creates the database on first use. One writer object per process; calls may come
// from any thread.
class TContactLog {
public:
    static constexpr size_t kMaxMessageBytes = 4096;

    // keep: how long a call is kept; older ones go at the start and then once an hour.
    TContactLog(const std::string& file, std::chrono::hours keep);
    void Record(const TContact& contact);

private:
    // Removes the calls from before now - keep.
    void Prune(std::time_t now);

    std::mutex mutex_;
    TSqliteDatabase db_;
    std::chrono::hours keep_;
    std::time_t nextPrune_ = 0;
};

// The text cut after at most limit bytes, before a UTF-8 character that would not fit
// whole, and marked as cut: "...(cut, 964000 bytes in all)".
std::string CutText(const std::string& text, size_t limit);

// Read-only: every licence that called, in licence order. Empty when there is no database.
std::vector<TLicenceContact> ReadContacts(const std::string& file);

}  // namespace tresk::store
