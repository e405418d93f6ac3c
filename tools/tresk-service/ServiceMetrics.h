// What the service did, counted for /metrics in the Prometheus text format: requests by
// what they asked (a SOAP operation, "files" or "other") and status, how long answers
// took, the bytes sent, the calls recorded and the database writes that failed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tresk::service {

class TServiceMetrics {
public:
    static constexpr std::array<double, 8> kBuckets = {0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 5};

    void Answered(const std::string& what, unsigned status, uint64_t bytes, double seconds);
    void ContactRecorded() { ++contacts_; }
    void DatabaseError() { ++databaseErrors_; }
    std::string Text() const;

private:
    struct THistogram {
        std::array<uint64_t, kBuckets.size()> buckets{};  // each counts answers up to it
        uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, unsigned>, uint64_t> requests_;
    std::map<std::string, THistogram> durations_;
    uint64_t bytes_ = 0;
    std::atomic<uint64_t> contacts_{0};
    std::atomic<uint64_t> databaseErrors_{0};
};

}  // namespace tresk::service
