/*
 * Writes the session log's start banner and builds a query cache whose entry collection holds the
 * connection and whose statistics start empty for the database name.
 */
#include "core/database/u_QueryCache.h"

#include "core/common/u_CacheLog.h"
#include "core/common/u_Utility.h"

namespace tresk {

void WriteQueryCacheStartupBanner() {
    // A line of 160 "=" characters opens the banner.
    TCacheLog::Log(TUtility::PadLeft("", 160, '='));
    TCacheLog::Log("QueryCache disabled");
}

TQueryCache::TQueryCache(const std::string& aDatabase,
                         std::shared_ptr<platform::odbc::Connection> aConnection)
    : database_(aDatabase),
      statistics_(std::make_unique<TCacheStatistics>(aDatabase)),
      entries_(std::make_unique<TQueryCollection>(std::move(aConnection))) {}

}  // namespace tresk
