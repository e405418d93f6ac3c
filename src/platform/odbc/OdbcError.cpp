#include "platform/odbc/OdbcError.h"

namespace tresk::platform::odbc {

namespace {

// The driver manager and the driver each add a record; the user reads them in order.
std::string JoinMessages(const std::vector<OdbcDiagnostic>& diagnostics) {
    std::string text;
    for (const auto& d : diagnostics) {
        if (!text.empty()) text += "\n";
        text += d.message;
    }
    return text.empty() ? "Unknown ODBC error" : text;
}

}  // namespace

EOdbcError::EOdbcError(std::vector<OdbcDiagnostic> diagnostics)
    : Exception(JoinMessages(diagnostics), "EOdbcError"), diagnostics_(std::move(diagnostics)) {}

bool EOdbcError::HasNativeCode(int32_t code) const {
    for (const auto& d : diagnostics_) {
        if (d.nativeCode == code) return true;
    }
    return false;
}

bool EOdbcError::HasSqlState(const std::string& state) const {
    for (const auto& d : diagnostics_) {
        if (d.sqlState == state) return true;
    }
    return false;
}

}  // namespace tresk::platform::odbc
