/*
 * Wraps an ODBC environment handle and one connection handle. Open turns an ADO string into an
 * ODBC plan, and OpenOdbc connects and keeps the driver's completed string. Statements run on new
 * statement handles taken from the connection. connected_ tells a live connection from a merely
 * allocated handle, so Close disconnects only what actually connected.
 */
#include "platform/odbc/Connection.h"

#include "platform/odbc/AdoConnectionString.h"
#include "platform/odbc/FileDatabase.h"
#include "platform/odbc/OdbcApi.h"

namespace tresk::platform::odbc {

Connection::Connection()
    : environment_(SQL_HANDLE_ENV, SQL_NULL_HANDLE), lockTimeoutMs_(kFileDatabaseLockTimeoutMs) {
    // The ODBC 3 version is set on the environment before any connection handle is taken from it.
    environment_.Check(SQLSetEnvAttr(environment_.Get(), SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
}

Connection::~Connection() {
    try {
        Close();
    } catch (const EOdbcError&) {
        // Whoever needs to hear about a failed close calls Close() itself.
    }
}

void Connection::Open(const std::string& adoConnectionString) {
    const OdbcOpenPlan plan = TranslateAdoConnectionString(adoConnectionString, lockTimeoutMs_);
    OpenOdbc(plan.connectString);
    // The exclusive lock is taken over the already open connection; if that fails, Close runs
    // before the error goes on, so Open leaves nothing half open.
    if (plan.exclusive) {
        try {
            HoldExclusiveLock(*this);
        } catch (...) {
            Close();
            throw;
        }
    }
}

void Connection::OpenOdbc(const std::string& odbcConnectString) {
    // Any earlier connection is closed first, so opening again replaces it.
    Close();
    connection_ = OdbcHandle(SQL_HANDLE_DBC, environment_.Get());
    std::string completed;
    SQLRETURN rc = DriverConnectText(connection_.Get(), odbcConnectString, completed);
    try {
        connection_.Check(rc);
    } catch (...) {
        // A failed connect releases the handle, so a later Close finds nothing to disconnect.
        connection_.Reset();
        throw;
    }
    connected_ = true;
    expanded_ = std::move(completed);
}

void Connection::Close() {
    if (!connection_) return;
    const bool wasConnected = connected_;
    connected_ = false;
    expanded_.clear();
    if (wasConnected) {
        SQLRETURN rc = SQLDisconnect(connection_.Get());
        if (!SQL_SUCCEEDED(rc)) {
            std::vector<OdbcDiagnostic> diagnostics = connection_.Diagnostics();
            // The handle is released before the throw, so even a refused disconnect leaves the
            // object closed.
            connection_.Reset();
            throw EOdbcError(std::move(diagnostics));
        }
    }
    connection_.Reset();
}

void Connection::RequireOpen() const {
    if (!connected_) throw EOdbcError("Operation is not allowed when the object is closed");
}

OdbcHandle Connection::RunStatement(const std::string& sql) {
    RequireOpen();
    OdbcHandle statement(SQL_HANDLE_STMT, connection_.Get());
    statement.Check(ExecDirectText(statement.Get(), sql));
    return statement;
}

int64_t Connection::Execute(const std::string& sql) {
    OdbcHandle statement = RunStatement(sql);
    SQLLEN rows = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(statement.Get(), &rows))) rows = -1;
    return rows;
}

std::unique_ptr<Recordset> Connection::Query(const std::string& sql) {
    OdbcHandle statement = RunStatement(sql);
    return ReadRecordset(statement);
}

}  // namespace tresk::platform::odbc
