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

#include "core/definitions/MiddlexRTTI_Writer.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/service/SoapEnvelope.h"
#include "platform/ChildProcess.h"
#include "platform/Text.h"
#include "support/CaptureServer.h"
#include "support/TempDir.h"

namespace tresk {
namespace {

using test::ReadFileBytes;

// The environment of the parent with these names set (or removed, for an empty value),
// ready for execve.
class Environment {
public:
    explicit Environment(const std::vector<std::pair<std::string, std::string>>& changes) {
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            bool changed = false;
            for (const auto& [name, value] : changes) changed |= text.rfind(name + "=", 0) == 0;
            if (!changed) texts_.push_back(text);
        }
        for (const auto& [name, value] : changes) {
            if (!value.empty()) texts_.push_back(name + "=" + value);
        }
        for (std::string& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

class ProgramTest : public ::testing::TestWithParam<const char*> {
protected:
    // An installation whose service takes the call and never answers: the session waits
    // for it until it is interrupted.
    void SetUp() override {
        std::filesystem::create_directories(programDir);
        std::filesystem::create_directories(dir.file("data/database"));
        std::filesystem::copy_file(TRESK_BINARY_DIR "/src/tresk", programDir + "tresk");
        test::WriteFileBytes(dir.file("WSDL.txt"), service.Url());
    }

    // Starts tresk with one parameter (the window hidden), or none; platform "" means no
    // display (the console). Its output goes to output, or nowhere. The child only calls
    // what is safe after a fork: the service's thread runs in this process.
    pid_t Start(const std::string& platform, bool hidden = true, int output = -1,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        std::vector<std::pair<std::string, std::string>> changes = {
            {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", platform}};
        changes.insert(changes.end(), environment.begin(), environment.end());
        changes.emplace_back("TRESK_REGISTRY_DIR", dir.path());
        Environment env(changes);
        const std::string program = programDir + "tresk";
        char* const argv[] = {const_cast<char*>("tresk"), hidden ? const_cast<char*>("x") : nullptr,
                              nullptr};
        pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(output >= 0 ? output : null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            execve(program.c_str(), argv, env.get());
            _exit(127);
        }
        return pid;
    }

    // The exit status, or -1 when the program did not end in time (it is then killed).
    int ExitOf(pid_t pid, int seconds = 20) {
        for (int i = 0; i < seconds * 100; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    size_t LogCount(const std::string& text) const {
        const std::string log =
            platform::Utf16LEBytesToUtf8(ReadFileBytes(programDir + "tresk_cachelog.txt"));
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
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
    test::CaptureServer service{"", test::CaptureServer::Mode::Stall};
};

// Interrupted while the service is asked, the session ends as an interruption: status 0.
TEST_P(ProgramTest, MarksItsRunAndEndsInOrderOnSignals) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const size_t calls = service.Requests().size();
        pid_t pid = Start(GetParam());
        ASSERT_GT(pid, 0);
        const std::string marker = programDir + "Tresk2011.###";
        ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(marker).size() == 2; }));
        EXPECT_EQ(ReadFileBytes(marker), std::string("\x40\x00", 2));
        ASSERT_TRUE(WaitFor([&] { return service.Requests().size() > calls; }));
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(std::filesystem::exists(marker));
        const std::string log =
            platform::Utf16LEBytesToUtf8(ReadFileBytes(programDir + "tresk_cachelog.txt"));
        EXPECT_NE(log.rfind("Update is gestopt door de gebruiker!"), std::string::npos);
    }
}

// A hidden start without its data folder shows why in a message that waits for OK (the
// console answers it at once): an interruption ends the program in order all the same.
TEST_P(ProgramTest, ASignalEndsTheProgramWhileAMessageIsOpen) {
    std::filesystem::remove_all(dir.file("data"));
    const std::string marker = programDir + "Tresk2011.###";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const size_t shown = LogCount("niet gevonden!");
        pid_t pid = Start(GetParam());
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitFor([&] { return LogCount("niet gevonden!") > shown; }));
        kill(pid, signal);
        EXPECT_EQ(ExitOf(pid), 2);  // the start failed, interrupted or not
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

using WindowProgramTest = ProgramTest;

// The window asks whether the suite, still running, has been closed: an interruption
// answers the question and ends the session as interrupted.
TEST_F(WindowProgramTest, ASignalEndsTheSessionWhileItAsksAQuestion) {
    TUpdateDefinities set;
    set.SetEnabled(true);
    TApplicationItem& app = set.Applicaties().Add();
    app.SetVersionIndex(1);
    app.SetActivatieDatum("20200101");
    const std::string initEx =
        test::CaptureServer::HttpResponse("HTTP/1.1 200 OK", BuildSoapResponse("initEx", {}));
    test::CaptureServer definitions(std::vector<std::string>{
        initEx, initEx,
        test::CaptureServer::HttpResponse("HTTP/1.1 200 OK",
                                          BuildSoapResponse("getAppEx", WriteCanonical(set)))});
    test::WriteFileBytes(dir.file("WSDL.txt"), definitions.Url());
    const std::string product = dir.file("OmnarCore.exe");
    std::filesystem::copy_file("/bin/sleep", product);
    platform::ChildProcess running = platform::ChildProcess::Start({product, "60"});

    pid_t pid = Start("offscreen");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return definitions.Requests().size() == 3; }));
    // The question follows the answer at once; a signal that comes before it ends the
    // session the same way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitOf(pid), 0);
    EXPECT_FALSE(std::filesystem::exists(programDir + "Tresk2011.###"));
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

// --help and --version answer and end without a session, a marker or a log line.
TEST(ProgramOptions, HelpAndVersionAnswerWithoutASession) {
    test::TempDir dir;
    std::filesystem::copy_file(TRESK_BINARY_DIR "/src/tresk", dir.file("tresk"));
    struct Case {
        const char* option;
        const char* expected;
    };
    for (const Case& c : {Case{"--version", "tresk " TRESK_VERSION "\n"},
                          Case{"--help", "Exit status: 0 up to date"}}) {
        SCOPED_TRACE(c.option);
        const std::string command = dir.file("tresk") + " " + c.option + " </dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("tresk_cachelog.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("Tresk2011.###")));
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
