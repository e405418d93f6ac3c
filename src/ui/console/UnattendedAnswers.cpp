/*
 * Answers message boxes without a user. AnswerUnattended writes the question and its preset answer
 * to the cache log as one line, built by UnattendedLogLine, and then returns that answer.
 */
#include "ui/console/UnattendedAnswers.h"

#include "core/common/u_CacheLog.h"

namespace tresk::console {

namespace {

// The log keeps one line per event: the text's own line breaks become spaces, and its
// empty lines vanish.
std::string OneLine(const std::string& text) {
    std::string line;
    size_t start = 0;
    // The <= also handles the part after a final line break. For example, "a\r\n\r\nb\n" gives "a
    // b": each CR is stripped and each empty part is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty() && part.back() == '\r') part.pop_back();
        if (!part.empty()) line += (line.empty() ? "" : " ") + part;
        start = end + 1;
    }
    return line;
}

}  // namespace

std::string ButtonCaption(TMsgResult result) {
    switch (result) {
        case TMsgResult::Ok:
            return "OK";
        case TMsgResult::Cancel:
            return "Annuleren";
        case TMsgResult::Yes:
            return "Ja";
        case TMsgResult::No:
            return "Nee";
        case TMsgResult::Retry:
            return "Opnieuw";
    }
    // Reached only for a value outside the five listed results.
    return "?";
}

std::string UnattendedLogLine(const TMessageBoxRequest& request) {
    // A request with caption "X", text "a\nb" and answer No gives: Vraag "X": a b -> zonder
    // gebruiker beantwoord met "Nee".
    return "Vraag \"" + request.caption + "\": " + OneLine(request.text) +
           " -> zonder gebruiker beantwoord met \"" + ButtonCaption(request.unattendedAnswer) +
           "\"";
}

TMsgResult AnswerUnattended(const TMessageBoxRequest& request) {
    TCacheLog::Log(UnattendedLogLine(request));
    return request.unattendedAnswer;
}

}  // namespace tresk::console
