// Failures of the ODBC layer: the driver's diagnostic records (SQLSTATE, native code,
// message) travel in the exception, so callers can tell a busy database from a bad query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace tresk::platform::odbc {

struct OdbcDiagnostic {
    std::string sqlState;
    int32_t nativeCode = 0;
    std::string message;
};

class EOdbcError : public Exception {
public:
    explicit EOdbcError(const std::string& message, std::vector<OdbcDiagnostic> diagnostics = {})
        : Exception(message, "EOdbcError"), diagnostics_(std::move(diagnostics)) {}
    explicit EOdbcError(std::vector<OdbcDiagnostic> diagnostics);

    const std::vector<OdbcDiagnostic>& Diagnostics() const { return diagnostics_; }
    bool HasNativeCode(int32_t code) const;
    bool HasSqlState(const std::string& state) const;

private:
    std::vector<OdbcDiagnostic> diagnostics_;
};

}  // namespace tresk::platform::odbc
