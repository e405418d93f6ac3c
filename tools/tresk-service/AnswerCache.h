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

class TAnswerCache {
public:
    using Answer = std::shared_ptr<const std::string>;

    // The answer for key, made by make when there is none; make's exception reaches every
    // caller waiting for that key and nothing is kept.
    Answer Get(const std::string& key, const std::function<std::string()>& make);

private:
    static constexpr size_t kMaxAnswers = 64;
    std::mutex mutex_;
    std::map<std::string, std::shared_future<Answer>> answers_;
};

}  // namespace tresk::service
