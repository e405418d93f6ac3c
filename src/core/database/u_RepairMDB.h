// Compact and repair of a file database before a patch changes it: refuse a database in
// use, keep the day's first backup, rebuild into a temporary file, put it in place.
#pragma once

#include <chrono>
#include <string>

namespace tresk {

struct TRepairNames {
    std::string folder;        // with a trailing "/"
    std::string lockFile;      // ".ldb" beside the database
    std::string tempFile;      // <name>.temp-<yymmdd><ext>
    std::string backupFolder;  // <folder>bak<yymmdd>
    std::string backupFile;    // <backup folder>/<name>.backup-<yymmdd><ext>
};

class TRepairMDB {
public:
    // True when the compacted database is in place; False when a step failed, the backup
    // folder among them (the database file is then unchanged). Raises Exception
    // "Database still in use!", with nothing changed, when another connection holds a lock
    // on the database or another process on this machine has the file open, idle or not.
    // A program on another machine that keeps the file open over a network share without
    // holding a lock cannot be seen; it would keep the old file and lose what it writes
    // afterwards.
    static bool CompactAndRepair(const std::string& aFileName, bool aCleanup);
    static bool CompactAndRepair(const std::string& aFileName, bool aCleanup,
                                 std::chrono::year_month_day aDate);

    static TRepairNames Names(const std::string& aFileName, std::chrono::year_month_day aDate);
};

}  // namespace tresk
