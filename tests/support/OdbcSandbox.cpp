/*
 * Builds the sandbox folder on first use. It writes odbcinst.ini with the full paths of the SQLite
 * and PostgreSQL drivers and an empty odbc.ini, then points ODBCSYSINI and ODBCINI at them. The
 * folder is removed when the static instance is destroyed.
 */
#include "support/OdbcSandbox.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/odbc/Connection.h"
#include "support/TempDir.h"

namespace tresk::test {

namespace {

// Checks the odbc folder inside each directory directly under /usr/lib and returns the first
// match. Errors while listing are ignored, and no match throws.
std::string FindDriver(const std::string& library) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", ignored)) {
        const auto candidate = entry.path() / "odbc" / library;
        if (std::filesystem::exists(candidate, ignored)) return candidate.string();
    }
    throw std::runtime_error("ODBC driver " + library + " is not installed (scripts/bootstrap)");
}

}  // namespace

OdbcSandbox& OdbcSandbox::Instance() {
    static OdbcSandbox sandbox;
    return sandbox;
}

OdbcSandbox::OdbcSandbox() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tresk-odbc-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern + "/";
    WriteFileBytes(folder_ + "odbcinst.ini",
                   "[SQLite3]\nDriver=" + SqliteDriver() +
                       "\n\n[PostgreSQL Unicode]\nDriver=" + PostgresDriver() + "\n");
    // odbc.ini exists, empty, before ODBCINI names it.
    WriteDataSources("");
    setenv("ODBCSYSINI", folder_.c_str(), 1);
    setenv("ODBCINI", (folder_ + "odbc.ini").c_str(), 1);
}

OdbcSandbox::~OdbcSandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void OdbcSandbox::WriteDataSources(const std::string& odbcIni) const {
    WriteFileBytes(folder_ + "odbc.ini", odbcIni);
}

std::string OdbcSandbox::SqliteDriver() {
    return FindDriver("libsqlite3odbc.so");
}
std::string OdbcSandbox::PostgresDriver() {
    return FindDriver("psqlodbcw.so");
}

void CreateSqliteDatabase(const std::string& path, const std::vector<std::string>& statements) {
    // Called only for its effect: the variables must be set before the connection opens, so that
    // "SQLite3" resolves through the sandbox's odbcinst.ini.
    OdbcSandbox::Instance();
    platform::odbc::Connection connection;
    connection.OpenOdbc("Driver=SQLite3;Database=" + path);
    for (const auto& sql : statements) connection.Execute(sql);
    connection.Close();
}

std::string SqliteDataSource(const std::string& name, const std::string& file,
                             const std::string& dbq) {
    // For example, ("db", "/tmp/a.db", "") gives "[db]\nDriver=SQLite3\nDatabase=/tmp/a.db\n\n".
    // The blank line at the end keeps sections apart when they are joined.
    std::string section = "[" + name + "]\nDriver=SQLite3\nDatabase=" + file + "\n";
    if (!dbq.empty()) section += "DBQ=" + dbq + "\n";
    return section + "\n";
}

}  // namespace tresk::test
