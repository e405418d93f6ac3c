// The ADO connection strings of the suite, opened here through ODBC: a Jet string opens
// its file with the file-database driver, an MSDASQL string opens its data source.
#pragma once

#include <string>
#include <string_view>

namespace tresk::platform::odbc {

struct OdbcOpenPlan {
    std::string connectString;  // for SQLDriverConnect
    bool fileDatabase = false;  // opened through the file-database driver
    bool exclusive = false;     // "Exclusive=1" on a file database
};

// Raises EOdbcError for a provider this layer cannot reach. lockTimeoutMs: how long a
// file database waits for another connection's lock (at least 1; the driver reads 0 as
// its own default).
OdbcOpenPlan TranslateAdoConnectionString(std::string_view ado, int lockTimeoutMs);

}  // namespace tresk::platform::odbc
