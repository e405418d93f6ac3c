// The activity list as a stream of lines on standard output. Off a terminal every line is
// written as stored; on a terminal "!" lines are bold and without their "!" (as the window
// draws them), "---" lines a rule, and one progress line below the newest line is redrawn.
#pragma once

#include <cstdio>
#include <string>

namespace tresk::console {

struct ConsoleOutputMode {
    bool terminal = false;
    bool utf8 = false;  // a rule of box-drawing characters instead of '-'
};

// A reader that goes away (the other end of a pipe closed) must not end a running update:
// writes then fail quietly instead of raising SIGPIPE.
void IgnoreClosedReader();

class ConsoleOutput {
public:
    // Looks at the stream (a terminal?) and at the locale (UTF-8?).
    explicit ConsoleOutput(std::FILE* out);
    ConsoleOutput(std::FILE* out, ConsoleOutputMode mode) : out_(out), mode_(mode) {}
    ~ConsoleOutput() { Finish(); }
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    bool IsTerminal() const { return mode_.terminal; }

    void ActivityAdded(const std::string& line);
    // Continues the newest line; when something else was written after it, or the list
    // was cleared since, the line is written again as it now stands.
    void ActivityAppended(const std::string& text, const std::string& lastLine);
    void ActivityCleared() { appendable_ = false; }
    // A whole line that is not an activity line (the header, the waiting notice).
    void WriteLine(const std::string& text);
    // On a terminal: shows line as the progress line (empty: removes it). Elsewhere nothing.
    void ShowProgress(const std::string& line);
    // Columns a progress line may take without wrapping.
    size_t ProgressWidth() const;
    // Removes the progress line and ends the open line.
    void Finish();

private:
    size_t Columns() const;
    void Write(const std::string& bytes);
    void EndOpenLine();
    void ClearProgress();
    std::string Render(const std::string& line, size_t& width) const;

    std::FILE* out_;
    ConsoleOutputMode mode_;
    bool lineOpen_ = false;    // the newest line has no line break yet
    bool appendable_ = false;  // that line is the newest activity line
    size_t openWidth_ = 0;     // its width on the terminal
    // The cursor stands at the start of the row below the open line, which filled its
    // last row exactly; the line's own break is then already on the screen.
    bool onNextRow_ = false;
    bool progressShown_ = false;
    std::string progress_;
};

}  // namespace tresk::console
