/*
 * Reads a statement's whole result into memory. The columns' names and types are described first,
 * then each row is fetched and every field is read by its SQL type into a Variant, with Null as
 * monostate. Recordset then walks these rows by index, and Field looks up a column by name.
 */
#include "platform/odbc/Recordset.h"

#include "platform/Text.h"
#include "platform/odbc/OdbcApi.h"
#include "platform/odbc/OdbcHandle.h"

namespace tresk::platform::odbc {

namespace {

// ODBC numbers columns from 1, hence the loop bounds; a count of zero gives an empty list.
std::vector<Column> DescribeColumns(const OdbcHandle& statement) {
    SQLSMALLINT count = 0;
    statement.Check(SQLNumResultCols(statement.Get(), &count));
    std::vector<Column> columns;
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        Column column;
        SQLSMALLINT type = 0;
        statement.Check(DescribeColumnText(statement.Get(), i, column.name, type));
        column.sqlType = type;
        columns.push_back(std::move(column));
    }
    return columns;
}

Variant ReadText(const OdbcHandle& statement, SQLUSMALLINT column) {
    std::string value;
    if (!ReadTextField(statement, column, value)) return std::monostate{};
    return value;
}

Variant ReadBinary(const OdbcHandle& statement, SQLUSMALLINT column) {
    std::vector<char> bytes;
    if (!ReadPieces(statement, column, SQL_C_BINARY, bytes)) return std::monostate{};
    // The bytes are kept in a std::string, the only Variant alternative that holds arbitrary
    // bytes.
    return std::string(bytes.begin(), bytes.end());
}

template <typename T>
Variant ReadFixed(const OdbcHandle& statement, SQLUSMALLINT column, SQLSMALLINT cType) {
    T value{};
    SQLLEN indicator = 0;
    // For a fixed-size C type the driver fills value whole, so only the indicator says whether the
    // field was Null.
    statement.Check(SQLGetData(statement.Get(), column, cType, &value, sizeof value, &indicator));
    if (indicator == SQL_NULL_DATA) return std::monostate{};
    return value;
}

Variant ReadField(const OdbcHandle& statement, SQLUSMALLINT column, int sqlType) {
    switch (sqlType) {
        case SQL_BIT: {
            unsigned char bit = 0;
            SQLLEN indicator = 0;
            statement.Check(
                SQLGetData(statement.Get(), column, SQL_C_BIT, &bit, sizeof bit, &indicator));
            if (indicator == SQL_NULL_DATA) return std::monostate{};
            return bit != 0;
        }
        // Every integer width lands in int64_t, so a TINYINT 5 and a BIGINT 5 become the same
        // Variant.
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return ReadFixed<int64_t>(statement, column, SQL_C_SBIGINT);
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ReadFixed<double>(statement, column, SQL_C_DOUBLE);
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return ReadBinary(statement, column);
        // Every other type, including dates and decimals, comes back as the driver's text.
        default:
            return ReadText(statement, column);
    }
}

}  // namespace

const Variant& Recordset::Field(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (!SameText(columns_[i].name, name)) continue;
        // The name is matched before the record is checked, so an unknown name is reported as not
        // found even past the last row.
        if (Eof())
            throw EOdbcError("Either BOF or EOF is True, or the current record has been deleted");
        return rows_[current_][i];
    }
    throw EOdbcError("Item cannot be found in the collection: " + std::string(name));
}

std::unique_ptr<Recordset> ReadRecordset(const OdbcHandle& statement) {
    std::vector<Column> columns = DescribeColumns(statement);
    // A statement with no result columns, an UPDATE for example, yields null rather than an empty
    // recordset.
    if (columns.empty()) return nullptr;
    std::vector<std::vector<Variant>> rows;
    // Check passes SQL_NO_DATA through, and that value marks the end of the rows; a failed fetch
    // throws.
    while (statement.Check(SQLFetch(statement.Get())) != SQL_NO_DATA) {
        std::vector<Variant> row;
        row.reserve(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            row.push_back(
                ReadField(statement, static_cast<SQLUSMALLINT>(i + 1), columns[i].sqlType));
        }
        rows.push_back(std::move(row));
    }
    return std::make_unique<Recordset>(std::move(columns), std::move(rows));
}

}  // namespace tresk::platform::odbc
