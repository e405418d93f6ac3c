/*
 * Checks reading download settings from tresk.ini beside the program. It covers the defaults
 * without a file, case-insensitive keys, and a relative CA file resolved against the program's
 * folder. It also covers values that are out of range or unreadable falling back to defaults. Each
 * loop writes the file anew before calling a getter, so every getter reads the file as it stands
 * at that call.
 */
#include "core/common/u_Settings.h"

#include <gtest/gtest.h>

#include "support/Overrides.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    void Write(const std::string& body) {
        // Every body goes under the [Download] section.
        test::WriteFileBytes(dir.file("tresk.ini"), "[Download]\r\n" + body);
    }
    test::TempDir dir;
    // Makes dir the program's folder, which is where tresk.ini is looked for.
    test::ScopedProgramPath programPath{dir.file("tresk")};
};

TEST_F(SettingsTest, WithoutAFileTheDefaultsHold) {
    EXPECT_EQ(SettingsFileName(), dir.file("tresk.ini"));
    EXPECT_EQ(GetDownloadMethod(), 3);
    EXPECT_FALSE(IsDiagEnabled());
    EXPECT_FALSE(IsThreadedDownload());
    EXPECT_TRUE(IsFileCheckEnabled());
    EXPECT_FALSE(IsProxyTestMode());
    EXPECT_EQ(GetCAFile(), "");
}

TEST_F(SettingsTest, ACAFileNamedRelativelyLiesBesideTheProgram) {
    // A bare name lies beside the program, quotes around a path are dropped, and keys ignore case.
    for (const auto& [body, file] :
         {std::pair<std::string, std::string>{"CAFile=site-ca.pem", dir.file("site-ca.pem")},
          {"cafile=\"/etc/ssl/site.pem\"", "/etc/ssl/site.pem"},
          {"CAFile=", ""}}) {
        Write(body);
        EXPECT_EQ(GetCAFile(), file) << body;
    }
}

TEST_F(SettingsTest, PresentValuesAreMappedWithTheReadersDefaults) {
    struct Case {
        const char* body;
        int method;
        bool threaded, fileCheck, diag, proxyTest;
    };
    // Method falls back to 3 when out of range (7) but reads as 0 when not a number. Threaded
    // takes 1 or yes but not 2. FileCheck is on only when absent or 1. Diag and ProxyTest turn on
    // here only at 1.
    const Case cases[] = {
        {"Other=1", 3, false, true, false, false},
        {"Method=7\r\nThreaded=yes\r\nFileCheck=0", 3, true, false, false, false},
        {"Method=abc\r\nThreaded=2\r\nFileCheck=\r\nDiag=1", 0, false, false, true, false},
        {"method=0\r\nTHREADED=1\r\nFileCheck=1\r\nDiag=2\r\nProxyTest=1", 0, true, true, false,
         true},
        {"Method=4\r\nProxyTest=x", 4, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Write(c.body);
        EXPECT_EQ(GetDownloadMethod(), c.method);
        EXPECT_EQ(IsThreadedDownload(), c.threaded);
        EXPECT_EQ(IsFileCheckEnabled(), c.fileCheck);
        EXPECT_EQ(IsDiagEnabled(), c.diag);
        EXPECT_EQ(IsProxyTestMode(), c.proxyTest);
    }
}

TEST_F(SettingsTest, TransfersRunOneToFourAtOnceAndTwoOtherwise) {
    EXPECT_EQ(GetTransfers(), 2);  // without a file
    // Counts 1 to 4 are kept; 0, 5 and text fall back to 2.
    for (const auto& [body, transfers] : {std::pair<std::string, int>{"Other=1", 2},
                                          {"Transfers=1", 1},
                                          {"transfers=4", 4},
                                          {"Transfers=5", 2},
                                          {"Transfers=0", 2},
                                          {"Transfers=drie", 2}}) {
        Write(body);
        EXPECT_EQ(GetTransfers(), transfers) << body;
        // ReadDownloadSettings must agree with the single getter.
        EXPECT_EQ(ReadDownloadSettings().transfers, transfers) << body;
    }
}

TEST_F(SettingsTest, TheDownloadFloorCanBeMovedButNotTurnedOff) {
    EXPECT_EQ(GetMinRateKiB(), 4);  // without a file
    EXPECT_EQ(GetMinRateWindowSeconds(), 60);
    struct Case {
        const char* body;
        int minRate, window;
    };
    // A rate of 1 or more is kept, while 0, negatives, text or empty give 4. Windows of 5, 30 and
    // 600 seconds are kept, while 4, 601, text or empty give 60.
    const Case cases[] = {
        {"Other=1", 4, 60},
        {"MinRate=16\r\nMinRateWindow=30", 16, 30},
        {"minrate=1\r\nMINRATEWINDOW=5", 1, 5},
        {"MinRate=0\r\nMinRateWindow=600", 4, 600},
        {"MinRate=-8\r\nMinRateWindow=4", 4, 60},
        {"MinRate=vier\r\nMinRateWindow=601", 4, 60},
        {"MinRate=\r\nMinRateWindow=", 4, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Write(c.body);
        EXPECT_EQ(GetMinRateKiB(), c.minRate);
        EXPECT_EQ(GetMinRateWindowSeconds(), c.window);
        const TDownloadSettings settings = ReadDownloadSettings();
        EXPECT_EQ(settings.minRateKiB, c.minRate);
        EXPECT_EQ(settings.minRateWindowSeconds, c.window);
    }
}

TEST_F(SettingsTest, TheIndexJumpBoundCanBeMovedButNotBelowOne) {
    // The argument is what comes back when there is no usable value.
    EXPECT_EQ(GetMaxIndexJump(1000), 1000);  // without a file
    // 1 is the lowest value kept; 0, negatives and text give the argument back.
    for (const auto& [body, jump] :
         std::vector<std::pair<const char*, int>>{{"MaxIndexJump=5000", 5000},
                                                  {"maxindexjump=1", 1},
                                                  {"MaxIndexJump=0", 1000},
                                                  {"MaxIndexJump=-3", 1000},
                                                  {"MaxIndexJump=veel", 1000}}) {
        Write(body);
        EXPECT_EQ(GetMaxIndexJump(1000), jump) << body;
    }
}

}  // namespace
}  // namespace tresk
