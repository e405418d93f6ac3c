// The ODBC interfaces as each system declares them, and the text of their wide (W)
// functions: the layer speaks UTF-16 SQLWCHAR to the driver manager on every system.
#pragma once

// The Windows ODBC headers rely on the Windows types without including them.
#ifdef _WIN32
#include <windows.h>
#endif

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tresk::platform::odbc {

// Windows' SQLWCHAR is wchar_t, unixODBC's unsigned short: both hold UTF-16 code units.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC's wide text must be UTF-16");

// A UTF-8 text as UTF-16 code units with a terminating zero (not counted by SqlLength).
using SqlText = std::vector<SQLWCHAR>;
SqlText ToSqlText(std::string_view utf8);
inline SQLINTEGER SqlLength(const SqlText& text) {
    return static_cast<SQLINTEGER>(text.size() - 1);
}

// length code units, or up to the first zero when length is SQL_NTS.
std::string FromSqlText(const SQLWCHAR* text, std::ptrdiff_t length = SQL_NTS);

}  // namespace tresk::platform::odbc
