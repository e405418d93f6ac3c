/*
 * Checks that WriteQueryCacheStartupBanner writes exactly two lines to the UTF-16LE session log
 * tresk_cachelog.txt beside the program path. The first ends in a bracket, three spaces and 160
 * equals signs, and the second ends in QueryCache disabled.
 */
#include "core/database/u_QueryCache.h"

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "support/Overrides.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

TEST(QueryCacheTest, StartupBannerOpensTheRunInTheSessionLog) {
    test::TempDir dir;
    {
        // The program path holds only inside this block, and the log's location follows from it.
        test::ScopedProgramPath programPath(dir.file("tresk"));
        WriteQueryCacheStartupBanner();
    }
    const std::string log =
        platform::Utf16LEBytesToUtf8(test::ReadFileBytes(dir.file("tresk_cachelog.txt")));
    const size_t firstEnd = log.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos) << log;
    const std::string first = log.substr(0, firstEnd);
    const std::string banner = "]   " + std::string(160, '=');
    ASSERT_GT(first.size(), banner.size());
    EXPECT_EQ(first.substr(first.size() - banner.size()), banner) << first;
    const std::string second = log.substr(firstEnd + 2);
    EXPECT_EQ(second.substr(second.size() - 21), "QueryCache disabled\r\n");
    EXPECT_EQ(second.find("\r\n"), second.size() - 2);  // exactly two lines
}

}  // namespace
}  // namespace tresk
