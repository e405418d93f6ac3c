#include "FleetDatabase.h"

#include "SqliteFleetDatabase.h"
#include "platform/Clock.h"

namespace tresk::store {

bool IsDatabaseUrl(const std::string& text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

std::unique_ptr<TFleetDatabase> OpenFleetDatabase(const std::string& database,
                                                  const TStorePaths& paths, bool reading) {
    if (database.empty()) return std::make_unique<TSqliteFleetDatabase>(paths.Contacts(), reading);
    if (!IsDatabaseUrl(database))
        throw EStoreError("\"" + HidePassword(database) +
                          "\" is no database URL (postgresql://USER@HOST:PORT/NAME)");
    return OpenPgFleetDatabase(database);
}

std::string HidePassword(const std::string& url) {
    // scheme://user:password@host...
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t at = url.find('@', scheme + 3);
    const size_t colon = url.find(':', scheme + 3);
    if (at == std::string::npos || colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

std::string UtcStamp(std::time_t time) {
    return platform::FormatTime(time, "%Y-%m-%dT%H:%M:%SZ", platform::TimeZone::Utc);
}

}  // namespace tresk::store
