#include "core/update/AlreadyApplied.h"

#include <algorithm>
#include <string_view>

#include "core/database/DatabaseConnectie.h"

namespace tresk {

namespace {

using platform::odbc::OdbcDiagnostic;

// ODBC's "table, index, column already exists" and PostgreSQL's duplicate column, relation
// and object and its unique violation.
constexpr std::string_view kAlreadyThereStates[] = {"42S01", "42S11", "42S21", "42701",
                                                    "42P07", "42710", "23505"};
// 23000 also stands for NOT NULL, foreign key and check violations, which mean the change
// did not happen; only SQL Server's two duplicate-key errors mean it is there already.
constexpr int32_t kDuplicateKeyErrors[] = {2601, 2627};
// The Dutch wording of one engine for an object that exists and for duplicate values.
constexpr std::string_view kEnginePhrases[] = {
    "bestaat al in de tabel", "aangebracht omdat zij dubbele waarden zouden opleveren"};
// SQLite's wording. Only a driver that files every failure under the general HY000 is
// judged by its words: others may quote the failing row's values in theirs.
constexpr std::string_view kGeneralErrorPhrases[] = {"duplicate column name", "already exists",
                                                     "UNIQUE constraint failed"};

template <typename Range>
bool ContainsAny(const std::string& text, const Range& phrases) {
    return std::any_of(std::begin(phrases), std::end(phrases),
                       [&](std::string_view p) { return text.find(p) != std::string::npos; });
}

template <typename Range, typename T>
bool IsOneOf(const T& value, const Range& values) {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

}  // namespace

bool MeansAlreadyApplied(const OdbcDiagnostic& record) {
    if (IsOneOf(std::string_view(record.sqlState), kAlreadyThereStates)) return true;
    if (record.sqlState == "23000" && IsOneOf(record.nativeCode, kDuplicateKeyErrors)) return true;
    if (ContainsAny(record.message, kEnginePhrases)) return true;
    return record.sqlState == "HY000" && ContainsAny(record.message, kGeneralErrorPhrases);
}

bool MeansAlreadyApplied(const std::exception& e) {
    const std::vector<OdbcDiagnostic>* records = nullptr;
    if (const auto* db = dynamic_cast<const EOmnarDBError*>(&e)) {
        records = &db->Diagnostics();
    } else if (const auto* odbc = dynamic_cast<const platform::odbc::EOdbcError*>(&e)) {
        records = &odbc->Diagnostics();
    }
    if (!records) return false;
    return std::any_of(records->begin(), records->end(),
                       [](const OdbcDiagnostic& r) { return MeansAlreadyApplied(r); });
}

}  // namespace tresk
