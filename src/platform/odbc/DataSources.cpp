#include "platform/odbc/DataSources.h"

#include <atomic>

#include "platform/odbc/OdbcApi.h"

namespace tresk::platform::odbc {

bool DataSourceExists(const std::string& dsn) {
    if (dsn.empty()) return false;
    std::string keys;
    return PrivateProfileText(dsn, nullptr, "", keys) > 0;
}

std::optional<std::string> DataSourceValue(const std::string& dsn, const std::string& key) {
    if (dsn.empty() || key.empty()) return std::nullopt;
    // The installer API keeps single-value answers for 20 seconds, keyed on the default
    // text among others. A default that was never asked before makes it read the file
    // now, and tells an absent key from an empty one.
    static std::atomic<unsigned> calls{0};
    const std::string absent = "\x01tresk-absent-" + std::to_string(++calls);
    std::string text;
    if (PrivateProfileText(dsn, &key, absent, text) < 0) return std::nullopt;
    if (text == absent) return std::nullopt;
    return text;
}

}  // namespace tresk::platform::odbc
