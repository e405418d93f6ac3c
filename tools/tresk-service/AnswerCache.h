// Finished answers by what they depend on. Callers asking for an answer that is being
// made wait for it instead of making it again, so a crowd of installations asking at once
// after a release costs one answer.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tresk::service {

template <typename T>
class TMadeOnce {
public:
    using Made = std::shared_ptr<const T>;

    // The value for key, made by make when there is none; make's exception reaches every
    // caller waiting for that key and nothing is kept.
    Made Get(const std::string& key, const std::function<T()>& make) {
        std::promise<Made> promise;
        std::shared_future<Made> made;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = made_.find(key);
            if (found != made_.end()) return found->second.get();
            // Old generations of the store are never asked for again; a full cache starts
            // over.
            if (made_.size() >= kMaxValues) made_.clear();
            made = promise.get_future().share();
            made_.emplace(key, made);
        }
        try {
            promise.set_value(std::make_shared<const T>(make()));
        } catch (...) {
            promise.set_exception(std::current_exception());
            std::lock_guard<std::mutex> lock(mutex_);
            made_.erase(key);
        }
        return made.get();
    }

private:
    static constexpr size_t kMaxValues = 64;
    std::mutex mutex_;
    std::map<std::string, std::shared_future<Made>> made_;
};

using TAnswerCache = TMadeOnce<std::string>;

}  // namespace tresk::service
