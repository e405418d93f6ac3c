/*
 * Owns one ODBC handle. Allocation throws when it fails, Reset frees the handle once and nulls it,
 * and Check turns a failed return code into an EOdbcError built from the diagnostic records that
 * Diagnostics reads from the handle.
 */
#include "platform/odbc/OdbcHandle.h"

#include <type_traits>

#include "platform/odbc/OdbcApi.h"

namespace tresk::platform::odbc {

// The header spells these types without the ODBC headers, so these asserts stop the build if those
// spellings drift from the real ones, including the default type_ of 1.
static_assert(std::is_same_v<OdbcHandle::Handle, SQLHANDLE>);
static_assert(std::is_same_v<short, SQLSMALLINT> && std::is_same_v<short, SQLRETURN>);
static_assert(SQL_HANDLE_ENV == 1);

OdbcHandle::OdbcHandle(short type, Handle parent) : type_(type) {
    SQLRETURN rc = SQLAllocHandle(type, parent, &handle_);
    if (!SQL_SUCCEEDED(rc)) {
        handle_ = SQL_NULL_HANDLE;
        throw EOdbcError("Cannot allocate an ODBC handle");
    }
}

OdbcHandle& OdbcHandle::operator=(OdbcHandle&& other) noexcept {
    if (this != &other) {
        // Frees this handle before taking the other's; the other is left null, so its destructor
        // frees nothing.
        Reset();
        type_ = other.type_;
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void OdbcHandle::Reset() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
    handle_ = SQL_NULL_HANDLE;
}

short OdbcHandle::Check(short rc) const {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return rc;
    throw EOdbcError(Diagnostics());
}

std::vector<OdbcDiagnostic> OdbcHandle::Diagnostics() const {
    std::vector<OdbcDiagnostic> records;
    // Records are numbered from 1, and reading stops at the first number that has no record.
    for (SQLSMALLINT i = 1;; ++i) {
        std::optional<OdbcDiagnostic> record = DiagnosticRecord(type_, handle_, i);
        if (!record) break;
        records.push_back(std::move(*record));
    }
    return records;
}

}  // namespace tresk::platform::odbc
