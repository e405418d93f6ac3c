/*
 * Wraps SQLite calls so that every failing result code becomes an EStoreError holding SQLite's
 * message. A statement keeps the raw connection pointer for its messages, so it must not outlive
 * the TSqliteDatabase that prepared it.
 */
#include "Sqlite.h"

#include "StoreError.h"

namespace tresk::store {

namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    // A null connection means sqlite3_open_v2 could not even allocate one, so there is no message
    // to ask for.
    throw EStoreError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

TSqliteDatabase::TSqliteDatabase(const std::string& file, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    // Owned before the check, so a handle opened with an error is still closed when Fail throws.
    db_.reset(db);
    if (rc != SQLITE_OK) Fail(db, "Cannot open \"" + file + "\"");
    // Writers of other processes (a status query) wait instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
}

void TSqliteDatabase::Execute(const std::string& sql) {
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(db_.get(), "SQLite");
    }
}

TSqliteStatement TSqliteDatabase::Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        Fail(db_.get(), "SQLite");
    }
    return TSqliteStatement(db_.get(), statement);
}

void TSqliteStatement::Bind(int position, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the text may go away after the call; the
    // explicit length keeps embedded NULs.
    if (sqlite3_bind_text(statement_.get(), position, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        Fail(db_, "SQLite");
    }
}

void TSqliteStatement::Bind(int position, std::optional<int64_t> value) {
    const int rc = value ? sqlite3_bind_int64(statement_.get(), position, *value)
                         : sqlite3_bind_null(statement_.get(), position);
    if (rc != SQLITE_OK) Fail(db_, "SQLite");
}

bool TSqliteStatement::Step() {
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, "SQLite");
}

void TSqliteStatement::Reset() {
    sqlite3_reset(statement_.get());
    // Cleared bindings read as NULL on the next run, so a skipped Bind never repeats an old value.
    sqlite3_clear_bindings(statement_.get());
}

std::string TSqliteStatement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_.get(), column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(statement_.get(), column)))
                : std::string();
}

std::optional<int64_t> TSqliteStatement::Integer(int column) const {
    // Checked first because sqlite3_column_int64 reads NULL as 0.
    if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(statement_.get(), column);
}

}  // namespace tresk::store
