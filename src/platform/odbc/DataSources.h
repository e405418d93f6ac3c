// The ODBC data sources of the machine, read through the ODBC installer API: unixODBC's
// odbc.ini (which honours ODBCINI and ODBCSYSINI), or Windows' ODBC.INI registry keys.
#pragma once

#include <optional>
#include <string>

namespace tresk::platform::odbc {

// True when odbc.ini (user or system) has a section of that name holding a key.
bool DataSourceExists(const std::string& dsn);

// A key of a data source's section; nullopt when the section or the key is absent.
std::optional<std::string> DataSourceValue(const std::string& dsn, const std::string& key);

}  // namespace tresk::platform::odbc
