/*
 * Joins the program's UTF-8 text to the wide-character ODBC calls. Each wrapper widens its input
 * with Wide, which appends a terminating zero, then calls the W form of the ODBC function. It
 * turns what the driver wrote back into UTF-8 with Utf8. Return codes are passed through
 * unchanged, and output strings are converted even when a call fails.
 */
#include <iterator>

#include "platform/Text.h"
#include "platform/odbc/OdbcApi.h"

namespace tresk::platform::odbc {

namespace {

// A UTF-8 text as UTF-16 code units with a terminating zero.
std::vector<SQLWCHAR> Wide(const std::string& utf8) {
    const std::u16string wide = Utf8ToUtf16(utf8);
    std::vector<SQLWCHAR> text(wide.begin(), wide.end());
    text.push_back(0);
    return text;
}

// length code units, or up to the first zero when length is -1.
std::string Utf8(const SQLWCHAR* text, std::ptrdiff_t length = -1) {
    // With -1 the length is found by scanning for the first zero unit, so the text must be
    // terminated.
    if (length < 0) {
        length = 0;
        while (text[length] != 0) ++length;
    }
    return Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length)));
}

}  // namespace

SQLRETURN DriverConnectText(SQLHDBC connection, const std::string& connectString,
                            std::string& completed) {
    std::vector<SQLWCHAR> in = Wide(connectString);
    // Room for any completed string a driver writes (PostgreSQL's is about 1 000 characters).
    std::vector<SQLWCHAR> out(16000, 0);
    // outLength goes unused. The completed string is read from the zero-filled buffer up to its
    // first zero, and 16000 fits the call's signed 16-bit buffer length.
    SQLSMALLINT outLength = 0;
    // SQL_NTS, as a length would not fit the call's 16 bits for a string of a huge path.
    SQLRETURN rc =
        SQLDriverConnectW(connection, nullptr, in.data(), SQL_NTS, out.data(),
                          static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    completed = Utf8(out.data());
    return rc;
}

SQLRETURN ExecDirectText(SQLHSTMT statement, const std::string& sql) {
    std::vector<SQLWCHAR> text = Wide(sql);
    // The length leaves out the terminating zero that Wide appended.
    return SQLExecDirectW(statement, text.data(), static_cast<SQLINTEGER>(text.size() - 1));
}

std::optional<OdbcDiagnostic> DiagnosticRecord(SQLSMALLINT type, SQLHANDLE handle,
                                               SQLSMALLINT record) {
    // A SQLSTATE is five characters plus the terminating zero.
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    SQLSMALLINT length = 0;
    // The buffer length is given in characters. A truncated message still counts as success
    // (SQL_SUCCESS_WITH_INFO), while a record number past the last one fails the check and gives
    // nullopt.
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message,
                                  static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!SQL_SUCCEEDED(rc)) return std::nullopt;
    return OdbcDiagnostic{Utf8(state), static_cast<int32_t>(native), Utf8(message)};
}

SQLRETURN DescribeColumnText(SQLHSTMT statement, SQLUSMALLINT column, std::string& name,
                             SQLSMALLINT& sqlType) {
    // A name longer than 255 units is cut short. The zero-filled buffer leaves the name empty when
    // the call writes nothing.
    SQLWCHAR text[256] = {};
    SQLSMALLINT nameLength = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc =
        SQLDescribeColW(statement, column, text, static_cast<SQLSMALLINT>(std::size(text)),
                        &nameLength, &sqlType, &size, &digits, &nullable);
    name = Utf8(text);
    return rc;
}

bool ReadTextField(const OdbcHandle& statement, SQLUSMALLINT column, std::string& value) {
    std::vector<SQLWCHAR> units;
    if (!ReadPieces(statement, column, SQL_C_WCHAR, units)) return false;
    // The unit count is passed explicitly, so the collected units need no terminating zero.
    value = units.empty() ? std::string()
                          : Utf8(units.data(), static_cast<std::ptrdiff_t>(units.size()));
    return true;
}

int PrivateProfileText(const std::string& section, const std::string* key,
                       const std::string& fallback, std::string& value) {
    const std::vector<SQLWCHAR> sectionText = Wide(section);
    const std::vector<SQLWCHAR> keyText = Wide(key ? *key : std::string());
    const std::vector<SQLWCHAR> fallbackText = Wide(fallback);
    const std::vector<SQLWCHAR> file = Wide("odbc.ini");
    std::vector<SQLWCHAR> buffer(4096, 0);
    // A null key pointer is passed through when key is null. The keyText built for that case goes
    // unused.
    const int length = SQLGetPrivateProfileStringW(
        sectionText.data(), key ? keyText.data() : nullptr, fallbackText.data(), buffer.data(),
        static_cast<int>(buffer.size()), file.data());
    // value holds the buffer only up to its first zero unit, while the returned length is what the
    // call reported.
    value = Utf8(buffer.data());
    return length;
}

}  // namespace tresk::platform::odbc
