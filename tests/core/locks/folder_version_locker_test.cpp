/*
 * Tests TFolderVersionLocker against updates.ini in a temporary folder. They cover the bare-number
 * legacy form and the [Update] INI form, writes of all five keys at once, lock ownership judged by
 * user name, the Dutch error and debug texts, and waiting on a guard file. The fixture sets the
 * nl_NL locale so date texts are day-month-year, makes this process the user "jan", and collects
 * every debug line in debug_ so tests can compare exact sequences. Files are written and reread as
 * raw bytes, so the CRLF layout has to match byte for byte.
 */
#include "core/locks/u_FolderVersionLocker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/locks/LocaleDateTime.h"
#include "platform/Exception.h"
#include "support/Overrides.h"
#include "support/TempDir.h"
#include "support/TestLocales.h"

namespace tresk {
namespace {

using test::ReadFileBytes;
using test::ScopedLocale;
using test::TempDir;
using test::WriteFileBytes;

// A folder, Dutch date texts, this process playing the user "jan", debug lines captured.
class LockerTest : public ::testing::Test {
protected:
    // Members are built in declaration order. The locale is set before the folder exists, and
    // debug_ exists before debugSink_ starts pushing into it. They are destroyed in reverse, so
    // the sink goes away before debug_ does.
    LockerTest() : locale_("nl_NL") {}

    std::string Ini() const { return ReadFileBytes(dir_.file("updates.ini")); }
    void WriteIni(const std::string& bytes) const {
        WriteFileBytes(dir_.file("updates.ini"), bytes);
    }
    // This is the exact layout the locker writes: the five keys in a fixed order, CRLF line ends,
    // and LockedOn left empty.
    static std::string IniOf(const std::string& index, const std::string& locked,
                             const std::string& by, const std::string& since) {
        return "[Update]\r\nVersionIndex=" + index + "\r\nLocked=" + locked + "\r\nLockedBy=" + by +
               "\r\nLockedOn=\r\nLockedSince=" + since + "\r\n";
    }
    // Nothing but updates.ini is left in the folder: no guard, no temporary file.
    std::vector<std::string> FolderEntries() const {
        // Lets a test check that nothing is left behind beside updates.ini, such as a guard or a
        // temporary file.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    ScopedLocale locale_;
    TempDir dir_;
    std::vector<std::string> debug_;
    test::ScopedLoginName loginName_{"jan"};
    test::ScopedDebugSink debugSink_{[this](const std::string& line) { debug_.push_back(line); }};
};

TEST_F(LockerTest, AMissingFolderFailsAtCreation) {
    // The path has no trailing separator. The message and the debug line show it with "/"
    // appended.
    const std::string missing = dir_.path() + "nergens";
    try {
        TFolderVersionLocker locker(missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Map \"" + missing + "/\" is niet gevonden!");
    }
    EXPECT_EQ(debug_,
              std::vector<std::string>{"Create - Map " + missing + "/ kan niet gevonden worden!"});
}

TEST_F(LockerTest, AFolderWithoutFileReadsMinusOneAndTheFirstWriteCreatesAllFiveKeys) {
    // The trailing separator is cut off, and Folder() gives it back. A missing file reads as index
    // -1 and unlocked. The first write then fills in the unlocked defaults, with day zero's text
    // as LockedSince.
    TFolderVersionLocker locker(dir_.path().substr(0, dir_.path().size() - 1));
    EXPECT_EQ(locker.Folder(), dir_.path());
    EXPECT_EQ(locker.VersionIndex(), -1);
    EXPECT_FALSE(locker.Locked());
    locker.SetVersionIndex(12);
    EXPECT_EQ(Ini(), IniOf("12", "0", "", "30-12-1899"));
    EXPECT_EQ(TFolderVersionLocker(dir_.path()).VersionIndex(), 12);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"updates.ini"});
}

TEST_F(LockerTest, TheShortLegacyFormIsABareNumberReplacedByTheIniFormAtTheFirstWrite) {
    struct Case {
        std::string bytes;
        int32_t index;
    };
    // Spaces and a final CRLF around the number are tolerated, and "$1F" is read as hex, giving
    // 31. An empty file, a non-number or two numbered lines all give -1.
    const Case cases[] = {{"57\r\n", 57}, {" 12 ", 12}, {"1234567", 1234567}, {"$1F", 31},
                          {"", -1},       {"abc", -1},  {"5\r\n7", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        WriteIni(c.bytes);
        TFolderVersionLocker locker(dir_.path());
        EXPECT_EQ(locker.VersionIndex(), c.index);
        EXPECT_FALSE(locker.Locked());
    }
    WriteIni("57\r\n");
    TFolderVersionLocker locker(dir_.path());
    // Reading 57 and writing 57+1 replaces the bare number with the full INI form holding 58.
    locker.SetVersionIndex(locker.VersionIndex() + 1);
    EXPECT_EQ(Ini(), IniOf("58", "0", "", "30-12-1899"));
}

TEST_F(LockerTest, AnIniWithoutUpdateSectionLeavesTheFieldsAsTheyWere) {
    // The VersionIndex under [Anders] does not count, and [Update] is empty. The index reads 0,
    // not the 9 from the other section and not the -1 of a missing file.
    WriteIni("[Anders]\r\nVersionIndex=9\r\n[Update]\r\n");
    TFolderVersionLocker locker(dir_.path());
    EXPECT_EQ(locker.VersionIndex(), 0);
    EXPECT_FALSE(locker.Locked());
}

TEST_F(LockerTest, ValuesAreReadWithTheProfileRulesAndUnreadableOnesFallBack) {
    // This shows the profile reading rules. Section and key names are case-insensitive, spaces
    // around "=" are allowed, quotes around a value are stripped, Locked=2 counts as locked, a
    // non-number index falls back to -1, and an unpadded Dutch date is accepted.
    WriteIni(
        "[update]\r\nlockedby = \"PIET\"\r\nversionindex=twaalf\r\nLOCKED=2\r\n"
        "LockedSince=15-3-2023 9:05:00\r\n");
    TFolderVersionLocker locker(dir_.path());
    EXPECT_EQ(locker.VersionIndex(), -1);
    EXPECT_TRUE(locker.Locked());
    EXPECT_EQ(locker.LockedBy(), "PIET");
    EXPECT_EQ(DateTimeToLocaleText(locker.LockedSince()), "15-03-2023 09:05:00");
    // The same locker rereads the file. A US-style date cannot be read under nl_NL, so LockedSince
    // falls back to 0.
    WriteIni(IniOf("3", "1", "PIET", "03/15/2023 09:05:00 AM"));
    EXPECT_TRUE(locker.Locked());
    EXPECT_EQ(locker.LockedSince(), 0);
}

TEST_F(LockerTest, LockWritesTheUserAndTheTimeAndUnlockClearsThem) {
    WriteIni(IniOf("4", "0", "", "30-12-1899"));
    TFolderVersionLocker locker(dir_.path());
    const double before = DateTimeNow();
    locker.Lock();
    EXPECT_TRUE(locker.IsOwnLock());
    TFolderVersionLocker reader(dir_.path());
    EXPECT_TRUE(reader.Locked());
    // The holder is stored upper-cased, "jan" becoming "JAN". The time must fall within two
    // seconds of when Lock started.
    EXPECT_EQ(reader.LockedBy(), "JAN");
    EXPECT_EQ(reader.LockedOn(), "");
    EXPECT_NEAR(reader.LockedSince(), before, 2.0 / 86400);
    const std::string since = DateTimeToLocaleText(reader.LockedSince());
    EXPECT_EQ(Ini(), IniOf("4", "1", "JAN", since));
    // Lock logs exactly three lines in this order. Unlock logs one.
    EXPECT_EQ(debug_, (std::vector<std::string>{
                          "SetLocked - Folder gelocked: \"" + dir_.path() + "\"",
                          "SetLockedBy - Lock op folder door JAN",
                          "SetLockedSince - Lock gezet sinds " + since,
                      }));

    debug_.clear();
    locker.Unlock();
    EXPECT_FALSE(reader.Locked());
    EXPECT_EQ(Ini(), IniOf("4", "0", "", "30-12-1899"));
    EXPECT_EQ(debug_,
              std::vector<std::string>{"SetLocked - Folder unlocked: \"" + dir_.path() + "\""});
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"updates.ini"});
}

// Another updater that reads the file at any moment of a lock or an unlock finds the old
// state or the new one, never a lock without its holder and time.
TEST_F(LockerTest, LockAndUnlockEachWriteAllTheirKeysAtOnce) {
    const std::string unlocked = IniOf("4", "0", "", "30-12-1899");
    WriteIni(unlocked);
    std::vector<std::string> seen;  // the file at each debug line, between the steps
    // Each debug line falls between two write steps, so snapshotting the file there catches any
    // half-written state. Three lines at Lock plus one at Unlock give four snapshots.
    test::ScopedDebugSink sink([&](const std::string&) { seen.push_back(Ini()); });
    TFolderVersionLocker locker(dir_.path());
    locker.Lock();
    TFolderVersionLocker reader(dir_.path());
    ASSERT_TRUE(reader.Locked());
    const std::string locked = IniOf("4", "1", "JAN", DateTimeToLocaleText(reader.LockedSince()));
    EXPECT_EQ(Ini(), locked);
    locker.Unlock();
    EXPECT_EQ(Ini(), unlocked);
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& state : seen) EXPECT_TRUE(state == unlocked || state == locked) << state;
}

TEST_F(LockerTest, OwnAndForeignLocksAreTreatedByUserNameAlone) {
    const std::string foreign = IniOf("4", "1", "PIET", "15-03-2023 09:05:00");
    WriteIni(foreign);
    TFolderVersionLocker locker(dir_.path());
    // Lock on a foreign lock returns quietly and leaves the bytes as they were. Unlock refuses
    // with an exception.
    locker.Lock();  // held by another: nothing changes, nothing is raised
    EXPECT_FALSE(locker.IsOwnLock());
    EXPECT_EQ(Ini(), foreign);
    try {
        locker.Unlock();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "De map is al door een andere updater gelocked!");
    }
    EXPECT_EQ(Ini(), foreign);

    // The same user name on another workstation counts as this updater.
    loginName_.Change("piet");
    try {
        locker.Lock();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "De map is al gelocked!");
    }
    locker.Unlock();
    EXPECT_FALSE(locker.Locked());
}

TEST_F(LockerTest, UnlockOfAnUnlockedFolderWritesNothing) {
    // The folder has no file and nothing is locked. Unlock creates no file and logs no line.
    TFolderVersionLocker locker(dir_.path());
    locker.Unlock();
    EXPECT_TRUE(FolderEntries().empty());
    EXPECT_TRUE(debug_.empty());
}

TEST_F(LockerTest, ForceUnlockReleasesAForeignLock) {
    WriteIni(IniOf("4", "1", "PIET", "15-03-2023 09:05:00"));
    TFolderVersionLocker locker(dir_.path());
    // ForceUnlock ignores who holds the lock.
    locker.ForceUnlock();
    EXPECT_EQ(Ini(), IniOf("4", "0", "", "30-12-1899"));
}

TEST_F(LockerTest, AnUnreadableFileIsNeverRewrittenFromDefaults) {
    // A directory named updates.ini makes every read fail with EInOutError. The writes fail too
    // instead of writing defaults over it, and the directory stays.
    ASSERT_EQ(mkdir(dir_.file("updates.ini").c_str(), 0755), 0);
    TFolderVersionLocker locker(dir_.path());
    EXPECT_THROW(locker.VersionIndex(), EInOutError);
    EXPECT_THROW(locker.SetVersionIndex(3), EInOutError);
    EXPECT_THROW(locker.Lock(), EInOutError);
    EXPECT_TRUE(std::filesystem::is_directory(dir_.file("updates.ini")));
}

TEST_F(LockerTest, SettingTheSameIndexStillRewritesTheFileWithOnlyItsFiveKeys) {
    WriteIni("[Update]\r\nVersionIndex=8\r\nExtra=1\r\n\r\n[Other]\r\nk=v\r\n");
    TFolderVersionLocker locker(dir_.path());
    // Even an unchanged value triggers a rewrite. The extra key and the other section are dropped,
    // leaving only the five keys.
    locker.SetVersionIndex(8);
    EXPECT_EQ(Ini(), IniOf("8", "0", "", "30-12-1899"));
}

TEST_F(LockerTest, AFreshGuardIsWaitedFor) {
    const std::string guard = dir_.file("updates.ini.guard");
    TFolderVersionLocker locker(dir_.path());
    locker.Lock();

    // The guard is created after Lock, as if another process were writing. Unlock must then wait
    // until the thread deletes it about 100 ms later.
    WriteFileBytes(guard, "4242\n");
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The unlock must still be waiting: the file says locked until the guard goes.
        EXPECT_TRUE(TFolderVersionLocker(dir_.path()).Locked());
        std::filesystem::remove(guard);
    });
    locker.Unlock();
    // Join before the final check so the thread's own expectation has run and the guard is gone.
    releaser.join();
    EXPECT_FALSE(TFolderVersionLocker(dir_.path()).Locked());
}

}  // namespace
}  // namespace tresk
