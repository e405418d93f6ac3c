/*
 * Keeps the text lines of an activity log, each stamped with the hour and minute it was added.
 * Every change is passed to the view and then to afterChange_ when one is set. The static helpers
 * read a stored line back by skipping the stamp.
 */
#include "core/update/ActivityList.h"

#include "core/common/u_DateTime.h"

namespace tresk {

namespace {

// Offset where the text begins after the stamp: 5 characters of "HH:MM" plus 2 spaces makes 7.
constexpr size_t kTextStart = 7;  // "HH:MM" and two spaces

std::string TimeStamp() {
    const TDateTimeParts now = DecodeDateTime(DateTimeNow());
    return Format("%02d:%02d", now.hour, now.minute);
}

}  // namespace

void TActivityList::Clear() {
    lines_.clear();
    view_.ActivityCleared();
    if (afterChange_) afterChange_();
}

void TActivityList::AddActivity(const std::string& text) {
    // Empty text adds an empty line without a stamp, for which LineText returns empty.
    lines_.push_back(text.empty() ? std::string() : TimeStamp() + "  " + text);
    view_.ActivityAdded(lines_.back());
    if (afterChange_) afterChange_();
}

void TActivityList::AppendActivityText(const std::string& text) {
    // Text is added to the last line, with no new stamp. An empty list first gets an empty line to
    // add to.
    if (lines_.empty()) lines_.emplace_back();
    lines_.back() += text;
    view_.ActivityAppended(text, lines_.back());
    if (afterChange_) afterChange_();
}

std::string TActivityList::Text() const {
    std::string text;
    // Every line, the last one included, ends in CR LF.
    for (const std::string& line : lines_) text += line + "\r\n";
    return text;
}

std::string TActivityList::LineText(const std::string& line) {
    // A line of 7 characters or fewer, such as a bare stamp, gives empty.
    return line.size() > kTextStart ? line.substr(kTextStart) : std::string();
}

bool TActivityList::IsRuleLine(const std::string& line) {
    // A rule line has "---" right after the stamp, for example "09:05  ---".
    return line.size() >= kTextStart + 3 && line.compare(kTextStart, 3, "---") == 0;
}

bool TActivityList::IsEmphasisLine(const std::string& line) {
    // An emphasis line has "!" as the first character after the stamp.
    return line.size() > kTextStart && line[kTextStart] == '!';
}

}  // namespace tresk
