// Where the database is: the ODBC prefix, the database folder, and which data sources
// exist and lead to a database server.
#include <exception>

#include "core/common/u_CacheLog.h"
#include "core/common/u_Utility.h"
#include "core/database/DatabaseConnectie.h"
#include "platform/AtomicFile.h"
#include "platform/Program.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/odbc/DataSources.h"

namespace tresk {

namespace {

using platform::RegistryHive;
using platform::TRegistry;

const char* const kSuiteKey = "SOFTWARE\\valdane\\omnar\\";
const char* const kOfficeDataSource = "kantoorDatabase";

std::string WithTrailingDelimiter(const std::string& folder) {
    return folder.empty() ? folder : IncludeTrailingPathDelimiter(ToNativePath(folder));
}

std::string DataMapFromLocalMachine(const std::string& valueName) {
    try {
        TRegistry reg(RegistryHive::LocalMachine);
        reg.OpenKeyReadOnly(kSuiteKey);
        if (reg.ValueExists(valueName)) return reg.ReadString(valueName);
    } catch (const std::exception&) {
        // An unreadable store or a value of another type counts as no folder.
    }
    return {};
}

std::string DataMapFromCurrentUser(const std::string& valueName) {
    try {
        TRegistry reg(RegistryHive::CurrentUser);
        reg.OpenKeyReadOnly(kSuiteKey);
        return reg.ReadString(valueName);
    } catch (const std::exception&) {
        return {};
    }
}

// The folder beside the program, or the folder of the office data source's database
// file when that data source exists.
std::string DefaultDataMap(const std::string& prefix) {
    std::string result = StripLongPathPrefix(TUtility::ExeDir() + "../data/database/");
    const std::string dsn = prefix + kOfficeDataSource;
    try {
        if (platform::odbc::DataSourceExists(dsn)) {
            result = ExtractFilePath(
                ToNativePath(platform::odbc::DataSourceValue(dsn, "DBQ").value_or("")));
        }
    } catch (const std::exception&) {
        // No readable data source: the folder beside the program stands.
    }
    return result;
}

}  // namespace

std::string TControllerDB::GetODBCPrefix() {
    std::string result;
    try {
        std::string bytes;
        const std::string file = ExtractFilePath(platform::ProgramPath()) + "ODBCPrefix.txt";
        if (!platform::ReadWholeFile(file, bytes)) return result;
        const auto lines = platform::SplitTextLines(platform::DecodeTextFile(bytes));
        if (!lines.empty()) result = platform::Trim(lines.back());
    } catch (const std::exception&) {
        // A file that cannot be read or decoded gives no prefix.
    }
    return result;
}

std::string GetDataMap() {
    const std::string prefix = TControllerDB::GetODBCPrefix();
    const std::string valueName = prefix + "_OmnarDataMap";
    std::string result = WithTrailingDelimiter(DataMapFromLocalMachine(valueName));
    if (result.empty()) result = WithTrailingDelimiter(DataMapFromCurrentUser(valueName));
    if (result.empty()) result = DefaultDataMap(prefix);
    return result;
}

bool DSNExists(const std::string& aDSN) {
    return platform::odbc::DataSourceExists(aDSN);
}

bool IsMSSQLDatabase(const std::string& aDatabase) {
    try {
        const std::string dsn = TControllerDB::GetODBCPrefix() + aDatabase;
        if (!platform::odbc::DataSourceExists(dsn)) return false;
        return platform::odbc::DataSourceValue(dsn, "DBQ").value_or("").empty();
    } catch (const std::exception& e) {
        TCacheLog::LogException(e);
        return false;
    }
}

}  // namespace tresk
