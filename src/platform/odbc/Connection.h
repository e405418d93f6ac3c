// One database connection through the system's ODBC driver manager, opened from an ADO connection
// string of the suite (or a plain ODBC one): statements with or without records, the driver's
// expanded connection string, close. Failures raise EOdbcError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/odbc/OdbcHandle.h"
#include "platform/odbc/Recordset.h"

namespace tresk::platform::odbc {

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // How long statements on a file database wait for other connections' locks; read
    // when the connection opens. 1 ms is as good as not waiting.
    void SetLockTimeout(int milliseconds) { lockTimeoutMs_ = milliseconds; }
    // The ADO form: a Jet string opens its file, an MSDASQL string its data source.
    void Open(const std::string& adoConnectionString);
    // The ODBC form, handed to the driver manager as it is.
    void OpenOdbc(const std::string& odbcConnectString);
    bool IsOpen() const { return connected_; }
    // Disconnects; raises EOdbcError when the driver refuses (the handle goes all the same).
    void Close();

    // Runs a statement that returns no records; the rows affected as the driver reports
    // them (-1 when it does not know).
    int64_t Execute(const std::string& sql);
    // Runs a statement and reads its rows; null when it returns no result set.
    std::unique_ptr<Recordset> Query(const std::string& sql);

    // The connection string the driver completed on open (data source settings included).
    // It may hold credentials: for decisions, never for display.
    const std::string& ExpandedConnectionString() const { return expanded_; }

private:
    OdbcHandle RunStatement(const std::string& sql);
    void RequireOpen() const;

    OdbcHandle environment_;
    OdbcHandle connection_;
    bool connected_ = false;
    int lockTimeoutMs_;
    std::string expanded_;
};

}  // namespace tresk::platform::odbc
