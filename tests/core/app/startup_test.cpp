/*
 * Tests RunStartup by giving it StartupServices whose elevated-start and main-window callbacks
 * record each call into Recorded, and whose event loop counts its sleeps. ScopedProgramPath puts
 * the program inside a temporary folder, so both markers, the ini file and the cache log land
 * there. ScopedOsVersion sets the reported OS version for each test. The tests cover a direct run,
 * the hand-over to an elevated copy, the parent's wait on the running marker, an odd folder name,
 * an unwritable folder, a marker replaced by a link and a window that throws.
 */
#include "core/app/u_Startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/common/u_CacheLog.h"
#include "core/common/u_Settings.h"
#include "core/common/u_Utility.h"
#include "core/locks/u_FolderVersionLocker.h"
#include "platform/OsVersion.h"
#include "platform/Program.h"
#include "support/Overrides.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// Holds what the fakes saw: the file and parameters of each elevated start, the hidden flag of
// each window run, and how many sleeps happened.
struct Recorded {
    std::vector<std::pair<std::string, std::string>> started;
    std::vector<bool> windows;
    int sleeps = 0;
};

// The start-up's waits through an event loop: counted, with a hook at each.
class RecordingLoop : public IEventLoop {
public:
    explicit RecordingLoop(std::function<void(int)> onSleep) : onSleep_(std::move(onSleep)) {}
    void PostMessage(std::function<void()>) override {}
    void StartTimer(int, std::function<void()>) override {}
    void StopTimer() override {}
    bool TimerEnabled() const override { return false; }
    void ProcessMessages() override {}
    void Sleep(int milliseconds) override { onSleep_(milliseconds); }

private:
    std::function<void(int)> onSleep_;
};

class StartupTest : public ::testing::Test {
protected:
    StartupServices Recording() {
        StartupServices s;
        // The elevation marker must already exist when the elevated copy starts. onElevatedStart
        // lets a test act as that copy, for example by creating the running marker.
        s.startElevatedAndWait = [this](const std::string& file, const std::string& params) {
            rec.started.emplace_back(file, params);
            EXPECT_TRUE(FileExists(dir.file(kElevationMarker)));
            if (onElevatedStart) onElevatedStart();
        };
        s.runMainWindow = [this](bool hidden) {
            rec.windows.push_back(hidden);
            // The marker's content is captured while the window runs, because RunStartup has
            // removed the marker by the time it returns.
            markerWhileRunning = ReadFileBytes(dir.file(kRunningMarker));
            return 0;
        };
        s.loop = &loop;
        return s;
    }

    TempDir dir;
    test::ScopedProgramPath programPath{dir.file("tresk")};
    test::ScopedOsVersion osVersion{std::nullopt};
    Recorded rec;
    std::string markerWhileRunning;
    std::function<void()> onElevatedStart, onSleep;
    // Every wait must be 250 ms. Tests derive the number of polls from the sleep count.
    RecordingLoop loop{[this](int ms) {
        EXPECT_EQ(ms, 250);
        ++rec.sleeps;
        if (onSleep) onSleep();
    }};
};

TEST_F(StartupTest, NormalRunMarksItselfWhileTheWindowRuns) {
    // Version 6.1 runs the window directly. Only "/silent" makes it hidden, which gives the
    // expected flags false, then true.
    osVersion.Change(platform::OsVersionRecord{6, 1, 7601, 2, ""});
    EXPECT_EQ(RunStartup({}, Recording()), 0);
    EXPECT_EQ(RunStartup({"/silent"}, Recording()), 0);
    EXPECT_EQ(rec.windows, (std::vector<bool>{false, true}));
    EXPECT_EQ(markerWhileRunning, std::string("@\0", 2));
    EXPECT_TRUE(rec.started.empty());
    EXPECT_FALSE(FileExists(dir.file(kRunningMarker)));
    EXPECT_FALSE(FileExists(dir.file(kElevationMarker)));
}

TEST_F(StartupTest, VistaHandsOverToAnElevatedCopyWithTheFirstParameterOnly) {
    osVersion.Change(platform::OsVersionRecord{6, 0, 6002, 2, ""});
    EXPECT_EQ(RunStartup({"one", "two", "three"}, Recording()), 0);
    ASSERT_EQ(rec.started.size(), 1u);
    EXPECT_EQ(rec.started[0].first, dir.file("tresk"));
    // Of the three arguments, only the first reaches the elevated copy.
    EXPECT_EQ(rec.started[0].second, "one");
    EXPECT_TRUE(rec.windows.empty());
    EXPECT_FALSE(FileExists(dir.file(kElevationMarker)));
    EXPECT_FALSE(FileExists(dir.file(kRunningMarker)));
}

TEST_F(StartupTest, TheElevatedCopySeesTheMarkerAndRunsNormally) {
    osVersion.Change(platform::OsVersionRecord{6, 0, 6002, 2, ""});
    // With the elevation marker present, version 6.0 does not hand over again but opens the
    // window, here hidden.
    TUtility::SaveTextFile(dir.file(kElevationMarker), "@", false);
    EXPECT_EQ(RunStartup({"one"}, Recording()), 0);
    EXPECT_TRUE(rec.started.empty());
    EXPECT_EQ(rec.windows, (std::vector<bool>{true}));
}

TEST_F(StartupTest, ParentWaitsForTheRunningMarkerAndGivesUpOnAStaleOne) {
    osVersion.Change(platform::OsVersionRecord{6, 0, 6002, 2, ""});
    onElevatedStart = [this] { TUtility::SaveTextFile(dir.file(kRunningMarker), "@", false); };
    int polls = 0;
    // The child's running marker stays until the third sleep removes it, which plays a child that
    // has finished.
    onSleep = [&] {
        if (++polls == 3) TUtility::DeleteFileIfExists(dir.file(kRunningMarker));
    };
    RunStartup({}, Recording());
    EXPECT_EQ(rec.sleeps, 4);  // three polls, then the pause before the marker goes

    rec = {};
    onSleep = nullptr;
    // Now the marker is never removed, so the parent stops after kStaleMarkerPolls polls plus its
    // one extra pause. It still deletes the elevation marker.
    RunStartup({}, Recording());
    EXPECT_EQ(rec.sleeps, kStaleMarkerPolls + 1);
    EXPECT_FALSE(FileExists(dir.file(kElevationMarker)));
}

// A backslash is a delimiter only in paths from the service, definitions and
// configuration; in the name of the program's own folder it is just a character.
TEST_F(StartupTest, AProgramFolderWhoseNameHoldsABackslashIsUsedAsItIs) {
    // The backslash is part of one folder name. The final check, that no "Omnar" folder exists,
    // shows the name was never split at it.
    const std::string folder = dir.file("Omnar\\Tresk/");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    programPath.Change(folder + "tresk");
    // Method=3 is read back through GetDownloadMethod while the window runs.
    test::WriteFileBytes(folder + "tresk.ini", "[Download]\r\nMethod=3\r\n");
    auto services = Recording();
    services.runMainWindow = [&](bool) {
        markerWhileRunning = ReadFileBytes(folder + kRunningMarker);
        TCacheLog::Log("Sessie gestart");
        EXPECT_EQ(GetDownloadMethod(), 3);
        TFolderVersionLocker locker(TUtility::ExeDir());
        locker.SetVersionIndex(7);
        locker.Lock();
        EXPECT_TRUE(locker.IsOwnLock());
        // "../data/" from the program folder must resolve to the temporary folder's data
        // directory, one level up.
        EXPECT_EQ(TUtility::CanonicalPath(TUtility::ExeDir() + "../data/"), dir.file("data/"));
        return 0;
    };
    EXPECT_EQ(RunStartup({}, services), 0);
    EXPECT_EQ(markerWhileRunning, std::string("@\0", 2));
    EXPECT_FALSE(FileExists(folder + kRunningMarker));
    // The log stores text as two-byte little-endian units, so the entry is searched for with a
    // null byte after each character.
    EXPECT_NE(ReadFileBytes(folder + "tresk_cachelog.txt").find(std::string("S\0e\0s\0", 6)),
              std::string::npos);
    EXPECT_EQ(TFolderVersionLocker(folder).VersionIndex(), 7);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Omnar")));
}

TEST_F(StartupTest, AnUnwritableProgramFolderStopsTheStartWithoutAWindow) {
    // The folder "missing" does not exist, so the marker cannot be written. The start returns 1,
    // and its error text on stderr names the marker file.
    programPath.Change(dir.file("missing/tresk"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunStartup({}, Recording()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Tresk2011.###"), std::string::npos);
    EXPECT_TRUE(rec.windows.empty());
}

// A link in the marker's place, to another file or to none, never leads the write there:
// the start stops as when the marker cannot be written.
TEST_F(StartupTest, TheMarkerIsNeverWrittenThroughALink) {
    const std::string other = dir.file("other.txt");
    test::WriteFileBytes(other, "keep");
    // Both a link to an existing file and a dangling link are tried. Afterwards, other.txt keeps
    // its content and nowhere.txt is never created.
    for (const std::string& target : {other, dir.file("nowhere.txt")}) {
        // The previous iteration's link is removed first, since create_symlink fails if the name
        // is taken.
        std::filesystem::remove(dir.file(kRunningMarker));
        std::filesystem::create_symlink(target, dir.file(kRunningMarker));
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunStartup({}, Recording()), 1) << target;
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(rec.windows.empty()) << target;
        EXPECT_EQ(ReadFileBytes(other), "keep") << target;
        EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.txt"))) << target;
    }
}

TEST_F(StartupTest, AWindowThatFailsStillRemovesTheMarker) {
    auto services = Recording();
    // A window that throws makes RunStartup return 1, yet the running marker is still removed.
    services.runMainWindow = [](bool) -> int { throw std::runtime_error("kapot"); };
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunStartup({}, services), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(FileExists(dir.file(kRunningMarker)));
}

}  // namespace
}  // namespace tresk
