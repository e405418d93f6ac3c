// A large download under way keeps its bytes beside the copy's name, with the URL and the
// validator of the answer they came from, so that a later attempt or session goes on there.
#pragma once

#include <cstdint>
#include <string>

namespace tresk {

// Smaller files are fetched again whole: that costs less than keeping their part.
constexpr uint64_t kResumableBytes = uint64_t{1} << 20;

class TPartialDownload {
public:
    // copy: where the finished download belongs; url: where it comes from.
    TPartialDownload(std::string copy, std::string url)
        : copy_(std::move(copy)), url_(std::move(url)) {}

    // The bytes so far: "<copy>.part".
    std::string PartPath() const { return copy_ + ".part"; }
    // The validator to go on with: empty unless a part of this URL is there with one.
    std::string Validator() const;
    // Kept beside the part before its bytes arrive; empty forgets it.
    void SaveValidator(const std::string& validator) const;
    // The part becomes the copy and its tag goes. False (errno set) when the rename failed.
    bool Complete() const;
    // Part and tag removed: the next download starts from the first byte.
    void Discard() const;

private:
    std::string TagPath() const { return copy_ + ".part.tag"; }

    std::string copy_;
    std::string url_;
};

}  // namespace tresk
