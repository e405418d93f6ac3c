// Which failures of a patch statement mean that its change is already in place (the
// object exists, the row would be a duplicate), told by the driver's SQLSTATE or words.
#pragma once

#include <exception>

#include "platform/odbc/OdbcError.h"

namespace tresk {

bool MeansAlreadyApplied(const platform::odbc::OdbcDiagnostic& record);
// True when one of the driver's records behind a database failure says so; a failure
// without driver records (not from the database) never does.
bool MeansAlreadyApplied(const std::exception& e);

}  // namespace tresk
