// Connection strings as ADO and ODBC write them: "Key=Value" pairs separated by ";",
// values optionally in double quotes or braces. Passwords never leave through here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tresk::platform::odbc {

struct ConnectionStringPair {
    std::string key;    // trimmed
    std::string value;  // trimmed, one pair of quotes or braces removed
};

std::vector<ConnectionStringPair> ParseConnectionString(std::string_view text);

// The first value of key (without regard to case); empty when absent.
std::string ConnectionStringValue(std::string_view text, std::string_view key);
bool HasConnectionStringKey(std::string_view text, std::string_view key);

// The text with the value of every PWD or Password key replaced by "***"; everything
// else stays as written. Every connection string that is shown or logged passes here.
std::string MaskPassword(std::string_view text);

// The text with every occurrence of secret replaced by "***" (driver messages that echo
// a password back).
std::string HideSecret(std::string text, const std::string& secret);

// A value as ODBC needs it: in braces when it holds ";" or starts with "{".
std::string OdbcValue(const std::string& value);

}  // namespace tresk::platform::odbc
