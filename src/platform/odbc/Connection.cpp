#include "platform/odbc/Connection.h"

#include "platform/odbc/AdoConnectionString.h"
#include "platform/odbc/FileDatabase.h"
#include "platform/odbc/OdbcApi.h"

namespace tresk::platform::odbc {

Connection::Connection()
    : environment_(SQL_HANDLE_ENV, SQL_NULL_HANDLE), lockTimeoutMs_(kFileDatabaseLockTimeoutMs) {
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
    Close();
    connection_ = OdbcHandle(SQL_HANDLE_DBC, environment_.Get());
    // Room for any completed string a driver writes (PostgreSQL's is about 1 000 characters).
    // SQL_NTS, as a length would not fit the call's 16 bits for a string of a huge path.
    SqlText in = ToSqlText(odbcConnectString);
    SqlText out(16000, 0);
    SQLSMALLINT outLength = 0;
    SQLRETURN rc =
        SQLDriverConnectW(connection_.Get(), nullptr, in.data(), SQL_NTS, out.data(),
                          static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    try {
        connection_.Check(rc);
    } catch (...) {
        connection_.Reset();
        throw;
    }
    connected_ = true;
    expanded_ = FromSqlText(out.data());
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
    SqlText text = ToSqlText(sql);
    statement.Check(SQLExecDirectW(statement.Get(), text.data(), SqlLength(text)));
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
