/*
 * Keeps a folder's version index and advisory lock in updates.ini, reading the file again for
 * every query and rewriting it whole for every change. Each change runs under a TFolderGuard and
 * reads the file again inside it, so the check and the write of one updater cannot interleave with
 * another's. The fields hold the values of the last read.
 */
#include "core/locks/u_FolderVersionLocker.h"

#include "core/common/u_Debug.h"
#include "core/common/u_Utility.h"
#include "core/locks/FolderGuard.h"
#include "core/locks/LocaleDateTime.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/Profile.h"
#include "platform/ProfileParser.h"
#include "platform/Text.h"

namespace tresk {

namespace {

constexpr const char* kSection = "Update";
// Up to this size the file is the bare version number of older updaters.
constexpr size_t kLegacyMaxBytes = 7;

// The defaults stand for a missing key; sectionFound tells ReadIni whether to take any of them
// over.
struct IniValues {
    bool sectionFound = false;
    int32_t versionIndex = -1;
    bool locked = false;
    std::string lockedBy;
    std::string lockedOn;
    double lockedSince = 0;
};

// All keys from one snapshot of the file, so that a rewrite in between cannot mix two states.
IniValues ParseIni(const std::string& bytes) {
    IniValues values;
    const platform::ProfileText text = platform::ParseProfileText(bytes);
    const auto section = platform::FindSection(text, kSection);
    if (!section) return values;
    const auto keys = platform::KeysOf(text, *section);
    values.sectionFound = !keys.empty();
    // Matches a key without regard to case, and the first match wins; a missing key gives an empty
    // string, which the conversions below turn into -1, 0 or an empty value.
    auto read = [&keys](const char* key) -> std::string {
        for (const auto& entry : keys) {
            if (platform::SameText(entry.key, key)) return entry.value;
        }
        return {};
    };
    values.versionIndex = platform::StrToIntDef(read("VersionIndex"), -1);
    values.locked = platform::StrToIntDef(read("Locked"), 0) != 0;
    values.lockedBy = read("LockedBy");
    values.lockedOn = read("LockedOn");
    // A time that does not parse in the current locale counts as 0.
    if (!TryLocaleTextToDateTime(read("LockedSince"), values.lockedSince)) values.lockedSince = 0;
    return values;
}

}  // namespace

TFolderVersionLocker::TFolderVersionLocker(const std::string& folder)
    : FFolder(IncludeTrailingPathDelimiter(folder)) {
    if (!DirectoryExists(FFolder)) {
        TDebug::LogFmt("Map %s kan niet gevonden worden!", "Create", FFolder);
        throw Exception(Format("Map \"%s\" is niet gevonden!", FFolder));
    }
}

int32_t TFolderVersionLocker::VersionIndex() {
    ReadIni();
    return FVersionIndex;
}

void TFolderVersionLocker::SetVersionIndex(int32_t value) {
    // The file is read again under the guard so that the lock keys written back with the new index
    // are the current ones.
    TFolderGuard guard(GuardFileName());
    ReadIni();
    FVersionIndex = value;
    WriteIni();
}

bool TFolderVersionLocker::Locked() {
    ReadIni();
    return FLocked;
}

bool TFolderVersionLocker::IsOwnLock() const {
    // Both names must match, so the same user on another workstation counts as another holder;
    // this compares the last read, so callers read first.
    return FLockedBy == TUtility::UserName() && FLockedOn == TUtility::ComputerName();
}

void TFolderVersionLocker::Lock() {
    // Checked first without the guard so that a locked folder costs no guard; checked again inside
    // it because another updater may have taken the lock in between.
    if (!FreeToLock()) return;
    // Only one updater at a time may find the folder free and take it.
    TFolderGuard guard(GuardFileName());
    if (!FreeToLock()) return;
    ChangeLock(true, TUtility::UserName(), TUtility::ComputerName(), DateTimeNow());
}

void TFolderVersionLocker::Unlock() {
    // The same two-step check as Lock: the lock is cleared only if the read under the guard still
    // names this user on this machine.
    if (!HoldsLockToRelease()) return;
    TFolderGuard guard(GuardFileName());
    if (HoldsLockToRelease()) ClearLock();
}

void TFolderVersionLocker::ForceUnlock() {
    // There is no ownership check here; an unlocked folder takes no guard.
    if (!Locked()) return;
    TFolderGuard guard(GuardFileName());
    ClearLock();
}

bool TFolderVersionLocker::FreeToLock() {
    if (!Locked()) return true;
    if (IsOwnLock()) throw Exception("De map is al gelocked!");
    return false;
}

bool TFolderVersionLocker::HoldsLockToRelease() {
    if (!Locked()) return false;
    if (!IsOwnLock()) throw Exception("De map is al door een andere updater gelocked!");
    return true;
}

void TFolderVersionLocker::ClearLock() {
    ChangeLock(false, "", "", 0);
}

// One lock is one write of all its keys: another updater reading meanwhile finds the
// folder as it was or as it is now, never locked without a holder and a time.
void TFolderVersionLocker::ChangeLock(bool locked, const std::string& by, const std::string& on,
                                      double since) {
    // Read again so that the version index and the unchanged keys written back are the file's
    // current values.
    ReadIni();
    // In this order, for the order of the debug lines.
    bool changed = SetLocked(locked);
    // The setter comes first so that it always runs and logs; with changed first, || would skip it
    // once an earlier field had changed.
    changed = SetLockedBy(by) || changed;
    changed = SetLockedOn(on) || changed;
    changed = SetLockedSince(since) || changed;
    if (changed) WriteIni();
}

bool TFolderVersionLocker::SetLocked(bool value) {
    if (FLocked == value) return false;
    FLocked = value;
    TDebug::LogFmt("Folder %s: \"%s\"", "SetLocked", value ? "gelocked" : "unlocked", FFolder);
    return true;
}

bool TFolderVersionLocker::SetLockedBy(const std::string& value) {
    if (FLockedBy == value) return false;
    FLockedBy = value;
    if (!value.empty()) TDebug::LogFmt("Lock op folder door %s", "SetLockedBy", value);
    return true;
}

bool TFolderVersionLocker::SetLockedOn(const std::string& value) {
    if (FLockedOn == value) return false;
    FLockedOn = value;
    if (!value.empty()) TDebug::LogFmt("Lock gezet op %s", "SetLockedOn", value);
    return true;
}

bool TFolderVersionLocker::SetLockedSince(double value) {
    if (FLockedSince == value) return false;
    FLockedSince = value;
    if (value > 1.0) {
        TDebug::LogFmt("Lock gezet sinds %s", "SetLockedSince", DateTimeToLocaleText(value));
    }
    return true;
}

void TFolderVersionLocker::ReadIni() {
    std::string bytes;
    if (!platform::ReadWholeFile(IniFileName(), bytes)) {
        FVersionIndex = -1;
        FLocked = false;
        FLockedBy.clear();
        FLockedOn.clear();
        FLockedSince = 0;
        return;
    }
    // Up to 7 bytes the file is a bare number from an older updater; only the version index is
    // taken from it, and the lock fields stay as they were.
    if (bytes.size() <= kLegacyMaxBytes) {
        FVersionIndex = platform::StrToIntDef(platform::Trim(platform::DecodeTextFile(bytes)), -1);
        return;
    }
    const IniValues values = ParseIni(bytes);
    // A file without the section, or with an empty one, changes no field.
    if (!values.sectionFound) return;
    FVersionIndex = values.versionIndex;
    FLocked = values.locked;
    FLockedBy = values.lockedBy;
    FLockedOn = values.lockedOn;
    FLockedSince = values.lockedSince;
}

// Replaced in one step (new file, then rename) so that a reader never finds no file.
void TFolderVersionLocker::WriteIni() {
    // A cleared time of 0 is written as the date of day 0 without a time, which reads back as 0.
    platform::ProfileFile(IniFileName())
        .ReplaceWithSection(kSection, {{"VersionIndex", std::to_string(FVersionIndex)},
                                       {"Locked", FLocked ? "1" : "0"},
                                       {"LockedBy", FLockedBy},
                                       {"LockedOn", FLockedOn},
                                       {"LockedSince", DateTimeToLocaleText(FLockedSince)}});
}

}  // namespace tresk
