/*
 * Makes each answer at most once per key, even when many threads ask for it together. The mutex
 * guards only the map of shared futures. The first caller for a key installs a future and runs
 * make outside the lock, while every later caller blocks on that same future. When make fails, its
 * exception reaches every waiter, and the key is removed so the next caller tries again.
 */
#include "AnswerCache.h"

namespace tresk::service {

TAnswerCache::Answer TAnswerCache::Get(const std::string& key,
                                       const std::function<std::string()>& make) {
    std::promise<Answer> promise;
    std::shared_future<Answer> answer;
    bool maker = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = answers_.find(key);
        if (found != answers_.end()) {
            answer = found->second;
        } else {
            // Old generations of the store are never asked for again; a full cache starts
            // over.
            if (answers_.size() >= kMaxAnswers) answers_.clear();
            answer = promise.get_future().share();
            answers_.emplace(key, answer);
            maker = true;
        }
    }
    // The mutex is not held here, so waiting for another caller's answer blocks neither other keys
    // nor the maker.
    if (!maker) return answer.get();
    try {
        promise.set_value(std::make_shared<const std::string>(make()));
    } catch (...) {
        promise.set_exception(std::current_exception());
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.erase(key);
    }
    return answer.get();
}

}  // namespace tresk::service
