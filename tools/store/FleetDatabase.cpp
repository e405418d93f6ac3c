#include "FleetDatabase.h"

#include "PgFleetDatabase.h"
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
    return std::make_unique<TPgFleetDatabase>(database);
}

std::string UtcStamp(std::time_t time) {
    return platform::FormatTime(time, "%Y-%m-%dT%H:%M:%SZ", platform::TimeZone::Utc);
}

}  // namespace tresk::store
