// Owning wrappers for an SQLite connection and a prepared statement; failures become
// EStoreError with SQLite's own text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tresk::store {

class TSqliteStatement;

class TSqliteDatabase {
public:
    // flags as sqlite3_open_v2 takes them.
    TSqliteDatabase(const std::string& file, int flags);
    void Execute(const std::string& sql);
    TSqliteStatement Prepare(const std::string& sql);
    sqlite3* get() const { return db_.get(); }

private:
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Closer> db_;
};

class TSqliteStatement {
public:
    TSqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

    void Bind(int position, const std::string& text);
    void Bind(int position, std::optional<int64_t> value);
    // True while there is a row; false when the statement is done.
    bool Step();
    // Ready to run again with new bindings.
    void Reset();
    std::string Text(int column) const;
    std::optional<int64_t> Integer(int column) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

}  // namespace tresk::store
