#include "platform/odbc/AdoConnectionString.h"

#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/odbc/ConnectionString.h"
#include "platform/odbc/FileDatabase.h"
#include "platform/odbc/OdbcError.h"

namespace tresk::platform::odbc {

namespace {

bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

OdbcOpenPlan FileDatabasePlan(std::string_view ado, int lockTimeoutMs) {
    OdbcOpenPlan plan;
    plan.fileDatabase = true;
    plan.exclusive = ConnectionStringValue(ado, "Exclusive") == "1";
    // The driver would create a missing file; a database that is not there must fail.
    plan.connectString =
        "Driver=" + OdbcValue(FileDatabaseDriver()) + ";Database=" +
        OdbcValue(DatabasePathForDriver(NativePath(ConnectionStringValue(ado, "Data Source")))) +
        ";NoCreat=1;Timeout=" + std::to_string(lockTimeoutMs < 1 ? 1 : lockTimeoutMs);
    return plan;
}

// UID and PWD go to the driver only when the ADO string names them, so that a data
// source's own credentials apply otherwise.
OdbcOpenPlan DataSourcePlan(std::string_view ado) {
    OdbcOpenPlan plan;
    plan.connectString = "DSN=" + OdbcValue(ConnectionStringValue(ado, "Data Source"));
    for (const char* key : {"UID", "PWD"}) {
        if (HasConnectionStringKey(ado, key)) {
            plan.connectString +=
                std::string(";") + key + "=" + OdbcValue(ConnectionStringValue(ado, key));
        }
    }
    return plan;
}

}  // namespace

OdbcOpenPlan TranslateAdoConnectionString(std::string_view ado, int lockTimeoutMs) {
    const std::string provider = ConnectionStringValue(ado, "Provider");
    if (StartsWithText(provider, "Microsoft.Jet.OLEDB"))
        return FileDatabasePlan(ado, lockTimeoutMs);
    if (StartsWithText(provider, "MSDASQL")) return DataSourcePlan(ado);
    if (provider.empty()) return {std::string(ado), false, false};  // already ODBC's own form
    throw EOdbcError("Provider cannot be found. It may not be properly installed: " + provider);
}

}  // namespace tresk::platform::odbc
