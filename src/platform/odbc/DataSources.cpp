#include "platform/odbc/DataSources.h"

#include <atomic>
#include <vector>

#include "platform/odbc/OdbcApi.h"

namespace tresk::platform::odbc {

namespace {

const SqlText& OdbcIni() {
    static const SqlText name = ToSqlText("odbc.ini");
    return name;
}

}  // namespace

bool DataSourceExists(const std::string& dsn) {
    if (dsn.empty()) return false;
    const SqlText section = ToSqlText(dsn);
    const SqlText none = ToSqlText("");
    SQLWCHAR keys[4096] = {};
    return SQLGetPrivateProfileStringW(section.data(), nullptr, none.data(), keys,
                                       static_cast<int>(std::size(keys)), OdbcIni().data()) > 0;
}

std::optional<std::string> DataSourceValue(const std::string& dsn, const std::string& key) {
    if (dsn.empty() || key.empty()) return std::nullopt;
    // The installer API keeps single-value answers for 20 seconds, keyed on the default
    // text among others. A default that was never asked before makes it read the file
    // now, and tells an absent key from an empty one.
    static std::atomic<unsigned> calls{0};
    const std::string absent = "\x01tresk-absent-" + std::to_string(++calls);
    const SqlText section = ToSqlText(dsn);
    const SqlText entry = ToSqlText(key);
    const SqlText fallback = ToSqlText(absent);
    std::vector<SQLWCHAR> value(4096, 0);
    int length =
        SQLGetPrivateProfileStringW(section.data(), entry.data(), fallback.data(), value.data(),
                                    static_cast<int>(value.size()), OdbcIni().data());
    if (length < 0) return std::nullopt;
    std::string text = FromSqlText(value.data());
    if (text == absent) return std::nullopt;
    return text;
}

}  // namespace tresk::platform::odbc
