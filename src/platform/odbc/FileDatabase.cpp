#include "platform/odbc/FileDatabase.h"

#include <cstdlib>

#include "platform/odbc/Connection.h"
#include "platform/odbc/OdbcError.h"

namespace tresk::platform::odbc {

namespace {
// SQLite's result codes, as the driver reports them as native codes.
constexpr int32_t kSqliteBusy = 5;
constexpr int32_t kSqliteLocked = 6;
}  // namespace

std::string FileDatabaseDriver() {
    const char* driver = std::getenv("TRESK_FILE_DB_DRIVER");
    if (driver && *driver) return driver;
    return "libsqlite3odbc.so";
}

bool IsBusyError(const EOdbcError& error) {
    return error.HasNativeCode(kSqliteBusy) || error.HasNativeCode(kSqliteLocked);
}

void HoldExclusiveLock(Connection& connection) {
    // In exclusive locking mode SQLite keeps every lock it once took until the connection
    // closes; an empty exclusive transaction therefore leaves the exclusive lock held.
    connection.Execute("PRAGMA locking_mode=EXCLUSIVE");
    connection.Execute("BEGIN EXCLUSIVE");
    connection.Execute("COMMIT");
}

}  // namespace tresk::platform::odbc
