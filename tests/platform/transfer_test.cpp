// The HTTP transfer against real peers on loopback, used as a file download uses it: a GET
// into a file with progress, the three kinds of failure, redirects, the size cap, stalls,
// the slow-transfer floor, an abort, and the proxy of the environment.
#include "platform/Transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/Exception.h"
#include "platform/TransferError.h"
#include "support/CaptureServer.h"
#include "support/Loopback.h"
#include "support/Overrides.h"
#include "support/TempDir.h"
#include "support/TinyProxy.h"
#include "support/TlsServer.h"

namespace tresk::platform {
namespace {

using std::chrono::milliseconds;
using test::CaptureServer;
using Clock = std::chrono::steady_clock;

std::string Ok(const std::string& body) {
    return CaptureServer::HttpResponse("HTTP/1.1 200 OK", body, "application/octet-stream");
}

std::string Redirect(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string Bytes(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
    return bytes;
}

// What a transfer delivered and how it ended.
struct Outcome {
    std::optional<TransferResponse> response;
    std::optional<ETransferError> error;
    std::string body;
    Clock::duration took{};
};

Outcome Attempt(const TransferRequest& request, TransferHandlers handlers = {}) {
    Outcome outcome;
    if (!handlers.sink) {
        handlers.sink = [&outcome](std::string_view bytes) { outcome.body.append(bytes); };
    }
    const auto start = Clock::now();
    try {
        outcome.response = RunTransfer(request, handlers);
    } catch (const ETransferError& e) {
        outcome.error = e;
    }
    outcome.took = Clock::now() - start;
    return outcome;
}

TransferRequest Get(const std::string& url) {
    TransferRequest request;
    request.url = url;
    return request;
}

TEST(Transfer, AGetGoesIntoAFileWithProgress) {
    const std::string content = Bytes(300000);
    CaptureServer server(std::vector<std::string>{Ok(content)});
    test::TempDir dir;
    std::ofstream file(dir.file("a.bin"), std::ios::binary);
    std::vector<uint64_t> progress;
    TransferRequest request = Get(server.Url("/files/a.bin"));
    request.requireOk = true;
    request.limits.maxBodyBytes = content.size();  // the size the definitions announce
    TransferHandlers handlers;
    handlers.sink = [&file](std::string_view bytes) {
        if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            throw EInOutError("cannot write");
        }
    };
    handlers.progress = [&progress](uint64_t received) { progress.push_back(received); };

    const TransferResponse response = RunTransfer(request, handlers);
    file.close();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.reason, "OK");
    EXPECT_EQ(response.bodyBytes, content.size());
    EXPECT_EQ(test::ReadFileBytes(dir.file("a.bin")), content);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), content.size());
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /files/a.bin HTTP/1.1\r\nHost: 127.0.0.1:" +
                                        std::to_string(server.Port()) + "\r\nAccept: */*\r\n\r\n");
}

TEST(Transfer, EachFailureSaysWhichOfTheThreeKindsItIs) {
    CaptureServer notFound(std::vector<std::string>{
        CaptureServer::HttpResponse("HTTP/1.1 404 Not Found", "<h1>weg</h1>", "text/html")});
    CaptureServer noContent(std::vector<std::string>{"HTTP/1.1 204 No Content\r\n\r\n"});
    CaptureServer toFile(std::vector<std::string>{Redirect("file:///etc/hostname")});
    CaptureServer fine(std::vector<std::string>{Ok("inhoud")});
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
    struct Case {
        const char* name;
        std::string url;
        bool requireOk;
        bool sinkFails;
        TransferFailure kind;
        std::string message;  // its start
        long status;
        bool noNetwork = false;
    };
    const Case cases[] = {
        {"error status", notFound.Url("/a"), true, false, TransferFailure::HttpStatus,
         "The requested URL returned error: 404 Not Found", 404},
        {"a success other than 200", noContent.Url("/a"), true, false, TransferFailure::HttpStatus,
         "The requested URL returned error: 204 No Content", 204},
        {"no connection", refused + "/a", true, false, TransferFailure::Transport,
         "Failed to connect to 127.0.0.1 port", 0},
        // A name that resolves nowhere is all a computer without a network can tell.
        {"no name", "http://tresk-updates.invalid/a", true, false, TransferFailure::Transport,
         "Could not resolve host", 0, true},
        {"not http", "file:///etc/hostname", true, false, TransferFailure::Transport, "", 0},
        {"redirect away from http", toFile.Url("/a"), true, false, TransferFailure::Transport, "",
         0},
        {"sink cannot write", fine.Url("/a"), true, true, TransferFailure::Other, "Schijf is vol",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRequest request = Get(c.url);
        request.requireOk = c.requireOk;
        TransferHandlers handlers;
        if (c.sinkFails)
            handlers.sink = [](std::string_view) { throw EInOutError("Schijf is vol"); };
        const Outcome outcome = Attempt(request, handlers);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->Kind(), c.kind);
        EXPECT_EQ(outcome.error->Message().rfind(c.message, 0), 0u) << outcome.error->Message();
        EXPECT_FALSE(outcome.error->Message().empty());
        EXPECT_EQ(outcome.error->Status(), c.status);
        EXPECT_FALSE(outcome.error->WasAborted());
        EXPECT_EQ(outcome.error->NetworkMissing(), c.noNetwork);
        EXPECT_EQ(outcome.body, "");  // an error page never reaches the file
    }
    EXPECT_EQ(notFound.Requests().size(), 1u);  // no attempt of its own to retry

    // Without requireOk an error status is an answer like any other.
    const Outcome answer = Attempt(Get(notFound.Url("/a")));
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->status, 404);
    EXPECT_EQ(answer.response->reason, "Not Found");
    EXPECT_EQ(answer.body, "<h1>weg</h1>");
}

// An https server is verified: a certificate of an authority the system does not know is
// refused, unless the site names that authority; its name must match the address.
TEST(Transfer, AnHttpsServerIsTrustedOnlyThroughItsAuthority) {
    test::TlsServer server;
    const Outcome unknown = Attempt(Get(server.Url()));
    ASSERT_TRUE(unknown.error);
    EXPECT_EQ(unknown.error->Kind(), TransferFailure::Transport);
    EXPECT_EQ(unknown.error->Message().rfind("The server's certificate is not trusted: ", 0), 0u)
        << unknown.error->Message();

    TransferRequest trusted = Get(server.Url());
    trusted.caFile = server.CaFile();
    const Outcome answer = Attempt(trusted);
    ASSERT_TRUE(answer.response) << answer.error->Message();
    EXPECT_EQ(answer.response->status, 200);

    TransferRequest otherName = Get("https://localhost:" + std::to_string(server.Port()) + "/");
    otherName.caFile = server.CaFile();
    const Outcome mismatch = Attempt(otherName);
    ASSERT_TRUE(mismatch.error);
    EXPECT_EQ(mismatch.error->Message().rfind("The server's certificate is not trusted: ", 0), 0u)
        << mismatch.error->Message();
}

TEST(Transfer, RedirectsAreFollowedFiveTimesAtMost) {
    CaptureServer twice(std::vector<std::string>{Redirect("/b"), Redirect("/c"), Ok("eind")});
    Outcome outcome = Attempt(Get(twice.Url("/a")));
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.body, "eind");
    EXPECT_EQ(twice.Requests().size(), 3u);

    CaptureServer endless(std::vector<std::string>{Redirect("/again")});
    outcome = Attempt(Get(endless.Url("/a")));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->Kind(), TransferFailure::Transport);
    EXPECT_EQ(outcome.error->Message(), "Maximum (5) redirects followed");
    EXPECT_EQ(endless.Requests().size(), 6u);

    TransferRequest notFollowed = Get(endless.Url("/a"));
    notFollowed.followRedirects = false;
    outcome = Attempt(notFollowed);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->status, 302);
    EXPECT_EQ(outcome.response->reason, "Found");
}

// What began on https stays on https: a redirect down to http is refused before anything
// is asked of the http server, and the file stays empty. A transfer that began on http may
// be redirected to either.
TEST(Transfer, AnHttpsTransferIsNeverRedirectedToHttp) {
    CaptureServer unsafe(std::vector<std::string>{Ok("onbeveiligd")});
    CaptureServer plain(std::vector<std::string>{Ok("onbeveiligd")});
    test::TlsServer secure(test::TlsServer::Mode::CannedAnswers);
    const std::string down = unsafe.Url("/a.bin");
    const std::string loudDown = "HTTP://127.0.0.1:" + std::to_string(unsafe.Port()) + "/a.bin";
    secure.Answer("down", Redirect(down));
    secure.Answer("loud-down", Redirect(loudDown));
    secure.Answer("across", Redirect(secure.Url() + "a.bin"));
    secure.Answer("a.bin", Ok("beveiligd"));
    CaptureServer up(std::vector<std::string>{Redirect(secure.Url() + "a.bin")});
    CaptureServer sideways(std::vector<std::string>{Redirect(plain.Url("/a.bin"))});
    struct Case {
        const char* name;
        std::string url;
        std::string content;  // empty: refused
    };
    const Case cases[] = {
        {"https to http", secure.Url() + "down", ""},
        {"https to HTTP", secure.Url() + "loud-down", ""},
        {"https to https", secure.Url() + "across", "beveiligd"},
        {"http to https", up.Url("/a.bin"), "beveiligd"},
        {"http to http", sideways.Url("/a.bin"), "onbeveiligd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::ofstream file(dir.file("a.bin"), std::ios::binary);
        TransferRequest request = Get(c.url);
        request.requireOk = true;
        request.caFile = secure.CaFile();
        TransferHandlers handlers;
        handlers.sink = [&file](std::string_view bytes) {
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        };
        const Outcome outcome = Attempt(request, handlers);
        file.close();
        EXPECT_EQ(test::ReadFileBytes(dir.file("a.bin")), c.content);
        if (!c.content.empty()) {
            EXPECT_TRUE(outcome.response) << outcome.error->Message();
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->Kind(), TransferFailure::Transport);
        EXPECT_EQ(outcome.error->Message(),
                  "The server redirected an https transfer to http, which is refused: " +
                      (c.url.ends_with("loud-down") ? loudDown : down));
    }
    EXPECT_EQ(unsafe.Requests().size(), 0u);
    EXPECT_EQ(plain.Requests().size(), 1u);
}

TEST(Transfer, ABodyAboveTheCapIsRefusedAnnouncedOrNot) {
    const std::string body = Bytes(5000);
    const std::string announced = Ok(body);
    const std::string unannounced =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" +
        body;
    for (const auto& response : {announced, unannounced}) {
        CaptureServer server(std::vector<std::string>{response});
        TransferRequest request = Get(server.Url("/a"));
        request.limits.maxBodyBytes = 4999;
        const Outcome over = Attempt(request);
        ASSERT_TRUE(over.error);
        EXPECT_EQ(over.error->Kind(), TransferFailure::Transport);
        EXPECT_EQ(over.error->Message(), "The answer is larger than 4999 bytes");
        EXPECT_TRUE(over.error->WasOverCap());
        EXPECT_EQ(over.error->AnnouncedBytes(), response == announced ? 5000 : -1);
        EXPECT_LE(over.body.size(), 4999u);
        // What arrived in all: nothing of an announced body, all of one that was not.
        EXPECT_EQ(over.body.size() + over.error->RefusedBytes(),
                  response == announced ? 0u : body.size());

        request.limits.maxBodyBytes = body.size();
        EXPECT_EQ(Attempt(request).body, body);
    }
}

TEST(Transfer, ASilentOrTooSlowServerIsGivenUp) {
    // A silent server, then one that sends 10 bytes every 50 ms (200 bytes a second): no
    // silence long enough to stall, but below a floor of 1000 bytes a second over 500 ms.
    CaptureServer silent("", CaptureServer::Mode::Stall);
    CaptureServer slow(std::vector<std::string>{Ok(Bytes(4000))}, {10, milliseconds(50)});
    // Above the floor: 100 bytes every 50 ms.
    CaptureServer quickEnough(std::vector<std::string>{Ok(Bytes(1200))}, {100, milliseconds(50)});
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"silent", silent.Url("/a"), "The transfer stalled: nothing received for 300 ms"},
        {"slow", slow.Url("/a"),
         "The transfer stalled: slower than 1000 bytes per second over 500 ms"},
        {"quick enough", quickEnough.Url("/a"), std::nullopt},
    };
    // Given up long before the slow server would have sent its last byte.
    const auto slowServerTakes = 4000 / 10 * milliseconds(50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRequest request = Get(c.url);
        request.limits.stallTimeout = milliseconds(300);
        request.limits.floorBytesPerSecond = 1000;
        request.limits.floorWindow = milliseconds(500);
        const Outcome outcome = Attempt(request);
        EXPECT_LT(outcome.took, slowServerTakes / 4);
        if (!c.failure) {
            EXPECT_TRUE(outcome.response);
            EXPECT_EQ(outcome.body.size(), 1200u);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->Kind(), TransferFailure::Transport);
        EXPECT_EQ(outcome.error->Message(), *c.failure);
    }
}

// A transfer is given the connect time, its largest body at the floor rate and a grace; a
// server that keeps it busy beyond that is cut, though no window was ever judged too slow
// (here the window is longer than the whole test).
TEST(Transfer, ATransferPastItsTimeLimitIsCut) {
    const std::string body = Bytes(2000);
    std::string endlessHeaders = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 400; ++i) endlessHeaders += "X-Pad: " + std::to_string(i) + "\r\n";
    // 10 bytes every 20 ms (500 bytes a second): the body alone would take four seconds.
    const test::CapturePace trickle{10, milliseconds(20)};
    CaptureServer trickledBody(std::vector<std::string>{Ok(body)}, trickle);
    CaptureServer trickledHeaders(std::vector<std::string>{endlessHeaders}, trickle);
    CaptureServer inTime(std::vector<std::string>{Ok(body)});
    struct Case {
        const char* name;
        std::string url;
        bool cut;
    };
    const Case cases[] = {
        {"trickled body", trickledBody.Url("/a"), true},
        {"headers without end", trickledHeaders.Url("/a"), true},
        {"in time", inTime.Url("/a"), false},
    };
    const auto trickleTakes = static_cast<int>(Ok(body).size() / trickle.bytes) * trickle.every;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferRequest request = Get(c.url);
        request.limits.connectTimeout = milliseconds(100);
        request.limits.stallTimeout = milliseconds(10000);
        request.limits.floorBytesPerSecond = 40000;
        request.limits.floorWindow = milliseconds(10000);
        request.limits.maxBodyBytes = body.size();  // 50 ms at the floor
        request.limits.timeLimitGrace = milliseconds(50);
        const Outcome outcome = Attempt(request);
        if (!c.cut) {
            ASSERT_TRUE(outcome.response) << outcome.error->Message();
            EXPECT_EQ(outcome.body, body);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->Kind(), TransferFailure::Transport);
        EXPECT_EQ(outcome.error->Message(),
                  "The transfer took too long: more than 200 ms for at most 2000 bytes at 40000 "
                  "bytes per second");
        EXPECT_LT(outcome.body.size(), body.size());
        EXPECT_LT(outcome.took, trickleTakes / 4);
    }
}

TEST(Transfer, AnAbortEndsTheTransferWithinOnePollInterval) {
    CaptureServer silent("", CaptureServer::Mode::Stall);
    CaptureServer trickling(std::vector<std::string>{Ok(Bytes(100000))}, {10, milliseconds(20)});
    const milliseconds poll(200);
    for (const auto& url : {silent.Url("/a"), trickling.Url("/a")}) {
        SCOPED_TRACE(url);
        const auto start = Clock::now();
        std::vector<Clock::time_point> asked = {start};
        TransferHandlers handlers;
        handlers.abort = [&] {
            asked.push_back(Clock::now());
            return asked.back() - start >= poll * 5 / 2;
        };
        TransferRequest request = Get(url);
        request.limits.pollInterval = poll;
        const Outcome outcome = Attempt(request, handlers);
        const auto ended = Clock::now();
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->Kind(), TransferFailure::Transport);
        EXPECT_TRUE(outcome.error->WasAborted());
        EXPECT_EQ(outcome.error->Message(), "The transfer was interrupted");
        // Asked at least every poll interval, with room for a busy machine (libcurl's own
        // idle call comes once a second), and ended within one interval of the yes.
        for (size_t i = 1; i < asked.size(); ++i) {
            EXPECT_LT(asked[i] - asked[i - 1], poll * 7 / 4);
        }
        EXPECT_LT(ended - asked.back(), poll);
    }
}

TEST(Transfer, TheEnvironmentsProxyIsUsedOnlyWhenAskedFor) {
    test::TinyProxy proxy;
    CaptureServer server(std::vector<std::string>{Ok("direct of niet")});
    const test::ScopedEnvironmentVariable httpProxy(
        "http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
    const test::ScopedEnvironmentVariable noProxy("no_proxy", std::nullopt);
    const test::ScopedEnvironmentVariable noProxyUpper("NO_PROXY", std::nullopt);

    TransferRequest request = Get(server.Url("/a"));
    request.proxy.kind = TransferProxy::Kind::Environment;
    EXPECT_EQ(Attempt(request).body, "direct of niet");
    request.proxy.kind = TransferProxy::Kind::None;
    EXPECT_EQ(Attempt(request).body, "direct of niet");

    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_NE(server.Requests()[0].find("tinyproxy"), std::string::npos);
    EXPECT_EQ(server.Requests()[1].find("Via:"), std::string::npos);
}

std::string KeptAlive(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}

// Transfers over one channel share their connection; each still gets only its own options
// (the method, the body, the headers), none left over from the one before.
TEST(TransferChannel, TransfersOneAfterAnotherShareAConnectionButNotTheirOptions) {
    CaptureServer server(KeptAlive("inhoud"), CaptureServer::Mode::KeepAlive);
    TransferChannel channel;
    TransferRequest post = Get(server.Url("/soap"));
    post.method = TransferMethod::Post;
    post.body = "<vraag/>";
    post.headers = {"SOAPAction: \"x\""};
    std::string body;
    TransferHandlers handlers;
    handlers.sink = [&body](std::string_view bytes) { body.append(bytes); };
    EXPECT_EQ(RunTransfer(channel, post, handlers).status, 200);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RunTransfer(channel, Get(server.Url("/a")), handlers).status, 200);

    EXPECT_EQ(body, "inhoudinhoudinhoud");
    EXPECT_EQ(server.Connections(), 1);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].substr(0, 16), "POST /soap HTTP/");
    const std::string get = "GET /a HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                            "\r\nAccept: */*\r\n\r\n";
    EXPECT_EQ(requests[1], get);
    EXPECT_EQ(requests[2], get);

    // Without a channel every transfer makes its own connection.
    CaptureServer alone(KeptAlive("inhoud"), CaptureServer::Mode::KeepAlive);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Attempt(Get(alone.Url("/a"))).body, "inhoud");
    EXPECT_EQ(alone.Connections(), 2);
}

// The answer's status and headers are told before its first byte reaches the sink, and
// the response keeps the headers of the last answer only (not of a redirect before it).
TEST(Transfer, TheAnswersHeadersAreToldBeforeItsBody) {
    CaptureServer server(std::vector<std::string>{
        Redirect("/b"),
        "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc"});
    std::vector<std::string> events;
    TransferHandlers handlers;
    handlers.answer = [&events](long status, const std::vector<std::string>& headers) {
        events.push_back(std::to_string(status) + " " + HeaderValue(headers, "etag"));
    };
    handlers.sink = [&events](std::string_view bytes) { events.emplace_back(bytes); };
    const TransferResponse response = RunTransfer(Get(server.Url("/a")), handlers);
    EXPECT_EQ(events, (std::vector<std::string>{"200 \"v1\"", "abc"}));
    EXPECT_EQ(HeaderValue(response.headers, "ETag"), "\"v1\"");
    EXPECT_EQ(HeaderValue(response.headers, "Location"), "");
    EXPECT_EQ(HeaderValue(response.headers, "Content-Length"), "3");
}

// The receiving rate stays below its ceiling: the body takes at least the time the ceiling
// allows for it (a busy machine only makes it slower), where without one it comes at once.
TEST(Transfer, ARateCeilingHoldsTheBodyBack) {
    const std::string body = Bytes(64 * 1024);
    CaptureServer server(std::vector<std::string>{Ok(body)});
    TransferRequest request = Get(server.Url("/a"));
    request.limits.maxReceiveBytesPerSecond = 128 * 1024;
    const Outcome capped = Attempt(request);
    ASSERT_TRUE(capped.response);
    EXPECT_EQ(capped.body, body);
    const auto allowed = milliseconds(1000 * body.size() / request.limits.maxReceiveBytesPerSecond);
    EXPECT_GE(capped.took, allowed / 2);
}

}  // namespace
}  // namespace tresk::platform
