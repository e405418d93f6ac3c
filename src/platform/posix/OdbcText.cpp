/*
 * Thin wrappers that let ODBC calls take and return std::string instead of SQLCHAR buffers. Each
 * passes the input string's characters through Text, copies the null-terminated output buffer back
 * into a std::string, and hands the ODBC return code back unchanged for the caller to check.
 */
#include "platform/odbc/OdbcApi.h"

namespace tresk::platform::odbc {

namespace {

// The const is cast away only to fit ODBC's non-const SQLCHAR parameters; the pointer is valid
// only while text lives unchanged.
SQLCHAR* Text(const std::string& text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

}  // namespace

SQLRETURN DriverConnectText(SQLHDBC connection, const std::string& connectString,
                            std::string& completed) {
    // Room for any completed string a driver writes (PostgreSQL's is about 1 000 characters).
    std::string out(16000, '\0');
    SQLSMALLINT outLength = 0;
    // SQL_NTS, as a length would not fit the call's 16 bits for a string of a huge path.
    SQLRETURN rc = SQLDriverConnect(
        connection, nullptr, Text(connectString), SQL_NTS, reinterpret_cast<SQLCHAR*>(out.data()),
        static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    // completed is set even when the call fails; c_str stops at the first null, so only what the
    // driver wrote is kept, not the rest of the 16000 zero bytes.
    completed = out.c_str();
    return rc;
}

SQLRETURN ExecDirectText(SQLHSTMT statement, const std::string& sql) {
    // The exact byte length is passed rather than SQL_NTS, so the statement is not cut at an
    // embedded null.
    return SQLExecDirect(statement, Text(sql), static_cast<SQLINTEGER>(sql.size()));
}

std::optional<OdbcDiagnostic> DiagnosticRecord(SQLSMALLINT type, SQLHANDLE handle,
                                               SQLSMALLINT record) {
    // Room for the five SQLSTATE characters and a terminator.
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc =
        SQLGetDiagRec(type, handle, record, state, &native, message, sizeof message, &length);
    // Past the last record SQLGetDiagRec returns SQL_NO_DATA, which also lands here, so a caller
    // can ask for records 1, 2, 3 and so on until nullopt.
    if (!SQL_SUCCEEDED(rc)) return std::nullopt;
    return OdbcDiagnostic{reinterpret_cast<const char*>(state), static_cast<int32_t>(native),
                          reinterpret_cast<const char*>(message)};
}

SQLRETURN DescribeColumnText(SQLHSTMT statement, SQLUSMALLINT column, std::string& name,
                             SQLSMALLINT& sqlType) {
    SQLCHAR text[256] = {};
    SQLSMALLINT nameLength = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeCol(statement, column, text, sizeof text, &nameLength, &sqlType,
                                  &size, &digits, &nullable);
    // name is set from whatever the buffer holds, even on failure; a name longer than 255 bytes
    // keeps only what fits.
    name = reinterpret_cast<const char*>(text);
    return rc;
}

bool ReadTextField(const OdbcHandle& statement, SQLUSMALLINT column, std::string& value) {
    std::vector<char> bytes;
    // value is left as it was when reading fails.
    if (!ReadPieces(statement, column, SQL_C_CHAR, bytes)) return false;
    value.assign(bytes.begin(), bytes.end());
    return true;
}

int PrivateProfileText(const std::string& section, const std::string* key,
                       const std::string& fallback, std::string& value) {
    std::vector<char> buffer(4096, '\0');
    const int length =
        SQLGetPrivateProfileString(section.c_str(), key ? key->c_str() : nullptr, fallback.c_str(),
                                   buffer.data(), static_cast<int>(buffer.size()), "odbc.ini");
    // value takes the buffer up to its first null; the returned length is the function's own
    // count.
    value = buffer.data();
    return length;
}

}  // namespace tresk::platform::odbc
