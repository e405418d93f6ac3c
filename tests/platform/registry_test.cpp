/*
 * Checks TRegistry, which keeps each hive as a REGEDIT4 export file in the folder named by
 * TRESK_REGISTRY_DIR. Key paths and value names match without regard to case or outer backslashes.
 * Strings, dwords and hex binaries are read with their escapes and continued lines, and written
 * back in the same format. Wrong types, missing integers, writes through a read-only key, line
 * breaks in values and a hive file that cannot be read all end in ERegistryException or a refusal.
 * Forked processes writing one hive must keep each other's values.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace tresk::platform {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

class RegistryTest : public ::testing::Test {
protected:
    // Each test's hives go to its own folder, named before any TRegistry is built and unset again
    // since the TempDir goes with the fixture.
    void SetUp() override { setenv("TRESK_REGISTRY_DIR", dir.path().c_str(), 1); }
    void TearDown() override { unsetenv("TRESK_REGISTRY_DIR"); }
    TempDir dir;
};

TEST_F(RegistryTest, ReadsAnExportWithoutRegardToCase) {
    // The string escapes a quote and a backslash; the hex value continues after a trailing
    // backslash, three bytes in all.
    WriteFileBytes(dir.file("HKLM.reg"),
                   "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane\\Omnar]\r\n"
                   "\"Licentie\"=\"ABC-12 \\\"q\\\" \\\\x\"\r\n\"Active01\"=dword:0000000a\r\n"
                   "\"Bin\"=hex:01,ff,\\\r\n  10\r\n");
    TRegistry reg(RegistryHive::LocalMachine);
    // Outer backslashes and letter case do not matter for the key path.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\VALDANE\\omnar\\"));
    EXPECT_EQ(reg.ReadString("licentie"), "ABC-12 \"q\" \\x");
    EXPECT_EQ(reg.ReadInteger("ACTIVE01"), 10);
    EXPECT_EQ(reg.ReadBinaryData("bin"), (std::vector<uint8_t>{1, 0xff, 0x10}));
    // A missing string reads as empty, but a missing integer throws, and so does reading a dword
    // as a string.
    EXPECT_EQ(reg.ReadString("missing"), "");
    EXPECT_THROW(reg.ReadString("Active01"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("missing"), ERegistryException);
    EXPECT_TRUE(reg.KeyExists("SOFTWARE\\Valdane"));
    EXPECT_FALSE(reg.OpenKeyReadOnly("SOFTWARE\\Nothing"));
    // A key opened read-only refuses writes.
    EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);
}

TEST_F(RegistryTest, WritesRoundTripThroughTheFile) {
    TRegistry reg(RegistryHive::CurrentUser);
    // Without the create flag a missing key is not opened.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Valdane\\Updater\\", false));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Valdane\\Updater\\", true));
    reg.WriteBinaryData("LaatsteSessie", {0, 0, 0, 0, 0, 0x40, 0xE5, 0x40});
    reg.WriteString("Name", "a\"b\\c");
    reg.WriteInteger("Count", -1);
    // 'count' overwrites 'Count': the name keeps its first spelling and the value becomes 5.
    reg.WriteInteger("count", 5);
    // Values appear in the order first set; dwords as eight hex digits, binaries as
    // comma-separated lowercase bytes, every line ending in CRLF.
    EXPECT_EQ(ReadFileBytes(dir.file("HKCU.reg")),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Valdane\\Updater]\r\n"
              "\"LaatsteSessie\"=hex:00,00,00,00,00,40,e5,40\r\n\"Name\"=\"a\\\"b\\\\c\"\r\n"
              "\"Count\"=dword:00000005\r\n");
    // A second TRegistry reads the file afresh, which shows the writes reached it.
    TRegistry again(RegistryHive::CurrentUser);
    ASSERT_TRUE(again.OpenKeyReadOnly("software\\valdane\\updater"));
    EXPECT_EQ(again.ReadString("NAME"), "a\"b\\c");
    EXPECT_EQ(again.ReadInteger("Count"), 5);
    // A value deleted through reg is gone for again as well.
    EXPECT_TRUE(reg.DeleteValue("name"));
    EXPECT_FALSE(again.ValueExists("Name"));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheKeyAndEverythingBelowItOnly) {
    TRegistry reg(RegistryHive::LocalMachine);
    for (const char* key : {"SOFTWARE\\Classes\\Lib\\1.0", "SOFTWARE\\Classes\\Lib\\1.0\\0\\win32",
                            "SOFTWARE\\Classes\\Lib\\1.01", "SOFTWARE\\Classes\\Other"}) {
        ASSERT_TRUE(reg.OpenKey(key, true));
        // The empty name writes the key's default value, so each key holds something.
        reg.WriteString("", key);
    }
    EXPECT_TRUE(reg.DeleteKey("software\\classes\\lib\\1.0\\"));
    EXPECT_FALSE(reg.KeyExists("SOFTWARE\\Classes\\Lib\\1.0"));
    EXPECT_FALSE(reg.KeyExists("SOFTWARE\\Classes\\Lib\\1.0\\0\\win32"));
    EXPECT_TRUE(reg.KeyExists("SOFTWARE\\Classes\\Lib\\1.01"));  // a name that only begins alike
    EXPECT_TRUE(reg.KeyExists("SOFTWARE\\Classes\\Other"));
    // A key already gone gives false, and an empty path deletes nothing: SOFTWARE survives.
    EXPECT_FALSE(reg.DeleteKey("SOFTWARE\\Classes\\Lib\\1.0"));
    EXPECT_FALSE(reg.DeleteKey(""));
    EXPECT_TRUE(reg.KeyExists("SOFTWARE"));
}

TEST_F(RegistryTest, AnUnreadableHiveLooksEmptyAndIsNeverRewritten) {
    // A folder in the hive file's place: it exists, yet reading it fails.
    ASSERT_EQ(mkdir(dir.file("HKLM.reg").c_str(), 0755), 0);
    TRegistry reg(RegistryHive::LocalMachine);
    EXPECT_FALSE(reg.OpenKeyReadOnly("SOFTWARE\\Valdane\\Omnar"));
    // Creating would mean rewriting a hive that could not be read, so it throws instead.
    EXPECT_THROW(reg.OpenKey("SOFTWARE\\Valdane\\Omnar", true), ERegistryException);
}

TEST_F(RegistryTest, LineBreaksAreRefused) {
    TRegistry reg(RegistryHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey("Software\\Valdane", true));
    // CR/LF in a value is refused, so no forged key header reaches the file.
    EXPECT_THROW(reg.WriteString("Name", "a\r\n[HKEY_CURRENT_USER\\Evil]"), ERegistryException);
    EXPECT_FALSE(reg.KeyExists("Evil"));
}

TEST_F(RegistryTest, ConcurrentWritersKeepEachOthersValues) {
    // Four children write 25 names each, all distinct; afterwards all 100 must read back, so every
    // write must keep what other processes wrote meanwhile.
    constexpr int kWriters = 4, kValues = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            TRegistry reg(RegistryHive::CurrentUser);
            reg.OpenKey("Software\\Race", true);
            for (int v = 0; v < kValues; ++v) {
                reg.WriteInteger("w" + std::to_string(w) + "v" + std::to_string(v), v);
            }
            // _exit skips the atexit handlers the child inherited from the test process.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Status zero means the child reached _exit(0) without crashing.
        EXPECT_EQ(status, 0);
    }
    TRegistry reg(RegistryHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Race"));
    for (int w = 0; w < kWriters; ++w) {
        for (int v = 0; v < kValues; ++v) {
            EXPECT_EQ(reg.ReadInteger("w" + std::to_string(w) + "v" + std::to_string(v)), v);
        }
    }
}

TEST_F(RegistryTest, HivesLiveInTheirOwnFiles) {
    // The hive file names are fixed, HKLM.reg and HKCU.reg, directly in the folder.
    EXPECT_EQ(RegistryHiveFile(RegistryHive::LocalMachine), dir.path() + "/HKLM.reg");
    EXPECT_EQ(RegistryHiveFile(RegistryHive::CurrentUser), dir.path() + "/HKCU.reg");
}

}  // namespace
}  // namespace tresk::platform
