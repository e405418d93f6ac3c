// The definitions an installation gets: what changed in the releases above its index,
// collapsed to one entry per installed path, plus every patch script of those releases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Release.h"

namespace tresk::store {

// The releases [begin, end) of an ascending list that one answer covers.
struct TWindow {
    size_t begin = 0;
    size_t end = 0;
    bool empty() const { return begin == end; }
};

// From the first release above aVersieIndex up to the newest, or shorter: the updater
// downloads every file of a run into one folder by its name, so the window stops before
// the release that would bring a second path with a name already in the answer. That
// installation gets the rest in its next session. The first release always counts.
TWindow CumulativeWindow(const std::vector<const TRelease*>& releases, int32_t aVersieIndex);

struct TAnswerSource {
    std::string filesUrl;  // where /files of this service is reached, without trailing "/"
    std::string appId;
};

// The definitions document of the window in canonical form. An empty window gives a set
// that is not enabled, whose application (when there is a release) names the newest.
std::string BuildDefinitionsText(const std::vector<const TRelease*>& releases, TWindow window,
                                 const TAnswerSource& source);

// A URL path with every byte outside the unreserved characters and "/" percent-encoded.
std::string EncodeUrlPath(const std::string& path);

}  // namespace tresk::store
