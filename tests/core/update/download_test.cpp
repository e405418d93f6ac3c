// The download phase of one entry against a real HTTP peer on loopback: the attempts and
// their lines, the file's URL and name, the limits of a transfer, the interruption, the
// private download folder, and both the direct and the threaded mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "core/definitions/u_UpdateDef.h"
#include "core/update/SessionState.h"
#include "core/update/UpdateServer.h"
#include "core/update/u_Download.h"
#include "core/update/u_DownloadMethods.h"
#include "platform/FileDescriptor.h"
#include "platform/Program.h"
#include "platform/Text.h"
#include "platform/TransferError.h"
#include "support/CaptureServer.h"
#include "support/ManualEventLoop.h"
#include "support/RoutedServer.h"
#include "support/ScriptedView.h"
#include "support/TempDir.h"
#include "support/TlsServer.h"

namespace tresk::test {
namespace {

std::string Ok(const std::string& body) {
    return CaptureServer::HttpResponse("HTTP/1.1 200 OK", body, "application/octet-stream");
}

std::string NotFound() {
    return CaptureServer::HttpResponse("HTTP/1.1 404 Not Found", "weg", "text/plain");
}

std::string RequestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class Download : public ::testing::Test {
protected:
    Download() {
        std::filesystem::create_directories(programDir);
        platform::SetProgramPathOverride(programDir + "tresk");
        setenv("TMPDIR", tmpDir.c_str(), 1);
        setenv("TRESK_REGISTRY_DIR", dir.path().c_str(), 1);
    }
    ~Download() override {
        platform::SetProgramPathOverride("");
        unsetenv("TMPDIR");
        unsetenv("TRESK_REGISTRY_DIR");
    }

    // A run reads its settings when it starts: the next download is of a new run.
    void Settings(const std::string& download) {
        WriteFileBytes(programDir + "tresk.ini", "[Download]\r\n" + download);
        downloader.reset();
    }
    TFileItem& Entry(const std::string& sourceURL, const std::string& name, int32_t size = 100) {
        TFileItem& entry = files.Add();
        entry.SetSourceURL(sourceURL);
        entry.SetFilename(name);
        entry.SetFilesize(size);
        entry.SetDestinationDir(programDir);
        entry.SetInExeDir(true);
        return entry;
    }
    // The message the phase raised, empty when it passed.
    std::string Fetch(TFileItem& entry) {
        if (!downloader) downloader.emplace(state, copies, [] { return "Omnar"; });
        return Fetch(entry, *downloader);
    }
    static std::string Fetch(TFileItem& entry, TFileDownloader& by) {
        try {
            by.DownloadPhase(entry);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    std::string Log() const {
        return platform::Utf16LEBytesToUtf8(ReadFileBytes(programDir + "tresk_cachelog.txt"));
    }
    bool Logged(const std::string& line) const {
        return Log().find("]   " + line + "\r\n") != std::string::npos;
    }

    TempDir dir;
    std::string programDir = dir.path() + "program/";
    std::string tmpDir = dir.path() + "tmp";
    std::string downloadDir = tmpDir + "/ZRT/";
    ScriptedView view;
    ManualEventLoop loop;
    TSessionState state{view, loop};
    TDownloadCopies copies;
    std::optional<TFileDownloader> downloader;
    TFileCollection files;
};

TEST_F(Download, An404IsTriedThreeTimesByTheHttpClientAndOnceOtherwise) {
    struct Case {
        std::string settings;
        size_t gets;
    };
    for (const Case& c : {Case{"Method=0\r\n", 3}, Case{"", 1}}) {
        SCOPED_TRACE(c.settings);
        Settings(c.settings);
        CaptureServer server(NotFound());
        TFileItem& entry = Entry(server.Url("/files"), "a.txt");
        entry.SetCRC(0x1234);
        const std::string raised = Fetch(entry);

        EXPECT_EQ(server.Requests().size(), c.gets);
        EXPECT_EQ(raised,
                  "Updaten van Omnar is mislukt, neem contact op uw beheerder! Zadovev: \"Kan het "
                  "benodigde bestand niet downloaden!\"");
        EXPECT_EQ(state.OperationState(), osFailed);
        EXPECT_EQ(entry.FileStatus(), TFileStatus::fsError);
        EXPECT_TRUE(view.HasText("!Download van bestand a.txt is mislukt!"));
        EXPECT_TRUE(view.HasText("! Zadovev: Kan het benodigde bestand niet downloaden!"));
        EXPECT_FALSE(std::filesystem::exists(downloadDir + "a.txt"));
        EXPECT_EQ(state.errorCount, 0);
        if (c.gets == 3) {
            const std::string log = Log();
            EXPECT_EQ(Count(log, "# HTTP fout 404, Not Found\r\n"), 3u);
            EXPECT_TRUE(Logged("# Fout tijdens downloaden, poging #2"));
            EXPECT_TRUE(Logged("# Fout tijdens downloaden, poging #3"));
            EXPECT_EQ(Count(log, "poging #"), 2u);
        }
    }
}

TEST_F(Download, AFailedDownloadOfANameWithPercent20LeavesNoCopyToCheck) {
    Settings("Method=0\r\n");
    CaptureServer server(NotFound());
    TFileItem& entry = Entry(server.Url("/files"), "my%20tool.txt");
    entry.SetCRC(0x1234);
    EXPECT_EQ(Fetch(entry),
              "Updaten van Omnar is mislukt, neem contact op uw beheerder! Zadovev: \"Kan het "
              "benodigde bestand niet downloaden!\"");
    EXPECT_EQ(state.errorCount, 0);
    EXPECT_FALSE(std::filesystem::exists(downloadDir + "my tool.txt"));
    EXPECT_FALSE(std::filesystem::exists(downloadDir + "my%20tool.txt"));
}

TEST_F(Download, DiagnosticsTraceEachAttempt) {
    Settings("Method=0\r\nDiag=1\r\n");
    const std::string body = platform::Utf8ToUtf16LEBytes("hallo");
    CaptureServer server(std::vector<std::string>{NotFound(), Ok(body)});
    EXPECT_EQ(Fetch(Entry(server.Url("/files"), "a.txt")), "");
    const std::string url = "Retrieving from URL: " + server.Url("/files/a.txt");
    EXPECT_EQ(Count(Log(), url + "\r\n"), 2u);
    EXPECT_TRUE(Logged("HTTP-code: 404 (Not Found), Omvang: 3 b"));
    EXPECT_TRUE(Logged("Download failed, retrying 3"));
    EXPECT_TRUE(Logged("HTTP-code: 200 (OK), Omvang: 10 b"));
    EXPECT_TRUE(Logged("First 512 bytes: hallo"));
}

TEST_F(Download, SuccessOnTheSecondAttemptIsLoggedAndCountsOnlyThatAttempt) {
    Settings("Method=0\r\n");
    CaptureServer server(std::vector<std::string>{NotFound(), Ok("inhoud")});
    TFileItem& entry = Entry(server.Url("/files"), "a.txt");
    EXPECT_EQ(Fetch(entry), "");

    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(Logged("# Bestand is gedownload na meerdere pogingen"));
    EXPECT_EQ(ReadFileBytes(downloadDir + "a.txt"), "inhoud");
    EXPECT_EQ(state.fileBytes.load(), 6);
    EXPECT_EQ(state.totalBytes.load(), 6);
    EXPECT_EQ(state.OperationState(), osSucceeded);
}

TEST_F(Download, TheNameIsRequestedWithPercent20AndStoredWithSpaces) {
    struct Case {
        std::string base, name, requested, stored;
    };
    const Case cases[] = {
        {"/files", "my tool.txt", "/files/my%20tool.txt", "my tool.txt"},
        {"/files/", "my%20tool.txt", "/files/my%20tool.txt", "my tool.txt"},
        {"/files/", "plain.txt", "/files/plain.txt", "plain.txt"},
    };
    for (const std::string settings : {"Method=0\r\n", ""}) {
        Settings(settings);
        for (const Case& c : cases) {
            SCOPED_TRACE(settings + c.name);
            CaptureServer server(Ok("x"));
            copies.Clear();
            TFileItem& entry = Entry(server.Url(c.base), c.name);
            EXPECT_EQ(Fetch(entry), "");
            ASSERT_EQ(server.Requests().size(), 1u);
            EXPECT_EQ(RequestLine(server.Requests()[0]), "GET " + c.requested + " HTTP/1.1");
            EXPECT_EQ(ReadFileBytes(downloadDir + c.stored), "x");
            std::filesystem::remove(downloadDir + c.stored);
        }
    }
}

TEST_F(Download, TheServersFixedAddressIsRequestedByItsHostNameOnEveryAttempt) {
    Settings("Method=0\r\n");
    // The peer stands in as the proxy, so it sees the whole URL the client asks for.
    CaptureServer proxy(std::vector<std::string>{NotFound(), Ok("x")});
    WriteFileBytes(
        programDir + "ProxySetting.ini",
        "[Proxy]\r\nActief=1\r\nURL=127.0.0.1\r\nPort=" + std::to_string(proxy.Port()) + "\r\n");
    TFileItem& entry = Entry(std::string("http://") + kUpdateServerAddress + "/files", "a.txt");
    EXPECT_EQ(Fetch(entry), "");

    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(RequestLine(request),
                  std::string("GET http://") + kUpdateServerHost + "/files/a.txt HTTP/1.1");
        EXPECT_NE(request.find(std::string("\r\nHost: ") + kUpdateServerHost + "\r\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(Logged("Gebruikte proxyserver: 127.0.0.1:" + std::to_string(proxy.Port())));
}

TEST_F(Download, ABodyFarBeyondTheSizeIsATransportFailure) {
    Settings("Method=0\r\n");
    // A small slack keeps the test quick; the rule is the same.
    TFileDownloader capped(
        state, copies, [] { return "Omnar"; }, 64 * 1024);
    // Neither announced nor ended: only the cap stops it.
    const std::string endless =
        "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(2 * 1024 * 1024, 'z');
    const std::string announced = "HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\nzz";
    for (const std::string& answer : {endless, announced}) {
        SCOPED_TRACE(answer.substr(0, 40));
        CaptureServer server(answer);
        TFileItem& entry = Entry(server.Url("/files"), "a.txt", 100);
        EXPECT_NE(Fetch(entry, capped), "");
        EXPECT_EQ(server.Requests().size(), 3u);
        EXPECT_EQ(Count(Log(), "# Overige HTTP fout: "), 3u);
        EXPECT_EQ(state.LastMessage(), "Kan het benodigde bestand niet downloaden!");
        EXPECT_FALSE(std::filesystem::exists(downloadDir + "a.txt"));
        std::filesystem::remove(programDir + "tresk_cachelog.txt");
    }
}

TEST_F(Download, FiveRedirectsAreFollowedASixthIsNot) {
    Settings("Method=0\r\n");
    const std::string moved =
        "HTTP/1.1 302 Found\r\nLocation: /elders\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    {
        std::vector<std::string> answers(5, moved);
        answers.push_back(Ok("x"));
        CaptureServer server(answers);
        EXPECT_EQ(Fetch(Entry(server.Url("/files"), "a.txt")), "");
        EXPECT_EQ(server.Requests().size(), 6u);
        EXPECT_EQ(ReadFileBytes(downloadDir + "a.txt"), "x");
    }
    CaptureServer server(moved);
    EXPECT_NE(Fetch(Entry(server.Url("/files"), "b.txt")), "");
    // Each of the three attempts: the first GET and five redirects.
    EXPECT_EQ(server.Requests().size(), 18u);
    EXPECT_EQ(Count(Log(), "# Overige HTTP fout: "), 3u);
}

TEST_F(Download, AnInterruptionEndsARunningTransferWithoutAnotherAttempt) {
    for (const std::string threaded : {"0", "1"}) {
        SCOPED_TRACE(threaded);
        Settings("Method=0\r\nThreaded=" + threaded + "\r\n");
        state.abortRequested = false;
        CaptureServer server("", CaptureServer::Mode::Stall);
        // The user interrupts once the transfer is under way.
        std::thread user([&] {
            while (server.Requests().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            state.abortRequested = true;
        });
        const auto start = std::chrono::steady_clock::now();
        TFileItem& entry = Entry(server.Url("/files"), "a.txt");
        const std::string raised = Fetch(entry);
        const auto took = std::chrono::steady_clock::now() - start;
        user.join();

        // The interruption is no failed download: the run ends it without failure lines.
        EXPECT_EQ(raised, "");
        EXPECT_TRUE(view.lines.empty());
        EXPECT_EQ(entry.FileStatus(), TFileStatus::fsError);
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(state.OperationState(), osFailed);
        // The abort is seen at the next poll, long before the download's read time-out of
        // ten seconds would have ended the silence.
        EXPECT_LT(took, std::chrono::seconds(10) / 4);
        EXPECT_FALSE(std::filesystem::exists(downloadDir + "a.txt"));
    }
}

TEST_F(Download, TwoEntriesWithTheSameNameKeepSeparateCopies) {
    CaptureServer server(std::vector<std::string>{Ok("eerste"), Ok("tweede")});
    TFileItem& first = Entry(server.Url("/a"), "same.txt");
    TFileItem& second = Entry(server.Url("/b"), "SAME.txt");
    EXPECT_EQ(Fetch(first), "");
    EXPECT_EQ(Fetch(second), "");
    EXPECT_NE(copies.CopyOf(first), copies.CopyOf(second));
    EXPECT_EQ(ReadFileBytes(copies.CopyOf(first)), "eerste");
    EXPECT_EQ(ReadFileBytes(copies.CopyOf(second)), "tweede");
}

TEST_F(Download, AnUnsafeDownloadFolderIsRefusedWithTheReason) {
    struct Case {
        std::string name;
        std::function<bool()> make;  // false: cannot be arranged here
        std::string reason;
    };
    const std::string elsewhere = dir.path() + "elders";
    const Case cases[] = {
        {"link",
         [&] {
             std::filesystem::create_directories(elsewhere);
             std::filesystem::create_directory_symlink(elsewhere, tmpDir + "/ZRT");
             return true;
         },
         "is geen map maar een verwijzing of bestand"},
        {"other user",
         [&] {
             std::filesystem::create_directories(tmpDir + "/ZRT");
             // Only root can give a folder away.
             return ::chown((tmpDir + "/ZRT").c_str(), 65534, 65534) == 0;
         },
         "is van een andere gebruiker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tmpDir);
        std::filesystem::create_directories(tmpDir);
        if (!c.make()) continue;
        CaptureServer server(Ok("x"));
        copies.Clear();
        TFileItem& entry = Entry(server.Url("/files"), "a.txt");
        const std::string raised = Fetch(entry);

        EXPECT_NE(raised, "");
        EXPECT_TRUE(server.Requests().empty());
        const std::string log = Log();
        EXPECT_NE(log.find("Downloadmap niet bruikbaar: Map \"" + downloadDir + "\" " + c.reason),
                  std::string::npos)
            << log;
        EXPECT_TRUE(Logged("Kan bestand niet opslaan: \"" + downloadDir + "a.txt\""));
        EXPECT_EQ(state.LastMessage(),
                  "Kan bestand a.txt niet opslaan in \"" + downloadDir + "\"!");
        if (std::filesystem::exists(elsewhere)) {
            EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        }
    }
}

TEST_F(Download, DirectAndThreadedModesFetchByEveryMethod) {
    for (const std::string threaded : {"0", "1"}) {
        for (const std::string method : {"0", "1", "3"}) {
            SCOPED_TRACE("Threaded=" + threaded + " Method=" + method);
            Settings("Method=" + method + "\r\nThreaded=" + threaded + "\r\n");
            const std::string body(50'000, 'q');
            CaptureServer server(std::vector<std::string>{Ok(body)}, CapturePace{8192, {}});
            copies.Clear();
            TFileItem& entry = Entry(server.Url("/files"), "a.bin", 50'000);
            EXPECT_EQ(Fetch(entry), "");
            EXPECT_EQ(ReadFileBytes(downloadDir + "a.bin"), body);
            EXPECT_EQ(state.OperationState(), osSucceeded);
            // Only the HTTP client counts what arrives.
            if (method == "0") {
                EXPECT_EQ(state.fileBytes.load(), 50'000);
            }
        }
    }
}

std::string Whole(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
    return bytes;
}

// An answer that announces the whole body but ends after `sent` bytes of it.
std::string CutOff(const std::string& body, size_t sent, const std::string& headers) {
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body.substr(0, sent);
}

std::string Rest(const std::string& body, size_t from) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
           std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) +
           "\r\nContent-Length: " + std::to_string(body.size() - from) +
           "\r\nConnection: close\r\n\r\n" + body.substr(from);
}

std::string HeaderLine(const std::string& request, const std::string& name) {
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    return request.substr(at + 2, request.find("\r\n", at + 2) - at - 2);
}

// An attempt that breaks off goes on from the bytes it received, when the server can say
// that they are of the same file; the digest is of the whole file either way.
TEST_F(Download, TheNextAttemptGoesOnFromTheBytesReceived) {
    const std::string body = Whole(40'000);
    struct Case {
        std::string name, validator, second, range, ifRange;
    };
    const Case cases[] = {
        {"continued", "ETag: \"v1\"\r\n", Rest(body, 15'000), "Range: bytes=15000-",
         "If-Range: \"v1\""},
        {"dated", "Last-Modified: Sun, 13 Dec 2026 09:00:00 GMT\r\n", Rest(body, 15'000),
         "Range: bytes=15000-", "If-Range: Sun, 13 Dec 2026 09:00:00 GMT"},
        {"server without ranges", "ETag: \"v1\"\r\n", Ok(body), "Range: bytes=15000-",
         "If-Range: \"v1\""},
        {"weak validator", "ETag: W/\"v1\"\r\n", Ok(body), "", ""},
        {"no validator", "", Ok(body), "", ""},
    };
    Settings("Method=0\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureServer server(std::vector<std::string>{CutOff(body, 15'000, c.validator), c.second});
        copies.Clear();
        TFileItem& entry = Entry(server.Url("/files"), "a.bin", 40'000);
        EXPECT_EQ(Fetch(entry), "");

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(HeaderLine(requests[0], "Range"), "");
        EXPECT_EQ(HeaderLine(requests[1], "Range"), c.range);
        EXPECT_EQ(HeaderLine(requests[1], "If-Range"), c.ifRange);
        EXPECT_EQ(ReadFileBytes(downloadDir + "a.bin"), body);
        EXPECT_EQ(copies.ReceivedSha256(entry), Sha256Hex(body));
        std::filesystem::remove(downloadDir + "a.bin");
    }
}

// A continuation that does not start where the file ends would splice wrong bytes in: the
// download fails rather than keep them.
TEST_F(Download, AContinuationFromAnotherOffsetIsRefused) {
    const std::string body = Whole(40'000);
    Settings("Method=0\r\n");
    CaptureServer server(
        std::vector<std::string>{CutOff(body, 15'000, "ETag: \"v1\"\r\n"), Rest(body, 10'000)});
    TFileItem& entry = Entry(server.Url("/files"), "a.bin", 40'000);
    EXPECT_NE(Fetch(entry), "");
    EXPECT_FALSE(std::filesystem::exists(downloadDir + "a.bin"));
}

// A large file's part outlives the session that received it: the next session goes on
// from it when the file still comes from the same address, and starts anew otherwise.
TEST_F(Download, ALargeFilesPartIsContinuedByTheNextSession) {
    const std::string body = Whole(1'500'000);
    const size_t cut = 1'200'000;
    Settings("Method=3\r\n");  // one attempt: the first session ends with the part
    struct Case {
        std::string name, path, range;
    };
    for (const Case& c : {Case{"same address", "/files", "Range: bytes=1200000-"},
                          Case{"another release", "/files/2", ""}}) {
        SCOPED_TRACE(c.name);
        CaptureServer server(std::vector<std::string>{
            CutOff(body, cut, "ETag: \"v1\"\r\n"), c.range.empty() ? Ok(body) : Rest(body, cut)});
        copies.Clear();
        EXPECT_NE(Fetch(Entry(server.Url("/files"), "groot.bin", 1'500'000)), "");
        EXPECT_FALSE(std::filesystem::exists(downloadDir + "groot.bin"));
        EXPECT_EQ(std::filesystem::file_size(downloadDir + "groot.bin.part"), cut);

        copies.Clear();  // the next session
        TFileDownloader next(state, copies, [] { return "Omnar"; });
        TFileItem& entry = Entry(server.Url(c.path), "groot.bin", 1'500'000);
        EXPECT_EQ(Fetch(entry, next), "");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(HeaderLine(requests[1], "Range"), c.range);
        EXPECT_EQ(ReadFileBytes(downloadDir + "groot.bin"), body);
        EXPECT_EQ(copies.ReceivedSha256(entry), Sha256Hex(body));
        EXPECT_FALSE(std::filesystem::exists(downloadDir + "groot.bin.part"));
        EXPECT_FALSE(std::filesystem::exists(downloadDir + "groot.bin.part.tag"));
        std::filesystem::remove(downloadDir + "groot.bin");
    }
}

// MaxRate reaches the transfer: a capped download takes at least the time its cap allows
// (a busy machine only makes it slower).
TEST_F(Download, MaxRateHoldsTheDownloadBack) {
    const std::string body = Whole(64 * 1024);
    for (const std::string method : {"0", "3"}) {
        SCOPED_TRACE(method);
        Settings("Method=" + method + "\r\nMaxRate=128\r\n");
        CaptureServer server(std::vector<std::string>{Ok(body)});
        copies.Clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Fetch(Entry(server.Url("/files"), "a.bin", 64 * 1024)), "");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(ReadFileBytes(downloadDir + "a.bin"), body);
        EXPECT_GE(took, std::chrono::milliseconds(500) / 2);  // 64 KiB at 128 KiB/s
        std::filesystem::remove(downloadDir + "a.bin");
    }
}

// Transfers ahead reach the server in the run's order, and none passes a file that is only
// fetched at its turn (a large one, received into its part).
TEST_F(Download, TransfersAheadAskInTheRunsOrderAndPassNoFileFetchedAtItsTurn) {
    const std::string large = Whole(1'500'000);
    RoutedServer server({{"/files/a.bin", Route(RoutedServer::Ok("aaa"))},
                         {"/files/groot.bin", Route(RoutedServer::Ok(large))},
                         {"/files/b.bin", Route(RoutedServer::Ok("bbb"))},
                         {"/files/c.bin", Route(RoutedServer::Ok("ccc"))}});
    Settings("Transfers=3\r\n");
    downloader.emplace(state, copies, [] { return "Omnar"; });
    const std::vector<TFileItem*> entries = {
        &Entry(server.Url("/files"), "a.bin", 3),
        &Entry(server.Url("/files"), "groot.bin", static_cast<int32_t>(large.size())),
        &Entry(server.Url("/files"), "b.bin", 3), &Entry(server.Url("/files"), "c.bin", 3)};
    downloader->PlanAhead({entries.begin(), entries.end()});
    for (TFileItem* entry : entries) EXPECT_EQ(Fetch(*entry), "");

    const auto requested = server.Requested();
    ASSERT_EQ(requested.size(), 4u);
    EXPECT_EQ(requested[0], "GET /files/a.bin HTTP/1.1");
    EXPECT_EQ(requested[1], "GET /files/groot.bin HTTP/1.1");
    // Side by side, these two may reach the peer's threads in either order.
    EXPECT_EQ(std::set<std::string>(requested.begin() + 2, requested.end()),
              (std::set<std::string>{"GET /files/b.bin HTTP/1.1", "GET /files/c.bin HTTP/1.1"}));
    EXPECT_EQ(ReadFileBytes(downloadDir + "groot.bin"), large);
    EXPECT_EQ(ReadFileBytes(downloadDir + "c.bin"), "ccc");
}

// A file whose signed size and SHA-256 are known before its first byte may not grow past
// that size, and is held to both the moment its body is complete: each wrong answer fails
// its own attempt (three with the HTTP client, one otherwise) and leaves no copy behind.
TEST_F(Download, AnExpectedFileIsHeldToItsSignedSizeAndDigestAtEachAttempt) {
    const std::string body = Whole(100);
    std::string altered = body;
    altered[50] = static_cast<char>(altered[50] ^ 1);
    const TExpectedContent expected{100, Sha256Hex(body)};
    const std::string toClose = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    struct Case {
        const char* name;
        std::string answer;
        std::string line;  // empty: accepted
    };
    const Case cases[] = {
        {"exact", Ok(body), ""},
        {"one byte more", toClose + body + "x",
         "# Bestand a.bin is groter dan ondertekend: 101 bytes ontvangen, ondertekend is 100 "
         "bytes"},
        {"a larger size announced",
         "HTTP/1.1 200 OK\r\nContent-Length: 101\r\nConnection: close\r\n\r\n" + body + "x",
         "# Bestand a.bin is groter dan ondertekend: 0 bytes ontvangen, ondertekend is 100 bytes; "
         "de server kondigt 101 bytes aan"},
        {"closed early", toClose + body.substr(0, 99),
         "# Bestand a.bin is kleiner dan ondertekend: 99 bytes ontvangen, ondertekend is 100 "
         "bytes"},
        {"other bytes", Ok(altered),
         "# Bestand a.bin wijkt af van het ondertekende bestand: SHA-256 " + Sha256Hex(altered) +
             ", ondertekend is " + expected.sha256},
    };
    for (const auto& [method, attempts] : {std::pair<std::string, size_t>{"0", 3}, {"3", 1}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("Method=" + method + " " + c.name);
            Settings("Method=" + method + "\r\n");
            downloader.emplace(state, copies, [] { return "Omnar"; });
            downloader->ExpectContents([&](const TFileItem&) { return &expected; });
            CaptureServer server(c.answer);
            copies.Clear();
            TFileItem& entry = Entry(server.Url("/files"), "a.bin", 100);
            const std::string raised = Fetch(entry);
            if (c.line.empty()) {
                EXPECT_EQ(raised, "");
                EXPECT_EQ(ReadFileBytes(downloadDir + "a.bin"), body);
                EXPECT_EQ(copies.ReceivedSha256(entry), expected.sha256);
                EXPECT_EQ(server.Requests().size(), 1u);
            } else {
                EXPECT_NE(raised, "");
                EXPECT_EQ(state.OperationState(), osFailed);
                EXPECT_EQ(server.Requests().size(), attempts);
                EXPECT_EQ(Count(Log(), "]   " + c.line + "\r\n"), attempts) << Log();
                EXPECT_FALSE(std::filesystem::exists(downloadDir + "a.bin"));
                EXPECT_EQ(copies.ReceivedSha256(entry), "");
            }
            std::filesystem::remove(downloadDir + "a.bin");
            std::filesystem::remove(programDir + "tresk_cachelog.txt");
        }
    }
}

// Where nothing is expected (no lookup, or one that knows not the file) the definitions'
// size bounds the answer only loosely, as it always did, and the content waits for the
// checks after the download.
TEST_F(Download, AFileWithoutAnExpectedContentKeepsTheLooseBound) {
    const std::string longer = Whole(150);
    const TExpectedContent other{150, Sha256Hex("iets anders")};
    Settings("Method=0\r\n");
    downloader.emplace(state, copies, [] { return "Omnar"; });
    downloader->ExpectContents(
        [&](const TFileItem& entry) { return entry.Filename() == "b.bin" ? &other : nullptr; });
    CaptureServer server(Ok(longer));
    TFileItem& entry = Entry(server.Url("/files"), "a.bin", 100);
    EXPECT_EQ(Fetch(entry), "");
    EXPECT_EQ(ReadFileBytes(downloadDir + "a.bin"), longer);
    EXPECT_EQ(copies.ReceivedSha256(entry), Sha256Hex(longer));
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A refused copy is not gone on from: the next attempt asks for the file from its first
// byte, though the server named a validator; and a large file's part goes with the copy,
// so that no later session goes on from it either.
TEST_F(Download, ARefusedCopyIsNotContinued) {
    const std::string body = Whole(1'500'000);
    std::string altered = body;
    altered[1'000'000] = static_cast<char>(altered[1'000'000] ^ 1);
    const TExpectedContent expected{1'500'000, Sha256Hex(body)};
    const std::string withTag =
        "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 1500000\r\n"
        "Connection: close\r\n\r\n";
    struct Case {
        std::string name, method;
        std::vector<std::string> answers;
        bool fetched;
    };
    const Case cases[] = {
        {"refused, then right", "0", {withTag + altered, withTag + body}, true},
        {"refused once and for all", "3", {withTag + altered}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings("Method=" + c.method + "\r\n");
        downloader.emplace(state, copies, [] { return "Omnar"; });
        downloader->ExpectContents([&](const TFileItem&) { return &expected; });
        CaptureServer server(c.answers);
        copies.Clear();
        TFileItem& entry = Entry(server.Url("/files"), "groot.bin", 1'500'000);
        EXPECT_EQ(Fetch(entry) == "", c.fetched);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), c.answers.size());
        for (const auto& request : requests) EXPECT_EQ(HeaderLine(request, "Range"), "");
        EXPECT_EQ(std::filesystem::exists(downloadDir + "groot.bin"), c.fetched);
        if (c.fetched) {
            EXPECT_EQ(ReadFileBytes(downloadDir + "groot.bin"), body);
        }
        EXPECT_FALSE(std::filesystem::exists(downloadDir + "groot.bin.part"));
        EXPECT_FALSE(std::filesystem::exists(downloadDir + "groot.bin.part.tag"));
        std::filesystem::remove(downloadDir + "groot.bin");
    }
}

// The settings and the expected size reach every transfer's limits: the floor and its
// window, a floor below a rate ceiling, and a cap that a continued answer shares with the
// part it goes on from.
TEST_F(Download, TheFloorAndTheCapReachTheTransfer) {
    const TExpectedContent expected{1234, Sha256Hex("x")};
    struct Case {
        const char* name;
        std::string settings;
        bool expect;
        uint64_t held;
        uint64_t maxBody, floor;
        int windowSeconds;
    };
    const uint64_t loose = 4 * 100 + kBodySlackBytes;
    const Case cases[] = {
        {"defaults", "", false, 0, loose, 4096, 60},
        {"moved", "MinRate=16\r\nMinRateWindow=30\r\n", false, 0, loose, 16384, 30},
        {"below a ceiling", "MaxRate=8\r\n", false, 0, loose, 2048, 60},
        {"above a high ceiling", "MaxRate=1024\r\n", false, 0, loose, 4096, 60},
        {"expected", "", true, 0, 1234, 4096, 60},
        {"expected, continued", "", true, 1000, 234, 4096, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(c.settings);
        TFileDownloader by(state, copies, [] { return "Omnar"; });
        if (c.expect) by.ExpectContents([&](const TFileItem&) { return &expected; });
        const TFetchOptions options = by.RequestOptions(Entry("http://127.0.0.1/files", "a.bin"));
        const platform::TransferLimits limits = FetchLimits(options, c.held);
        EXPECT_EQ(limits.maxBodyBytes, c.maxBody);
        EXPECT_EQ(limits.floorBytesPerSecond, c.floor);
        EXPECT_EQ(limits.floorWindow, std::chrono::seconds(c.windowSeconds));
    }
}

// The digest is taken of the bytes as they arrive, anew for each call, so that a retried
// transfer's digest is of the bytes the file holds in the end.
TEST(DownloadDigest, IsOfTheBodyOfTheLastCall) {
    CaptureServer server(std::vector<std::string>{
        CaptureServer::HttpResponse("HTTP/1.1 200 OK", "eerste poging, langer", "text/plain"),
        CaptureServer::HttpResponse("HTTP/1.1 200 OK", "inhoud", "text/plain")});
    test::TempDir dir;
    platform::FileDescriptor fd(::open(dir.file("copy").c_str(), O_RDWR | O_CREAT, 0600));
    TSha256 digest;
    TFetchOptions options;
    options.hash = &digest;
    FetchUrlToFile(server.Url("/a"), fd.get(), options);
    FetchUrlToFile(server.Url("/a"), fd.get(), options);
    EXPECT_EQ(test::ReadFileBytes(dir.file("copy")), "inhoud");
    EXPECT_EQ(digest.HexDigest(), Sha256Hex("inhoud"));
}

// A large body is hashed on a thread of its own while it arrives; the digest is the same,
// also for a file continued from a large part.
TEST(DownloadDigest, IsOfTheWholeFileHoweverLargeAndHoweverReceived) {
    const std::string body = Whole(9 << 20);
    const size_t cut = 5 << 20;
    CaptureServer server(
        std::vector<std::string>{Ok(body), CutOff(body, cut, "ETag: \"v1\"\r\n"), Rest(body, cut)});
    test::TempDir dir;
    platform::FileDescriptor fd(::open(dir.file("copy").c_str(), O_RDWR | O_CREAT, 0600));
    TSha256 digest;
    TFetchOptions options;
    options.hash = &digest;
    FetchUrlToFile(server.Url("/a"), fd.get(), options);
    EXPECT_EQ(digest.HexDigest(), Sha256Hex(body));

    TResumePoint resume;
    options.resume = &resume;
    EXPECT_THROW(FetchUrlToFile(server.Url("/a"), fd.get(), options), platform::ETransferError);
    EXPECT_EQ(FetchUrlToFile(server.Url("/a"), fd.get(), options).status, 206);
    EXPECT_EQ(digest.HexDigest(), Sha256Hex(body));
    EXPECT_EQ(test::ReadFileBytes(dir.file("copy")), body);
}

// A file store reached over https is verified like the service: through the site's own
// authority when one is named, refused otherwise.
TEST(DownloadOverHttps, TheSitesAuthorityDecidesWhetherTheStoreIsTrusted) {
    test::TlsServer server;
    test::TempDir dir;
    platform::FileDescriptor fd(::open(dir.file("copy").c_str(), O_RDWR | O_CREAT, 0600));
    TFetchOptions options;
    EXPECT_THROW(FetchUrlToFile(server.Url(), fd.get(), options), platform::ETransferError);
    options.caFile = server.CaFile();
    EXPECT_EQ(FetchUrlToFile(server.Url(), fd.get(), options).status, 200);
    EXPECT_FALSE(test::ReadFileBytes(dir.file("copy")).empty());
}

}  // namespace
}  // namespace tresk::test
