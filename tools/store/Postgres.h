// An owning wrapper for a libpq connection: statements with text parameters, results as
// text. A lost connection raises EDatabaseUnreachable, every other failure EStoreError.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StoreError.h"

namespace tresk::store {

class TPgResult {
public:
    explicit TPgResult(PGresult* result) : result_(result) {}
    int Rows() const { return PQntuples(result_.get()); }
    bool IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
    std::string Text(int row, int column) const;
    std::optional<int64_t> Integer(int row, int column) const;

private:
    struct Clearer {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    std::unique_ptr<PGresult, Clearer> result_;
};

class TPgConnection {
public:
    using TParameter = std::optional<std::string>;  // nullopt: NULL

    // url: "postgresql://user@host:port/name"; a password comes from the URL, PGPASSWORD or
    // ~/.pgpass. Raises EDatabaseUnreachable when it cannot connect.
    explicit TPgConnection(const std::string& url);
    // Runs one or more statements without parameters.
    void Execute(const std::string& sql);
    // One statement, with $1, $2, ... bound to parameters.
    TPgResult Query(const std::string& sql, const std::vector<TParameter>& parameters = {});
    bool Broken() const { return PQstatus(connection_.get()) != CONNECTION_OK; }

private:
    TPgResult Check(PGresult* result);

    struct Finisher {
        void operator()(PGconn* connection) const { PQfinish(connection); }
    };
    std::unique_ptr<PGconn, Finisher> connection_;
};

}  // namespace tresk::store
