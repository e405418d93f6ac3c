/*
 * Tests TRepairMDB, which rebuilds a database into a dated temporary file, keeps the day's first
 * backup in a dated folder and then replaces the original. Names derives every path from the
 * database path and a date. CompactAndRepair returns false for files it cannot compact or back up,
 * and it throws "Database still in use!" while a connection or process holds the file. RepairTest
 * builds a SQLite file with many deleted rows, so compaction visibly shrinks it. Several tests
 * fork children that hold the file open, or end without closing, and compare bytes and inodes to
 * show the original was not replaced.
 */
#include "core/database/u_RepairMDB.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Exception.h"
#include "platform/odbc/Connection.h"
#include "support/ForkedChild.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using platform::odbc::Connection;

// A fixed date, so every dated name ends in 240131.
constexpr year_month_day kDay{year{2024}, January, day{31}};

std::string Jet(const std::string& path) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path;
}

// The rows of t in order, as one text.
std::string Content(const std::string& path) {
    Connection connection;
    connection.Open(Jet(path));
    auto rs = connection.Query("SELECT id, payload FROM t ORDER BY id");
    std::string text;
    for (; !rs->Eof(); rs->MoveNext()) {
        text += std::to_string(std::get<int64_t>(rs->Field("id"))) + ":" +
                std::get<std::string>(rs->Field("payload")) + ";";
    }
    return text;
}

// Returns 0 when stat fails, so a missing file never matches a real inode.
ino_t Inode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Runs the compaction in a process of its own in which the database file is a mount
// point: the rebuild works, the rename over the file fails (EBUSY). A user namespace
// makes this possible without root; kNoNamespace when the system allows none.
constexpr int kNoNamespace = 2;
int CompactWithTheFileAsMountPoint(const std::string& path) {
    // Both namespaces are requested in one unshare call. The new user namespace gives the child
    // the right to create the mount namespace and bind-mount the file onto itself.
    test::ForkedChild child([&] {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return kNoNamespace;
        }
        return TRepairMDB::CompactAndRepair(path, false, kDay) ? 1 : 0;
    });
    // Release yields the child's return value: 1, 0 or kNoNamespace.
    return child.Release();
}

class RepairTest : public ::testing::Test {
protected:
    void SetUp() override { CreateDatabase(); }

    // 100 rows of 500 characters, with the room of 300 deleted ones to win back.
    void CreateDatabase() {
        // One transaction keeps the 400 inserts quick. The DELETE keeps the ids divisible by 4,
        // that is 0, 4, and so on up to 396, each filled with the letter 'a' + id % 26.
        std::vector<std::string> fill = {"CREATE TABLE t (id INTEGER PRIMARY KEY, payload TEXT)",
                                         "BEGIN"};
        for (int i = 0; i < 400; ++i) {
            fill.push_back("INSERT INTO t VALUES (" + std::to_string(i) + ", '" +
                           std::string(500, 'a' + i % 26) + "')");
        }
        fill.push_back("COMMIT");
        fill.push_back("DELETE FROM t WHERE id % 4 <> 0");
        test::CreateSqliteDatabase(file, fill);
    }
    test::TempDir dir;
    std::string file = dir.file("ZedUvurodad.mdb");
    // Worked out from the same path and date that CompactAndRepair gets, so the tests check the
    // paths it uses.
    TRepairNames names = TRepairMDB::Names(file, kDay);
};

// Backslashes become slashes. The lock file swaps the extension for .ldb. The temporary and backup
// files insert .temp-YYMMDD or .backup-YYMMDD before the extension, and the backup folder is
// bakYYMMDD beside the database. A name without an extension gets the suffix at its end, so
// 2009-05-04 gives kantoor.temp-090504.
TEST(RepairNamesTest, NamesCarryTheDateAndTheOwnExtension) {
    TRepairNames n = TRepairMDB::Names("D:\\Suite\\Data\\database\\ZedUvurodad.mdb", kDay);
    EXPECT_EQ(n.folder, "D:/Suite/Data/database/");
    EXPECT_EQ(n.lockFile, "D:/Suite/Data/database/ZedUvurodad.ldb");
    EXPECT_EQ(n.tempFile, "D:/Suite/Data/database/ZedUvurodad.temp-240131.mdb");
    EXPECT_EQ(n.backupFolder, "D:/Suite/Data/database/bak240131");
    EXPECT_EQ(n.backupFile, "D:/Suite/Data/database/bak240131/ZedUvurodad.backup-240131.mdb");
    TRepairNames bare = TRepairMDB::Names("/data/kantoor", year_month_day{year{2009}, May, day{4}});
    EXPECT_EQ(bare.tempFile, "/data/kantoor.temp-090504");
    EXPECT_EQ(bare.lockFile, "/data/kantoor.ldb");
    EXPECT_EQ(bare.backupFile, "/data/bak090504/kantoor.backup-090504");
}

// A stale lock file and a half-written temporary file are cleared rather than blocking the run.
// The file drops below half its size because three quarters of the rows were deleted, and the
// backup is the original at full size. A second run on the same day keeps that backup, so the
// folder holds one file.
TEST_F(RepairTest, CompactionShrinksTheFileKeepsItsContentAndTheDaysFirstBackup) {
    const std::string before = Content(file);
    const auto sizeBefore = fs::file_size(file);
    test::WriteFileBytes(names.lockFile, "");                // left by a program that ended
    test::WriteFileBytes(names.tempFile, "half a rebuild");  // left by an earlier attempt

    ASSERT_TRUE(TRepairMDB::CompactAndRepair(file, false, kDay));
    EXPECT_LT(fs::file_size(file), sizeBefore / 2);
    EXPECT_EQ(Content(file), before);
    EXPECT_FALSE(fs::exists(names.lockFile));
    EXPECT_FALSE(fs::exists(names.tempFile));
    EXPECT_EQ(fs::file_size(names.backupFile), sizeBefore);

    Connection connection;
    connection.Open(Jet(file));
    // A row added after the first compaction shows that the second run works on the rebuilt file.
    connection.Execute("INSERT INTO t VALUES (1000, 'later')");
    connection.Close();
    ASSERT_TRUE(TRepairMDB::CompactAndRepair(file, false, kDay));
    EXPECT_EQ(fs::file_size(names.backupFile), sizeBefore);  // the first backup of the day stays
    EXPECT_EQ(Content(file), before + "1000:later;");
    EXPECT_EQ(std::distance(fs::directory_iterator(names.backupFolder), fs::directory_iterator()),
              1);
}

// Each holder keeps a transaction open. The compaction throws a plain Exception, the bytes stay
// the same and no backup folder is made. The ROLLBACK lets the next holder start from the same
// file.
TEST_F(RepairTest, DatabaseInUseIsRefusedAndLeftAlone) {
    const std::string before = test::ReadFileBytes(file);
    struct Holder {
        const char* what;
        std::vector<const char*> statements;
    } holders[] = {
        {"a reader inside a transaction", {"BEGIN", "SELECT count(*) FROM t"}},
        {"a writer that has not committed",
         {"BEGIN IMMEDIATE", "INSERT INTO t VALUES (5000, 'x')"}},
    };
    for (const auto& holder : holders) {
        Connection other;
        other.Open(Jet(file));
        for (const char* sql : holder.statements) other.Execute(sql);
        try {
            TRepairMDB::CompactAndRepair(file, false, kDay);
            ADD_FAILURE() << "compacted while held by " << holder.what;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Database still in use!") << holder.what;
            EXPECT_EQ(e.ClassName(), "Exception");
        }
        other.Execute("ROLLBACK");
        EXPECT_EQ(test::ReadFileBytes(file), before) << holder.what;
        EXPECT_FALSE(fs::exists(names.backupFolder)) << holder.what;
    }

    // A directory in the lock file's place, with an entry inside so it cannot be removed, also
    // counts as use.
    fs::create_directories(names.lockFile + "/held");  // a lock file that cannot be removed
    try {
        TRepairMDB::CompactAndRepair(file, false, kDay);
        ADD_FAILURE() << "compacted past a lock file";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Database still in use!");
    }
    EXPECT_EQ(test::ReadFileBytes(file), before);
}

// Another program that keeps the database open between two actions holds no lock; had the
// compaction replaced the file under it, everything it wrote afterwards would go to the
// old, unlinked file and be lost.
TEST_F(RepairTest, DatabaseHeldOpenByAnIdleProcessIsRefusedUntilItLetsGo) {
    // Each hold runs in a forked child. The test expects the hold to last until Release, after
    // which the same compaction succeeds.
    struct Holder {
        const char* what;
        std::function<int()> hold;  // runs in the other process, keeps the file open
    } holders[] = {
        {"an idle connection that has read",
         [&] {
             // Never deleted, so the connection and its open file last as long as the child.
             auto* kept = new Connection;
             kept->Open(Jet(file));
             kept->Query("SELECT count(*) FROM t");
             return 0;
         }},
        {"a file opened for reading", [&] { return ::open(file.c_str(), O_RDONLY) >= 0 ? 0 : 1; }},
        {"an idle connection in WAL mode",
         [&] {
             auto* kept = new Connection;
             kept->Open(Jet(file));
             // Switching to WAL mode before reading adds the WAL side files to the hold.
             kept->Query("PRAGMA journal_mode=WAL");
             kept->Query("SELECT count(*) FROM t");
             return 0;
         }},
    };
    for (const auto& holder : holders) {
        const std::string content = Content(file);
        test::ForkedChild other(holder.hold);
        // The bytes and inode are taken while the child holds the file. A replaced file would get
        // a new inode even with the same content.
        const std::string before = test::ReadFileBytes(file);
        const ino_t inode = Inode(file);
        try {
            TRepairMDB::CompactAndRepair(file, false, kDay);
            ADD_FAILURE() << "compacted while held by " << holder.what;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Database still in use!") << holder.what;
        }
        EXPECT_EQ(Inode(file), inode) << holder.what;
        EXPECT_TRUE(test::ReadFileBytes(file) == before) << holder.what;  // bytes: no dump
        EXPECT_FALSE(fs::exists(names.backupFolder)) << holder.what;
        EXPECT_FALSE(fs::exists(names.tempFile)) << holder.what;

        // After release the compaction succeeds with the same rows. The backup folder is removed
        // so the next holder again starts without one.
        ASSERT_EQ(other.Release(), 0) << holder.what;
        EXPECT_TRUE(TRepairMDB::CompactAndRepair(file, false, kDay)) << holder.what;
        EXPECT_EQ(Content(file), content) << holder.what;
        fs::remove_all(names.backupFolder);
    }
}

// What a program that ended without closing leaves beside the database: committed
// changes that exist only in the write-ahead log, or a journal of a transaction it never
// finished whose changes already reached the file. The backup and the compacted file hold
// the database as committed, and nothing stale stays beside the rebuilt file.
TEST_F(RepairTest, LogsLeftByAProgramThatEndedAreSettledBeforeTheCopies) {
    // In the WAL case a committed row lives only in the -wal file. In the journal case a one-page
    // cache makes the uncommitted UPDATE spill pages into the file, with the old pages kept in
    // -journal. expected is the committed content: with row 7001 added in one case and unchanged
    // in the other.
    struct Case {
        const char* what;
        std::vector<const char*> statements;  // run by the program that then just ends
        const char* sideFile;
        const char* added;  // rows committed by it
    } cases[] = {
        {"committed rows in the write-ahead log",
         {"PRAGMA journal_mode=WAL", "INSERT INTO t VALUES (7001, 'in the log')"},
         "-wal",
         "7001:in the log;"},
        {"a transaction that spilled into the file",
         {"PRAGMA cache_size=1", "BEGIN", "UPDATE t SET payload = 'never committed'"},
         "-journal",
         ""},
    };
    for (const auto& c : cases) {
        // Side files from the previous case are removed and the database rebuilt, so each case
        // starts from a plain file.
        for (const char* side : {"", "-wal", "-shm", "-journal"}) fs::remove(file + side);
        fs::remove_all(names.backupFolder);
        CreateDatabase();
        const std::string expected = Content(file) + c.added;
        const std::string before = test::ReadFileBytes(file);
        // The child opens the file, runs its statements and returns without closing, so the side
        // file is left behind.
        test::ForkedChild writer([&] {
            auto* kept = new Connection;
            kept->Open(Jet(file));
            for (const char* sql : c.statements) kept->Query(sql);
            return 0;
        });
        ASSERT_EQ(writer.Release(), 0) << c.what;  // ends without closing
        // The side file must have content, or the case would show nothing.
        ASSERT_GT(fs::file_size(file + c.sideFile), 0u) << c.what;
        // It reached the file too: the switch to WAL mode, the spilled pages.
        ASSERT_FALSE(test::ReadFileBytes(file) == before) << c.what;

        ASSERT_TRUE(TRepairMDB::CompactAndRepair(file, false, kDay)) << c.what;
        // After compaction any -wal file left is empty. The backup and the file both hold the
        // committed rows, and integrity_check reports ok.
        EXPECT_TRUE(!fs::exists(file + "-wal") || fs::file_size(file + "-wal") == 0) << c.what;
        EXPECT_EQ(Content(names.backupFile), expected) << c.what;
        EXPECT_EQ(Content(file), expected) << c.what;
        Connection check;
        check.Open(Jet(file));
        const auto result = check.Query("PRAGMA integrity_check");
        EXPECT_EQ(std::get<std::string>(result->Field("integrity_check")), "ok") << c.what;
    }
}

TEST_F(RepairTest, FailedReplacementLeavesTheDatabaseAndNoTemporaryFile) {
    const std::string before = test::ReadFileBytes(file);
    const int result = CompactWithTheFileAsMountPoint(file);
    if (result == kNoNamespace) {
        GTEST_SKIP() << "this system allows no user and mount namespace, so the database file "
                        "cannot be made a mount point that refuses the rename";
    }
    // A result of 0 means CompactAndRepair returned false after the refused rename. The original
    // bytes remain and the temporary file is gone.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(test::ReadFileBytes(file) == before);
    EXPECT_FALSE(fs::exists(names.tempFile));
}

// The backup is the only way back from a compaction gone wrong: without its folder the
// database is not touched.
TEST_F(RepairTest, ABackupFolderThatCannotBeMadeLeavesTheDatabaseAlone) {
    // One case puts a file where the backup folder belongs, the other a link to a folder whose
    // parent is missing. fs::remove afterwards removes the file or the link itself.
    struct Case {
        const char* what;
        std::function<void()> block;
    } cases[] = {
        {"a file in its place", [&] { test::WriteFileBytes(names.backupFolder, "not a folder"); }},
        {"a link to a folder that cannot be made",
         [&] { fs::create_symlink(dir.file("missing/bak"), names.backupFolder); }},
    };
    const std::string before = test::ReadFileBytes(file);
    for (const auto& c : cases) {
        c.block();
        EXPECT_FALSE(TRepairMDB::CompactAndRepair(file, false, kDay)) << c.what;
        EXPECT_TRUE(test::ReadFileBytes(file) == before) << c.what;
        EXPECT_FALSE(fs::exists(names.tempFile)) << c.what;
        fs::remove(names.backupFolder);
    }
}

TEST_F(RepairTest, SomethingThatIsNotADatabaseIsNotCompacted) {
    // Text long enough to be read is still refused: false, with the bytes unchanged and no
    // temporary file.
    test::WriteFileBytes(file, "not a database at all, just text that is long enough to be read");
    EXPECT_FALSE(TRepairMDB::CompactAndRepair(file, false, kDay));
    EXPECT_EQ(test::ReadFileBytes(file),
              "not a database at all, just text that is long enough to be read");
    EXPECT_FALSE(fs::exists(names.tempFile));
}

// Cleanup acts only on zeduvurodad.mdb. With cleanup on, HYPOTHEEK rows whose two BROWSEONLY
// columns are both NULL, ids 1 and 4, are deleted, leaving 2. With cleanup off, or for
// kantoor.mdb, all 4 remain.
TEST(RepairCleanupTest, CleanupRemovesNamelessMortgagesOnlyFromTheOfficeDatabase) {
    test::TempDir dir;
    const std::vector<std::string> fill = {
        "CREATE TABLE HYPOTHEEK (id INTEGER, BROWSEONLYOMSCHRIJVING TEXT, BROWSEONLYACHTERNAAM "
        "TEXT)",
        "INSERT INTO HYPOTHEEK VALUES (1, NULL, NULL)",
        "INSERT INTO HYPOTHEEK VALUES (2, 'x', NULL)",
        "INSERT INTO HYPOTHEEK VALUES (3, NULL, 'Jansen')",
        "INSERT INTO HYPOTHEEK VALUES (4, NULL, NULL)"};
    auto remaining = [](const std::string& path) {
        Connection connection;
        connection.Open(Jet(path));
        return connection.Query("SELECT id FROM HYPOTHEEK")->RecordCount();
    };
    struct Case {
        const char* name;
        bool cleanup;
        size_t rows;
    } cases[] = {
        {"zeduvurodad.mdb", true, 2}, {"zeduvurodad.mdb", false, 4}, {"kantoor.mdb", true, 4}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        // Cases share a file name, so the old file is removed before each fresh fill.
        fs::remove(path);
        test::CreateSqliteDatabase(path, fill);
        ASSERT_TRUE(TRepairMDB::CompactAndRepair(path, c.cleanup, kDay)) << c.name;
        EXPECT_EQ(remaining(path), c.rows) << c.name << " " << c.cleanup;
    }
}

}  // namespace
}  // namespace tresk
