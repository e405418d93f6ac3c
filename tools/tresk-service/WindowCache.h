// The window of releases an answer covers, worked out once per store generation and first
// release: finding where a window ends looks at every entry of the releases it covers.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "store/CumulativeSet.h"
#include "store/Release.h"

namespace tresk::service {

class TWindowCache {
public:
    // CumulativeWindow(active, versieIndex); generation and active's size name the list.
    store::TWindow Get(uint64_t generation, const std::vector<const store::TRelease*>& active,
                       int32_t versieIndex);

private:
    std::mutex mutex_;
    uint64_t generation_ = 0;
    size_t activeCount_ = 0;
    std::map<size_t, size_t> ends_;  // window begin → end
};

}  // namespace tresk::service
