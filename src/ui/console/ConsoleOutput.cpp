/*
 * Writes activity lines to a stream and, on a terminal, keeps one progress line on the row below
 * the newest line. Render turns a stored line into its terminal form and width. ActivityAdded and
 * ActivityAppended leave that newest line open without a break, so later text continues it.
 * ShowProgress moves below the open line, and ClearProgress moves the cursor back to its end.
 * Every other write first ends the open line through EndOpenLine.
 */
#include "ui/console/ConsoleOutput.h"

#include "core/update/ActivityList.h"
#include "platform/Terminal.h"
#include "ui/console/TerminalText.h"

namespace tresk::console {

namespace {

const char* const kBold = "\033[1m";
const char* const kNormal = "\033[0m";
const char* const kClearToEnd = "\033[K";

std::string Repeat(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

}  // namespace

void IgnoreClosedReader() {
    platform::IgnoreClosedReader();
}

ConsoleOutput::ConsoleOutput(std::FILE* out)
    : ConsoleOutput(out, {platform::IsTerminal(out), platform::TerminalShowsUtf8()}) {}

size_t ConsoleOutput::Columns() const {
    return platform::TerminalColumns(out_);
}

size_t ConsoleOutput::ProgressWidth() const {
    return Columns() - 1;
}

void ConsoleOutput::Write(const std::string& bytes) {
    platform::WriteTerminal(out_, bytes);
}

std::string ConsoleOutput::Render(const std::string& line, size_t& width) const {
    if (!mode_.terminal) return line;
    if (TActivityList::IsRuleLine(line)) {
        // A rule fills the terminal's full width. Text appended to a rule line is dropped in
        // ActivityAppended.
        width = Columns();
        return Repeat(mode_.utf8 ? "\u2500" : "-", width);
    }
    std::string text = TerminalSafe(line);
    if (!TActivityList::IsEmphasisLine(line)) {
        width = DisplayWidth(text);
        return text;
    }
    // Bold stands for the window's white; the "!" is a marker, not part of the text.
    const size_t markAt = line.size() - TActivityList::LineText(line).size();
    // markAt is where LineText begins. Its first character is the "!" marker, and only that one
    // character is erased.
    text.erase(markAt, 1);
    width = DisplayWidth(text);
    return kBold + text + kNormal;
}

void ConsoleOutput::ActivityAdded(const std::string& line) {
    EndOpenLine();
    size_t width = 0;
    Write(Render(line, width));
    lineOpen_ = true;
    appendable_ = true;
    openWidth_ = width;
    std::fflush(out_);
}

void ConsoleOutput::ActivityAppended(const std::string& text, const std::string& lastLine) {
    if (!lineOpen_ || !appendable_) {
        ActivityAdded(lastLine);
        return;
    }
    ClearProgress();
    if (!mode_.terminal) {
        Write(text);
    } else if (!TActivityList::IsRuleLine(lastLine)) {
        const std::string safe = TerminalSafe(text);
        Write(TActivityList::IsEmphasisLine(lastLine) ? kBold + safe + kNormal : safe);
        openWidth_ += DisplayWidth(safe);
        // Text now stands on the row the cursor had moved to, so the open line's break is no
        // longer on the screen.
        if (!safe.empty()) onNextRow_ = false;
    }
    std::fflush(out_);
}

void ConsoleOutput::WriteLine(const std::string& text) {
    EndOpenLine();
    Write((mode_.terminal ? TerminalSafe(text) : text) + "\n");
    std::fflush(out_);
}

void ConsoleOutput::ShowProgress(const std::string& line) {
    if (!mode_.terminal) return;
    if (line.empty()) {
        ClearProgress();
        std::fflush(out_);
        return;
    }
    const std::string shown = CutToWidth(TerminalSafe(line), ProgressWidth());
    // An unchanged line is not redrawn, which saves a write and a flush for every repeated update.
    if (progressShown_ && shown == progress_) return;
    // The first progress line goes one row below the open line, while lineOpen_ stays set with no
    // break of its own. When onNextRow_ is set, the cursor is already on that row.
    if (!progressShown_ && lineOpen_ && !onNextRow_) Write("\n");
    Write("\r" + shown + kClearToEnd);
    progressShown_ = true;
    progress_ = shown;
    std::fflush(out_);
}

void ConsoleOutput::ClearProgress() {
    if (!progressShown_) return;
    progressShown_ = false;
    progress_.clear();
    Write(std::string("\r") + kClearToEnd);
    if (!lineOpen_) return;
    // Back to the end of the open line, on the row above. A line that filled its last
    // row exactly continues at the start of this row instead.
    const size_t columns = Columns();
    // With 80 columns, a width of 100 ends at column 20 of its second row, so the cursor returns
    // to column 21 of the row above. A width of 160 fills two rows exactly, and its text continues
    // at the start of the row just cleared.
    if (openWidth_ > 0 && openWidth_ % columns == 0) {
        onNextRow_ = true;
        return;
    }
    // ESC [A moves up one row and ESC [nG moves to column n, counted from 1.
    Write("\033[A\033[" + std::to_string(openWidth_ % columns + 1) + "G");
}

void ConsoleOutput::EndOpenLine() {
    ClearProgress();
    // When onNextRow_ is set, the break is already on the screen, and writing another would leave
    // an empty row.
    if (lineOpen_ && !onNextRow_) Write("\n");
    lineOpen_ = false;
    appendable_ = false;
    onNextRow_ = false;
    openWidth_ = 0;
}

void ConsoleOutput::Finish() {
    EndOpenLine();
    std::fflush(out_);
}

}  // namespace tresk::console
