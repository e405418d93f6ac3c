// The query cache every database controller owns. Caching is switched off in this
// system: the structure exists and stays empty, and the session log says so at start.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/odbc/Connection.h"
#include "platform/odbc/Recordset.h"

namespace tresk {

// Writes the two lines that open every run in the session log.
void WriteQueryCacheStartupBanner();

struct TQueryCollectionItem {
    double Added = 0;  // days since 30 December 1899
    std::string Table;
    std::string Fields;
    std::string Condition;
    int Lifetime = 0;
    int Hits = 0;
    double LastAccess = 0;
    std::unique_ptr<platform::odbc::Recordset> QueryObj;
};

class TQueryCollection {
public:
    explicit TQueryCollection(std::shared_ptr<platform::odbc::Connection> connection)
        : connection_(std::move(connection)) {}
    size_t Count() const { return items_.size(); }

private:
    std::shared_ptr<platform::odbc::Connection> connection_;
    std::vector<std::unique_ptr<TQueryCollectionItem>> items_;
};

struct TCacheStatItem {
    int Count = 0;
};

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return platform::UpperCase(a) < platform::UpperCase(b);
    }
};

class TCacheStatistics {
public:
    using StatList = std::map<std::string, std::unique_ptr<TCacheStatItem>, CaseInsensitiveLess>;

    explicit TCacheStatistics(std::string aDatabase) : database_(std::move(aDatabase)) {}
    const std::string& DatabaseName() const { return database_; }
    const StatList& Hits() const { return hits_; }
    const StatList& Misses() const { return misses_; }
    const StatList& Purges() const { return purges_; }

private:
    std::string database_;
    StatList hits_, misses_, purges_;
};

class TQueryCache {
public:
    TQueryCache(const std::string& aDatabase,
                std::shared_ptr<platform::odbc::Connection> aConnection);

    const std::string& DatabaseName() const { return database_; }
    const TQueryCollection& Entries() const { return *entries_; }
    const TCacheStatistics& Statistics() const { return *statistics_; }

private:
    std::string database_;
    std::unique_ptr<TCacheStatistics> statistics_;
    std::unique_ptr<TQueryCollection> entries_;
};

}  // namespace tresk
