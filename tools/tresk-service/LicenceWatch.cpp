/*
 * Caches the parsed licence list and reads the file again only when stat shows a different inode,
 * size or modification time. A missing file clears the cache and gives nullptr.
 */
#include "LicenceWatch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"
#include "store/StoreError.h"

namespace tresk::service {

std::shared_ptr<const store::TLicenceList> TLicenceWatch::Current() {
    struct stat info {};
    const bool exists = ::stat(file_.c_str(), &info) == 0;
    // Only ENOENT means "no list"; any other stat failure throws, so an unreadable list never lets
    // everybody through.
    if (!exists && errno != ENOENT) {
        throw store::EStoreError("Cannot read \"" + file_ + "\": " + std::strerror(errno));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!exists) {
        known_ = false;
        list_.reset();
        return list_;
    }
    // The inode is compared too, so a file replaced by rename is noticed even when its size and
    // time match.
    if (known_ && info.st_ino == inode_ && info.st_size == size_ &&
        info.st_mtim.tv_sec == modified_.tv_sec && info.st_mtim.tv_nsec == modified_.tv_nsec) {
        return list_;
    }
    std::string text;
    try {
        // The file vanished between stat and read: nullptr is returned and the cache is left as it
        // was.
        if (!platform::ReadWholeFile(file_, text)) return nullptr;  // removed meanwhile
    } catch (const EInOutError& e) {
        throw store::EStoreError(e.Message());
    }
    list_ = std::make_shared<const store::TLicenceList>(store::ParseLicenceList(text, file_));
    known_ = true;
    inode_ = info.st_ino;
    size_ = info.st_size;
    modified_ = info.st_mtim;
    return list_;
}

}  // namespace tresk::service
