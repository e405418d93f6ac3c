// What one client can hold of tresk-service: connections per address, the time until its
// request has arrived, the memory of the bodies it sends; and the refusals it gets at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "ArrivalDeadlines.h"
#include "BodyBudget.h"
#include "ServiceTestSupport.h"
#include "core/service/SoapEnvelope.h"
#include "core/service/u_TreskInterface.h"
#include "support/service/ServiceHarness.h"

namespace tresk {
namespace {

using namespace std::chrono_literals;
using service::TArrivalDeadlines;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST(ArrivalDeadlines, AHeadGetsItsTimeAndABodyAsLongAgainAsItsRateAllows) {
    TArrivalDeadlines deadlines(1000ms, 1000);  // 1 s for a head, 1 s per 1000 bytes
    const auto t0 = TArrivalDeadlines::Clock::time_point() + 1h;
    deadlines.Opened(1, t0);  // sends nothing
    deadlines.Opened(2, t0);  // announces 5000 bytes
    deadlines.Opened(3, t0);  // arrives whole
    deadlines.Announced(2, 5000);
    deadlines.Arrived(3);
    EXPECT_THAT(deadlines.Expired(t0 + 999ms), IsEmpty());
    EXPECT_THAT(deadlines.Expired(t0 + 1001ms), ElementsAre(1));
    EXPECT_THAT(deadlines.Expired(t0 + 2s), IsEmpty()) << "told once";
    EXPECT_THAT(deadlines.Expired(t0 + 6001ms), ElementsAre(2));

    // Answered, the connection waits for its next request: the time starts again.
    deadlines.Waiting(3, t0 + 10s);
    EXPECT_THAT(deadlines.Expired(t0 + 10999ms), IsEmpty());
    EXPECT_THAT(deadlines.Expired(t0 + 11001ms), ElementsAre(3));

    // A connection told closed is never watched again, even when a late answer says so.
    deadlines.Opened(4, t0 + 20s);
    deadlines.Opened(5, t0 + 20s);
    deadlines.Closed(4);
    deadlines.Waiting(4, t0 + 20s);
    EXPECT_THAT(deadlines.Expired(t0 + 30s), UnorderedElementsAre(5));
}

TEST(BodyBudget, BodiesAreWeighedInAllAndPerAddressSmallOnesNot) {
    service::TBodyBudget budget({.total = 100, .perAddress = 60, .uncounted = 10});
    struct Step {
        const char* what;
        bool take;  // or release
        std::string address;
        size_t length;
        bool taken;
    };
    const Step steps[] = {
        {"first body", true, "a", 50, true},
        {"over the address's share", true, "a", 11, false},
        {"small bodies always", true, "a", 10, true},
        {"another address", true, "b", 40, true},
        {"over the total", true, "c", 11, false},
        {"within the total", true, "c", 10, true},
        {"released", false, "a", 50, true},
        {"room again", true, "c", 60, true},
        {"the address's share counts", true, "c", 1 + 10, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.take) {
            EXPECT_EQ(budget.Take(step.address, step.length), step.taken);
        } else {
            budget.Release(step.address, step.length);
        }
    }
}

class ServiceLimits : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteTree(source_.path(), {{"program/app.exe", "versie 1"}});
        ASSERT_EQ(test::Publish(source_.path(), store_.path(), {"--activate", "20000101"}).exitCode,
                  0);
    }

    static std::string Head(const std::string& headers) {
        return "POST /soap/ITreskWebservice HTTP/1.1\r\nHost: service\r\n"
               "Content-Type: text/xml\r\n" +
               headers + "\r\n";
    }

    // A normal installation's calls are answered.
    static void ExpectServed(const test::ServiceProcess& service) {
        auto client = GetITreskWebservice(service.SoapUrl());
        EXPECT_EQ(client->TestMe().rfind("Tresk update service ", 0), 0u);
        EXPECT_THAT(client->getAppEx("ZRT-1", "ZRT", 0), ::testing::HasSubstr("app.exe"));
    }

    test::ScopedProgramFolder program_;  // no ProxySetting.ini: no proxy
    test::TempDir source_;
    test::TempDir store_;
};

// Refused from the head alone: the body is never waited for, and the connection closes.
TEST_F(ServiceLimits, AHeadThatCannotBeServedIsAnsweredAtOnce) {
    test::ServiceProcess service(store_.path());
    // Eight bodies of 1 MiB on their way take what one address may hold.
    const std::string mebibyte = "Content-Length: 1048576\r\n";
    std::vector<std::unique_ptr<test::RawClient>> pending;
    for (int i = 0; i < 8; ++i) {
        pending.push_back(std::make_unique<test::RawClient>(service.Port(), "127.0.0.2"));
        pending.back()->Send(Head(mebibyte + "Expect: 100-continue\r\n"));
        ASSERT_THAT(pending.back()->ReadUntil("\r\n\r\n", 30s),
                    ::testing::StartsWith("HTTP/1.1 100"));
        pending.back()->Send(std::string(1000, ' '));
    }
    struct Case {
        const char* name;
        std::string head;
        const char* status;
    };
    const Case cases[] = {
        {"declared length over 1 MiB", Head("Content-Length: 1048577\r\n"), "HTTP/1.1 413"},
        {"declared length of 2^64 - 1", Head("Content-Length: 18446744073709551615\r\n"),
         "HTTP/1.1 413"},
        {"no length", Head("Transfer-Encoding: chunked\r\n"), "HTTP/1.1 411"},
        {"a body more than the address may hold", Head(mebibyte), "HTTP/1.1 503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RawClient client(service.Port(), "127.0.0.2");
        client.Send(c.head);
        const std::optional<std::string> answer = client.ReadUntilClosed(30s);
        ASSERT_TRUE(answer.has_value()) << "the service waits for the body";
        EXPECT_THAT(*answer, ::testing::StartsWith(c.status));
    }
    // Other addresses have their own share.
    std::string padded = BuildSoapRequest("TestMe", {});
    padded.resize(1 << 20, ' ');
    EXPECT_EQ(test::Http(service.SoapUrl(), test::Post(padded)).status, 200);
    ExpectServed(service);
}

TEST_F(ServiceLimits, OneAddressHoldsAFewConnectionsOnly) {
    test::ServiceProcess service(store_.path(), {"--connections-per-address", "4"});
    std::vector<std::unique_ptr<test::RawClient>> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(std::make_unique<test::RawClient>(service.Port(), "127.0.0.2"));
    // Once the four are known to the service, a fifth is closed without a word.
    for (auto& client : idle) {
        client->Send(Head("Content-Length: 0\r\n"));
        ASSERT_THAT(client->ReadUntil("\r\n\r\n", 30s), ::testing::StartsWith("HTTP/1.1 500"));
    }
    for (int i = 0; i < 20; ++i) {
        test::RawClient fifth(service.Port(), "127.0.0.2");
        EXPECT_EQ(fifth.ReadUntilClosed(30s), std::optional<std::string>(""));
    }
    ExpectServed(service);
    // The refusals are counted, not written one by one.
    std::istringstream log(service.Log());
    int refusals = 0;
    for (std::string line; std::getline(log, line);)
        refusals += line.find("limit") != std::string::npos;
    EXPECT_EQ(refusals, 1) << service.Log();
}

TEST_F(ServiceLimits, ARequestThatDoesNotArriveInTimeIsCutOff) {
    test::ServiceProcess service(store_.path(), {"--request-timeout", "0.3"});
    test::RawClient silent(service.Port(), "127.0.0.2");
    test::RawClient trickling(service.Port(), "127.0.0.2");
    test::RawClient slowBody(service.Port(), "127.0.0.2");
    trickling.Send("POST /soap/ITreskWebservice HTTP/1.1\r\n");
    // 300 ms and 1 s per 64 KiB: 0.3 s more.
    slowBody.Send(Head("Content-Length: 19661\r\n"));
    // One byte now and then keeps a connection busy, never fast enough.
    bool closed = false;
    for (int i = 0; i < 600 && !closed; ++i) {
        closed = !trickling.Send("X") || trickling.ReadUntilClosed(50ms).has_value();
        slowBody.Send(" ");
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(silent.ReadUntilClosed(30s).has_value());
    EXPECT_TRUE(slowBody.ReadUntilClosed(30s).has_value());
    ExpectServed(service);
    EXPECT_THAT(service.Log(), ::testing::HasSubstr("request did not arrive in time"));
}

}  // namespace
}  // namespace tresk
