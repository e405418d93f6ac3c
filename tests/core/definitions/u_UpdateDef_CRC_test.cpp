/*
 * Checks ReadFileCRC, which hashes a file's bytes read as little-endian 16-bit units and returns
 * an int32_t; empty, missing or unreadable files give 0. The helpers build each expected value
 * independently: Text makes printable content with no zero byte, and HashOfUnits pairs bytes into
 * units and hands them to TextHash. As the tests pin it, a file of up to 16384 bytes hashes its
 * first size-1 bytes (at most 8191) followed by one zero byte. A larger file XORs that hash with
 * the same hash of its last 8191 bytes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/definitions/u_UpdateDef.h"
#include "platform/DebugChannel.h"
#include "support/Overrides.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace tresk {
namespace {

// Pairs bytes low byte first, so "ab" becomes the unit 0x6261. A trailing odd byte is dropped,
// which is why the expectations append one zero byte to an odd-length slice.
uint32_t HashOfUnits(const std::string& bytes) {
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return TextHash(units.data(), units.size());
}

std::string Text(size_t size) {
    std::string text(size, ' ');
    // Cycles through 90 characters starting at '!', so every byte is printable and nonzero; a zero
    // byte would end the hashed units early.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('!' + (i * 7 + i / 13) % 90);
    return text;
}

class ReadFileCRCTest : public ::testing::Test {
protected:
    // Each call writes a new file named by the counter, so one test can hash several contents
    // without reusing a path.
    int32_t CrcOf(const std::string& bytes) {
        const std::string path = dir.file("f" + std::to_string(++n));
        test::WriteFileBytes(path, bytes);
        return ReadFileCRC(path);
    }
    test::TempDir dir;
    int n = 0;
};

TEST_F(ReadFileCRCTest, WorkedExamplesAndSmallFiles) {
    // "abcd" is read as "abc" plus a zero byte, giving the units 0x6261 and 0x0063. "abc" gives
    // the single unit 0x6261, because its odd zero byte is dropped.
    EXPECT_EQ(CrcOf("abcd"), 0x00062673);
    EXPECT_EQ(CrcOf("abc"), 0x00006261);
    EXPECT_EQ(CrcOf(""), 0);
    EXPECT_EQ(CrcOf("a"), 0);
    EXPECT_EQ(CrcOf("ab"), 0x61);  // the first byte alone, high byte zero
    EXPECT_EQ(CrcOf(std::string("\0\0xyz", 5)), 0);
    EXPECT_EQ(CrcOf(std::string("ab\0\0cd", 6)), 0x6261);  // up to the first zero unit
    EXPECT_EQ(ReadFileCRC(dir.file("missing")), 0);
}

TEST_F(ReadFileCRCTest, LargeFilesHashTheFirstAndLastBlockOnly) {
    const std::string t = Text(20000);
    const uint32_t first = HashOfUnits(t.substr(0, 8191) + std::string(1, '\0'));
    const uint32_t last = HashOfUnits(t.substr(20000 - 8191) + std::string(1, '\0'));
    // 20000 bytes span more than two blocks, so only bytes 0..8190 and 11809..19999 are hashed;
    // byte 10000, changed below, lies in neither.
    EXPECT_EQ(CrcOf(t), static_cast<int32_t>(first ^ last));
    std::string middle = t;
    middle[10000] = 'X';
    EXPECT_EQ(CrcOf(middle), CrcOf(t));

    // 16384 bytes is the largest size still hashed as one block; 16385 is the first size that
    // brings in the last block.
    const std::string exact = Text(16384);
    EXPECT_EQ(CrcOf(exact), static_cast<int32_t>(HashOfUnits(exact.substr(0, 8191) + '\0')));
    const std::string over = Text(16385);
    EXPECT_EQ(CrcOf(over), static_cast<int32_t>(HashOfUnits(over.substr(0, 8191) + '\0') ^
                                                HashOfUnits(over.substr(16385 - 8191) + '\0')));
    std::string shortFile = Text(8190);
    EXPECT_EQ(CrcOf(shortFile),
              static_cast<int32_t>(HashOfUnits(shortFile.substr(0, 8189) + '\0')));
}

// Sizes from 5 bytes up must give nonzero hashes that never set the top four bits.
TEST_F(ReadFileCRCTest, ValuesStayWithinTwentyEightBits) {
    for (size_t size : {5u, 999u, 8191u, 30000u}) {
        const int32_t crc = CrcOf(Text(size));
        EXPECT_GE(crc, 0);
        EXPECT_LE(crc, 0x0FFFFFFF);
        EXPECT_NE(crc, 0);
    }
}

TEST_F(ReadFileCRCTest, AnUnreadableFileGivesZeroAndATrace) {
    std::string trace;
    test::ScopedDebugSink sink([&](const std::string& m) { trace += m; });
    const std::string path = dir.file("folder");
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    // A directory opens but cannot be read.
    test::WriteFileBytes(dir.file("folder/inner"), Text(100));
    EXPECT_EQ(ReadFileCRC(path), 0);
    EXPECT_EQ(trace, "");  // a folder has size 0: no read is tried

    // Root opens any file, so the read runs in a child as the user nobody, which sees the
    // file (the folder is opened up) but may not open it; the child reports on stderr.
    const std::string locked = dir.file("locked");
    test::WriteFileBytes(locked, Text(100));
    // Mode 0 on the file, with 0755 on its folder, lets the child reach the file by path but not
    // open it.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EXIT(
        {
            test::DropRoot();
            std::string childTrace;
            platform::SetDebugSinkOverride([&](const std::string& m) { childTrace += m; });
            const int32_t crc = ReadFileCRC(locked);
            std::fprintf(stderr, "crc %d:%s\n", crc, childTrace.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^crc 0: - !! ReadFileCRC Exception: EInOutError:Cannot open file");
}

}  // namespace
}  // namespace tresk
