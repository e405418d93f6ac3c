// Owning wrappers for the ODBC handles: each handle is freed exactly once, and a failed
// call turns the handle's diagnostic records into an EOdbcError.
#pragma once

#include <utility>

#include "platform/odbc/OdbcError.h"

namespace tresk::platform::odbc {

// The handle and return types are spelled as the ODBC headers define them (SQLHANDLE,
// SQLSMALLINT, SQLRETURN), so that those headers, which bring windows.h along on Windows,
// stay out of every header that includes this one.
class OdbcHandle {
public:
    using Handle = void*;
    OdbcHandle() = default;
    // Allocates a handle of the type under its parent (SQL_NULL_HANDLE for an environment).
    OdbcHandle(short type, Handle parent);
    ~OdbcHandle() { Reset(); }
    OdbcHandle(OdbcHandle&& other) noexcept
        : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}
    OdbcHandle& operator=(OdbcHandle&& other) noexcept;
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    Handle Get() const { return handle_; }
    short Type() const { return type_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset();

    // Raises EOdbcError with this handle's diagnostics when rc is not a success.
    // SQL_NO_DATA counts as success: a statement that touched no rows did not fail.
    short Check(short rc) const;
    std::vector<OdbcDiagnostic> Diagnostics() const;

private:
    short type_ = 1;  // SQL_HANDLE_ENV
    Handle handle_ = nullptr;
};

}  // namespace tresk::platform::odbc
