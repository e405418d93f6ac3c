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
        // The name each system's SQLite3 ODBC driver package installs under.
#ifdef _WIN32
    return "SQLite3 ODBC Driver";
#else
    return "libsqlite3odbc.so";
#endif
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

bool TakeInWriteAheadLog(Connection& connection) {
    // One row: busy (1 when a reader kept the checkpoint from finishing), the frames in
    // the log and the frames written back; both -1 for a database in another journal mode.
    auto result = connection.Query("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!result || result->Eof()) return false;
    const auto* busy = std::get_if<int64_t>(&result->Field("busy"));
    const auto* log = std::get_if<int64_t>(&result->Field("log"));
    const auto* written = std::get_if<int64_t>(&result->Field("checkpointed"));
    return busy && log && written && *busy == 0 && *log == *written;
}

}  // namespace tresk::platform::odbc
