/*
 * Drives the main update window through whole sessions against a scripted view, a test SOAP server
 * and a manual event loop, all from SessionFixture, and checks the lines, message boxes, close
 * captions, exit status and service calls each path leaves behind. Each test sets the server's
 * result or fault, the folders' index files or the settings, then calls Create and runs the loop
 * until the window closes or a set time has passed. The view answers each question from its
 * `answers` queue and records what was shown; its closeQuery hook sends a close through the form's
 * FormCloseQuery, so the form decides whether the window may go. Looped tests give each round a
 * fresh view, and most drop the form before the next Create.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "SessionFixture.h"
#include "core/common/u_DateTime.h"
#include "core/update/ActivityList.h"
#include "platform/ChildProcess.h"
#include "platform/Registry.h"
#include "support/Loopback.h"

namespace tresk::test {
namespace {

using Session = SessionFixture;

// The service's index 5 equals the fixture's local indexes, so nothing is due and the session ends
// by itself without a question box.
TEST_F(Session, NoUpdateClosesAfterThreeSecondsWithoutAQuestion) {
    server.SetResult(Definitions(5));
    Create();
    RunUntilClosed(10'000);

    EXPECT_TRUE(view.closed);
    EXPECT_TRUE(view.HasText("Er zijn momenteel geen updates!"));
    EXPECT_TRUE(view.boxes.empty());
    // Armed with 3: the caption counts 2, 1, 0 and the window closes at 0.
    const std::vector<std::string> tail(view.closeCaptions.end() - 3, view.closeCaptions.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Sluiten (2s)", "Sluiten (1s)", "Sluiten (0s)"}));
    EXPECT_EQ(form->ExitStatus(), soUpToDate);
    // The log line names the service's index and then the three local indexes, here all 5.
    EXPECT_NE(SessionLog().find("Er zijn momenteel geen updates (Server: 5, lokaal: 5/5/5)"),
              std::string::npos);
    // The first session of a window: initEx from the connection and from the session.
    EXPECT_EQ(CallsOf("initEx"), 2);
    // Only the session fetches definitions; the connection does not call getAppEx.
    EXPECT_EQ(CallsOf("getAppEx"), 1);
    EXPECT_EQ(view.title, "de applicatie - Online Updates");
    EXPECT_EQ(view.customerCode, "abc-1234");
    // The first two lines are the header and a separator, before any line of the session itself.
    const auto texts = view.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "!de applicatie Online Updater");
    EXPECT_EQ(texts[1], "---");
}

// SetIndexes takes the program, database and data folder indexes in that order.
TEST_F(Session, TheServiceGetsTheLicenceThePrefixAndTheLowestIndex) {
    SetIndexes(7, 4, 6);
    server.SetResult(Definitions(4));
    Create();
    RunUntilClosed(10'000);
    for (const auto& call : server.Calls()) {
        if (call.operation != "getAppEx") continue;
        // Of 7, 4 and 6 the lowest, 4, goes as the third argument, after the licence code and the
        // prefix.
        EXPECT_EQ(call.args, (std::vector<std::string>{"abc-1234", "ABC", "4"}));
    }
    EXPECT_EQ(form->MinimumVersionIndex(), 4);
}

TEST_F(Session, ADatabaseFolderWithoutIndexTakesTheProgramFoldersIndex) {
    SetIndexes(8, 5, 3);
    std::filesystem::remove(dbDir + "updates.ini");
    server.SetResult(Definitions(3));
    Create();
    // Create alone rewrites the database folder's file from the program folder's 8, so the minimum
    // becomes min(8, 8, 3) = 3.
    EXPECT_NE(ReadFileBytes(dbDir + "updates.ini").find("VersionIndex=8"), std::string::npos);
    EXPECT_EQ(form->MinimumVersionIndex(), 3);
}

TEST_F(Session, NoUpdateByFileOrSwitchSkipsTheSession) {
    // Four triggers: the file in two spellings of its name and case, and the switch in two casings
    // at two positions of the command line.
    const std::vector<std::function<void()>> ways = {
        [&] { WriteFileBytes(programDir + "NoUpdate.txt", ""); },
        [&] { WriteFileBytes(programDir + "noupdate.TXT", ""); },
        [&] { platform::SetCommandLineParams({"/NoUpdate"}); },
        [&] {
            platform::SetCommandLineParams({"x", "/noUPDATE"});
        },
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        SCOPED_TRACE(i);
        // Every trigger is cleared before the next is set, so each round is skipped by exactly one
        // of them.
        std::filesystem::remove(programDir + "NoUpdate.txt");
        std::filesystem::remove(programDir + "noupdate.TXT");
        platform::SetCommandLineParams({});
        ways[i]();
        // A fresh view, because the last round's view still holds that round's lines and closed
        // flag.
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        Create();
        loop.RunFor(5000, [this] { return view.closed; });
        EXPECT_TRUE(view.closed);
        EXPECT_TRUE(form->Terminated());
        // A skipped session writes no line to the view at all.
        EXPECT_TRUE(view.lines.empty());
        EXPECT_EQ(form->ExitStatus(), soUpToDate);
    }
    // Across all four rounds the service was never called.
    EXPECT_TRUE(server.Calls().empty());
    EXPECT_NE(SessionLog().find("Updates worden overgeslagen door aanwezigheid van NoUpdate.txt"),
              std::string::npos);
}

TEST_F(Session, AFaultShowsTheTextKeepsTheWindowAndARepeatAsksAgainWithTheSameIndex) {
    server.SetFault("Licentie onbekend");
    Create();
    // Twenty seconds of the manual clock, far short of the 500-second countdown a failed fetch
    // arms.
    loop.RunFor(20'000);

    EXPECT_FALSE(view.closed);
    // The fetch's first dot goes on the last line there is.
    EXPECT_TRUE(view.HasText("!De licentie is door de updateserver geweigerd!."));
    EXPECT_TRUE(view.HasText("Kan de update definities niet downloaden!"));
    EXPECT_TRUE(view.HasText("Licentie onbekend"));
    EXPECT_EQ(form->ExitStatus(), soNoDefinitions);
    // Armed with 500 seconds: about twenty have passed.
    EXPECT_THAT(view.closeCaption, ::testing::MatchesRegex("Sluiten \\(4[89][0-9]s\\)"));

    // The user repeats: the countdown stops, a new session starts one second later.
    server.SetFault("");
    // The next session should find nothing due, so a successful repeat ends by itself.
    server.SetResult(Definitions(5));
    // Closing a window whose session failed asks whether to repeat; Yes starts a new session
    // instead of closing.
    view.answers = {TMsgResult::Yes};
    const size_t callsBefore = server.Calls().size();
    view.CloseWindow();
    // The close was turned into a repeat, so the window stays open.
    EXPECT_FALSE(view.closed);
    RunUntilClosed(10'000);
    EXPECT_TRUE(view.closed);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].caption, "Bevestig");
    EXPECT_EQ(view.boxes[0].text,
              "De update is niet succesvol verlopen!\r\n\r\nWilt u de update herhalen?");
    const auto calls = server.Calls();
    // initEx, getAppEx, and the outcome through log; the failed session told nothing.
    ASSERT_EQ(calls.size() - callsBefore, 3u);
    EXPECT_EQ(calls[callsBefore].operation, "initEx");
    EXPECT_EQ(calls[callsBefore + 1].operation, "getAppEx");
    // The repeat sends the same lowest index, 5, that the failed session used.
    EXPECT_EQ(calls[callsBefore + 1].args[2], "5");
    EXPECT_EQ(calls[callsBefore + 2].operation, "log");
    EXPECT_THAT(calls[callsBefore + 2].args[2],
                ::testing::MatchesRegex("tresk-outcome 1 host=[-_.A-Za-z0-9]+ end=up-to-date "
                                        "code=- exit=0 index=5 files=0 failures=0"));
    // The failed session sent no outcome, so every log call falls after callsBefore.
    for (size_t i = 0; i < callsBefore; ++i) EXPECT_NE(calls[i].operation, "log");
    EXPECT_EQ(form->ExitStatus(), soUpToDate);
}

// Nobody at the console can press a button: a session without definitions ends at once
// instead of waiting 500 seconds, and its first and last lines say what failed.
TEST_F(Session, UnattendedAFailedFetchEndsAtOnceSayingWhatFailed) {
    // The path is joined both to the free loopback port and to the unresolvable host.
    const std::string endpoint = "/soap/ITreskWebservice";
    // A free loopback port has nothing listening on it, so a connection there is refused.
    const std::string closed = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + endpoint;
    struct Case {
        const char* name;
        // The answer the test's own service gives, in rounds that use it.
        std::string wsdl;  // empty: the test's own service
        std::string fault;
        // The line that must be the last one shown, and also appear with the fetch's first dot.
        std::string line;
    };
    const Case cases[] = {
        {"licence refused", "", "Licentie onbekend",
         "!De licentie is door de updateserver geweigerd!"},
        {"no service", closed, "", "!De updateserver is niet bereikbaar!"},
        {"no network", "http://tresk-updates.invalid" + endpoint, "",
         "!Er is geen internet verbinding aanwezig!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // WSDL.txt tells the updater where the service is; an empty wsdl means the test's own
        // server.
        WriteFileBytes(work.file("WSDL.txt"), c.wsdl.empty() ? server.Url() : c.wsdl);
        server.SetFault(c.fault);
        view = ScriptedView();
        view.unattended = true;
        // The one question, whether to repeat, is answered No, so the unattended session closes.
        view.answers = {TMsgResult::No};
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        Create();
        // Three seconds are enough only because an unattended failure does not wait out the
        // 500-second countdown.
        RunUntilClosed(3000);

        EXPECT_TRUE(view.closed);
        EXPECT_EQ(form->ExitStatus(), soNoDefinitions);
        EXPECT_EQ(view.boxes.size(), 1u);  // the repeat question, answered No
        auto texts = view.Texts();
        while (!texts.empty() && texts.back().empty()) texts.pop_back();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.line);
        // The connection's line, with the fetch's first dot.
        EXPECT_TRUE(view.HasText(c.line + "."));
        // No countdown line was written, so the session ended without counting down.
        for (const auto& text : texts) EXPECT_EQ(text.find("Tresk sluit over"), std::string::npos);
        // The form is dropped so the next round's Create starts a new window.
        form.reset();
    }
}

// The console shows its countdowns as a line; the window its button. Both close when the
// countdown ends.
TEST_F(Session, AnUnattendedCountdownIsALine) {
    // Nothing is due, so both rounds end through the three-second countdown.
    server.SetResult(Definitions(5));
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended);
        view = ScriptedView();
        view.unattended = unattended;
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        Create();
        // After 1.5 s the console has written its countdown as a line; the window has not.
        loop.RunFor(1500);
        EXPECT_EQ(view.HasText("Tresk sluit over 3 seconden."), unattended);
        // At 3.5 s the window is still open; it closes within the next second, as
        // RunUntilClosed(1000) shows.
        loop.RunFor(2000);
        EXPECT_FALSE(view.closed);
        RunUntilClosed(1000);
        EXPECT_TRUE(view.closed);
        EXPECT_EQ(form->ExitStatus(), soUpToDate);
        form.reset();
    }
}

// The failed session arms a countdown and waits for the user.
TEST_F(Session, DecliningTheRepeatCloses) {
    server.SetFault("weg");
    Create();
    loop.RunFor(3000);
    view.answers = {TMsgResult::No};
    // With the repeat declined, the close goes through at once.
    view.CloseWindow();
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(form->ExitStatus(), soNoDefinitions);
}

// True when any line starts with the fatal-error prefix; rfind with position 0 only matches at the
// start.
bool HasFatalLine(const ScriptedView& view) {
    for (const auto& text : view.Texts()) {
        if (text.rfind("!Fatale fout! ", 0) == 0) return true;
    }
    return false;
}

// The program folder's updates.ini cannot be read any more: the way to a repeat fails as
// every handler fails, with a fatal line, and the window can still be closed.
TEST_F(Session, AFailingRepeatIsAFatalLineAndTheWindowStillCloses) {
    server.SetFault("weg");
    Create();
    loop.RunFor(3000);
    // A folder in place of the file makes every read of it fail, so the repeat's way through that
    // file throws.
    std::filesystem::remove(programDir + "updates.ini");
    std::filesystem::create_directory(programDir + "updates.ini");
    // Yes asks for the repeat that fails; No answers the question of the second close.
    view.answers = {TMsgResult::Yes, TMsgResult::No};
    view.CloseWindow();
    // The failed repeat leaves the window open with a fatal line instead of closing or hanging.
    EXPECT_FALSE(view.closed);
    EXPECT_TRUE(HasFatalLine(view));
    view.CloseWindow();
    EXPECT_TRUE(view.closed);
    // One question for each close.
    EXPECT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(form->ExitStatus(), soNoDefinitions);
}

// A session whose start fails ends as a failed one, with its close armed, instead of
// staying busy for ever: on the console it ends at once.
TEST_F(Session, ASessionThatCannotStartEndsAsFailed) {
    view.unattended = true;
    view.answers = {TMsgResult::No};
    Create();
    // Swapped after Create but before the loop runs, so the session's start, not the window's
    // creation, meets the unreadable file.
    std::filesystem::remove(dataDir + "updates.ini");
    std::filesystem::create_directory(dataDir + "updates.ini");
    RunUntilClosed(3000);
    EXPECT_TRUE(HasFatalLine(view));
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(form->ExitStatus(), soNoDefinitions);
    // The start failed before the service was reached.
    EXPECT_TRUE(server.Calls().empty());
}

TEST_F(Session, AMalformedDefinitionsTextIsAFatalErrorLine) {
    // An XML text cut off inside an element.
    server.SetResult("<TUpdateDefinities><Applicaties><unclosed");
    Create();
    loop.RunFor(3000);
    bool fatal = false;
    for (const auto& text : view.Texts()) fatal |= text.rfind("!Fatale fout! ", 0) == 0;
    EXPECT_TRUE(fatal);
    // After three seconds the 500-second countdown shows between 490 and 499, so the parse failure
    // armed the failed session's close.
    EXPECT_THAT(view.closeCaption, ::testing::MatchesRegex("Sluiten \\(49[0-9]s\\)"));
}

TEST_F(Session, DueRulesAndActivation) {
    struct Case {
        // The program, database and data folder indexes, then the service's index.
        int app, db, data, service;
        std::string activation;
        // Whether the definitions are switched on.
        bool enabled;
        // Whether the test expects an update to be due.
        bool due;
    };
    // Due only when the service's index is above a local one, the release is active and the
    // definitions are enabled; the second case is due at service 5 because the data folder is at
    // 4.
    const Case cases[] = {
        {5, 5, 5, 5, "20200101", true, false},
        {5, 5, 4, 5, "20200101", true, true},   // only the data folder behind
        {5, 5, 5, 6, "29991231", true, false},  // not active yet
        {5, 5, 5, 6, "20200101", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activation + " " + std::to_string(c.service));
        SetIndexes(c.app, c.db, c.data);
        server.SetResult(Definitions(c.service, c.activation, c.enabled));
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        Create();
        loop.RunFor(2500);
        // The no-updates line appears exactly when nothing is due.
        EXPECT_EQ(view.HasText("Er zijn momenteel geen updates!"), !c.due);
        form.reset();
    }
}

TEST_F(Session, AFolderLockedByAnotherUpdaterIsWaitedFor) {
    // The database folder's file carries another updater's lock, so the session's start waits for
    // it.
    WriteFileBytes(dbDir + "updates.ini", UpdatesIni(5, "ANDER"));
    server.SetResult(Definitions(5));
    Create();
    // The wait runs inside the session's start; what the release finds tells the story.
    bool waitingWhenReleased = false;
    // Starts at 1 so that the expected 0 shows the release callback did run.
    size_t callsWhenReleased = 1;
    // After four seconds of the manual clock the lock is released by rewriting the file without a
    // locker.
    loop.At(loop.NowMs() + 4000, [&] {
        waitingWhenReleased = view.waitingVisible;
        callsWhenReleased = server.Calls().size();
        WriteFileBytes(dbDir + "updates.ini", UpdatesIni(5));
    });
    RunUntilClosed(20'000);
    EXPECT_TRUE(waitingWhenReleased);
    // While waiting for the lock, the session had not called the service.
    EXPECT_EQ(callsWhenReleased, 0u);
    EXPECT_TRUE(view.HasText("Een andere Tresk is nog bezig..."));
    EXPECT_TRUE(
        view.HasText("- Database: ja, versie 5, (" + form->State().dbLocker->Folder() + ")"));
    EXPECT_FALSE(view.waitingVisible);
    // The waiting indicator was shown once and is hidden again.
    EXPECT_EQ(view.waitingShown, 1);
    EXPECT_TRUE(view.closed);
    EXPECT_TRUE(view.HasText("Er zijn momenteel geen updates!"));
}

TEST_F(Session, TheLastSessionLineAppearsOnceARecordExists) {
    server.SetResult(Definitions(5));
    Create();
    RunUntilClosed(10'000);
    for (const auto& text : view.Texts()) {
        EXPECT_EQ(text.find("Laatste succesvolle"), std::string::npos);
    }

    // 2.25 days back; the line counts whole days, so it reads 2.
    form->SetlaatsteSessie(DateTimeNow() - 2.25);
    // The record is stored by the first form, then read by a new one.
    form.reset();
    view = ScriptedView();
    view.closeQuery = [this] { return form->FormCloseQuery(); };
    Create();
    RunUntilClosed(10'000);
    bool found = false;
    for (const auto& text : view.Texts()) {
        if (text.rfind("Laatste succesvolle sessie was ", 0) == 0) {
            found = true;
            EXPECT_NE(text.find(". Dat is 2 dag(en) geleden."), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(found);
}

// A record that holds no date of the years 1 to 9999 counts as unreadable: as if missing.
TEST_F(Session, ALastSessionOutsideTheDateRangeIsTreatedAsMissing) {
    server.SetResult(Definitions(5));
    // Very large values, values of either sign, and values just past either end of the range of
    // valid dates.
    for (double stored : {1e300, -1e300, 2958466.0, -693594.5, 1e10}) {
        SCOPED_TRACE(stored);
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        Create();
        // Set after Create and before the loop runs, so the session start reads this value.
        form->SetlaatsteSessie(stored);
        RunUntilClosed(10'000);
        EXPECT_TRUE(view.closed);
        for (const auto& text : view.Texts()) {
            EXPECT_EQ(text.find("Laatste succesvolle"), std::string::npos) << text;
        }
        form.reset();
    }
}

// The answer is held back for two seconds of the manual clock.
void HoldAnswers(TestSoapServer& server, ManualEventLoop& loop, uint64_t ms) {
    // Runs before each answer of the server, so it blocks the server, not the loop; only getAppEx
    // is held, polling every 100 µs until the manual clock has moved ms past the call's arrival.
    server.SetBeforeAnswer([&loop, ms](const RecordedCall& call) {
        if (call.operation != "getAppEx") return;
        const uint64_t until = loop.NowMs() + ms;
        while (loop.NowMs() < until) std::this_thread::sleep_for(std::chrono::microseconds(100));
    });
}

// Threaded=1 fetches on a worker while the loop goes on running.
TEST_F(Session, AThreadedFetchOfTwoSecondsAppendsFourDots) {
    WriteSettings("Threaded=1\r\n");
    server.SetResult(Definitions(5));
    HoldAnswers(server, loop, 2000);
    Create();
    RunUntilClosed(10'000);
    const auto texts = view.Texts();
    bool found = false;
    for (const auto& text : texts) {
        // The separator line, once dots have been added to it.
        if (text.rfind("---", 0) == 0 && text.size() > 3) {
            // Three dashes and four dots: the dots grew while the answer was held two seconds.
            EXPECT_EQ(text, "---....");
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(Session, ADirectFetchAppendsTheFirstDot) {
    server.SetResult(Definitions(5));
    Create();
    RunUntilClosed(10'000);
    bool found = false;
    // Without a thread the separator gets its first dot and no more.
    for (const auto& text : view.Texts()) found |= text == "---.";
    EXPECT_TRUE(found);
}

// However the user interrupts, the session ends as an interruption: asked while the
// service answers, it asks the service nothing more and its status stays 0.
TEST_F(Session, AnInterruptionWhileTheServiceAnswersEndsTheSessionThere) {
    // Threaded, so the loop keeps running and can deliver an interruption while the answer is
    // held.
    WriteSettings("Threaded=1\r\n");
    server.SetFault("weg");
    int held = 0;
    server.SetBeforeAnswer([this, &held](const RecordedCall& call) {
        // held counts initEx calls; only the first, the connection's, is held.
        if (call.operation != "initEx" || held++ > 0) return;
        const uint64_t until = loop.NowMs() + 2000;
        while (loop.NowMs() < until) std::this_thread::sleep_for(std::chrono::microseconds(100));
    });
    Create();
    // 1.5 s in, the answer is still held when the interruption arrives.
    loop.At(loop.NowMs() + 1500, [this] { form->Interrupt(); });
    loop.RunFor(10'000);

    EXPECT_TRUE(view.closed);
    EXPECT_EQ(form->SessionEnd(), TSessionEnd::Interrupted);
    // An interruption keeps exit status 0 even though the server would have answered with a fault.
    EXPECT_EQ(form->ExitStatus(), soUpToDate);
    EXPECT_EQ(CallsOf("initEx"), 1);  // the connection's, not the session's own
    EXPECT_EQ(CallsOf("getAppEx"), 0);
    EXPECT_FALSE(view.HasText("Kan de update definities niet downloaden!"));
}

TEST_F(Session, AnExceptionAfterACompletedRunKeepsTheRunsEnding) {
    server.SetResult(Definitions(6));
    // Once the run has reported, the data folder's updates.ini can no longer be read.
    view.onActivity = [this](const std::string& line) {
        // Only the line with the update code triggers this, after the run has reported its
        // outcome.
        if (TActivityList::LineText(line).rfind("Tresk Update code:", 0) != 0) return;
        std::filesystem::remove(dataDir + "updates.ini");
        std::filesystem::create_directory(dataDir + "updates.ini");
    };
    Create();
    RunUntilClosed(10'000);

    EXPECT_TRUE(view.HasText("Update is voltooid!"));
    bool fatal = false;
    for (const auto& text : view.Texts()) fatal |= text.rfind("!Fatale fout! ", 0) == 0;
    EXPECT_TRUE(fatal);
    EXPECT_TRUE(view.closed);
    // No question box: a completed run is not offered for repeat.
    EXPECT_TRUE(view.boxes.empty());
    // The fatal line after the run does not change how the session ended.
    EXPECT_EQ(form->SessionEnd(), TSessionEnd::RunCompleted);
    EXPECT_EQ(form->ExitStatus(), soUpToDate);
}

TEST_F(Session, ProxyTestModeClosesFifteenSecondsAfterTheTest) {
    WriteSettings("ProxyTest=1\r\n");
    // The text does not matter; the proxy test only needs a service to reach.
    server.SetResult("x");
    Create();
    loop.RunFor(1500);
    EXPECT_TRUE(view.HasText("!Let op: Tresk is in test-modus"));
    EXPECT_TRUE(view.HasText("ProxyTest voltooid"));
    // The proxy test reports through exactly one log call.
    EXPECT_EQ(CallsOf("log"), 1);
    // At 14.5 s the window is still open; it closes within three more seconds.
    loop.RunFor(13'000);
    EXPECT_FALSE(view.closed);
    RunUntilClosed(3000);
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(form->ExitStatus(), soUpToDate);
}

TEST_F(Session, AFailedProxyTestSaysSoAndStillCloses) {
    WriteSettings("ProxyTest=1\r\n");
    server.SetFault("geen toegang");
    Create();
    RunUntilClosed(20'000);
    // The service's fault text follows the failure line.
    EXPECT_TRUE(view.HasText("ProxyTest mislukt: geen toegang"));
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(form->ExitStatus(), soNoDefinitions);
}

TEST_F(Session, TheHeaderDoubleClickShowsSendAndTheReportGoesToTheService) {
    server.SetResult(Definitions(5));
    Create();
    loop.RunFor(2000);
    // The send button stays hidden until the header is double-clicked.
    EXPECT_FALSE(view.sendMailVisible);
    form->HeaderDblClick();
    EXPECT_TRUE(view.sendMailVisible);

    // No input is queued, so the report dialog counts as cancelled and nothing is sent.
    form->btnSendMailClick();  // cancelled
    EXPECT_TRUE(view.sendMailVisible);
    EXPECT_EQ(CallsOf("MailTheLog"), 0);

    // One queued input, accepted, with a name and a contact.
    view.mailInputs.push_back({true, "Kantoor", "0101", ""});
    form->btnSendMailClick();
    EXPECT_FALSE(view.sendMailVisible);
    EXPECT_TRUE(view.visible);
    ASSERT_EQ(CallsOf("MailTheLog"), 1);
    for (const auto& call : server.Calls()) {
        if (call.operation != "MailTheLog") continue;
        // The licence code, then the version header with name and contact, the whole log, and the
        // system information.
        EXPECT_EQ(call.args[0], "abc-1234");
        EXPECT_EQ(call.args[1], "Tresk versie: " TRESK_VERSION
                                "\r\n\r\nNaam: Kantoor\r\nEmail of telnr: 0101\r\n\r\n");
        EXPECT_NE(call.args[2].find("!de applicatie Online Updater\r\n"), std::string::npos);
        EXPECT_EQ(call.args[3].rfind("Systeem: \r\nOperating systeem: ", 0), 0u);
    }
}

// "Versturen" while the threaded connection is under way: the report waits for that
// connection and goes through it, without opening a second one.
TEST_F(Session, AReportSentWhileConnectingUsesTheConnectionUnderWay) {
    // Threaded, so the connection is still under way when the report is sent.
    WriteSettings("Threaded=1\r\n");
    server.SetResult(Definitions(5));
    std::atomic<bool> clicked{false};
    std::atomic<int> initExCalls{0};
    // The connection's initEx is answered only once the user has clicked.
    server.SetBeforeAnswer([&](const RecordedCall& call) {
        // Holds only the first initEx, up to 20,000 polls of 1 ms each or until the click.
        if (call.operation != "initEx" || initExCalls++ > 0) return;
        for (int i = 0; i < 20'000 && !clicked; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Create();
    bool duringConnection = false;
    loop.At(loop.NowMs() + 1500, [&] {
        // busyCursor shows the connection has not finished.
        duringConnection = view.busyCursor;
        form->HeaderDblClick();
        view.mailInputs.push_back({true, "Kantoor", "0101", ""});
        // Set before btnSendMailClick, so the held initEx is answered while the report waits for
        // it.
        clicked = true;
        form->btnSendMailClick();
    });
    RunUntilClosed(10'000);

    EXPECT_TRUE(duringConnection);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(CallsOf("MailTheLog"), 1);
    // One initEx for the connection and one for the session; the report opened no third.
    EXPECT_EQ(CallsOf("initEx"), 2);
    const auto texts = view.Texts();
    // The connecting line shows once, though the report waited on the same connection.
    EXPECT_EQ(
        std::count(texts.begin(), texts.end(), "Bezig met verbinden, een ogenblik geduld aub."), 1);
    EXPECT_TRUE(view.HasText("Er zijn momenteel geen updates!"));
    EXPECT_TRUE(view.closed);
}

TEST_F(Session, AMissingFolderShowsTheLockersMessageAndClosesCleanly) {
    // Without its data folder the window cannot be created, which shows the locker's message in a
    // box.
    std::filesystem::remove_all(dataDir);
    view.answers = {TMsgResult::Ok};
    Create();
    loop.RunFor(2000);
    EXPECT_TRUE(form->CreateFailed());
    EXPECT_TRUE(view.closed);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_NE(view.boxes[0].text.find("is niet gevonden!"), std::string::npos);
    EXPECT_EQ(form->ExitStatus(), soStartFailed);
    // FormDestroy must leave no guard file in the program folder.
    form->FormDestroy();
    EXPECT_FALSE(std::filesystem::exists(programDir + "updates.ini.guard"));
    // A failed creation never reaches the service.
    EXPECT_TRUE(server.Calls().empty());
}

TEST_F(Session, TheTitleDoubleClickAsksAndInterrupts) {
    server.SetResult(Definitions(5));
    Create();
    // No to the first interruption question, Yes to the second.
    view.answers = {TMsgResult::No, TMsgResult::Yes};
    form->lbl_TitleDblClick();
    EXPECT_FALSE(view.closed);
    form->lbl_TitleDblClick();
    EXPECT_TRUE(view.closed);
    // The interruption question defaults to No.
    EXPECT_EQ(view.boxes[0].defaultButton, TMsgResult::No);
    form->FormDestroy();
    // The interruption is written to the session log when the form is destroyed.
    EXPECT_NE(SessionLog().find("Update is gestopt door de gebruiker!"), std::string::npos);
    EXPECT_EQ(form->ExitStatus(), soUpToDate);
}

// The suite's core program runs: the question comes back after each Retry; Cancel ends
// the session, and the window closes ten seconds later, asking whether to repeat.
TEST_F(Session, TheProductRunningQuestionRepeatsUntilCancel) {
    // A copy of a sleeping program under the name the running-product check looks for, kept alive
    // for 60 seconds.
    const std::string product = root.file("OmnarCore.exe");
    std::filesystem::copy_file("/bin/sleep", product);
    platform::ChildProcess running = platform::ChildProcess::Start({product, "60"});
    server.SetResult(Definitions(6));
    // Retry twice, Cancel, and then No to whether the ended session should be repeated.
    view.answers = {TMsgResult::Retry, TMsgResult::Retry, TMsgResult::Cancel, TMsgResult::No};
    Create();
    RunUntilClosed(20'000);

    ASSERT_EQ(view.boxes.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        // Each of the first three boxes is the same Retry/Cancel warning.
        EXPECT_EQ(view.boxes[i].buttons, TMsgButtons::RetryCancel);
        EXPECT_EQ(view.boxes[i].text,
                  "WAARSCHUWING\r\n\r\nOmnar is nog actief!\r\n\r\nZorg ervoor dat Omnar "
                  "volledig afgesloten is,\r\ner zijn nog actieve onderdelen gedetecteerd!");
    }
    EXPECT_EQ(view.boxes[3].caption, "Bevestig");
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(view.closeCaptions.back(), "Sluiten (0s)");
    // The ten-second countdown passes through 9 only once.
    EXPECT_EQ(std::count(view.closeCaptions.begin(), view.closeCaptions.end(), "Sluiten (9s)"), 1);
    EXPECT_EQ(form->ExitStatus(), soProductRunning);
    // The retries did not fetch the definitions again.
    EXPECT_EQ(CallsOf("getAppEx"), 1);
}

}  // namespace
}  // namespace tresk::test
