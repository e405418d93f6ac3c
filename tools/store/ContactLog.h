// The calls of the installations, per licence, in the fleet database. A call is handed to
// one writer thread, which commits the calls that arrived meanwhile together, so that the
// callers never wait for the disk or the database server; while the server cannot be
// reached, the calls wait for it (up to kMaxPending). The database stays bounded: a
// message is cut at kMaxMessageBytes, and calls older than the time kept are removed.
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

#include "FleetDatabase.h"

namespace tresk::store {

// One writer object per process and database; calls may come from any thread.
class TContactLog {
public:
    static constexpr size_t kMaxMessageBytes = 4096;
    // Calls waiting for the writer at most; more are not recorded (and reported), so that a
    // disk that stalls cannot make the service's memory grow.
    static constexpr size_t kMaxPending = 50000;
    using TReport = std::function<void(const std::string& message)>;

    // keep: how long a call is kept; older ones go at the start and then once an hour.
    // report hears of calls that could not be written, and of a database server that went
    // away and came back. The writer thread alone uses the database from now on.
    TContactLog(std::unique_ptr<TFleetDatabase> database, std::chrono::hours keep,
                TReport report = {});
    // The store's SQLite file, made when missing; raises EStoreError when it cannot be.
    TContactLog(const std::string& file, std::chrono::hours keep, TReport report = {});
    // Writes what is still waiting.
    ~TContactLog();
    TContactLog(const TContactLog&) = delete;
    TContactLog& operator=(const TContactLog&) = delete;

    void Record(TContact contact);
    // Records the call and returns once it is written (or reported as lost), or after
    // patience: for a call whose loss would show, such as a session's outcome when the
    // service dies right after answering it.
    void RecordAndWait(TContact contact, std::chrono::milliseconds patience);
    // Returns once every call recorded before is written (or reported as lost).
    void Flush();

private:
    // The call's number among those handed in; 0 when the queue is full.
    uint64_t Enqueue(TContact contact);
    void Write();
    // Writes the batch, pruning first when it is time; false when the database server is
    // away and the batch is to be tried again.
    bool WriteBatch(const std::vector<TContact>& batch, bool lastTry);
    // Waits before the next try while the server is away; false when stopping meanwhile.
    bool PauseBeforeRetry(std::chrono::milliseconds pause);

    std::unique_ptr<TFleetDatabase> db_;  // the writer's alone, as is everything up to report_
    std::chrono::hours keep_;
    std::time_t nextPrune_ = 0;
    bool away_ = false;  // the last try found the database server away
    TReport report_;
    std::mutex mutex_;
    std::condition_variable wake_;     // the writer: calls are waiting
    std::condition_variable written_;  // Flush: a transaction ended
    std::vector<TContact> pending_;
    uint64_t queued_ = 0;   // calls handed in so far
    uint64_t settled_ = 0;  // of those, how many are written or lost
    uint64_t dropped_ = 0;  // not taken since the last report: the queue was full
    size_t held_ = 0;       // taken by the writer and not yet written
    bool stopping_ = false;
    std::thread writer_;
};

// The text cut after at most limit bytes, before a UTF-8 character that would not fit
// whole, and marked as cut: "...(cut, 964000 bytes in all)".
std::string CutText(const std::string& text, size_t limit);

// Read-only, from a store's SQLite file: every licence that called, in licence order, and
// every workstation that reported an outcome. Empty when there is no file.
std::vector<TLicenceContact> ReadContacts(const std::string& file);
std::vector<TWorkstation> ReadWorkstations(const std::string& file, std::time_t now);

}  // namespace tresk::store
