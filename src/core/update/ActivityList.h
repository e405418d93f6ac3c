// The activity list: the session's time-stamped lines for the user, which are also the log
// that the helpdesk report sends. The list keeps the lines; the view draws them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/common/Format.h"
#include "core/update/MainView.h"

namespace tresk {

class TActivityList {
public:
    // afterChange runs after every change, so waits inside the session still repaint.
    TActivityList(IMainView& view, std::function<void()> afterChange)
        : view_(view), afterChange_(std::move(afterChange)) {}

    void Clear();
    // "HH:MM", two spaces, the text; an empty text is an empty line without a time.
    void AddActivity(const std::string& text);
    template <typename... Args>
    void AddActivityFmt(const std::string& format, const Args&... args) {
        AddActivity(Format(format, args...));
    }
    void AppendActivityDot() { AppendActivityText("."); }
    void AppendActivityText(const std::string& text);

    const std::vector<std::string>& Lines() const { return lines_; }
    // Every line as stored, each followed by CR LF.
    std::string Text() const;

    // The part of a stored line after its time stamp; empty for a line without one.
    static std::string LineText(const std::string& line);
    static bool IsRuleLine(const std::string& line);
    static bool IsEmphasisLine(const std::string& line);

private:
    IMainView& view_;
    std::function<void()> afterChange_;
    std::vector<std::string> lines_;
};

}  // namespace tresk
