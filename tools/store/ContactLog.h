// The calls of the installations, per licence, in the store's SQLite database (write-ahead
// log, so that a status query reads while the service writes). A call is handed to one
// writer thread, which commits the calls that arrived meanwhile together, so that the
// callers never wait for the disk. The database stays bounded: a message is cut at
// kMaxMessageBytes, and calls older than the time kept are removed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Sqlite.h"
#include "core/service/OutcomeText.h"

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
    // log: the session's outcome, when the message is an outcome line.
    std::optional<TOutcome> outcome;
};

// The last outcome a workstation reported, and how many of its sessions of the last
// seven days did not end well (an exit status other than 0, or failed entries).
struct TWorkstation {
    std::string licence;
    std::string workstation;
    std::string time;  // UTC, ISO 8601
    TOutcome last;
    int troubledLastWeek = 0;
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
    // Calls waiting for the writer at most; more are not recorded (and reported), so that a
    // disk that stalls cannot make the service's memory grow.
    static constexpr size_t kMaxPending = 50000;
    using TReport = std::function<void(const std::string& message)>;

    // keep: how long a call is kept; older ones go at the start and then once an hour.
    // report hears of calls that could not be written. Raises EStoreError when the
    // database cannot be opened.
    TContactLog(const std::string& file, std::chrono::hours keep, TReport report = {});
    // Writes what is still waiting.
    ~TContactLog();
    TContactLog(const TContactLog&) = delete;
    TContactLog& operator=(const TContactLog&) = delete;

    void Record(TContact contact);
    // Returns once every call recorded before is written (or reported as lost).
    void Flush();

private:
    void Write();
    void WriteBatch(const std::vector<TContact>& batch);
    void WriteOutcomeRow(const TContact& contact, const std::string& stamp);
    // Removes the calls from before now - keep.
    void Prune(std::time_t now);

    TSqliteDatabase db_;
    std::chrono::hours keep_;
    std::time_t nextPrune_ = 0;  // the writer's alone, as are db_ and insert_ after start
    std::unique_ptr<TSqliteStatement> insert_;
    std::unique_ptr<TSqliteStatement> insertOutcome_;
    TReport report_;
    std::mutex mutex_;
    std::condition_variable wake_;     // the writer: calls are waiting
    std::condition_variable written_;  // Flush: a transaction ended
    std::vector<TContact> pending_;
    uint64_t queued_ = 0;   // calls handed in so far
    uint64_t settled_ = 0;  // of those, how many are written or lost
    uint64_t dropped_ = 0;  // not taken since the last report: the queue was full
    bool stopping_ = false;
    std::thread writer_;
};

// The text cut after at most limit bytes, before a UTF-8 character that would not fit
// whole, and marked as cut: "...(cut, 964000 bytes in all)".
std::string CutText(const std::string& text, size_t limit);

// Read-only: every licence that called, in licence order. Empty when there is no database.
std::vector<TLicenceContact> ReadContacts(const std::string& file);
// Read-only: every workstation that reported an outcome, by licence and name; now: the
// time the last week is counted back from.
std::vector<TWorkstation> ReadWorkstations(const std::string& file, std::time_t now);

}  // namespace tresk::store
