// The rows a query returned, held on the client side (as ADO's client cursor does): the
// statement is finished once the recordset exists, so no lock outlives the query.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tresk::platform::odbc {

class OdbcHandle;

// A field value; std::monostate is Null.
using Variant = std::variant<std::monostate, bool, int64_t, double, std::string>;

inline bool IsNull(const Variant& value) {
    return std::holds_alternative<std::monostate>(value);
}

struct Column {
    std::string name;
    int sqlType = 0;
};

class Recordset {
public:
    Recordset(std::vector<Column> columns, std::vector<std::vector<Variant>> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}

    const std::vector<Column>& Columns() const { return columns_; }
    size_t RecordCount() const { return rows_.size(); }
    bool Eof() const { return !open_ || current_ >= rows_.size(); }
    void MoveFirst() { current_ = 0; }
    void MoveNext() {
        if (current_ < rows_.size()) ++current_;
    }
    // The field of the current record, by name without regard to case. Raises EOdbcError
    // for an unknown name or when there is no current record.
    const Variant& Field(std::string_view name) const;
    bool IsOpen() const { return open_; }
    void Close() { open_ = false; }

private:
    std::vector<Column> columns_;
    std::vector<std::vector<Variant>> rows_;
    size_t current_ = 0;
    bool open_ = true;
};

// Reads every row of the statement's result; null when the statement has no result set.
std::unique_ptr<Recordset> ReadRecordset(const OdbcHandle& statement);

}  // namespace tresk::platform::odbc
