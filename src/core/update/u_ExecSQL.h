// The database patch action: the statements of a downloaded patch script run one by one,
// each on its own connection, against the suite's file or server database.
#pragma once

#include <cstdint>
#include <string>

namespace tresk {

class TSessionState;
class TFileItem;

// What ProcessQuery did with one statement.
constexpr uint8_t kQueryExecuted = 0;
constexpr uint8_t kQueryFailed = 1;
// An empty statement, or a failure that means the change is already in place.
constexpr uint8_t kQueryNotExecuted = 2;

// Runs the script at scriptPath (the entry's download copy) and deletes it, whichever way
// it ends. The state's data folder locker must exist: a file database is compacted in its
// "database" subfolder first. Sets aItem's FileStatus to fsOk when every query section ran
// and to fsError when a statement failed (the others still run); raises a plain Exception
// when the script is missing or malformed, or the database is in use.
void DoExecSQL(TSessionState& state, TFileItem& aItem, const std::string& scriptPath);

// One statement on a connection of its own; never raises. aIndex counts from 0.
uint8_t ProcessQuery(TSessionState& state, int aIndex, const std::string& aDescription,
                     const std::string& aDatabase, const std::string& aQuery);

}  // namespace tresk
