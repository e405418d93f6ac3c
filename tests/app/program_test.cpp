// The built program, copied into an empty folder and run as a whole.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/Text.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

using test::ReadFileBytes;

class ProgramTest : public ::testing::TestWithParam<const char*> {
protected:
    // An installation whose service cannot be reached: the session stays open with its
    // failure until it is interrupted.
    void SetUp() override {
        std::filesystem::create_directories(programDir);
        std::filesystem::create_directories(dir.file("data/database"));
        std::filesystem::copy_file(TRESK_BINARY_DIR "/src/tresk", programDir + "tresk");
        test::WriteFileBytes(dir.file("WSDL.txt"), "http://127.0.0.1:1/soap/ITreskWebservice");
    }

    // Starts tresk with one parameter (the window hidden), or none; platform "" means no
    // display (the console). Its output goes to output, or nowhere.
    pid_t Start(const std::string& platform, bool hidden = true, int output = -1,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        pid_t pid = fork();
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (platform.empty()) {
                unsetenv("QT_QPA_PLATFORM");
            } else {
                setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
            }
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            setenv("TRESK_REGISTRY_DIR", dir.path().c_str(), 1);
            if (output >= 0) {
                dup2(output, STDOUT_FILENO);
            } else {
                freopen("/dev/null", "w", stdout);
            }
            freopen("/dev/null", "w", stderr);
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            execl((programDir + "tresk").c_str(), "tresk", hidden ? "x" : nullptr,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    bool WaitFor(const std::function<bool()>& condition) {
        for (int i = 0; i < 1000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    test::TempDir dir;
    std::string programDir = dir.path() + "program/";
};

TEST_P(ProgramTest, MarksItsRunAndEndsInOrderOnSignals) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        pid_t pid = Start(GetParam());
        ASSERT_GT(pid, 0);
        const std::string marker = programDir + "Tresk2011.###";
        ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(marker).size() == 2; }));
        EXPECT_EQ(ReadFileBytes(marker), std::string("\x40\x00", 2));
        // The window is up once the loop serves messages; a signal before that waits in
        // the pipe and is handled as soon as the loop runs.
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

// An output that nobody reads any more (a closed terminal, the end of a pipe) must not end
// the program: it goes on and ends in order, its marker removed.
TEST_P(ProgramTest, AClosedOutputDoesNotEndTheProgram) {
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t pid = Start(GetParam(), false, out[1]);
    ASSERT_GT(pid, 0);
    close(out[0]);
    close(out[1]);
    const std::string marker = programDir + "Tresk2011.###";
    ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(marker).size() == 2; }));
    // The window shows at once and writes its header; the interruption is seen only after.
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

using UnreachableDisplayTest = ProgramTest;

// A display named but out of reach (a login script over ssh carries DISPLAY along) is no
// display: tresk runs on the console instead of aborting inside Qt.
TEST_F(UnreachableDisplayTest, TheConsoleTakesOver) {
    const std::vector<std::pair<std::string, std::string>> displays[] = {
        {{"DISPLAY", ":4711"}},
        {{"WAYLAND_DISPLAY", "tresk-no-display"}, {"XDG_RUNTIME_DIR", dir.path()}},
    };
    for (const auto& display : displays) {
        SCOPED_TRACE(display.front().first);
        pid_t pid = Start("", true, -1, display);
        ASSERT_GT(pid, 0);
        const std::string marker = programDir + "Tresk2011.###";
        int status = 0;
        bool ended = false;
        ASSERT_TRUE(WaitFor([&] {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            return ended || ReadFileBytes(marker).size() == 2;
        }));
        if (!ended) {
            kill(pid, SIGTERM);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                    : "exit code " + std::to_string(WEXITSTATUS(status)));
        EXPECT_FALSE(ended) << "ended before it marked its run";
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

// dd-mm hh:nn:ss.zzz [ elapsed ]   text, as the session log lays out each line.
MATCHER_P(LogLine, text, "") {
    static const std::regex layout(
        R"(\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d \[( *\d+:\d\d:\d\d\.\d\d\d)\]   (.*))");
    std::smatch match;
    return std::regex_match(arg, match, layout) && match[1].length() >= 12 && match[2] == text;
}

TEST_P(ProgramTest, EveryRunStartsTheSessionLogWithTheBanner) {
    pid_t pid = Start(GetParam());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(programDir + "Tresk2011.###"); }));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);

    const std::string bytes = ReadFileBytes(programDir + "tresk_cachelog.txt");
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes.substr(0, 2), "\xFF\xFE");  // no byte-order mark
    const std::string text = platform::Utf16LEBytesToUtf8(bytes);
    const size_t first = text.find("\r\n");
    const size_t second = text.find("\r\n", first + 2);
    ASSERT_NE(second, std::string::npos);
    EXPECT_THAT(text.substr(0, first), LogLine(std::string(160, '=')));
    EXPECT_EQ(text.substr(19, 14), "[ 0:00:00.000]");
    EXPECT_THAT(text.substr(first + 2, second - first - 2), LogLine("QueryCache disabled"));
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, ProgramTest, ::testing::Values("offscreen", ""),
                         [](const auto& info) {
                             return std::string(*info.param ? "Qt" : "Console");
                         });

}  // namespace
}  // namespace tresk
