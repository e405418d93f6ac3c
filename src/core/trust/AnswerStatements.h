// How signed release statements and key successions travel in a definitions answer: as
// variables an updater that does not know them passes over, their text in base64.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tresk {

class TVariableCollection;

// "SIGNED_RELEASE_<index>" holds a release's signed statement, "SIGNED_KEY_<n>" a signed
// successor text. Base64 keeps "$" and line breaks out of the variable's value.
constexpr std::string_view kStatementVariablePrefix = "SIGNED_RELEASE_";
constexpr std::string_view kSuccessorVariablePrefix = "SIGNED_KEY_";

std::string EncodeForVariable(std::string_view text);
// Raises EStatementError for a value that is no base64.
std::string DecodeVariable(std::string_view value);

struct TAnswerStatements {
    std::map<int, std::string> statements;  // release index → signed statement text
    std::vector<std::string> successors;    // signed successor texts
};
// Collects them from the answer's variables (names without regard to case); raises
// EStatementError for a malformed one.
TAnswerStatements StatementsOf(const TVariableCollection& variables);

}  // namespace tresk
