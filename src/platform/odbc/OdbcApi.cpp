/*
 * Converts text between the program's UTF-8 and the zero-ended SQLWCHAR arrays the ODBC wide calls
 * take and return, going through UTF-16 in both directions.
 */
#include "platform/odbc/OdbcApi.h"

#include "platform/Text.h"

namespace tresk::platform::odbc {

SqlText ToSqlText(std::string_view utf8) {
    const std::u16string wide = Utf8ToUtf16(utf8);
    SqlText text(wide.begin(), wide.end());
    // A trailing zero unit ends the text, so it can be passed without a length.
    text.push_back(0);
    return text;
}

std::string FromSqlText(const SQLWCHAR* text, std::ptrdiff_t length) {
    if (!text) return {};
    if (length == SQL_NTS) {
        length = 0;
        while (text[length] != 0) ++length;
    }
    std::u16string wide;
    wide.reserve(static_cast<size_t>(length));
    for (std::ptrdiff_t i = 0; i < length; ++i) wide.push_back(static_cast<char16_t>(text[i]));
    return Utf16ToUtf8(wide);
}

}  // namespace tresk::platform::odbc
