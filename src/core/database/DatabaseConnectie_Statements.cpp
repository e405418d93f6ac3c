// Statements on an open controller: with or without records, the database version, and
// reading single fields of a record.
#include <cmath>
#include <exception>

#include "core/common/Format.h"
#include "core/database/DatabaseConnectie.h"
#include "platform/QuotedValue.h"
#include "platform/Text.h"
#include "platform/odbc/ConnectionString.h"

namespace tresk {

namespace {

// The statement's first word decides whether it returns records: "SELECT" followed by a
// space; a statement without a space has no first word at all.
std::string FirstWord(const std::string& aSQL) {
    // Only a space ends the first word: "  select * from t" gives "SELECT", while "SELECT\n* FROM
    // t" has no space before the newline, so its first word is "SELECT\n*" and it is treated as a
    // statement without records.
    const std::string trimmed = platform::Trim(aSQL);
    const size_t space = trimmed.find(' ');
    if (space == std::string::npos) return {};
    return platform::UpperCase(trimmed.substr(0, space));
}

}  // namespace

// Passes the driver's text to HideSecret together with the PWD value of this controller's
// connection string.
std::string TControllerDB::DriverMessage(const std::exception& e) const {
    return platform::odbc::HideSecret(
        e.what(), platform::odbc::ConnectionStringValue(FConnectionString, "PWD"));
}

std::vector<platform::odbc::OdbcDiagnostic> TControllerDB::DriverDiagnostics(
    const std::exception& e) const {
    // Only an EOdbcError carries diagnostic records; any other exception gives an empty list.
    const auto* odbc = dynamic_cast<const platform::odbc::EOdbcError*>(&e);
    if (!odbc) return {};
    const std::string secret = platform::odbc::ConnectionStringValue(FConnectionString, "PWD");
    std::vector<platform::odbc::OdbcDiagnostic> records = odbc->Diagnostics();
    // Each record's message gets the same HideSecret treatment as DriverMessage.
    for (auto& record : records)
        record.message = platform::odbc::HideSecret(record.message, secret);
    return records;
}

// Always throws, so callers use it as the end of their error path; the message holds the quoted
// statement and the driver text, and the diagnostics travel along.
void TControllerDB::RaiseStatementError(const std::string& aSQL, const std::exception& e) const {
    throw EOmnarDBError("Deze sql-query kan niet worden uitgevoerd: \r\n\"" +
                            platform::QuotedValue(aSQL) +
                            "\"\r\nSysteemmelding: " + DriverMessage(e),
                        DriverDiagnostics(e));
}

int32_t TControllerDB::ExecSQL(const std::string& aSQL) {
    try {
        // A closed connection is raised as a driver error here, so it reaches RaiseStatementError
        // like a failed statement.
        if (!FConnection)
            throw platform::odbc::EOdbcError("Operation is not allowed when the object is closed");
        return static_cast<int32_t>(FConnection->Execute(aSQL));
    } catch (const std::exception& e) {
        // RaiseStatementError always throws, so control never leaves this function without a
        // value.
        RaiseStatementError(aSQL, e);
    }
}

void TControllerDB::Select(const std::string& aSQL, bool /*aUseCache*/,
                           std::unique_ptr<TRecordset>& aRecordset) {
    // Not connected: aRecordset is left as it was, and no error is raised.
    if (!Connected()) return;
    try {
        // The query cache is switched off: every statement goes to the database.
        if (FirstWord(aSQL) == "SELECT") {
            aRecordset = FConnection->Query(aSQL);
        } else {
            // A non-SELECT statement, for example "WITH x AS (...) SELECT ...", runs through
            // Execute and leaves the caller without a recordset.
            FConnection->Execute(aSQL);
            aRecordset.reset();
        }
    } catch (const std::exception& e) {
        // Cleared before raising, so the caller never keeps a recordset from an earlier call.
        aRecordset.reset();
        RaiseStatementError(aSQL, e);
    }
}

void TControllerDB::CloseQuery(std::unique_ptr<TRecordset>& aRecordset) {
    // Closes the recordset but keeps the object; an empty pointer is ignored.
    if (aRecordset) aRecordset->Close();
}

void TControllerDB::ReadVersion() {
    bool failed = false;
    try {
        if (!FConnection)
            throw platform::odbc::EOdbcError("Operation is not allowed when the object is closed");
        std::unique_ptr<TRecordset> recordset = FConnection->Query("Select * from Version");
        // An empty Version table counts as a failed read, not as a driver error.
        if (!recordset || recordset->Eof()) {
            failed = true;
        } else {
            TVariant value;
            // With aNullIsError set, a null Versie sets failed, so the VersieString read that
            // follows is skipped. FVersion becomes 0 and FVersionString "0" before the throw
            // below.
            ReadFieldValue(varInteger, *recordset, "Versie", value, failed, true);
            FVersion = VariantToInteger(value);
            ReadFieldValue(varString, *recordset, "VersieString", value, failed, true);
            FVersionString = VariantToText(value);
        }
        if (recordset) recordset->Close();
    } catch (...) {
        // If the read had already failed, the version error replaces the exception; otherwise the
        // exception itself propagates.
        if (failed) throw EOmnarDBError("Databaseversie laat zich niet lezen.");
        throw;
    }
    if (failed) throw EOmnarDBError("Databaseversie laat zich niet lezen.");
}

void ReadFieldValue(int aVarType, const TRecordset& aRecordset, const std::string& aFieldName,
                    TVariant& aValue, bool& aFailed, bool aNullIsError) {
    // Once a read has failed, later calls leave aValue untouched, so a series of reads stops at
    // the first null.
    if (aFailed) return;
    aValue = aRecordset.Field(aFieldName);
    if (!platform::odbc::IsNull(aValue)) return;
    if (aNullIsError) {
        aValue = int64_t{0};
        aFailed = true;
        return;
    }
    // A null that is allowed becomes the type's empty value: "" for the string kinds, false for
    // boolean, 0 for every other kind.
    switch (aVarType) {
        case varOleStr:
        case varUString:
        case varString:
            aValue = std::string();
            break;
        case varBoolean:
            aValue = false;
            break;
        default:
            aValue = int64_t{0};
    }
}

int32_t VariantToInteger(const TVariant& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<int32_t>(*i);
    // nearbyint follows the current rounding mode; under the default mode 2.5 gives 2 and 3.5
    // gives 4.
    if (const auto* d = std::get_if<double>(&value))
        return static_cast<int32_t>(std::nearbyint(*d));
    // True converts to -1, not 1.
    if (const auto* b = std::get_if<bool>(&value)) return *b ? -1 : 0;
    if (const auto* s = std::get_if<std::string>(&value)) {
        int32_t result = 0;
        // The text is trimmed first: " 42 " gives 42, while "4x" raises EConvertError.
        if (platform::TryStrToInt(platform::Trim(*s), result)) return result;
        throw EConvertError("Could not convert variant of type (String) into type (Integer)");
    }
    throw EConvertError("Could not convert variant of type (Null) into type (Integer)");
}

std::string VariantToText(const TVariant& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
    // As the system writes a number as text: 15 significant digits, the locale's separator.
    if (const auto* d = std::get_if<double>(&value)) return Format("%.15g", *d);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    throw EConvertError("Could not convert variant of type (Null) into type (String)");
}

}  // namespace tresk
