// Owning wrappers for the ODBC handles: each handle is freed exactly once, and a failed
// call turns the handle's diagnostic records into an EOdbcError.
#pragma once

#include <utility>

#include "platform/odbc/OdbcApi.h"
#include "platform/odbc/OdbcError.h"

namespace tresk::platform::odbc {

class OdbcHandle {
public:
    OdbcHandle() = default;
    // Allocates a handle of the type under its parent (SQL_NULL_HANDLE for an environment).
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    ~OdbcHandle() { Reset(); }
    OdbcHandle(OdbcHandle&& other) noexcept
        : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}
    OdbcHandle& operator=(OdbcHandle&& other) noexcept;
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    SQLHANDLE Get() const { return handle_; }
    SQLSMALLINT Type() const { return type_; }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
    void Reset();

    // Raises EOdbcError with this handle's diagnostics when rc is not a success.
    // SQL_NO_DATA counts as success: a statement that touched no rows did not fail.
    SQLRETURN Check(SQLRETURN rc) const;
    std::vector<OdbcDiagnostic> Diagnostics() const;

private:
    SQLSMALLINT type_ = SQL_HANDLE_ENV;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

}  // namespace tresk::platform::odbc
