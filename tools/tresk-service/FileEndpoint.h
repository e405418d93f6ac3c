// GET and HEAD of the files of active releases under /files/N/..., with single byte
// ranges, and of a signed release's /files/N/release.sig and successor.sig. Only what a
// release's record lists is served, opened beneath the store without following a link out.
#pragma once

#include <memory>
#include <string>

#include "HttpTypes.h"
#include "platform/FileDescriptor.h"
#include "store/ReleaseCatalog.h"
#include "store/StorePaths.h"

namespace tresk::service {

constexpr const char* kFilesPrefix = "/files/";

class TFileEndpoint {
public:
    // Raises EStoreError when the store cannot be opened.
    TFileEndpoint(const store::TStorePaths& paths, std::shared_ptr<store::TReleaseCatalog> catalog);
    THttpReply Handle(const THttpRequest& request) const;

private:
    platform::FileDescriptor store_;  // the store folder, opened once
    std::shared_ptr<store::TReleaseCatalog> catalog_;
};

}  // namespace tresk::service
