/*
 * Implements TContactLog together with CutText and two read-only readers. Callers queue calls
 * under mutex_, and each call gets the next number from queued_. The writer thread, started in the
 * constructor, moves the queue into a batch and writes it outside the lock. On success, or once
 * failure is reported, it sets settled_ to the number captured when it took the batch and wakes
 * everyone waiting on written_; Flush and RecordAndWait wait for settled_ to reach their number.
 * While the server is unreachable the batch is kept and retried after pauses of 100, 200, 400,
 * 800, 1600 ms and then 2000 ms each time. The destructor sets stopping_, which gives the writer
 * one last try before the thread ends.
 */
#include "ContactLog.h"

#include <algorithm>
#include <utility>

#include "SqliteFleetDatabase.h"
#include "StoreError.h"

namespace tresk::store {

namespace {

// While the database server is away the writer tries again after these pauses, doubling.
constexpr std::chrono::milliseconds kFirstPause{100};
constexpr std::chrono::milliseconds kLongestPause{2000};

}  // namespace

TContactLog::TContactLog(std::unique_ptr<TFleetDatabase> database, std::chrono::hours keep,
                         TReport report)
    : db_(std::move(database)), keep_(keep), report_(std::move(report)) {
    // The thread is started in the body, once every member is initialised, because Write uses them
    // at once.
    writer_ = std::thread([this] { Write(); });
}

TContactLog::TContactLog(const std::string& file, std::chrono::hours keep, TReport report)
    : TContactLog(std::make_unique<TSqliteFleetDatabase>(file, false), keep, std::move(report)) {}

TContactLog::~TContactLog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stopping_ is set under the lock, so the writer's wait predicate cannot miss it between
        // its check and its sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void TContactLog::Record(TContact contact) {
    Enqueue(std::move(contact));
}

void TContactLog::RecordAndWait(TContact contact, std::chrono::milliseconds patience) {
    const uint64_t number = Enqueue(std::move(contact));
    // 0 means the call was dropped, so there is nothing to wait for.
    if (number == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns after patience even when the call is still unsettled.
    written_.wait_for(lock, patience, [&] { return settled_ >= number; });
}

uint64_t TContactLog::Enqueue(TContact contact) {
    // Cut before it waits: the queue holds at most kMaxPending small calls.
    contact.message = CutText(contact.message, kMaxMessageBytes);
    std::lock_guard<std::mutex> lock(mutex_);
    // held_ counts the batch kept through an outage, so with 49,990 held and 10 pending the next
    // call is dropped.
    if (pending_.size() + held_ >= kMaxPending) {
        ++dropped_;
        return 0;
    }
    pending_.push_back(std::move(contact));
    wake_.notify_one();
    // Numbering starts at 1, which leaves 0 for a dropped call.
    return ++queued_;
}

void TContactLog::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only calls queued before now count, so calls that arrive later do not lengthen this wait;
    // with nothing queued it returns at once.
    const uint64_t upTo = queued_;
    written_.wait(lock, [&] { return settled_ >= upTo; });
}

void TContactLog::Write() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<TContact> batch;  // kept from try to try while the server is away
    std::chrono::milliseconds pause = kFirstPause;
    for (;;) {
        // Wakes for new calls, for a kept batch that needs a retry, or for stopping.
        wake_.wait(lock, [&] { return !pending_.empty() || !batch.empty() || stopping_; });
        // The thread returns only when nothing is left; if stopping finds calls waiting, it makes
        // one more try first.
        if (pending_.empty() && batch.empty()) return;
        // New calls go after the kept batch, so they are written in the order they were handed in.
        std::move(pending_.begin(), pending_.end(), std::back_inserter(batch));
        pending_.clear();
        held_ = batch.size();
        // pending_ is emptied under the same lock, so every call numbered up to upTo is in this
        // batch.
        const uint64_t upTo = queued_;
        const uint64_t dropped = std::exchange(dropped_, 0);
        const bool lastTry = stopping_;
        lock.unlock();
        if (report_ && dropped > 0)
            report_(std::to_string(dropped) + " calls not recorded: too many were waiting");
        if (!WriteBatch(batch, lastTry)) {
            // The pause doubles only when it ran its full length; when stopping cuts it short, the
            // next round is the last try.
            if (PauseBeforeRetry(pause)) pause = std::min(pause * 2, kLongestPause);
            lock.lock();
            continue;
        }
        pause = kFirstPause;
        batch.clear();
        lock.lock();
        held_ = 0;
        // This covers calls that were written and calls whose loss was reported, because
        // WriteBatch returns true for both.
        settled_ = upTo;
        written_.notify_all();
    }
}

bool TContactLog::WriteBatch(const std::vector<TContact>& batch, bool lastTry) {
    const std::string count = std::to_string(batch.size());
    try {
        const std::time_t now = std::time(nullptr);
        // nextPrune_ starts at 0, so the first write prunes; after that it prunes once an hour.
        if (now >= nextPrune_) {
            const auto keep = std::chrono::duration_cast<std::chrono::seconds>(keep_).count();
            // For keep = 720 h, calls older than now minus 2,592,000 s are removed.
            db_->PruneBefore(now - static_cast<std::time_t>(keep));
            nextPrune_ = now + 3600;
        }
        db_->WriteContacts(batch, now);
        // "Back" is reported only for the first success after an outage.
        if (away_ && report_) report_("the database is back: " + count + " waiting calls recorded");
        away_ = false;
        return true;
    } catch (const EDatabaseUnreachable& e) {
        // The outage is reported once, on its first failure, not on every retry.
        if (!away_ && report_) report_(e.Message() + "; the calls wait until it is back");
        away_ = true;
        // Before the last try the batch is kept for a retry; on the last try its loss is reported
        // and the batch is settled.
        if (!lastTry) return false;
        if (report_) report_("cannot record " + count + " calls: " + e.Message());
    } catch (const std::exception& e) {
        // Any other failure is reported as lost and not retried.
        if (report_) report_("cannot record " + count + " calls: " + e.what());
    }
    return true;
}

bool TContactLog::PauseBeforeRetry(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for with a predicate returns true when stopping_ became true, so this returns false
    // exactly when stopping cut the pause short.
    return !wake_.wait_for(lock, pause, [&] { return stopping_; });
}

std::string CutText(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...(cut, " + std::to_string(text.size()) + " bytes in all)";
}

std::vector<TLicenceContact> ReadContacts(const std::string& file) {
    // Each call opens the file on its own; the second argument true opens it read-only, unlike the
    // writer's false.
    return TSqliteFleetDatabase(file, true).ReadContacts();
}

std::vector<TWorkstation> ReadWorkstations(const std::string& file, std::time_t now) {
    return TSqliteFleetDatabase(file, true).ReadWorkstations(now);
}

}  // namespace tresk::store
