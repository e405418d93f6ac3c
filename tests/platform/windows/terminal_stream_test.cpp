// The terminal functions on a stream that goes to a file: not a terminal, and the UTF-8
// bytes arrive unchanged, as they do in a pipe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Terminal.h"

namespace tresk::platform {
namespace {

TEST(TerminalStreamTest, AFileGetsTheBytesAsTheyAre) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tresk-terminal-" + std::to_string(GetCurrentProcessId()) + ".txt");
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(IsTerminal(file));
    EXPECT_EQ(TerminalColumns(file), 80u);
    WriteTerminal(file, "caf\xC3\xA9 \xE2\x82\xAC\n");
    std::fclose(file);
    std::FILE* in = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(in, nullptr);
    char bytes[32] = {};
    const size_t read = std::fread(bytes, 1, sizeof bytes, in);
    std::fclose(in);
    std::filesystem::remove(path);
    EXPECT_EQ(std::string(bytes, read), "caf\xC3\xA9 \xE2\x82\xAC\n");
}

}  // namespace
}  // namespace tresk::platform
