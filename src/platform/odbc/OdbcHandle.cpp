#include "platform/odbc/OdbcHandle.h"

#include <iterator>
#include <type_traits>

#include "platform/odbc/OdbcApi.h"

namespace tresk::platform::odbc {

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
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(type_, handle_, i, state, &native, message,
                                      static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (!SQL_SUCCEEDED(rc)) break;
        records.push_back({FromSqlText(state), static_cast<int32_t>(native), FromSqlText(message)});
    }
    return records;
}

}  // namespace tresk::platform::odbc
