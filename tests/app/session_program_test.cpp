// tresk as a process on the console in a temporary installation, against the real
// tresk-service on loopback with releases published by treskctl.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "core/definitions/u_UpdateDef.h"
#include "core/trust/Signature.h"
#include "platform/Text.h"
#include "store/Release.h"
#include "support/TempDir.h"
#include "support/TestAuthority.h"
#include "support/service/ServiceHarness.h"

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
    void StartService(const std::vector<std::string>& extra = {}) {
        service = std::make_unique<ServiceProcess>(store.path(), extra);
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
    const std::string out = Output();
    EXPECT_NE(out.find("Er zijn momenteel geen updates!"), std::string::npos) << out;
    EXPECT_NE(out.find("  Tresk sluit over 3 seconden.\n"), std::string::npos) << out;
    // The header as the session filled it.
    EXPECT_EQ(out.rfind("de applicatie - Online Updates\n", 0), 0u) << out;
    const size_t second = out.find('\n') + 1;
    EXPECT_NE(out.find("  KANTOOR-0042\n", second), std::string::npos) << out;
    EXPECT_LT(out.find("  KANTOOR-0042\n", second), out.find('\n', second)) << out;
    EXPECT_EQ(IndexOf(program), 1);
}

// Nobody answers on the console: a session that fetched no definitions ends at once with
// status 4 instead of counting 500 seconds down, its last line naming what failed.
TEST_F(InstalledTresk, DefinitionsNotFetchedEndTheSessionAtOnceSayingWhatFailed) {
    Publish({{"program/tool.txt", "een"}});
    WriteFileBytes(store.file("licences.txt"), "ANDER-0001 ANDER\n");
    StartService();
    const std::string refused = "!De licentie is door de updateserver geweigerd!";
    const std::string unreachable = "!De updateserver is niet bereikbaar!";
    for (const std::string& last : {refused, unreachable}) {
        SCOPED_TRACE(last);
        if (last == unreachable) service.reset();
        Start();
        EXPECT_EQ(WaitForExit(30), 4) << Output();
        const std::string out = Output();
        EXPECT_NE(out.find("Kan de update definities niet downloaden!"), std::string::npos) << out;
        const std::string tail = "  " + last + "\n\n";  // the last line, then an empty one
        EXPECT_TRUE(out.size() > tail.size() &&
                    out.compare(out.size() - tail.size(), tail.size(), tail) == 0)
            << out;
        EXPECT_EQ(out.find("geen internet verbinding"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(program + "Tresk2011.###"));
    }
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

    // The service heard how the session ended, under this machine's name; it writes what
    // it heard shortly after answering.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    const std::string line = std::string("\nKANTOOR-0042 +") + host +
                             " +20[0-9-]+T[0-9:]+Z +completed +0 +0000 +2 +yes +0/5 +0\n";
    ProgramRun status;
    for (int i = 0; i < 250; ++i) {
        status = RunProgram(TRESK_SERVICE_PATH, {"status", "--store", store.path()});
        if (::testing::Matches(::testing::ContainsRegex(line))(status.out)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_THAT(status.out, ::testing::ContainsRegex(line));
}

// A release that changes only program files still brings the data and database folders
// to its index: the next session asks from there and finds nothing to do.
TEST_F(InstalledTresk, AfterAReleaseForOneFolderTheNextSessionFindsNothing) {
    Publish({{"program/tool.txt", "oud"}, {"data/sjabloon.txt", "gegevens"}});
    Publish({{"program/tool.txt", "nieuw"}});
    SetIndexes(1);
    StartService();
    Start();
    EXPECT_EQ(WaitForExit(60), 0) << Output();
    EXPECT_NE(Output().find("Update is voltooid!"), std::string::npos) << Output();
    EXPECT_EQ(ReadFileBytes(program + "tool.txt"), "nieuw");
    EXPECT_EQ(IndexOf(program), 2);
    EXPECT_EQ(IndexOf(data), 2);
    EXPECT_EQ(IndexOf(database), 2);

    Start();
    EXPECT_EQ(WaitForExit(60), 0) << Output();
    EXPECT_NE(Output().find("Er zijn momenteel geen updates!"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("updates gevonden"), std::string::npos) << Output();
}

// tresk-service on HTTPS with a certificate from a site's own authority: refused until
// tresk.ini names that authority, then the release arrives over TLS, definitions and files.
TEST_F(InstalledTresk, AnHttpsServiceIsTrustedOnlyThroughTheSitesAuthority) {
    const TestAuthority authority;
    Publish({{"program/tool.txt", "oud"}});
    Publish({{"program/tool.txt", "nieuw"}});
    SetIndexes(1);
    WriteFileBytes(program + "tool.txt", "oud");
    StartService({"--tls-cert", authority.ServerCertificate(), "--tls-key", authority.ServerKey()});
    ASSERT_EQ(service->SoapUrl().rfind("https://", 0), 0u) << service->FirstLine();

    Start();
    EXPECT_EQ(WaitForExit(60), 4) << Output();
    EXPECT_NE(Output().find("!De updateserver is niet bereikbaar!"), std::string::npos) << Output();
    EXPECT_NE(SessionLog().find("The server's certificate is not trusted"), std::string::npos)
        << SessionLog();
    EXPECT_EQ(ReadFileBytes(program + "tool.txt"), "oud");

    WriteFileBytes(program + "tresk.ini", "[Download]\r\nCAFile=" + authority.CaFile() + "\r\n");
    Start();
    EXPECT_EQ(WaitForExit(60), 0) << Output();
    EXPECT_EQ(ReadFileBytes(program + "tool.txt"), "nieuw");
    EXPECT_EQ(IndexOf(program), 2);
}

// Releases signed with treskctl's key and the public key pinned beside the program: the
// signed release applies; the same release with a file changed in the store (its content
// hash in the record made to match) is refused before the first action.
class SignedTresk : public InstalledTresk, public ::testing::WithParamInterface<bool> {};

TEST_P(SignedTresk, WithThePublishersKeyPinnedOnlySignedBytesAreInstalled) {
    const bool tampered = GetParam();
    TempDir keys;
    const ProgramRun keygen = RunProgram(TRESKCTL_PATH, {"keygen", keys.path()});
    ASSERT_EQ(keygen.exitCode, 0) << keygen.err;
    WriteFileBytes(program + "release.pub", ReadFileBytes(keys.file("release.pub")));
    for (const auto& files : {std::map<std::string, std::string>{{"program/tool.txt", "oud"}},
                              std::map<std::string, std::string>{{"program/tool.txt", "nieuw"},
                                                                 {"data/extra.txt", "data"}}}) {
        sources.push_back(std::make_unique<TempDir>());
        WriteTree(sources.back()->path(), files);
        const ProgramRun run =
            test::Publish(sources.back()->path(), store.path(),
                          {"--activate", "20000101", "--key", keys.file("release.key")});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    if (tampered) {
        const std::string served = store.path() + "releases/2/files/program/tool.txt";
        fs::permissions(served, fs::perms::owner_write, fs::perm_options::add);
        WriteFileBytes(served, "kwaad");
        const std::string record = store.path() + "releases/2/release.tsv";
        store::TRelease release = store::ReadReleaseRecord(ReadFileBytes(record), record);
        for (auto& entry : release.entries) {
            if (entry.path != "tool.txt") continue;
            entry.size = 5;
            entry.crc = ReadFileCRC(served);
        }
        fs::permissions(record, fs::perms::owner_write, fs::perm_options::add);
        WriteFileBytes(record, store::WriteReleaseRecord(release));
    }
    SetIndexes(1);
    WriteFileBytes(program + "tool.txt", "oud");
    StartService();
    Start();
    if (!tampered) {
        EXPECT_EQ(WaitForExit(60), 0) << Output();
        EXPECT_EQ(ReadFileBytes(program + "tool.txt"), "nieuw");
        EXPECT_EQ(ReadFileBytes(data + "extra.txt"), "data");
        EXPECT_EQ(IndexOf(program), 2);
        return;
    }
    EXPECT_EQ(WaitForExit(60), 3) << Output();
    // Held to its signed SHA-256 the moment its body is complete, the copy never stays.
    EXPECT_NE(Output().find("!Download van bestand tool.txt is mislukt!"), std::string::npos)
        << Output();
    EXPECT_EQ(ReadFileBytes(program + "tool.txt"), "oud");
    EXPECT_FALSE(fs::exists(data + "extra.txt"));
    EXPECT_EQ(IndexOf(program), 1);
}

INSTANTIATE_TEST_SUITE_P(Signed, SignedTresk, ::testing::Bool());

// A site replaces its key without visiting the workstations: the store carries the
// succession from the pinned key, and a key the pinned folder revokes is refused.
TEST_F(InstalledTresk, AWorkstationPinningTheOldKeyFollowsItsSuccessorUnlessRevoked) {
    TempDir first, next;
    ASSERT_EQ(RunProgram(TRESKCTL_PATH, {"keygen", first.path()}).exitCode, 0);
    ASSERT_EQ(RunProgram(TRESKCTL_PATH,
                         {"keygen", next.path(), "--successor-of", first.file("release.key")})
                  .exitCode,
              0);
    WriteFileBytes(program + "release.pub", ReadFileBytes(first.file("release.pub")));
    const auto publishWith = [&](const TempDir& keys, const std::string& content) {
        sources.push_back(std::make_unique<TempDir>());
        WriteTree(sources.back()->path(), {{"program/tool.txt", content}});
        const ProgramRun run =
            test::Publish(sources.back()->path(), store.path(),
                          {"--activate", "20000101", "--key", keys.file("release.key")});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    };
    publishWith(first, "een");
    publishWith(next, "twee");
    SetIndexes(1);
    StartService();
    Start();
    EXPECT_EQ(WaitForExit(60), 0) << Output();
    EXPECT_EQ(ReadFileBytes(program + "tool.txt"), "twee");

    const std::string nextId = ReadPublicKeyText(ReadFileBytes(next.file("release.pub"))).Id();
    WriteFileBytes(program + "revoked.txt", nextId + "\n");
    publishWith(next, "drie");
    Start();
    EXPECT_EQ(WaitForExit(60), 3) << Output();
    EXPECT_NE(Output().find("Release 3 is niet ondertekend door een vertrouwde sleutel"),
              std::string::npos)
        << Output();
    EXPECT_EQ(ReadFileBytes(program + "tool.txt"), "twee");
    EXPECT_EQ(IndexOf(program), 2);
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

// The bytes of file i of the crash release in its old or new version: sizes from 64 KiB
// to 1 MiB, no two alike.
std::string ReleaseFile(int i, bool newVersion) {
    std::mt19937 random(static_cast<unsigned>(2 * i + (newVersion ? 1 : 0)));
    std::string bytes(64 * 1024 + static_cast<size_t>(i) * 960 * 1024 / 39, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// The zip tool's archive of docs/NAME for every name given, with the given content.
std::string ZipOf(const TempDir& scratch, const std::map<std::string, std::string>& docs) {
    fs::remove_all(scratch.file("zip"));
    fs::remove(scratch.file("pack.zip"));
    fs::create_directories(scratch.file("zip/docs"));
    for (const auto& [name, content] : docs)
        WriteFileBytes(scratch.file("zip/docs/" + name), content);
    const std::string command =
        "cd " + scratch.file("zip") + " && zip -q -r ../pack.zip docs >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadFileBytes(scratch.file("pack.zip"));
}

// SIGKILL once the processing phase has shown the given number of lines, or later: on a
// busy machine the kill lands where the run has got to, up to after its end. Wherever it
// lands, every installed file is old or new, never partial, and a second run completes the
// update and clears away what the killed run left.
class KilledTresk : public InstalledTresk, public ::testing::WithParamInterface<int> {
protected:
    static constexpr int kFiles = 40;
    static std::string Name(int i) { return (i < 10 ? "f0" : "f") + std::to_string(i) + ".bin"; }

    // Lines of output after the processing phase began, or -1 before it.
    int LinesIntoProcessing() const {
        const std::string out = Output();
        const size_t at = out.find(" Verwerken van");
        if (at == std::string::npos) return -1;
        return static_cast<int>(std::count(out.begin() + static_cast<long>(at), out.end(), '\n'));
    }

    // Every file the release replaces is old or new (between the backup and the placement
    // the old one is the backup), and so is the unpacked archive; returns how many are new.
    int ExpectOldOrNew() {
        int newFiles = 0;
        for (int i = 0; i < kFiles; ++i) {
            SCOPED_TRACE(Name(i));
            const std::string path = program + Name(i);
            if (!fs::exists(path)) {
                EXPECT_EQ(ReadFileBytes(path + "_bkp"), ReleaseFile(i, false));
                continue;
            }
            const std::string bytes = ReadFileBytes(path);
            EXPECT_TRUE(bytes == ReleaseFile(i, false) || bytes == ReleaseFile(i, true))
                << bytes.size() << " bytes";
            if (bytes == ReleaseFile(i, true)) ++newFiles;
        }
        for (const auto& [name, versions] : docs_) {
            const std::string bytes = ReadFileBytes(program + "docs/" + name);
            EXPECT_TRUE(bytes == versions.first || bytes == versions.second)
                << name << ": " << bytes;
        }
        if (fs::exists(program + "pack.zip")) {
            EXPECT_EQ(ReadFileBytes(program + "pack.zip"), zip_);
        }
        return newFiles;
    }

    // The files of the program folder that are not part of the installation: the program's
    // own, the release's files with their backups and the unpacked archive are; the running
    // marker, the lock's guard, a write probe, a temporary copy or the archive a killed run
    // left are not.
    std::set<std::string> Leftovers() const {
        std::set<std::string> installed = {"tresk", "updates.ini", "tresk_cachelog.txt",
                                           "docs/a.txt", "docs/b.txt"};
        for (int i = 0; i < kFiles; ++i) {
            installed.insert(Name(i));
            installed.insert(Name(i) + "_bkp");
        }
        std::set<std::string> left;
        for (const auto& file : fs::recursive_directory_iterator(program)) {
            if (file.is_directory()) continue;
            const std::string name = fs::relative(file.path(), program).string();
            if (!installed.count(name)) left.insert(name);
        }
        return left;
    }

    const std::map<std::string, std::pair<std::string, std::string>> docs_ = {
        {"a.txt", {"oud a", "nieuw a"}}, {"b.txt", {"oud b", "nieuw b"}}};
    std::string zip_;
};

TEST_P(KilledTresk, LeavesOldOrNewFilesAndTheRerunCompletes) {
    std::map<std::string, std::string> oldFiles, newFiles;
    for (int i = 0; i < kFiles; ++i) {
        oldFiles["program/" + Name(i)] = ReleaseFile(i, false);
        newFiles["program/" + Name(i)] = ReleaseFile(i, true);
    }
    TempDir scratch;
    std::map<std::string, std::string> newDocs;
    for (const auto& [name, versions] : docs_) newDocs[name] = versions.second;
    zip_ = ZipOf(scratch, newDocs);
    newFiles["program/pack.zip"] = zip_;
    newFiles["manifest.txt"] = "unzip program/pack.zip\n";
    Publish(oldFiles);
    Publish(newFiles);
    SetIndexes(1);
    for (int i = 0; i < kFiles; ++i) WriteFileBytes(program + Name(i), ReleaseFile(i, false));
    fs::create_directories(program + "docs");
    for (const auto& [name, versions] : docs_)
        WriteFileBytes(program + "docs/" + name, versions.first);
    StartService();

    Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (LinesIntoProcessing() < GetParam() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, SIGKILL);
    const int status = WaitForExit(10);
    // Ended by the kill, or by itself when the poll came late to a run that had finished.
    ASSERT_TRUE(status == 128 + SIGKILL || status == 0) << status << Output();
    ASSERT_GE(LinesIntoProcessing(), GetParam()) << Output();
    const int newAtKill = ExpectOldOrNew();
    const int indexAtKill = IndexOf(program);
    RecordProperty("NewFilesAtKill", newAtKill);
    if (indexAtKill == 2) {
        EXPECT_EQ(newAtKill, kFiles) << "the index was raised before every file was in place";
    } else {
        EXPECT_EQ(indexAtKill, 1);
        // The first placement took the lock; the killed run could not release it.
        if (newAtKill > 0) {
            EXPECT_NE(ReadFileBytes(program + "updates.ini").find("Locked=1"), std::string::npos);
        }
    }

    // The next session comes an hour later: what the killed run left is stale by then, and
    // no other workstation's.
    std::string left;
    for (const std::string& name : Leftovers()) {
        left += name + " ";
        const timespec anHourAgo{time(nullptr) - 3600, 0};
        const timespec times[2] = {anHourAgo, anHourAgo};
        ASSERT_EQ(utimensat(AT_FDCWD, (program + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    RecordProperty("LeftAtKill", left);
    Start();
    EXPECT_EQ(WaitForExit(60), 0) << Output();
    EXPECT_EQ(ExpectOldOrNew(), kFiles);
    for (const auto& [name, versions] : docs_) {
        EXPECT_EQ(ReadFileBytes(program + "docs/" + name), versions.second);
    }
    // A guard the killed run held while it took the lock is removed, not waited out; the
    // rest it left is cleared away too.
    EXPECT_EQ(Leftovers(), std::set<std::string>{});
    EXPECT_EQ(IndexOf(program), 2);
    EXPECT_EQ(ReadFileBytes(program + "updates.ini").find("Locked=1"), std::string::npos);
    if (indexAtKill == 1) {
        EXPECT_NE(Output().find("Update is voltooid!"), std::string::npos) << Output();
    }
}

// Lines after " Verwerken van": at once, and after about a fifth, half and most of the files.
INSTANTIATE_TEST_SUITE_P(KillPoints, KilledTresk, ::testing::Values(8, 20, 32));

}  // namespace
}  // namespace tresk::test
