// The engine behind file databases (".mdb" here is an SQLite file opened through the
// SQLite3 ODBC driver) and the few engine facts the rest of the system relies on.
#pragma once

#include <string>

namespace tresk::platform::odbc {

class Connection;
class EOdbcError;

// How long a statement waits by default for another connection's lock before it
// reports busy.
constexpr int kFileDatabaseLockTimeoutMs = 10000;

// The ODBC driver (odbcinst.ini name or library path) for file databases:
// $TRESK_FILE_DB_DRIVER, else the SQLite3 ODBC driver.
std::string FileDatabaseDriver();

// The database file's path as the driver must be given it: the program's own path, but
// under Wine, where the driver is the host's, the host's path of that file.
std::string DatabasePathForDriver(const std::string& path);

// The engine refused because another connection holds a lock on the database.
bool IsBusyError(const EOdbcError& error);

// Takes the database's exclusive lock and keeps it until the connection closes: no other
// connection can read or write meanwhile. Raises EOdbcError (busy) when another
// connection holds any lock, that is an open transaction or an unfinished read.
void HoldExclusiveLock(Connection& connection);

// Writes every change still kept in the database's write-ahead log (the "-wal" file of a
// database in WAL mode, possibly left by a program that ended without closing) into the
// database file and empties the log, so that the database file alone holds the whole
// database. True also for a database without a log; false when some of the log could not
// be taken in because another connection still reads from it.
bool TakeInWriteAheadLog(Connection& connection);

}  // namespace tresk::platform::odbc
