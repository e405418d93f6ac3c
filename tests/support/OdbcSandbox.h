// The ODBC configuration a test program uses instead of the machine's: odbcinst.ini and
// odbc.ini in a temporary folder named by ODBCINI and ODBCSYSINI. unixODBC reads those
// variables once per process, so there is one sandbox per test program.
#pragma once

#include <string>
#include <vector>

namespace tresk::test {

class OdbcSandbox {
public:
    // Created on first use, removed when the program ends.
    static OdbcSandbox& Instance();

    const std::string& Folder() const { return folder_; }
    // Replaces odbc.ini with this text (sections of data sources).
    void WriteDataSources(const std::string& odbcIni) const;

    // Full paths of the installed drivers.
    static std::string SqliteDriver();
    static std::string PostgresDriver();

    ~OdbcSandbox();

private:
    OdbcSandbox();
    std::string folder_;
};

// Creates (or opens) an SQLite file and runs the statements on it.
void CreateSqliteDatabase(const std::string& path, const std::vector<std::string>& statements);

// An odbc.ini section for a file data source: the driver's Database key and, unless
// empty, the DBQ key the updater reads.
std::string SqliteDataSource(const std::string& name, const std::string& file,
                             const std::string& dbq);

}  // namespace tresk::test
