// The private folder that every file of a run is downloaded into, and where the copy of
// one entry lives there (a repeated name gets a subfolder of its own).
#pragma once

#include <map>
#include <string>

#include "platform/FileDescriptor.h"

namespace tresk {

class TFileItem;

// $TMPDIR/ZRT/ (on Windows the user's temporary folder) or /tmp/ZRT-<uid>/, made with mode 0700
// (and any missing parents). Raises EInOutError saying why when the folder is a link, belongs to
// another user or cannot be made; the caller treats that as a folder it cannot write.
std::string GetDownloadFolder();
// The same path, without making or checking anything.
std::string DownloadFolderPath();

// The download folder, made as GetDownloadFolder makes it, taken for this process until the
// descriptor closes: it is one per user, so two sessions of one user on one workstation
// would take and remove each other's copies. Raises Exception (Dutch, for the activity
// list) when another session holds it.
platform::FileDescriptor TakeDownloadFolder();

// Every " " as "%20", as the file's URL needs it.
std::string EncodeSpaces(const std::string& text);
std::string SpacesFromPercent20(const std::string& text);

// The folder each entry of a run downloads into: the download folder, or for the second
// and later entries with the same file name a numbered subfolder of it, so that no entry
// overwrites another's copy.
class TDownloadCopies {
public:
    void Clear() { base_.clear(), folders_.clear(), names_.clear(), received_.clear(); }
    // Decided at the entry's first call and kept for the run.
    std::string FolderOf(const TFileItem& entry);
    // The download copy with spaces (where the transfer writes and the placement reads).
    std::string CopyOf(const TFileItem& entry);
    // The SHA-256 of the copy as it was received; empty when not known.
    void SetReceivedSha256(const TFileItem& entry, std::string sha256) {
        received_[&entry] = std::move(sha256);
    }
    std::string ReceivedSha256(const TFileItem& entry) const {
        const auto found = received_.find(&entry);
        return found == received_.end() ? std::string() : found->second;
    }

private:
    // The download folder, made and checked at the run's first entry: it is private to
    // this user, so nobody else can swap it during the run.
    std::string base_;
    std::map<const TFileItem*, std::string> received_;
    std::map<const TFileItem*, std::string> folders_;
    std::map<std::string, int> names_;
};

}  // namespace tresk
