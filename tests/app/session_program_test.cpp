// tresk as a process on the console in a temporary installation, against the real
// tresk-service on loopback with releases published by treskctl.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "ServiceHarness.h"
#include "platform/Text.h"
#include "support/TempDir.h"

namespace tresk::test {
namespace {

namespace fs = std::filesystem;

std::string UpdatesIni(int index, const std::string& lockedBy = "") {
    std::string text = "[Update]\r\nVersionIndex=" + std::to_string(index) + "\r\n";
    if (!lockedBy.empty()) text += "Locked=1\r\nLockedBy=" + lockedBy + "\r\nLockedOn=ELDERS\r\n";
    return text;
}

class InstalledTresk : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(program);
        fs::create_directories(database);
        fs::copy_file(TRESK_BINARY_DIR "/src/tresk", program + "tresk");
        WriteFileBytes(root.file("HKLM.reg"),
                       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane\\Omnar]\r\n"
                       "\"Licentie\"=\"KANTOOR-0042\"\r\n");
        SetIndexes(0);
    }

    void SetIndexes(int index) {
        for (const std::string& folder : {program, data, database}) {
            WriteFileBytes(folder + "updates.ini", UpdatesIni(index));
        }
    }
    int IndexOf(const std::string& folder) const {
        const std::string text = ReadFileBytes(folder + "updates.ini");
        const size_t at = text.find("VersionIndex=");
        return at == std::string::npos ? -99 : std::stoi(text.substr(at + 13));
    }

    void Publish(const std::map<std::string, std::string>& files) {
        sources.push_back(std::make_unique<TempDir>());
        WriteTree(sources.back()->path(), files);
        const ProgramRun run =
            test::Publish(sources.back()->path(), store.path(), {"--activate", "20000101"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    void StartService() {
        service = std::make_unique<ServiceProcess>(store.path());
        WriteFileBytes(root.file("WSDL.txt"), service->SoapUrl());
    }

    // Starts tresk on the console with its standard output in a file.
    void Start() {
        pid = fork();
        if (pid == 0) {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
                unsetenv(name);
            }
            setenv("TRESK_REGISTRY_DIR", root.path().c_str(), 1);
            setenv("TMPDIR", (root.path() + "tmp").c_str(), 1);
            const int out = open(root.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            freopen("/dev/null", "w", stderr);
            if (chdir(root.path().c_str()) != 0) _exit(126);
            execl((program + "tresk").c_str(), "tresk", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
    }
    // The exit status, or -1 when it did not end in time (it is then killed).
    int WaitForExit(int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return -1;
    }
    bool WaitForOutput(const std::string& text, int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (Output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string Output() const { return ReadFileBytes(root.file("out.txt")); }
    std::string SessionLog() const {
        return platform::Utf16LEBytesToUtf8(ReadFileBytes(program + "tresk_cachelog.txt"));
    }

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    TempDir root;
    TempDir store;
    std::vector<std::unique_ptr<TempDir>> sources;
    std::string program = root.path() + "program/";
    std::string data = root.path() + "data/";
    std::string database = root.path() + "data/database/";
    std::unique_ptr<ServiceProcess> service;
    pid_t pid = -1;
};

TEST_F(InstalledTresk, WithNothingNewItClosesByItselfAfterThreeSeconds) {
    Publish({{"program/tool.txt", "een"}});
    SetIndexes(1);
    StartService();
    const auto start = std::chrono::steady_clock::now();
    Start();
    EXPECT_EQ(WaitForExit(30), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(3));
    EXPECT_NE(Output().find("Er zijn momenteel geen updates!"), std::string::npos) << Output();
    EXPECT_EQ(IndexOf(program), 1);
}

TEST_F(InstalledTresk, DefinitionsNotFetchedKeepTheWindowUntilTheUserInterrupts) {
    Publish({{"program/tool.txt", "een"}});
    WriteFileBytes(store.file("licences.txt"), "ANDER-0001 ANDER\n");
    StartService();
    Start();
    ASSERT_TRUE(WaitForOutput("Kan de update definities niet downloaden!", 20)) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(10), 0);
    EXPECT_NE(SessionLog().find("Update is gestopt door de gebruiker!"), std::string::npos);
    EXPECT_FALSE(fs::exists(program + "Tresk2011.###"));
}

TEST_F(InstalledTresk, AFolderLockedByAnotherUpdaterIsWaitedForUntilReleased) {
    Publish({{"program/tool.txt", "een"}});
    SetIndexes(1);
    WriteFileBytes(database + "updates.ini", UpdatesIni(1, "ANDER"));
    StartService();
    Start();
    ASSERT_TRUE(WaitForOutput("Een andere Tresk is nog bezig...", 20)) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Output().find("geen updates"), std::string::npos);
    WriteFileBytes(database + "updates.ini", UpdatesIni(1));
    EXPECT_EQ(WaitForExit(30), 0);
    EXPECT_NE(Output().find("Er zijn momenteel geen updates!"), std::string::npos) << Output();
}

// The zip is made by the zip tool, with a folder inside.
std::string ZipWithFolder(const TempDir& scratch) {
    fs::create_directories(scratch.file("zip/docs"));
    WriteFileBytes(scratch.file("zip/docs/lees.txt"), "uitgepakt");
    const std::string command =
        "cd " + scratch.file("zip") + " && zip -q -r ../pack.zip docs >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadFileBytes(scratch.file("pack.zip"));
}

TEST_F(InstalledTresk, AReleaseIsAppliedAndTheIndexesRaised) {
    Publish({{"program/tool.txt", "oud"}, {"program/weg.txt", "weg"}});
    TempDir scratch;
    Publish({{"program/tool.txt", "nieuw"},
             {"program/pack.zip", ZipWithFolder(scratch)},
             {"program/na.sh", "#!/bin/sh\necho klaar > \"$(dirname \"$0\")/na-gedaan.txt\"\n"},
             {"data/sjabloon.txt", "gegevens"},
             {"manifest.txt",
              "unzip program/pack.zip\npost-exec program/na.sh\n"
              "delete program/weg.txt\n"}});
    SetIndexes(1);
    WriteFileBytes(program + "tool.txt", "oud");
    WriteFileBytes(program + "weg.txt", "weg");
    StartService();
    Start();
    EXPECT_EQ(WaitForExit(60), 0) << Output();

    EXPECT_EQ(ReadFileBytes(program + "tool.txt"), "nieuw");
    EXPECT_EQ(ReadFileBytes(program + "tool.txt_bkp"), "oud");
    EXPECT_FALSE(fs::exists(program + "weg.txt"));
    EXPECT_EQ(ReadFileBytes(program + "docs/lees.txt"), "uitgepakt");
    EXPECT_FALSE(fs::exists(program + "pack.zip"));
    EXPECT_EQ(ReadFileBytes(data + "sjabloon.txt"), "gegevens");
    EXPECT_EQ(ReadFileBytes(program + "na-gedaan.txt"), "klaar\n");
    EXPECT_EQ(IndexOf(program), 2);
    EXPECT_EQ(IndexOf(data), 2);
    EXPECT_NE(Output().find("Update is voltooid!"), std::string::npos) << Output();
    EXPECT_NE(Output().find("Tresk Update code: [0000]"), std::string::npos);
}

TEST_F(InstalledTresk, AFileWhoseContentDoesNotMatchLeavesTheInstallationAsItWas) {
    Publish({{"program/tool.txt", "oud"}});
    Publish({{"program/tool.txt", "nieuw"}});
    // Damaged in the store after publishing: the answer still names the published hash.
    const std::string served = store.path() + "releases/2/files/program/tool.txt";
    ASSERT_TRUE(fs::exists(served));
    WriteFileBytes(served, "beschadigd");
    SetIndexes(1);
    WriteFileBytes(program + "tool.txt", "oud");
    StartService();
    Start();
    ASSERT_TRUE(WaitForOutput("Tresk Update code:", 30)) << Output();
    kill(pid, SIGTERM);  // the failed session would wait for a repeat
    EXPECT_EQ(WaitForExit(10), 0);
    EXPECT_NE(Output().find("Ongeldig CRC voor tool.txt"), std::string::npos) << Output();
    EXPECT_EQ(ReadFileBytes(program + "tool.txt"), "oud");
    EXPECT_FALSE(fs::exists(program + "tool.txt_bkp"));
    EXPECT_EQ(IndexOf(program), 1);
}

}  // namespace
}  // namespace tresk::test
