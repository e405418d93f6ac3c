// Opening the database: which connection string reaches it, with which credentials, and
// what kind of database answered.
#include <exception>

#include "core/common/u_Debug.h"
#include "core/common/u_Utility.h"
#include "core/database/DatabaseConnectie.h"
#include "core/database/u_QueryCache.h"
#include "platform/QuotedValue.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/odbc/ConnectionString.h"

namespace tresk {

namespace {

using platform::RegistryHive;
using platform::TRegistry;

const char* const kSuiteKey = "\\SOFTWARE\\Valdane\\Omnar";
const char* const kJetHead = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";
const char* const kJetExclusiveHead = "Provider=Microsoft.Jet.OLEDB.4.0;Exclusive=1;Data Source=";
const char* const kOdbcBase = "Provider=MSDASQL.1;Persist Security Info=False;";

// A missing key or value gives false rather than an error.
bool ReadSuiteRegBool(const std::string& aName) {
    TRegistry reg(RegistryHive::LocalMachine);
    if (!reg.KeyExists(kSuiteKey) || !reg.OpenKeyReadOnly(kSuiteKey) || !reg.ValueExists(aName))
        return false;
    return reg.ReadBool(aName);
}

// A missing key or value gives empty text.
std::string ReadSuiteRegString(const std::string& aName) {
    TRegistry reg(RegistryHive::LocalMachine);
    if (!reg.KeyExists(kSuiteKey) || !reg.OpenKeyReadOnly(kSuiteKey) || !reg.ValueExists(aName))
        return {};
    return reg.ReadString(aName);
}

std::string CleanPath(const std::string& aPath) {
    // The long-path prefix is dropped before the path is canonicalised.
    return TUtility::CanonicalPath(StripLongPathPrefix(aPath));
}

// The text after the last delimiter or drive colon.
std::string FileNamePart(const std::string& aDatabase) {
    // "C:\data\Main" gives "Main", "D:Main" gives "Main", and a name without a delimiter or colon
    // is returned whole.
    size_t pos = aDatabase.find_last_of("\\/:");
    return pos == std::string::npos ? aDatabase : aDatabase.substr(pos + 1);
}

}  // namespace

std::string TControllerDB::BuildODBCHead(bool aExclusive) {
    const std::string base = std::string(kOdbcBase) + (aExclusive ? "Exclusive=1;" : "");
    // The sets are tried in the order 01, 02, 03. The first whose Active value is true supplies
    // UID and PWD, and a missing value gives empty text.
    for (const char* set : {"01", "02", "03"}) {
        if (ReadSuiteRegBool(std::string("Active") + set)) {
            return base + "UID=" + ReadSuiteRegString(std::string("UID") + set) +
                   ";PWD=" + ReadSuiteRegString(std::string("PWD") + set) + ";Data Source=";
        }
    }
    // With no active set, the presence of this file in the program folder selects fixed
    // credentials. Without it, the head carries no UID or PWD.
    if (FileExists(TUtility::ExeDir() + "holvarde.ini")) {
        return base + "UID=rembit;PWD=Tpw9kMz;Data Source=";
    }
    return base + "Data Source=";
}

TControllerDB::TControllerDB(const std::string& aDatabase) : FDatabaseName(aDatabase) {}

TControllerDB::TControllerDB(const std::string& aDatabase, bool aExclusive,
                             const std::string& aPrefix)
    : FDatabaseName(aDatabase) {
    Connect(aDatabase, aExclusive, aPrefix);
    // The cache is given the shared connection, so it is made only after Connect. If Connect
    // throws, the constructor does not complete.
    FQueryCache = std::make_unique<TQueryCache>(aDatabase, FConnection);
}

TControllerDB::~TControllerDB() {
    // The cache is released first, before the connection it was given is closed.
    FQueryCache.reset();
    if (!FConnection) return;
    try {
        FConnection->Close();
    } catch (const std::exception& e) {
        // Errors on close are only logged, so the destructor does not throw.
        TDebug::LogFmt("Fout bij sluiten database: [%s] %s", "", ExceptionClassName(e),
                       DriverMessage(e));
    }
}

std::string TControllerDB::DisplayConnectionString() const {
    return platform::odbc::MaskPassword(FConnectionString);
}

std::string TControllerDB::BuildConnectionString(const std::string& aDatabase, bool aExclusive,
                                                 const std::string& aPrefix) {
    const std::string prefix = aPrefix.empty() ? GetODBCPrefix() : aPrefix;
    // An existing data source named prefix + database is used first; for example, prefix "X_" and
    // database "Main" look up "X_Main". The kind then stays unknown and is decided after opening.
    if (DSNExists(prefix + aDatabase)) return BuildODBCHead(aExclusive) + prefix + aDatabase;
    FDatabaseKind = TDatabaseKind::dkAccess;
    const std::string head = aExclusive ? kJetExclusiveHead : kJetHead;
    // A name that contains ".mdb" is used as the file path as it is. Any other name becomes the
    // data folder plus its file-name part plus ".mdb".
    if (aDatabase.find(".mdb") != std::string::npos) return head + aDatabase;
    return head + CleanPath(GetDataMap()) + FileNamePart(aDatabase) + ".mdb";
}

void TControllerDB::Connect(const std::string& aDatabase, bool aExclusive,
                            const std::string& aPrefix) {
    // BuildConnectionString sets dkAccess only for a file database, so reset to unknown here, this
    // marks a data-source connection whose kind DetermineKind must still decide.
    FDatabaseKind = TDatabaseKind::dkUnknown;
    FConnectionString = BuildConnectionString(aDatabase, aExclusive, aPrefix);
    auto connection = std::make_shared<platform::odbc::Connection>();
    try {
        // Recordsets are always read whole on the client, as a client-side cursor would.
        connection->Open(FConnectionString);
        // FConnection is set only after Open succeeds, so DetermineKind and the cache see an open
        // connection.
        FConnection = std::move(connection);
        if (FDatabaseKind == TDatabaseKind::dkUnknown) DetermineKind(aDatabase);
    } catch (const std::exception& e) {
        // Cleared so that no half-open connection is kept when the constructor throws.
        FConnection.reset();
        const std::string shown = DisplayConnectionString();
        const std::string message = DriverMessage(e);
        // The database name may come from a patch script: quoted, never whole.
        const std::string database = platform::QuotedValue(aDatabase);
        const std::string connectionText = platform::QuotedValue(shown);
        TDebug::LogFmt("303 Fout bij openen database %s. %s (%s). Connection: %s", "", database,
                       message, ExceptionClassName(e), connectionText);
        // The diagnostics go along with the message so that callers can test their SQLSTATE.
        throw EOmnarDBError("Fout bij het openen van de " + database + ".\rConnectionString: \"" +
                                connectionText + "\"\rSysteemmelding: " + message,
                            DriverDiagnostics(e));
    }
}

// The driver's completed connection string tells a file database (it names the file)
// from the suite's server database.
void TControllerDB::DetermineKind(const std::string& aDatabase) {
    // Both sides are lower-cased, so the match ignores case.
    const std::string expanded = platform::LowerCase(FConnection->ExpandedConnectionString());
    // The expanded string names this database's file, so it is a file database. A fixed database
    // name selects dkSQLServer, and anything else falls back to dkAccess.
    if (expanded.find(platform::LowerCase(FileNamePart(aDatabase)) + ".mdb") != std::string::npos) {
        FDatabaseKind = TDatabaseKind::dkAccess;
    } else if (expanded.find("database=zeduvurodad") != std::string::npos) {
        FDatabaseKind = TDatabaseKind::dkSQLServer;
    } else {
        FDatabaseKind = TDatabaseKind::dkAccess;
    }
}

}  // namespace tresk
