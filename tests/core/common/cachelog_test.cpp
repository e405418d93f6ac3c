/*
 * Checks the cache log: the padded elapsed field, elapsed time across a wrap of the tick counter,
 * the layout of a line, and the file itself. That file is UTF-16LE without a byte-order mark, is
 * appended to, is never written through a link and is left alone by the debug channel. The fixture
 * moves the program path into a temporary folder, where the log appears as tresk_cachelog.txt, and
 * makes the tick field the clock.
 */
#include "core/common/u_CacheLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/common/u_Debug.h"
#include "platform/Text.h"
#include "support/Overrides.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

using test::ReadFileBytes;
using test::TempDir;

class CacheLogTest : public ::testing::Test {
protected:
    // Decodes the log's UTF-16LE bytes to UTF-8 so checks can search it with narrow literals.
    std::string LogText() {
        return platform::Utf16LEBytesToUtf8(ReadFileBytes(dir.file("tresk_cachelog.txt")));
    }

    TempDir dir;
    uint32_t tick = 1000;
    // Declared after dir, which must exist before its file name is taken.
    test::ScopedProgramPath programPath{dir.file("tresk")};
    // The lambda reads tick on every call, so raising tick between two log calls sets the gap the
    // second line reports.
    test::ScopedTickSource tickSource{[this] { return tick; }};
};

// 360000000 ms is 100 hours, so that field grows to 13 characters rather than losing a digit.
TEST_F(CacheLogTest, ElapsedFieldIsPaddedToTwelveAndNeverCut) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, " 0:00:00.000"},        {90000, " 0:01:30.000"},      {5400000, " 1:30:00.000"},
        {36000000, "10:00:00.000"}, {360000000, "100:00:00.000"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(TCacheLog::ElapsedField(ms), text);
}

TEST_F(CacheLogTest, ElapsedSurvivesTheTimerWrap) {
    EXPECT_EQ(TCacheLog::Elapsed(500, 0), 0u);
    // Unsigned 32-bit subtraction: 100 - 0xFFFFFF00 wraps to 256 + 100 = 356.
    EXPECT_EQ(TCacheLog::Elapsed(100, 0xFFFFFF00u), 356u);
}

TEST_F(CacheLogTest, LineLayout) {
    // Fixes the zone so the line's local time equals the UTC time of when.
    setenv("TZ", "UTC", 1);
    tzset();
    // 9 December 2026 14:03:27.123 UTC
    const int64_t when = 1796825007123;
    EXPECT_EQ(TCacheLog::FormatLine("Testen van de verbinding met de server.", when, 1250),
              "09-12 14:03:27.123 [ 0:00:01.250]   Testen van de verbinding met de server.\r\n");
}

TEST_F(CacheLogTest, WritesUtf16WithoutMarkAndMeasuresTheGapBetweenLines) {
    TCacheLog::Log("een");
    tick += 1250;
    // The second argument, "Caller", never reaches the file, as the last check shows.
    TCacheLog::LogFmt("%s %d", "Caller", "twee", 2);
    TCacheLog::LogException(EConvertError("kapot"));
    const std::string bytes = ReadFileBytes(dir.file("tresk_cachelog.txt"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_NE(bytes.substr(0, 2), "\xFF\xFE");
    const std::string text = LogText();
    EXPECT_NE(text.find("]   twee 2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[ 0:00:01.250]   twee 2"), std::string::npos) << text;
    EXPECT_NE(text.find("]   EConvertError: kapot\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Caller"), std::string::npos);
}

TEST_F(CacheLogTest, AppendsToAnExistingFileAndSwallowsWriteErrors) {
    // A lone "o" in UTF-16LE; finding it still first proves that Log appended.
    test::WriteFileBytes(dir.file("tresk_cachelog.txt"), std::string("o\0", 2));
    TCacheLog::Log("x");
    EXPECT_EQ(LogText().substr(0, 1), "o");
    // This folder does not exist, so writing fails and Log must not throw.
    programPath.Change(dir.file("missing/tresk"));
    EXPECT_NO_THROW(TCacheLog::Log("lost"));
}

// A link in the log's place, to another file or to none, never leads a line elsewhere.
TEST_F(CacheLogTest, TheLogIsNeverWrittenThroughALink) {
    const std::string other = dir.file("other.txt");
    test::WriteFileBytes(other, "keep");
    for (const std::string& target : {other, dir.file("nowhere.txt")}) {
        std::filesystem::remove(dir.file("tresk_cachelog.txt"));
        std::filesystem::create_symlink(target, dir.file("tresk_cachelog.txt"));
        TCacheLog::Log("Regel");
        EXPECT_EQ(ReadFileBytes(other), "keep") << target;
        EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.txt"))) << target;
    }
}

TEST_F(CacheLogTest, DebugChannelNeverReachesTheLog) {
    std::vector<std::string> debug;
    {
        test::ScopedDebugSink sink([&](const std::string& m) { debug.push_back(m); });
        TDebug::Log("alleen voor ontwikkelaars");
        TDebug::LogFmt("%d files", "Create", 3);
    }
    // Without a caller a message starts with " - ".
    EXPECT_EQ(debug,
              (std::vector<std::string>{" - alleen voor ontwikkelaars", "Create - 3 files"}));
    EXPECT_FALSE(test::ReadFileBytes(dir.file("tresk_cachelog.txt")).size() > 0);
    EXPECT_THROW(TDebug::LogFmt("%d", "", "text"), EConvertError);
}

}  // namespace
}  // namespace tresk
