/*
 * Checks how operating system releases are named from a version record and a product type, and the
 * predicates on a record. It also checks the running system, which is named by its distribution
 * until a version record is put in its place.
 */
#include "core/common/u_WinDetect.h"

#include <gtest/gtest.h>

#include "support/Overrides.h"

namespace tresk {
namespace {

using Record = platform::OsVersionRecord;

TEST(WinDetect, NamesOfMadeUpReleases) {
    struct Case {
        Record record;
        const char* productType;
        const char* osName;
        const char* variant;
    };
    // Product types match without regard to case, and the build decides between names, so 6.1
    // build 7000 is not Windows 7. A server type changes only the variant for 6.1, and an unknown
    // type gives "[NT Variant]".
    const Case cases[] = {
        {{6, 2, 9200, 2, ""}, "WinNT", "Windows 8", "Windows 8"},
        {{6, 1, 7601, 2, ""}, "WinNT", "Windows 7", "Windows 7"},
        {{6, 1, 7000, 2, ""}, "WinNT", "Windows NT Workstation", "Windows NT Workstation"},
        {{6, 1, 7601, 2, ""}, "ServerNT", "Windows 7", "Windows NT Server"},
        {{6, 0, 6002, 2, ""}, "WINNT", "Windows Vista", "Windows Vista"},
        {{5, 1, 2600, 2, ""}, "winnt", "Windows XP", "Windows XP"},
        {{5, 2, 3790, 2, ""}, "ServerNT", "Windows 2000 Server", "Windows 2000 Server"},
        {{5, 0, 2195, 2, ""},
         "LanmanNT",
         "Windows 2000 Advanced Server",
         "Windows 2000 Advanced Server"},
        {{10, 0, 19045, 2, ""}, "WinNT", "Windows NT Workstation", "Windows NT Workstation"},
        {{10, 0, 19045, 2, ""}, "Unknown", "[NT Variant]", "[NT Variant]"},
        {{4, 90, 3000, 1, ""}, "", "Windows ME", "[NT Variant]"},
        {{4, 10, 2222, 1, ""}, "", "Windows 98SE", "[NT Variant]"},
        {{4, 0, 950, 1, ""}, "", "Windows 95B", "[NT Variant]"},
        {{3, 1, 0, 0, ""}, "", "", "[NT Variant]"},
        {{6, 1, 0, platform::kPlatformLinux, "Debian GNU/Linux 12 (bookworm)"},
         "",
         "Debian GNU/Linux 12 (bookworm)",
         "[NT Variant]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.record.major) + "." + std::to_string(c.record.minor) + " " +
                     c.productType);
        // For the Linux record the name is the record's own text.
        EXPECT_EQ(TWinDetect::OSName(c.record, c.productType), c.osName);
        EXPECT_EQ(TWinDetect::NTVariantName(c.record, c.productType), c.variant);
    }
}

TEST(WinDetect, PredicatesOfTheVersionRecord) {
    // 6.1 build 7599 counts neither as Vista nor as Windows 7.
    const Record vista{6, 0, 6000, 2, ""}, win7pre{6, 1, 7599, 2, ""}, xp{5, 1, 2600, 2, ""};
    EXPECT_TRUE(TWinDetect::IsVista(vista));
    EXPECT_FALSE(TWinDetect::IsVista(win7pre));
    EXPECT_FALSE(TWinDetect::IsWin7(win7pre));
    EXPECT_TRUE(TWinDetect::IsWinXP(xp));
    // The XP record also satisfies IsWin2000.
    EXPECT_TRUE(TWinDetect::IsWin2000(xp));
    EXPECT_TRUE(TWinDetect::IsWin9x(Record{4, 0, 0, 1, ""}));
    // With the same fourth field, major version 5 is not Win9x.
    EXPECT_FALSE(TWinDetect::IsWin9x(Record{5, 0, 0, 1, ""}));
}

TEST(WinDetect, TheRunningSystemIsNamedByItsDistribution) {
    // With no record the real system is used, and it is not Vista.
    test::ScopedOsVersion version(std::nullopt);
    EXPECT_FALSE(TWinDetect::IsVista());
    EXPECT_FALSE(TWinDetect::OSName().empty());
    // Once a record is set, the predicates without arguments use it.
    version.Change(Record{6, 0, 6000, 2, ""});
    EXPECT_TRUE(TWinDetect::IsVista());
}

}  // namespace
}  // namespace tresk
