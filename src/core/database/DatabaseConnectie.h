// Where the suite's database lives and the controller through which Tresk talks to it:
// one open connection to one database, reached through its ODBC data source or as a
// file database, with statements, version read and field reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/odbc/Connection.h"
#include "platform/odbc/Recordset.h"

namespace tresk {

class TQueryCache;

using TVariant = platform::odbc::Variant;
using TRecordset = platform::odbc::Recordset;

// The database folder with a trailing "/", or empty when it cannot be found.
std::string GetDataMap();
// True when an ODBC data source of that full name (prefix included) exists.
bool DSNExists(const std::string& aDSN);
// True when the database's data source names no database file (a database server).
// The main window forwards its own IsMSSQLDatabase here.
bool IsMSSQLDatabase(const std::string& aDatabase);

class EOmnarDBError : public Exception {
public:
    explicit EOmnarDBError(const std::string& message,
                           std::vector<platform::odbc::OdbcDiagnostic> diagnostics = {})
        : Exception(message, "EOmnarDBError"), diagnostics_(std::move(diagnostics)) {}

    // The driver's records behind the failure, passwords hidden: callers that must tell
    // one kind of failure from another read the SQLSTATE here rather than the wording.
    const std::vector<platform::odbc::OdbcDiagnostic>& Diagnostics() const { return diagnostics_; }

private:
    std::vector<platform::odbc::OdbcDiagnostic> diagnostics_;
};

enum class TDatabaseKind : uint8_t { dkUnknown = 0, dkAccess = 1, dkSQLServer = 2 };

class TControllerDB {
public:
    // Opens the database; raises EOmnarDBError when it cannot be opened. An empty aPrefix
    // means the ODBC prefix of the installation.
    TControllerDB(const std::string& aDatabase, bool aExclusive, const std::string& aPrefix);
    virtual ~TControllerDB();
    TControllerDB(const TControllerDB&) = delete;
    TControllerDB& operator=(const TControllerDB&) = delete;

    static std::string GetODBCPrefix();
    // The head of an ODBC connection string, ending in "Data Source=". It holds the
    // credentials in plain text: for opening only, never for display.
    static std::string BuildODBCHead(bool aExclusive);

    bool Connected() const { return FConnection != nullptr; }
    int32_t ExecSQL(const std::string& aSQL);
    void Select(const std::string& aSQL, bool aUseCache, std::unique_ptr<TRecordset>& aRecordset);
    static void CloseQuery(std::unique_ptr<TRecordset>& aRecordset);
    virtual void ReadVersion();

    // The connection string with its password shown as "***".
    std::string DisplayConnectionString() const;
    TDatabaseKind DatabaseKind() const { return FDatabaseKind; }
    const std::string& DatabaseName() const { return FDatabaseName; }
    int32_t Version() const { return FVersion; }
    const std::string& VersionString() const { return FVersionString; }
    const TQueryCache* QueryCache() const { return FQueryCache.get(); }

protected:
    // A controller without a connection, for classes that connect in their own way.
    explicit TControllerDB(const std::string& aDatabase);

private:
    void Connect(const std::string& aDatabase, bool aExclusive, const std::string& aPrefix);
    std::string BuildConnectionString(const std::string& aDatabase, bool aExclusive,
                                      const std::string& aPrefix);
    void Open();
    void DetermineKind(const std::string& aDatabase);
    [[noreturn]] void RaiseStatementError(const std::string& aSQL, const std::exception& e) const;
    // The driver's message and records of a failure with this connection's password hidden.
    std::string DriverMessage(const std::exception& e) const;
    std::vector<platform::odbc::OdbcDiagnostic> DriverDiagnostics(const std::exception& e) const;

    std::shared_ptr<platform::odbc::Connection> FConnection;
    std::unique_ptr<TQueryCache> FQueryCache;
    std::string FConnectionString;
    TDatabaseKind FDatabaseKind = TDatabaseKind::dkUnknown;
    int32_t FVersion = 0;
    std::string FVersionString;
    std::string FDatabaseName;
};

// Variant type codes the callers pass to ReadFieldValue.
constexpr int varSmallint = 2, varInteger = 3, varSingle = 4, varDouble = 5, varDate = 7,
              varOleStr = 8, varBoolean = 11, varUString = 72, varString = 256;

// Reads one field of the current record into aValue; stops at the first failure of a
// series (aFailed), and with aNullIsError a Null field is that failure.
void ReadFieldValue(int aVarType, const TRecordset& aRecordset, const std::string& aFieldName,
                    TVariant& aValue, bool& aFailed, bool aNullIsError);

// A field value as an integer or as text, as the variant conversions give them.
int32_t VariantToInteger(const TVariant& value);
std::string VariantToText(const TVariant& value);

}  // namespace tresk
