#include "platform/odbc/DataSources.h"

#include <odbcinst.h>

#include <atomic>
#include <vector>

namespace tresk::platform::odbc {

bool DataSourceExists(const std::string& dsn) {
    if (dsn.empty()) return false;
    char keys[4096] = {};
    return SQLGetPrivateProfileString(dsn.c_str(), nullptr, "", keys, sizeof keys, "odbc.ini") > 0;
}

std::optional<std::string> DataSourceValue(const std::string& dsn, const std::string& key) {
    if (dsn.empty() || key.empty()) return std::nullopt;
    // The installer API keeps single-value answers for 20 seconds, keyed on the default
    // text among others. A default that was never asked before makes it read the file
    // now, and tells an absent key from an empty one.
    static std::atomic<unsigned> calls{0};
    const std::string absent = "\x01tresk-absent-" + std::to_string(++calls);
    std::vector<char> value(4096, '\0');
    int length = SQLGetPrivateProfileString(dsn.c_str(), key.c_str(), absent.c_str(), value.data(),
                                            static_cast<int>(value.size()), "odbc.ini");
    if (length < 0) return std::nullopt;
    std::string text = value.data();
    if (text == absent) return std::nullopt;
    return text;
}

}  // namespace tresk::platform::odbc
