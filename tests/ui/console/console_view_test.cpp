/*
 * Drives the console view against two kinds of standard output, a pipe and a 40-column
 * pseudo-terminal, and checks what arrives, either byte for byte or as the rows a ScreenModel
 * rebuilds from the terminal's bytes. PipeOutput and Terminal each hand the view a FILE* to write
 * to and keep the other end to read back. Most tests end the view in an inner block before the
 * output is read. Further tests cover the progress-line formatter, the width and control-character
 * helpers, and the answers and log lines given when no user is present.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ScreenModel.h"
#include "platform/Program.h"
#include "platform/Text.h"
#include "support/TempDir.h"
#include "ui/console/ConsoleView.h"
#include "ui/console/ProgressLine.h"
#include "ui/console/TerminalText.h"
#include "ui/console/UnattendedAnswers.h"

namespace tresk::console {
namespace {

using test::ScreenModel;

// Width of both the pseudo-terminal and every ScreenModel built here, so rows compared between
// them wrap at the same column.
constexpr size_t kColumns = 40;

// Standard output on a pipe: what a log file or another program receives.
class PipeOutput {
public:
    // The write end is wrapped in a stdio stream for the view; the read end stays a raw descriptor
    // that Finish drains.
    PipeOutput() {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        read_ = fds[0];
        out = ::fdopen(fds[1], "w");
    }
    // Finish may already have closed out and set it to null, hence the check; the read end is
    // closed in either case.
    ~PipeOutput() {
        if (out) std::fclose(out);
        ::close(read_);
    }
    // Closes the writing end and returns everything written.
    std::string Finish() {
        // Closing the stream flushes it and closes the write end, so the read loop below ends at
        // end of file instead of blocking.
        std::fclose(out);
        out = nullptr;
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        return text;
    }
    std::FILE* out = nullptr;

private:
    int read_ = -1;
};

// Standard output on a pseudo-terminal 40 columns wide, with the terminal's usual line
// discipline (a line feed arrives as CR LF).
class Terminal {
public:
    // openpty is given 24 rows by kColumns columns as the window size, so a query of the terminal
    // size reports 40 columns.
    Terminal() : screen(kColumns) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = kColumns;
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty");
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        // The view writes to the slave side; its bytes come out of the master after the line
        // discipline has turned each LF into CR LF.
        out = ::fdopen(slave, "w");
    }
    ~Terminal() {
        std::fclose(out);
        ::close(master_);
    }
    // Feeds what arrived since the last call to the screen and returns it.
    std::string Drain() {
        std::string bytes;
        char buffer[4096];
        // The master was made non-blocking, so read returns -1 once nothing is waiting and the
        // loop ends instead of hanging.
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
        // Every call feeds the same ScreenModel, so the screen keeps its cursor and contents from
        // one call to the next.
        screen.Feed(bytes);
        return bytes;
    }
    std::vector<std::string> Rows() {
        Drain();
        return screen.Rows();
    }
    std::FILE* out = nullptr;
    ScreenModel screen;

private:
    int master_ = -1;
};

// Adds the time prefix that activity lines carry; the prefix is seven columns wide.
std::string Line(const std::string& text) {
    return "10:00  " + text;
}

TEST(ConsoleOutput, OnAPipeEveryLineIsWrittenAsStoredAndAppendsFollowIt) {
    PipeOutput pipe;
    {
        // The second argument is the owner callback that CloseWindow calls; here it does nothing.
        ConsoleView view(pipe.out, [] {});
        view.SetTitle("Omnar - Online Updates");
        view.ShowWindow();
        // On a pipe the emphasis mark and the rule line are written as stored, with no bold and no
        // drawn rule.
        view.ActivityAdded(Line("!Omnar Online Updater"));
        view.ActivityAdded(Line("---"));
        view.ActivityAdded(Line(" Downloaden van Pakket (3,0 MB)"));
        // On a pipe none of the progress calls reach the output, so the expected text has no
        // progress line.
        view.SetProgress(1, 4);
        view.SetPerFileVisible(true);
        view.SetPerFileProgress(10, 20);
        view.SetProgressText("Bestand 1/4");
        view.SetETAText("Resterende tijd: 0:00:03");
        view.ActivityAppended(" 1,0 MB, voltooid..",
                              Line(" Downloaden van Pakket (3,0 MB) 1,0 MB, voltooid.."));
        // Both appends join the open line: the expected text holds this line once, ending in three
        // dots.
        view.ActivityAppended(".", Line(" Downloaden van Pakket (3,0 MB) 1,0 MB, voltooid..."));
        // An empty activity comes out as an empty line.
        view.ActivityAdded("");
        view.ActivityAdded(Line("Een andere Tresk is nog bezig..."));
        view.SetWaitingWindowVisible(true);
        // Showing the waiting notice twice writes it only once.
        view.SetWaitingWindowVisible(true);
        // The notice now stands below the line, so the dot cannot follow it: the line is
        // written again as it now stands.
        view.ActivityAppended(".", Line("Een andere Tresk is nog bezig...."));
        view.SetWaitingWindowVisible(false);
        // Clearing the list writes nothing to a pipe; the next line simply follows.
        view.ActivityCleared();
        view.ActivityAdded(Line("!Omnar Online Updater"));
        // The ampersand is kept literally, and the append again joins the open line.
        view.ActivityAppended(" R&D", Line("!Omnar Online Updater R&D"));
    }
    EXPECT_EQ(pipe.Finish(),
              "Omnar - Online Updates\n"
              "10:00  !Omnar Online Updater\n"
              "10:00  ---\n"
              "10:00   Downloaden van Pakket (3,0 MB) 1,0 MB, voltooid...\n"
              "\n"
              "10:00  Een andere Tresk is nog bezig...\n"
              "Omnar wordt momenteel vanaf een andere locatie geupdate. Een moment geduld "
              "a.u.b.\n"
              "10:00  Een andere Tresk is nog bezig....\n"
              "10:00  !Omnar Online Updater R&D\n");
}

TEST(ConsoleOutput, OnATerminalEmphasisIsBoldWithoutItsMarkAndARuleFillsTheRow) {
    struct Case {
        const char* locale;
        const char* ruleCharacter;
    };
    // LC_ALL is saved here and restored after the loop, since setenv changes it for the rest of
    // the test program.
    const char* saved = std::getenv("LC_ALL");
    const std::string savedLocale = saved ? saved : "";
    // In the C locale the rule is drawn with ASCII hyphens, in a UTF-8 locale with a box-drawing
    // character; either way kColumns of them fill the row.
    for (const Case& c : {Case{"C", "-"}, Case{"C.UTF-8", "\u2500"}}) {
        SCOPED_TRACE(c.locale);
        // Set before the Terminal and the view are made in this pass.
        setenv("LC_ALL", c.locale, 1);
        Terminal terminal;
        {
            ConsoleView view(terminal.out, [] {});
            // The leading exclamation mark is dropped and the row is drawn bold; the appended dot
            // stays bold too, as RowBold checks every non-blank cell.
            view.ActivityAdded(Line("!Let op: Tresk is in test-modus"));
            view.ActivityAppended(".", Line("!Let op: Tresk is in test-modus."));
            view.ActivityAdded(Line("---"));
            // Text appended to a rule leaves it a rule: the row shows only the rule.
            view.ActivityAppended(" x", Line("--- x"));
            // Two hyphens followed by text do not make a rule.
            view.ActivityAdded(Line("--x is gewoon"));
            // The escape byte is shown as a space, so the sequence cannot act on the screen: the
            // row reads "Fout:  [2J weg" with two spaces.
            view.ActivityAdded(Line("Fout: \033[2J weg"));
        }
        std::string rule;
        for (size_t i = 0; i < kColumns; ++i) rule += c.ruleCharacter;
        EXPECT_EQ(terminal.Rows(), (std::vector<std::string>{
                                       "10:00  Let op: Tresk is in test-modus.",
                                       rule,
                                       "10:00  --x is gewoon",
                                       "10:00  Fout:  [2J weg",
                                   }));
        EXPECT_TRUE(terminal.screen.RowBold(0));
        EXPECT_FALSE(terminal.screen.AnyBold(1));
        EXPECT_FALSE(terminal.screen.AnyBold(2));
    }
    if (saved)
        setenv("LC_ALL", savedLocale.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(ConsoleOutput, TheProgressLineStaysBelowTheNewestLineAndGoesBeforeTheNext) {
    Terminal terminal;
    ConsoleView view(terminal.out, [] {});
    view.ActivityAdded(Line(" Downloaden van Pakket"));
    view.SetProgress(1, 4);
    view.SetProgressText("1/4");
    // Progress goes on the row below the newest line: 1 of 4 fills 5 of the 20 bar cells and shows
    // 25%.
    EXPECT_EQ(terminal.Rows(), (std::vector<std::string>{
                                   "10:00   Downloaden van Pakket",
                                   "[#####...............]  25%  1/4",
                               }));
    view.SetProgress(2, 4);
    // The bar takes 22 columns, "  50%" 5 and "  1/4" 5, and the ETA text is cut after 7 more: 39
    // columns in all, one short of kColumns.
    view.SetETAText("Resterende tijd: 0:00:02");
    // Cut short of the last column, so that it never wraps.
    EXPECT_EQ(terminal.Rows().at(1), "[##########..........]  50%  1/4  Reste");
    // The cursor stays on the progress row, so the next output starts there and covers it.
    EXPECT_EQ(terminal.screen.CursorRow(), 1u);

    // The appended text wraps at 40 columns and its second row takes the place of the progress
    // line, which is not drawn again until the next progress call.
    view.ActivityAppended(" 1 MB, voltooid..", Line(" Downloaden van Pakket 1 MB, voltooid.."));
    EXPECT_EQ(terminal.Rows(),
              (std::vector<std::string>{"10:00   Downloaden van Pakket 1 MB, volt", "ooid.."}));
    view.SetProgress(3, 4);
    // The new progress call puts the bar back on a third row.
    EXPECT_EQ(terminal.Rows().size(), 3u);
    // A new line goes where the progress line was, and the progress line is not redrawn below it.
    view.ActivityAdded(Line("Klaar"));
    EXPECT_EQ(terminal.Rows(), (std::vector<std::string>{
                                   "10:00   Downloaden van Pakket 1 MB, volt",
                                   "ooid..",
                                   "10:00  Klaar",
                               }));
}

// Whatever the width of the open line, progress shown and removed in between leaves the
// screen exactly as if the lines had been printed straight.
TEST(ConsoleOutput, ProgressInBetweenLeavesTheLinesAsPrintedStraight) {
    // Widths 39, 40 and 41 and 79, 80 and 81 sit on either side of one and two full rows, where
    // the screen's pending wrap matters; 0 and 1 cover an empty and a one-character line.
    for (const size_t width : {0, 1, 20, 37, 39, 40, 41, 77, 79, 80, 81}) {
        SCOPED_TRACE(width);
        // The line is cut to exactly width characters: for width 3 it is "10:", for width 20 the
        // prefix followed by 13 a's.
        const std::string first = width == 0 ? "" : Line(std::string(width, 'a')).substr(0, width);
        const std::string second = "10:00  volgende";
        Terminal terminal;
        {
            ConsoleView view(terminal.out, [] {});
            view.ActivityAdded(first);
            view.SetProgressText("Bestand 1/2");
            view.ActivityAppended("b", first + "b");
            view.SetProgressText("Bestand 2/2");
            // Draining in the middle feeds the screen in two pieces, so the later output must
            // carry on from the screen state left here.
            terminal.Drain();
            view.SetProgressText("Bestand 2/2, klaar");
            view.ActivityAppended("cc", first + "bcc");
            view.SetProgressText("Bestand 3/2");
            view.ActivityAdded(second);
            // The view ends with progress showing; the rows are compared after it is destroyed and
            // must match the straight print, with no progress row left over.
            view.SetProgressText("Bestand 4/2");
        }
        ScreenModel straight(kColumns);
        // Reference output with CR LF endings, which is what the line discipline makes of each LF.
        straight.Feed(first + "bcc\r\n" + second + "\r\n");
        EXPECT_EQ(terminal.Rows(), straight.Rows());
    }
}

TEST(ConsoleOutput, OffATerminalProgressWritesNothing) {
    PipeOutput pipe;
    {
        ConsoleView view(pipe.out, [] {});
        view.SetProgress(5, 10);
        view.SetProgressText("Bestand 1/2");
        view.SetETAText("Resterende tijd: 0:00:01");
    }
    // On a pipe progress writes nothing at all.
    EXPECT_EQ(pipe.Finish(), "");
}

TEST(ConsoleOutput, AReaderThatGoesAwayDoesNotEndTheProgram) {
    // In a child of its own, so that the signal, if it comes, ends only the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set up in the child only, so the parent's handling of SIGPIPE is untouched.
        IgnoreClosedReader();
        int fds[2];
        if (::pipe(fds) != 0) ::_exit(1);
        ::close(fds[0]);
        // The read end is already closed, so every write to this stream goes to a pipe with no
        // reader.
        std::FILE* out = ::fdopen(fds[1], "w");
        {
            ConsoleView view(out, [] {});
            // The test passes only if the child gets through all 100 lines and exits with status
            // 0.
            for (int i = 0; i < 100; ++i) view.ActivityAdded(Line("regel"));
        }
        // The child ends with _exit, which skips the atexit handlers and stdio flushing inherited
        // from the parent's test run.
        std::fclose(out);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A death by signal is reported by number in the failure message.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "");
}

TEST(ProgressLine, ShowsTheBarsAndTextsThatHaveSomethingToSay) {
    struct Case {
        TProgressValues values;
        size_t width;
        std::string line;
    };
    // Half of 2^62 must come out as 50%; multiplying 2^61 by 100 first would exceed the int64_t
    // range.
    const int64_t huge = int64_t{1} << 62;
    const Case cases[] = {
        {{}, 79, ""},
        {{0, 0, true, 0, 0, "", ""}, 79, ""},
        {{0, 8, false, 0, 0, "", ""}, 79, "[....................]   0%"},
        {{9, 8, false, 0, 0, "", ""}, 79, "[####################] 100%"},
        {{huge / 2, huge, false, 0, 0, "", ""}, 79, "[##########..........]  50%"},
        {{3, 4, true, 1, 4, "Bestand 3/4", "Resterende tijd: 0:00:01"},
         80,
         "[###############.....]  75%  [##........]  Bestand 3/4  Resterende tijd: 0:00:01"},
        {{3, 4, false, 1, 4, "Bestand 3/4", ""}, 79, "[###############.....]  75%  Bestand 3/4"},
        {{0, 0, false, 0, 0, "Bestand \"é\"", ""}, 10, "Bestand \"é"},
    };
    // As the cases show: nothing to show gives an empty line, a position past its maximum is drawn
    // full at 100%, the per-file bar is drawn only when its flag is set, and the last case is cut
    // at 10 display columns, the é counting as one column though it is two bytes.
    for (const Case& c : cases) EXPECT_EQ(ProgressLine(c.values, c.width), c.line);
}

TEST(TerminalText, WidthsCutsAndControlCharacters) {
    // Width counts characters, not bytes: each é and the box-drawing character take one column.
    EXPECT_EQ(DisplayWidth("één─"), 4u);
    // A cut never splits a multi-byte character, and a width past the end returns the text
    // unchanged.
    EXPECT_EQ(CutToWidth("één─x", 3), "één");
    EXPECT_EQ(CutToWidth("ab", 5), "ab");
    // Each control character becomes one space: ESC, CR, LF, tab, DEL and the two-byte sequence
    // before e, while é is kept.
    EXPECT_EQ(TerminalSafe("a\033[2Jb\r\n\tc\x7f"
                           "d\xc2\x9b"
                           "e é"),
              "a [2Jb   c d e é");
}

class UnattendedTest : public ::testing::Test {
protected:
    // The program path points into the temporary directory, and the log is read from the same
    // directory; TearDown clears the override for later tests.
    void SetUp() override { platform::SetProgramPathOverride(dir.file("tresk")); }
    void TearDown() override { platform::SetProgramPathOverride(""); }
    std::string LogText() {
        // The log file is UTF-16LE and is converted before searching.
        return platform::Utf16LEBytesToUtf8(test::ReadFileBytes(dir.file("tresk_cachelog.txt")));
    }
    test::TempDir dir;
};

TEST_F(UnattendedTest, EveryQuestionGetsItsSafeAnswerAndTheLogSaysSo) {
    struct Case {
        TMessageBoxRequest request;
        std::string logged;
    };
    const Case cases[] = {
        {{"Waarschuwing",
          "WAARSCHUWING\r\n\r\nOmnar is nog actief!\r\n\r\nZorg ervoor dat Omnar volledig "
          "afgesloten is,\r\ner zijn nog actieve onderdelen gedetecteerd!",
          TMsgIcon::Warning, TMsgButtons::RetryCancel, TMsgResult::Retry, TMsgResult::Cancel},
         "Vraag \"Waarschuwing\": WAARSCHUWING Omnar is nog actief! Zorg ervoor dat Omnar "
         "volledig afgesloten is, er zijn nog actieve onderdelen gedetecteerd! -> zonder "
         "gebruiker beantwoord met \"Annuleren\""},
        {{"Bevestig", "De update is niet succesvol verlopen!\r\n\r\nWilt u de update herhalen?",
          TMsgIcon::Warning, TMsgButtons::YesNo, TMsgResult::Yes, TMsgResult::No},
         "Vraag \"Bevestig\": De update is niet succesvol verlopen! Wilt u de update herhalen? "
         "-> zonder gebruiker beantwoord met \"Nee\""},
        {{"Foutmelding", "Kan niet verplaatsen", TMsgIcon::Error, TMsgButtons::Ok, TMsgResult::Ok,
          TMsgResult::Ok},
         "Vraag \"Foutmelding\": Kan niet verplaatsen -> zonder gebruiker beantwoord met "
         "\"OK\""},
    };
    PipeOutput pipe;
    ConsoleView view(pipe.out, [] {});
    // On a pipe the view counts as unattended, so MessageBox returns without asking.
    EXPECT_TRUE(view.IsUnattended());
    for (const Case& c : cases) {
        // Each request returns its unattended answer, and the log holds one line with the caption,
        // the text with its CR LF pairs folded to single spaces, and the label of that answer.
        EXPECT_EQ(view.MessageBox(c.request), c.request.unattendedAnswer);
        EXPECT_NE(LogText().find("]   " + c.logged + "\r\n"), std::string::npos)
            << c.logged << "\nlog:\n"
            << LogText();
    }
    // The mail input is never confirmed without a user.
    EXPECT_FALSE(view.AskMailInput().confirmed);
}

}  // namespace
}  // namespace tresk::console
