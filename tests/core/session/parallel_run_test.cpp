// Whole update runs with two transfers against a peer whose answers finish out of order:
// the activity lines, the session log and the installation come out as with one transfer,
// also when a download fails or its content does not match, and an interruption ends both
// transfers at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SessionFixture.h"
#include "support/RoutedServer.h"

namespace tresk::test {
namespace {

std::string Body(int file) {
    std::string bytes(10 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + file * 31) % 251);
    return bytes;
}

// What one run showed and left.
struct Observed {
    std::vector<std::string> lines;     // activity, without time stamps
    std::vector<std::string> log;       // session log, without time stamps
    std::vector<std::string> counters;  // "Bestand i/n ..."
    std::map<std::string, std::string> placed;
    int outcome = 0;
};

class ParallelRun : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        setenv("TMPDIR", (root.path() + "tmp").c_str(), 1);
    }
    void TearDown() override {
        SessionFixture::TearDown();
        unsetenv("TMPDIR");
    }

    // A release of files f0.bin, f1.bin, ... on the routed peer; those in wrongCrc are
    // announced with another content's check.
    void Publish(int count, const std::vector<int>& wrongCrc = {}) {
        names.clear();
        TUpdateDefinities set;
        set.SetEnabled(true);
        TApplicationItem& app = set.Applicaties().Add();
        app.SetVersionIndex(6);
        app.SetActivatieDatum("20200101");
        TPackageItem& package = app.Packages().Add();
        package.SetOmschrijving("Programma");
        for (int i = 0; i < count; ++i) {
            names.push_back("f" + std::to_string(i) + ".bin");
            TFileItem& entry = package.Bestanden().Add();
            entry.SetDestinationDir("$EXEDIR$");
            entry.SetFilename(names.back());
            entry.SetVersieIndex(6);
            entry.SetFilesize(static_cast<int32_t>(Body(i).size()));
            entry.SetSourceURL(files.Url("/files/"));
            const bool wrong = std::find(wrongCrc.begin(), wrongCrc.end(), i) != wrongCrc.end();
            entry.SetCRC(CrcOf(Body(wrong ? i + 100 : i)));
        }
        server.SetResult(WriteCanonical(set));
    }
    int32_t CrcOf(const std::string& body) {
        WriteFileBytes(work.file("crc"), body);
        return ReadFileCRC(work.file("crc"));
    }

    // One whole session from a fresh installation at index 5.
    Observed RunWith(const std::string& settings) {
        namespace fs = std::filesystem;
        for (const auto& name : names) fs::remove(programDir + name);
        fs::remove(programDir + "tresk_cachelog.txt");
        fs::remove_all(root.path() + "tmp");
        SetIndexes(5, 5, 5);
        WriteSettings(settings);
        view = ScriptedView();
        view.closeQuery = [this] { return form->FormCloseQuery(); };
        view.answers = {TMsgResult::No};  // a failed run asks whether to repeat it
        Create();
        RunUntilClosed(60'000);
        Observed seen;
        seen.lines = view.Texts();
        seen.log = LogTexts();
        for (const auto& text : view.progressTexts) {
            if (text.rfind("Bestand ", 0) == 0) seen.counters.push_back(text);
        }
        for (const auto& name : names) {
            if (fs::exists(programDir + name)) seen.placed[name] = ReadFileBytes(programDir + name);
        }
        seen.outcome = form->ExitStatus();
        form.reset();
        return seen;
    }
    std::vector<std::string> LogTexts() const {
        std::vector<std::string> texts;
        const std::string log = SessionLog();
        for (size_t at = 0; at < log.size();) {
            const size_t end = log.find("\r\n", at);
            const std::string line = log.substr(at, end - at);
            const size_t text = line.find("]   ");
            texts.push_back(text == std::string::npos ? line : line.substr(text + 4));
            at = end == std::string::npos ? log.size() : end + 2;
        }
        return texts;
    }

    RoutedServer files{{}};
    std::vector<std::string> names;
};

// Each answer waits for the one after it, so that with two transfers every second file
// arrives before the first; with one transfer they come in turn.
std::map<std::string, Route> Routes(int count, const std::map<int, std::string>& answers,
                                    bool outOfOrder) {
    std::map<std::string, Route> routes;
    for (int i = 0; i < count; ++i) {
        const auto given = answers.find(i);
        Route route{given == answers.end() ? RoutedServer::Ok(Body(i)) : given->second};
        if (outOfOrder && i % 2 == 0 && i + 1 < count) {
            route.after = "/files/f" + std::to_string(i + 1) + ".bin";
        }
        routes["/files/f" + std::to_string(i) + ".bin"] = route;
    }
    return routes;
}

TEST_F(ParallelRun, TwoTransfersTellAndDoEverythingInTheOrderOfOne) {
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nweg";
    struct Case {
        const char* name;
        std::string settings;
        std::map<int, std::string> answers;
        std::vector<int> wrongCrc;
        bool completes;
    };
    const Case cases[] = {
        {"out of order", "", {}, {}, true},
        {"on a worker thread", "Threaded=1\r\n", {}, {}, true},
        {"by the HTTP client", "Method=0\r\n", {}, {}, true},
        {"the second fails three times", "Method=0\r\n", {{1, notFound}}, {}, false},
        {"the second fails its one attempt", "", {{1, notFound}}, {}, false},
        {"the second does not match", "", {}, {1}, false},
    };
    constexpr int kFiles = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Publish(kFiles, c.wrongCrc);
        files.SetRoutes(Routes(kFiles, c.answers, false));
        const Observed one = RunWith(c.settings + "Transfers=1\r\n");
        files.SetRoutes(Routes(kFiles, c.answers, true));
        const Observed two = RunWith(c.settings + "Transfers=2\r\n");

        EXPECT_EQ(two.lines, one.lines);
        EXPECT_EQ(two.log, one.log);
        EXPECT_EQ(two.counters, one.counters);
        EXPECT_EQ(two.placed, one.placed);
        EXPECT_EQ(two.outcome, one.outcome);
        EXPECT_EQ(one.placed.size(), c.completes ? static_cast<size_t>(kFiles) : 0u);
        // The answers did come out of order. The peer notes an answer once it went out
        // whole, which may be after the run took it (a bound against hanging).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (files.Answered().size() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto answered = files.Answered();
        ASSERT_GE(answered.size(), 2u);
        EXPECT_EQ(answered[0], "/files/f1.bin");
        EXPECT_EQ(answered[1], "/files/f0.bin");
    }
}

// The user interrupts while two transfers wait for the peer: the run ends as an
// interruption, and no transfer goes on behind it.
TEST_F(ParallelRun, AnInterruptionEndsBothTransfers) {
    Publish(4);
    auto routes = Routes(4, {}, false);
    for (auto& [path, route] : routes) route.stall = true;
    files.SetRoutes(routes);
    view.answers = {TMsgResult::Yes};
    WriteSettings("Threaded=1\r\nTransfers=2\r\n");
    WriteFileBytes(programDir + "f0.bin", "oud");
    std::function<void()> interruptOnceAsked = [&] {
        if (files.Requested().size() < 2) {
            loop.At(loop.NowMs() + 5, interruptOnceAsked);
        } else {
            form->lbl_TitleDblClick();
        }
    };
    loop.At(loop.NowMs() + 5, interruptOnceAsked);
    view.closeQuery = [this] { return form->FormCloseQuery(); };
    Create();
    RunUntilClosed(60'000);

    EXPECT_TRUE(view.closed);
    EXPECT_EQ(files.Requested().size(), 2u);
    for (const auto& text : view.Texts()) {
        EXPECT_EQ(text.rfind("!Download van", 0), std::string::npos) << text;
        EXPECT_EQ(text.rfind("Tresk Update code", 0), std::string::npos) << text;
    }
    EXPECT_EQ(ReadFileBytes(programDir + "f0.bin"), "oud");
    EXPECT_EQ(form->ExitStatus(), soUpToDate);
    form.reset();
    // Both connections closed with the run: nothing of it still receives.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (files.OpenConnections() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(files.OpenConnections(), 0);
}

}  // namespace
}  // namespace tresk::test
