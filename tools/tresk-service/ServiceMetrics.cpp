/*
 * Counts answered requests for /metrics. Answered updates the request counts, duration histograms
 * and byte total under one mutex. The contact and database-error counters are atomics, so the
 * contact log can bump them without that lock. Text renders everything in the Prometheus text
 * format, with operations in the maps' sorted order.
 */
#include "ServiceMetrics.h"

#include <cstdio>

namespace tresk::service {

void TServiceMetrics::Answered(const std::string& what, unsigned status, uint64_t bytes,
                               double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_[{what, status}];
    THistogram& histogram = durations_[what];
    // Buckets are cumulative: an answer adds one to every bucket whose bound is at least its time.
    // For 0.03 s, buckets 0.05 through 5 each gain one and the first three do not. A 7 s answer
    // lands in no bucket and shows only in count, which Text prints as the +Inf bucket.
    for (size_t i = 0; i < kBuckets.size(); ++i) histogram.buckets[i] += seconds <= kBuckets[i];
    ++histogram.count;
    histogram.sum += seconds;
    bytes_ += bytes;
}

// The mutex is held for the whole rendering, so the counts, histograms and byte total come from
// one moment. Each record is formatted into a 512-byte line buffer before it is appended.
std::string TServiceMetrics::Text() const {
    std::string out;
    char line[512];
    std::lock_guard<std::mutex> lock(mutex_);
    out +=
        "# HELP tresk_requests_total Requests answered, by what they asked and status.\n"
        "# TYPE tresk_requests_total counter\n";
    for (const auto& [key, count] : requests_) {
        std::snprintf(line, sizeof line,
                      "tresk_requests_total{operation=\"%s\",status=\"%u\"} %llu\n",
                      key.first.c_str(), key.second, static_cast<unsigned long long>(count));
        out += line;
    }
    out +=
        "# HELP tresk_answer_seconds Time from a request's arrival to its answer's end.\n"
        "# TYPE tresk_answer_seconds histogram\n";
    for (const auto& [what, h] : durations_) {
        for (size_t i = 0; i < kBuckets.size(); ++i) {
            std::snprintf(line, sizeof line,
                          "tresk_answer_seconds_bucket{operation=\"%s\",le=\"%g\"} %llu\n",
                          what.c_str(), kBuckets[i], static_cast<unsigned long long>(h.buckets[i]));
            out += line;
        }
        std::snprintf(line, sizeof line,
                      "tresk_answer_seconds_bucket{operation=\"%s\",le=\"+Inf\"} %llu\n"
                      "tresk_answer_seconds_sum{operation=\"%s\"} %.6f\n"
                      "tresk_answer_seconds_count{operation=\"%s\"} %llu\n",
                      what.c_str(), static_cast<unsigned long long>(h.count), what.c_str(), h.sum,
                      what.c_str(), static_cast<unsigned long long>(h.count));
        out += line;
    }
    std::snprintf(line, sizeof line,
                  "# HELP tresk_bytes_sent_total Bytes of answer bodies sent.\n"
                  "# TYPE tresk_bytes_sent_total counter\ntresk_bytes_sent_total %llu\n",
                  static_cast<unsigned long long>(bytes_));
    out += line;
    std::snprintf(line, sizeof line,
                  "# HELP tresk_contacts_recorded_total Calls handed to the contact log.\n"
                  "# TYPE tresk_contacts_recorded_total counter\n"
                  "tresk_contacts_recorded_total %llu\n"
                  "# HELP tresk_database_errors_total Contact log writes that failed.\n"
                  "# TYPE tresk_database_errors_total counter\ntresk_database_errors_total %llu\n",
                  static_cast<unsigned long long>(contacts_.load()),
                  static_cast<unsigned long long>(databaseErrors_.load()));
    out += line;
    return out;
}

}  // namespace tresk::service
