// treskctl lock: shows, takes or releases the lock in a folder's updates.ini, as this user's
// updater would; "release --force" clears a lock that a stopped updater left behind.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "core/locks/LocaleDateTime.h"
#include "core/locks/u_FolderVersionLocker.h"
#include "platform/Exception.h"

namespace treskctl {
namespace {

using tresk::TFolderVersionLocker;

constexpr const char* kUsage = "usage: treskctl lock show|take|release [--force] FOLDER...\n";

// Builds text of the form USER on HOST since TIME; the " on HOST" part is left out when LockedOn
// is empty.
std::string Holder(const TFolderVersionLocker& locker) {
    std::string holder = locker.LockedBy();
    if (!locker.LockedOn().empty()) holder += " on " + locker.LockedOn();
    return holder + " since " + tresk::DateTimeToLocaleText(locker.LockedSince());
}

// Only reads the lock: prints the folder, its version index and who holds the lock, if anyone.
void Show(TFolderVersionLocker& locker) {
    const int32_t index = locker.VersionIndex();
    const std::string state = locker.Locked() ? "locked by " + Holder(locker) : "unlocked";
    std::printf("%s: index %d, %s\n", locker.Folder().c_str(), index, state.c_str());
}

// Lock can leave the lock with another holder, so IsOwnLock decides the outcome. A refusal goes to
// stderr and returns false, which Run turns into exit status 1 while it goes on with the other
// folders.
bool Take(TFolderVersionLocker& locker) {
    locker.Lock();
    if (!locker.IsOwnLock()) {
        std::fprintf(stderr, "%s: locked by %s\n", locker.Folder().c_str(), Holder(locker).c_str());
        return false;
    }
    std::printf("%s: locked by %s\n", locker.Folder().c_str(), Holder(locker).c_str());
    return true;
}

// --force takes effect only when the folder is locked by someone else; in every other case the
// ordinary Unlock runs, even with --force given.
void Release(TFolderVersionLocker& locker, bool force) {
    if (force && locker.Locked() && !locker.IsOwnLock()) {
        std::printf("%s: releasing the lock of %s\n", locker.Folder().c_str(),
                    Holder(locker).c_str());
        // Flushing first puts the line naming the old holder out before anything Run writes to
        // stderr if ForceUnlock raises.
        std::fflush(stdout);
        locker.ForceUnlock();
    } else {
        locker.Unlock();
    }
    // Reached only when neither Unlock nor ForceUnlock raised.
    std::printf("%s: unlocked\n", locker.Folder().c_str());
}

int Run(const std::vector<std::string>& args) {
    bool force = false;
    std::vector<std::string> words;
    // --force is accepted anywhere among the arguments; the other words keep their order, action
    // first and then the folders.
    for (const auto& arg : args) {
        if (arg == "--force") {
            force = true;
        } else {
            words.push_back(arg);
        }
    }
    const std::string action = words.empty() ? "" : words[0];
    // An empty folder would be taken as the root folder.
    const bool emptyFolder =
        words.size() >= 2 && std::find(words.begin() + 1, words.end(), "") != words.end();
    // At least one folder, a known action, --force only with release, and no empty folder. Any
    // breach prints the usage and exits with 2 before any folder is touched.
    if (words.size() < 2 || (action != "show" && action != "take" && action != "release") ||
        (force && action != "release") || emptyFolder) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int result = 0;
    // Each folder is handled on its own: a failure is reported and the remaining folders are still
    // processed.
    for (size_t i = 1; i < words.size(); ++i) {
        try {
            TFolderVersionLocker locker(words[i]);
            if (action == "show") {
                Show(locker);
            } else if (action == "take") {
                if (!Take(locker)) result = 1;
            } else {
                Release(locker, force);
            }
        } catch (const tresk::Exception& e) {
            // Flushing stdout before writing to stderr keeps the lines in order when both go to
            // the same terminal.
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", words[i].c_str(), e.Message().c_str());
            result = 1;
        }
    }
    return result;
}

}  // namespace
}  // namespace treskctl

// Registers the command as "lock".
TRESKCTL_COMMAND(lock, "lock", "show, take or release the lock of folders' updates.ini",
                 treskctl::Run);
