// The licence list of a store, read again whenever the file changes, so that a site
// edits it without restarting the service.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "store/Licences.h"

namespace tresk::service {

class TLicenceWatch {
public:
    explicit TLicenceWatch(std::string file) : file_(std::move(file)) {}

    // nullptr when there is no list (every licence is served). Raises EStoreError when the
    // list exists but cannot be read, so that a broken list never serves everybody.
    std::shared_ptr<const store::TLicenceList> Current();

private:
    std::string file_;
    std::mutex mutex_;
    bool known_ = false;
    ino_t inode_ = 0;
    off_t size_ = 0;
    timespec modified_{};
    std::shared_ptr<const store::TLicenceList> list_;
};

}  // namespace tresk::service
