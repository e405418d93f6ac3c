// GET and HEAD of the files of published releases under /files/N/..., with single byte
// ranges. Nothing outside a release's files is ever served.
#pragma once

#include <string>

#include "HttpTypes.h"
#include "store/StorePaths.h"

namespace tresk::service {

constexpr const char* kFilesPrefix = "/files/";

class TFileEndpoint {
public:
    explicit TFileEndpoint(store::TStorePaths paths) : paths_(std::move(paths)) {}
    THttpReply Handle(const THttpRequest& request) const;

private:
    store::TStorePaths paths_;
};

}  // namespace tresk::service
