// The ODBC interfaces as each system declares them, and the calls that carry text in the
// form each driver manager passes on without loss (posix/OdbcText.cpp, windows/OdbcText.cpp).
#pragma once

// The Windows ODBC headers rely on the Windows types without including them.
#ifdef _WIN32
#include <windows.h>
#endif

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/odbc/OdbcError.h"
#include "platform/odbc/OdbcHandle.h"

namespace tresk::platform::odbc {

// Under unixODBC these are the UTF-8 ("A") functions: its conversion of wide text for a
// driver without wide functions (as the SQLite3 driver is) keeps only the low byte of each
// character. On Windows they are the UTF-16 ("W") functions: the others speak the ANSI
// code page, and Wine's odbc32 does not implement them at all.
SQLRETURN DriverConnectText(SQLHDBC connection, const std::string& connectString,
                            std::string& completed);
SQLRETURN ExecDirectText(SQLHSTMT statement, const std::string& sql);
// The record'th diagnostic record of the handle; nullopt when there is none.
std::optional<OdbcDiagnostic> DiagnosticRecord(SQLSMALLINT type, SQLHANDLE handle,
                                               SQLSMALLINT record);
SQLRETURN DescribeColumnText(SQLHSTMT statement, SQLUSMALLINT column, std::string& name,
                             SQLSMALLINT& sqlType);
// A text field whole, in as many pieces as it takes; false when it is Null.
bool ReadTextField(const OdbcHandle& statement, SQLUSMALLINT column, std::string& value);
// The installer's SQLGetPrivateProfileString on odbc.ini; key null lists the section's keys.
int PrivateProfileText(const std::string& section, const std::string* key,
                       const std::string& fallback, std::string& value);

// Reads a field of text or bytes that arrives in pieces when longer than the buffer;
// lengths count bytes, and a text piece ends in one zero Unit. The pieces are joined
// before any decoding, as a piece may end inside a character.
template <typename Unit>
bool ReadPieces(const OdbcHandle& statement, SQLUSMALLINT column, SQLSMALLINT cType,
                std::vector<Unit>& value) {
    Unit buffer[4096 / sizeof(Unit)];
    const bool text = cType == SQL_C_CHAR || cType == SQL_C_WCHAR;
    const SQLLEN room = static_cast<SQLLEN>(sizeof buffer - (text ? sizeof(Unit) : 0));
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = statement.Check(
            SQLGetData(statement.Get(), column, cType, buffer, sizeof buffer, &indicator));
        if (rc == SQL_NO_DATA) break;
        if (indicator == SQL_NULL_DATA) return false;
        const bool more = indicator == SQL_NO_TOTAL || indicator > room;
        const SQLLEN bytes = more ? room : indicator;
        value.insert(value.end(), buffer, buffer + static_cast<size_t>(bytes) / sizeof(Unit));
        if (!more) break;
    }
    return true;
}

}  // namespace tresk::platform::odbc
