// Transfers started ahead on a channel against a real peer that serves connections side by
// side: answers that finish out of order reach their own takers, a transfer that failed
// before its turn is left to its owner, a taken one can be interrupted, and a rate ceiling
// holds for all transfers of the channel together.
#include "platform/TransferAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/TransferError.h"
#include "support/Loopback.h"
#include "support/RoutedServer.h"

namespace tresk::platform {
namespace {

using std::chrono::milliseconds;
using test::Route;
using test::RoutedServer;
using Clock = std::chrono::steady_clock;

std::string Bytes(size_t count, int seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 7919 + seed) % 251);
    return bytes;
}

// Polls what the peer's threads change; false when it did not come true in ten seconds.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

TransferRequest Get(const std::string& url) {
    TransferRequest request;
    request.url = url;
    return request;
}

// What the handlers of a taker saw, in order.
struct Taker {
    std::vector<std::string> events;
    std::string body;
    TransferHandlers handlers;

    Taker() {
        handlers.answer = [this](long status, const std::vector<std::string>&) {
            events.push_back("answer " + std::to_string(status));
        };
        handlers.sink = [this](std::string_view bytes) {
            if (body.empty()) events.emplace_back("body");
            body.append(bytes);
        };
    }
};

TEST(TransferAhead, AnswersThatFinishOutOfOrderReachTheirOwnTakers) {
    const std::string first = Bytes(40'000, 1), second = Bytes(30'000, 2);
    RoutedServer server(
        {{"/a", Route{RoutedServer::Ok(first), "/b"}}, {"/b", Route{RoutedServer::Ok(second)}}});
    TransferChannel channel;
    TransferAhead a(channel, Get(server.Url("/a")), 1 << 20);
    TransferAhead b(channel, Get(server.Url("/b")), 1 << 20);
    EXPECT_TRUE(a.Serves(Get(server.Url("/a"))));
    EXPECT_FALSE(a.Serves(Get(server.Url("/b"))));

    Taker takeA, takeB;
    const auto answerA = a.Take(takeA.handlers);
    const auto answerB = b.Take(takeB.handlers);
    ASSERT_TRUE(answerA && answerB);
    // The peer notes an answer once it went out whole, which may be after it arrived here.
    EXPECT_TRUE(Eventually([&] { return server.Answered().size() == 2; }));
    EXPECT_EQ(server.Answered(), (std::vector<std::string>{"/b", "/a"}));
    EXPECT_EQ(takeA.body, first);
    EXPECT_EQ(takeB.body, second);
    EXPECT_EQ(answerA->bodyBytes, first.size());
    EXPECT_EQ(answerB->status, 200);
    for (const Taker* taker : {&takeA, &takeB}) {
        EXPECT_EQ(taker->events, (std::vector<std::string>{"answer 200", "body"}));
    }
    EXPECT_FALSE(a.Serves(Get(server.Url("/a"))));  // taken once only

    // Ended, the channel's transfers go on over the connections they opened.
    const auto taken = server.Requested().size();
    TransferAhead again(channel, Get(server.Url("/b")), 1 << 20);
    Taker takeAgain;
    EXPECT_TRUE(again.Take(takeAgain.handlers));
    EXPECT_EQ(server.Requested().size(), taken + 1);
    EXPECT_LE(server.OpenConnections(), 2);
}

// Before its turn a transfer has no owner to tell: whatever failed it, the taker gets nothing
// and runs the request itself. An error status is an answer like any other.
TEST(TransferAhead, WhatFailedBeforeTheTakeIsLeftToTheTaker) {
    RoutedServer server({{"/groot", Route{RoutedServer::Ok(Bytes(50'000, 3))}}});
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
    struct Case {
        const char* name;
        std::string url;
        uint64_t keep;
        std::optional<long> status;  // none: nothing to take
    };
    const Case cases[] = {
        {"no connection", refused + "/a", 1 << 20, std::nullopt},
        {"more than is kept", server.Url("/groot"), 10'000, std::nullopt},
        {"not found", server.Url("/elders"), 1 << 20, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferChannel channel;
        TransferAhead ahead(channel, Get(c.url), c.keep);
        // Its end comes while the channel runs other transfers: as many as it takes on a
        // loaded machine (a bound against hanging).
        for (int run = 0; run < 100 && !ahead.Ended(); ++run)
            EXPECT_EQ(RunTransfer(channel, Get(server.Url("/groot")), {}).status, 200);
        ASSERT_TRUE(ahead.Ended());
        Taker taker;
        const auto answer = ahead.Take(taker.handlers);
        ASSERT_EQ(answer.has_value(), c.status.has_value());
        if (!answer) {
            EXPECT_TRUE(taker.events.empty());
            continue;
        }
        EXPECT_EQ(answer->status, *c.status);
        EXPECT_EQ(taker.body, "weg");
    }
}

// Taken over, the transfer is the taker's: its abort ends it, and its connection with it.
TEST(TransferAhead, ATakenTransferEndsAtTheTakersAbort) {
    RoutedServer server({{"/stil", Route{"", "", true}}});
    TransferChannel channel;
    std::optional<TransferAhead> ahead(std::in_place, channel, Get(server.Url("/stil")), 1 << 20);
    const auto start = Clock::now();
    TransferHandlers handlers;
    handlers.abort = [&start] { return Clock::now() - start >= milliseconds(300); };
    try {
        ahead->Take(handlers);
        ADD_FAILURE() << "not interrupted";
    } catch (const ETransferError& e) {
        EXPECT_TRUE(e.WasAborted());
    }
    // Asked every poll interval: ended long before the stall time of a minute.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60) / 4);
    EXPECT_EQ(server.Requested().size(), 1u);
    EXPECT_TRUE(Eventually([&] { return server.OpenConnections() == 0; }));
    ahead.reset();
}

// Two transfers side by side share the ceiling: together they take at least the time the
// ceiling allows for both bodies (a busy machine only makes them slower), where a ceiling
// per transfer would let them through in half of it.
TEST(TransferAhead, ARateCeilingHoldsForTheChannelsTransfersTogether) {
    const std::string body = Bytes(64 * 1024, 4);
    RoutedServer server(
        {{"/a", Route{RoutedServer::Ok(body)}}, {"/b", Route{RoutedServer::Ok(body)}}});
    const uint64_t rate = 128 * 1024;
    TransferChannel channel;
    auto capped = [&](const std::string& path) {
        TransferRequest request = Get(server.Url(path));
        request.limits.maxReceiveBytesPerSecond = rate;
        return request;
    };
    const auto start = Clock::now();
    TransferAhead ahead(channel, capped("/b"), 1 << 20);
    std::string received;
    TransferHandlers handlers;
    handlers.sink = [&received](std::string_view bytes) { received.append(bytes); };
    EXPECT_EQ(RunTransfer(channel, capped("/a"), handlers).status, 200);
    const auto answer = ahead.Take(handlers);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(answer);
    EXPECT_EQ(received, body + body);
    const auto allowed = milliseconds(1000 * 2 * body.size() / rate);
    EXPECT_GE(took, allowed * 3 / 4);
}

}  // namespace
}  // namespace tresk::platform
