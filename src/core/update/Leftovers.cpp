#include "core/update/Leftovers.h"

#include "core/common/Format.h"
#include "core/common/u_CacheLog.h"
#include "core/update/SessionState.h"
#include "platform/TempName.h"

namespace tresk {

namespace {

// A folder holds far fewer entries than this; a shared data folder with more is swept in
// part, the rest at a later session.
constexpr int64_t kMaxEntries = 200'000;
// Younger files may be another workstation's, written while its lock was being taken.
constexpr int64_t kMinAgeSeconds = 60;

bool Below(const std::string& folder, const std::string& other) {
    return folder.size() >= other.size() && folder.compare(0, other.size(), other) == 0;
}

}  // namespace

void RemoveLeftovers(TSessionState& state) {
    TFolderVersionLocker* lockers[] = {state.appLocker.get(), state.dataLocker.get()};
    for (TFolderVersionLocker* locker : lockers) {
        if (!locker || (locker->Locked() && !locker->IsOwnLock())) continue;
        const std::string& folder = locker->Folder();
        // A program folder inside the data folder is swept with it.
        if (locker == state.appLocker.get() && state.dataLocker &&
            Below(folder, state.dataLocker->Folder())) {
            continue;
        }
        const platform::TLeftoverSweep sweep =
            platform::RemoveTempLeftovers(folder, kMaxEntries, kMinAgeSeconds);
        if (sweep.removed > 0) {
            TCacheLog::Log(Format("%d achtergebleven tijdelijke bestanden verwijderd uit \"%s\"",
                                  sweep.removed, folder));
        }
    }
}

}  // namespace tresk
