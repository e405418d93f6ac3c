#include "core/database/u_RepairMDB.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/common/Format.h"
#include "core/common/u_DateTime.h"
#include "core/common/u_Utility.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/FileHolders.h"
#include "platform/FileSystem.h"
#include "platform/FsPath.h"
#include "platform/Text.h"
#include "platform/odbc/Connection.h"
#include "platform/odbc/FileDatabase.h"

namespace tresk {

namespace {

namespace fs = std::filesystem;
using platform::odbc::Connection;

const char* const kCleanupStatement =
    "DELETE FROM [HYPOTHEEK] WHERE ([BROWSEONLYOMSCHRIJVING] is null AND [BROWSEONLYACHTERNAAM] is "
    "null)";

std::string JetConnectionString(const std::string& path) {
    return Format("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%s\"", path);
}

std::string SqlText(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// Anything of that name, also something that is not a plain file, blocks the way.
bool PathExists(const std::string& path) {
    platform::FileInfo info;
    return platform::StatLink(path, info);
}

void RaiseInUse() {
    throw Exception("Database still in use!");
}

// A lock file left behind by a program that ended is removed; one that stays means the
// database is in use.
void CheckLockFile(const std::string& lockFile) {
    if (!PathExists(lockFile)) return;
    if (!platform::RemoveFile(lockFile) && PathExists(lockFile)) RaiseInUse();
}

// Opens the database with the exclusive lock held, so that nobody reads or writes it
// between the rebuild and the replacement, and makes sure nobody else has it open:
// - another connection's transaction or unfinished read makes the engine answer busy;
// - a program that keeps the database open between two actions holds no lock, yet once
//   the rebuilt file has taken the name it would go on writing to the old file, and all of
//   that would be lost: on this machine it shows by its open descriptor. Programs on other
//   machines using the file over a network share show only through their locks;
// - a write-ahead log ("-wal") may hold changes that exist nowhere else (a program ended
//   without closing): they go into the database file before it is copied, and no log may
//   stay beside the rebuilt file, where the next opener would apply it to the wrong pages.
//   A log that cannot be taken in is still read by someone, so the database is in use.
// A rollback journal left by a program that ended mid-transaction is rolled back by the
// engine itself when the lock is taken; one in use comes with its writer's lock.
std::unique_ptr<Connection> OpenForCompaction(const std::string& path) {
    auto connection = std::make_unique<Connection>();
    connection->SetLockTimeout(1);  // a database in use is refused, not waited for
    connection->Open(JetConnectionString(path));
    try {
        platform::odbc::HoldExclusiveLock(*connection);
        if (platform::OtherProcessHoldsFile(path)) RaiseInUse();
        if (!platform::odbc::TakeInWriteAheadLog(*connection)) RaiseInUse();
    } catch (const platform::odbc::EOdbcError& e) {
        if (platform::odbc::IsBusyError(e)) RaiseInUse();
        throw;
    }
    return connection;
}

// The rebuilt file takes over the database file's permissions and reaches the disk
// before it replaces the database file.
void PrepareReplacement(const std::string& tempFile, const std::string& path) {
    platform::CopyOwnerAndMode(path, tempFile);
    platform::FileDescriptor fd(platform::OpenFile(tempFile, platform::kOpenRead));
    if (!fd.valid()) throw EInOutError("Cannot open " + tempFile);
    if (!platform::SyncFile(fd.get())) throw EInOutError("Cannot write " + tempFile);
}

// Backup, rebuild and replacement; false when a step failed, the database file unchanged.
bool Compact(Connection& connection, const std::string& path, const TRepairNames& names) {
    try {
        // Without the backup folder no safety copy can exist: the database stays as it is.
        std::error_code folderError;
        const fs::path backupFolder = platform::FsPath(names.backupFolder);
        fs::create_directories(backupFolder, folderError);
        if (folderError || !fs::is_directory(backupFolder)) return false;
        std::error_code ignored;
        // The day's first backup stays; a failed copy does not stop the compaction.
        fs::copy_file(platform::FsPath(path), platform::FsPath(names.backupFile),
                      fs::copy_options::skip_existing, ignored);
        connection.Execute("VACUUM INTO " + SqlText(names.tempFile));
        PrepareReplacement(names.tempFile, path);
        // Someone who opened the database during the rebuild would keep the old file: the
        // compaction gives up and the database stays as it is.
        if (platform::OtherProcessHoldsFile(path)) RaiseInUse();
        // One rename replaces the database: at no moment is there no database file.
        if (!platform::RenameReplace(names.tempFile, path))
            throw EInOutError("Cannot replace " + path);
        platform::SyncFolder(names.folder);
        return true;
    } catch (const std::exception&) {
        platform::RemoveFile(names.tempFile);
        return false;
    }
}

std::chrono::year_month_day Today() {
    const TDateTimeParts now = DecodeDateTime(DateTimeNow());
    return std::chrono::year_month_day{std::chrono::year{now.year},
                                       std::chrono::month{static_cast<unsigned>(now.month)},
                                       std::chrono::day{static_cast<unsigned>(now.day)}};
}

}  // namespace

TRepairNames TRepairMDB::Names(const std::string& aFileName, std::chrono::year_month_day aDate) {
    const std::string path = ToNativePath(aFileName);
    const std::string date =
        Format("%02d%02u%02u", static_cast<int>(aDate.year()) % 100,
               static_cast<unsigned>(aDate.month()), static_cast<unsigned>(aDate.day()));
    const std::string ext = ExtractFileExt(path);
    const std::string name = ExtractFileName(path);
    TRepairNames names;
    names.folder = IncludeTrailingPathDelimiter(ExtractFilePath(path));
    names.lockFile = ChangeFileExt(path, ".ldb");
    names.tempFile = names.folder + ChangeFileExt(name, ".temp-" + date + ext);
    names.backupFolder = names.folder + "bak" + date;
    names.backupFile = names.backupFolder + "/" + ChangeFileExt(name, ".backup-" + date + ext);
    return names;
}

bool TRepairMDB::CompactAndRepair(const std::string& aFileName, bool aCleanup) {
    return CompactAndRepair(aFileName, aCleanup, Today());
}

bool TRepairMDB::CompactAndRepair(const std::string& aFileName, bool aCleanup,
                                  std::chrono::year_month_day aDate) {
    const std::string path = ToNativePath(aFileName);
    const TRepairNames names = Names(path, aDate);
    CheckLockFile(names.lockFile);
    platform::RemoveFile(names.tempFile);

    bool result = false;
    {
        std::unique_ptr<Connection> connection;
        try {
            connection = OpenForCompaction(path);
        } catch (const platform::odbc::EOdbcError&) {
            return false;  // the engine cannot open the file at all
        }
        result = Compact(*connection, path, names);
    }

    if (result && aCleanup &&
        platform::UpperCase(ExtractFileName(path)).find("ZEDUVURODAD.MDB") != std::string::npos) {
        Connection connection;
        connection.Open(JetConnectionString(path));
        connection.Execute(kCleanupStatement);
    }
    return result;
}

}  // namespace tresk
