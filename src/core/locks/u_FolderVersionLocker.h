// TFolderVersionLocker: the version index and the advisory lock of one maintained folder,
// kept in the folder's updates.ini so that updaters sharing the folder see each other.
#pragma once

#include <cstdint>
#include <string>

namespace tresk {

class TFolderVersionLocker {
public:
    // Raises when the folder does not exist; reads nothing yet.
    explicit TFolderVersionLocker(const std::string& folder);

    const std::string& Folder() const { return FFolder; }
    std::string IniFileName() const { return FFolder + "updates.ini"; }

    // Every read of these two reads the file again; every write rewrites it whole.
    int32_t VersionIndex();
    void SetVersionIndex(int32_t value);
    bool Locked();

    // The values of the last read, without reading the file.
    bool IsOwnLock() const;
    bool LockedAsLastRead() const { return FLocked; }
    const std::string& LockedBy() const { return FLockedBy; }
    const std::string& LockedOn() const { return FLockedOn; }
    double LockedSince() const { return FLockedSince; }

    // Takes the lock for this user. Raises when this user holds it already; does nothing
    // when another holds it (IsOwnLock tells the caller).
    void Lock();
    // Releases this user's lock; raises when another holds it.
    void Unlock();
    // Releases the lock whoever holds it: for support staff clearing a lock that a stopped
    // updater left behind.
    void ForceUnlock();

private:
    // The setters change the field and send their debug line; true when the value changed.
    // ChangeLock writes the file once for all of them.
    bool SetLocked(bool value);
    bool SetLockedBy(const std::string& value);
    bool SetLockedOn(const std::string& value);
    bool SetLockedSince(double value);
    void ChangeLock(bool locked, const std::string& by, const std::string& on, double since);
    bool FreeToLock();
    bool HoldsLockToRelease();
    void ClearLock();
    void ReadIni();
    void WriteIni();
    std::string GuardFileName() const { return FFolder + "updates.ini.guard"; }

    std::string FFolder;
    int32_t FVersionIndex = 0;
    bool FLocked = false;
    std::string FLockedBy;
    std::string FLockedOn;
    double FLockedSince = 0;
};

}  // namespace tresk
