// The memory that request bodies being received may hold, in all and per client address:
// clients that send many large bodies slowly cannot fill the memory, nor can one address
// take what all the others need. A small body fits in what every connection has anyway
// and is not counted.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace tresk::service {

struct TBodyLimits {
    size_t total = size_t{64} << 20;
    size_t perAddress = size_t{8} << 20;
    size_t uncounted = size_t{16} << 10;  // bodies up to this size
};

class TBodyBudget {
public:
    explicit TBodyBudget(TBodyLimits limits) : limits_(limits) {}

    // Whether a body of length bytes from address may be received now; what it takes
    // stays taken until Release with the same values. Safe from any thread.
    bool Take(const std::string& address, size_t length);
    void Release(const std::string& address, size_t length);

private:
    TBodyLimits limits_;
    std::mutex mutex_;
    size_t taken_ = 0;
    std::map<std::string, size_t> takenBy_;  // only addresses that hold some
};

}  // namespace tresk::service
