#include "platform/odbc/OdbcHandle.h"

namespace tresk::platform::odbc {

OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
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

SQLRETURN OdbcHandle::Check(SQLRETURN rc) const {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return rc;
    throw EOdbcError(Diagnostics());
}

std::vector<OdbcDiagnostic> OdbcHandle::Diagnostics() const {
    std::vector<OdbcDiagnostic> records;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc =
            SQLGetDiagRec(type_, handle_, i, state, &native, message, sizeof message, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        records.push_back({reinterpret_cast<const char*>(state), static_cast<int32_t>(native),
                           reinterpret_cast<const char*>(message)});
    }
    return records;
}

}  // namespace tresk::platform::odbc
