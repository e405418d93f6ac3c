/*
 * Checks TRegServer, which registers or unregisters a file. A library is loaded and its
 * DllRegisterServer or DllUnregisterServer is called, while a program is started with /regserver
 * or /unregserver and not waited for. The test libraries, built in several variants, append each
 * entry-point call to the file named by TRESK_COMREG_LOG, so a test reads that file to see what
 * ran. Errors come back as exceptions, which Outcome turns into text beside plain true or false.
 */
#include "core/comreg/u_RegServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Exception.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;

// Path of a test library built as the given variant.
std::string Server(const std::string& variant) {
    return std::string(TRESK_COMREG_SERVERS) + "/comreg_server_" + variant + ".so";
}

// The message of what the call raised, or "true"/"false".
template <typename Call>
std::string Outcome(Call call) {
    // Exceptions that are not Exception pass through and fail the test.
    try {
        return call() ? "true" : "false";
    } catch (const Exception& e) {
        return e.ClassName() + ": " + e.Message();
    }
}

class RegServerTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TRESK_COMREG_LOG", calls.c_str(), 1); }
    void TearDown() override { unsetenv("TRESK_COMREG_LOG"); }
    test::TempDir dir;
    // Declared after dir, so dir exists when the path is formed.
    std::string calls = dir.file("calls");
};

TEST_F(RegServerTest, LibrariesAreLoadedAndTheirEntryPointCalled) {
    // Extensions match without case, and .ocx and .ax count as libraries. A result of 1 or E_FAIL
    // is a failure, and a missing entry point means nothing is called. A file that is no library
    // fails to load.
    struct Case {
        const char* variant;  // empty: a text file with the library's name
        const char* name;
        bool unregister;
        const char* outcome;  // %s: the file
        const char* called;
    } cases[] = {
        {"ok", "tool.DLL", false, "true", "register\n"},
        {"ok", "tool.ocx", true, "true", "unregister\n"},
        {"ok", "tool.ax", false, "true", "register\n"},
        {"fails", "tool.dll", false, "Exception: Call to DllRegisterServer failed in \"%s\"",
         "register\n"},
        {"fails", "tool.dll", true, "Exception: Call to DllUnregisterServer failed in \"%s\"",
         "unregister\n"},
        {"register_only", "tool.dll", true,
         "Exception: DllUnregisterServer procedure not found in \"%s\"", ""},
        {"none", "tool.dll", false, "Exception: DllRegisterServer procedure not found in \"%s\"",
         ""},
        {"", "tool.dll", false, "Exception: Failed to load \"%s\"", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A folder per case: a library loaded before must not answer for another.
        const std::string folder = dir.file(std::to_string(n++) + "/");
        fs::create_directory(folder);
        const std::string file = folder + c.name;
        if (*c.variant) {
            fs::copy_file(Server(c.variant), file);
        } else {
            WriteFileBytes(file, "not a library");
        }
        // Clears the call log so each case sees only its own calls.
        fs::remove(calls);
        TRegServer server;
        const std::string outcome =
            Outcome([&] { return c.unregister ? server.Unregister(file) : server.Register(file); });
        std::string expected = c.outcome;
        // Puts the file's path where %s stands.
        if (const size_t at = expected.find("%s"); at != std::string::npos) {
            expected.replace(at, 2, file);
        }
        EXPECT_EQ(outcome, expected) << c.variant << " " << c.name;
        EXPECT_EQ(ReadFileBytes(calls), c.called) << c.variant << " " << c.name;
    }
}

TEST_F(RegServerTest, ABareNameIsTheFileInTheCurrentFolder) {
    fs::copy_file(Server("ok"), dir.file("bare.dll"));
    const auto previous = fs::current_path();
    fs::current_path(dir.path());
    TRegServer server;
    const std::string outcome = Outcome([&] { return server.Register("bare.dll"); });
    fs::current_path(previous);
    EXPECT_EQ(outcome, "true");
    EXPECT_EQ(ReadFileBytes(calls), "register\n");
}

TEST_F(RegServerTest, TheFileMustExistAndHaveAnExtension) {
    TRegServer server;
    EXPECT_EQ(Outcome([&] { return server.Register(dir.file("README")); }),
              "Exception: File \"" + dir.file("README") + "\" not found");
    EXPECT_EQ(Outcome([&] { return server.Unregister(dir.file("gone.dll")); }),
              "Exception: File \"" + dir.file("gone.dll") + "\" not found");
    // Existence is checked first: only once README exists does the missing extension raise.
    WriteFileBytes(dir.file("README"), "text");
    EXPECT_EQ(Outcome([&] { return server.Register(dir.file("README")); }),
              "Exception: You must specify a file extension for \"" + dir.file("README") + "\"");
}

// Lets a program blocked on opening the fifo for reading go on; false when none came.
bool LetGo(const std::string& fifo) {
    // Up to 5000 tries, 1 ms apart. A nonblocking open for writing fails until a reader has the
    // fifo open, so success means the program has reached its read.
    for (int i = 0; i < 5000; ++i) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // The line ends the program's read and lets it go on.
            const bool ok = ::write(fd, "go\n", 3) == 3;
            ::close(fd);
            return ok;
        }
        ::usleep(1000);
    }
    return false;
}

std::string WaitForContent(const std::string& path) {
    // Polls up to 5000 times, 1 ms apart, until the file has content.
    for (int i = 0; i < 5000 && ReadFileBytes(path).empty(); ++i) ::usleep(1000);
    return ReadFileBytes(path);
}

TEST_F(RegServerTest, ProgramsAreStartedWithTheSwitchAndNotWaitedFor) {
    for (bool unregister : {false, true}) {
        const std::string fifo = dir.file(unregister ? "go-un" : "go-reg");
        const std::string out = dir.file(unregister ? "out-un" : "out-reg");
        // A fifo per round, since mkfifo refuses an existing name.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Named with a space and a mixed-case .Exe ending, it is still started as a program.
        const std::string program = dir.file("My Server.Exe");
        WriteFileBytes(program,
                       "#!/bin/sh\nread x < '" + fifo + "'\necho \"$#|$1\" > '" + out + "'\n");
        ::chmod(program.c_str(), 0755);
        TRegServer server;
        // The program still waits for the fifo when the call returns.
        EXPECT_EQ(Outcome([&] {
                      return unregister ? server.Unregister(program) : server.Register(program);
                  }),
                  "true");
        // No output yet: the call returned while the program was still blocked.
        EXPECT_FALSE(fs::exists(out));
        ASSERT_TRUE(LetGo(fifo));
        // The script received exactly one argument, the switch.
        EXPECT_EQ(WaitForContent(out), unregister ? "1|/unregserver\n" : "1|/regserver\n");
    }
}

TEST_F(RegServerTest, AProgramThatCannotStartRaisesTheSystemsError) {
    // A .exe file without execute permission: starting it fails with EACCES, raised as EOSError.
    WriteFileBytes(dir.file("plain.exe"), "no program");
    ::chmod(dir.file("plain.exe").c_str(), 0644);
    TRegServer server;
    try {
        server.Register(dir.file("plain.exe"));
        FAIL() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), EACCES);
        EXPECT_EQ(e.ClassName(), "EOSError");
        EXPECT_EQ(e.Message(), "System error 13: Permission denied");
    }
}

}  // namespace
}  // namespace tresk
