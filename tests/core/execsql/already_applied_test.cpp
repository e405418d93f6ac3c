#include "core/update/AlreadyApplied.h"

#include <gtest/gtest.h>

#include "core/database/DatabaseConnectie.h"

namespace tresk {
namespace {

using platform::odbc::EOdbcError;
using platform::odbc::OdbcDiagnostic;

// The records of drivers the tests cannot run against: SQL Server through FreeTDS (codes
// and texts as that server reports them) and the engine that words its failures in Dutch.
TEST(AlreadyAppliedTest, DriverRecordsOfOtherServers) {
    struct Case {
        OdbcDiagnostic record;
        bool applied;
    } cases[] = {
        {{"42S01", 2714, "There is already an object named 'klant' in the database."}, true},
        {{"42S11", 1913,
          "The operation failed because an index or statistics with name "
          "'ix_naam' already exists on table 'klant'."},
         true},
        {{"42S21", 2705,
          "Column names in each table must be unique. Column name 'plaats' in "
          "table 'klant' is specified more than once."},
         true},
        {{"23000", 2627,
          "Violation of PRIMARY KEY constraint 'PK_klant'. Cannot insert "
          "duplicate key in object 'dbo.klant'."},
         true},
        {{"23000", 2601,
          "Cannot insert duplicate key row in object 'dbo.klant' with unique "
          "index 'ix_naam'."},
         true},
        // The same class for changes that did not happen.
        {{"23000", 515,
          "Cannot insert the value NULL into column 'naam', table 'dbo.klant'; "
          "column does not allow nulls. INSERT fails."},
         false},
        {{"23000", 547,
          "The INSERT statement conflicted with the FOREIGN KEY constraint "
          "'FK_order_klant'. The conflict occurred in database 'zeduvurodad'."},
         false},
        {{"42S02", 208, "Invalid object name 'klant'."}, false},
        {{"S1000", -1508, "Veld 'plaats' bestaat al in de tabel 'klant'."}, true},
        {{"S1000", -1605,
          "De wijzigingen die u hebt aangevraagd voor de tabel zijn niet "
          "aangebracht omdat zij dubbele waarden zouden opleveren in de index."},
         true},
        {{"S1000", -1053, "Kan tabel 'klant' niet vinden."}, false},
        // Words count where the driver names every failure HY000, and nowhere else.
        {{"HY000", 1, "[SQLite]table klant already exists (1)"}, true},
        {{"HY000", 19, "[SQLite]NOT NULL constraint failed: klant.naam (19)"}, false},
        {{"23502", 1,
          "ERROR: null value in column \"naam\" violates not-null constraint\n"
          "DETAIL: Failing row contains (3, null, already exists)."},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeansAlreadyApplied(c.record), c.applied) << c.record.message;
    }
}

TEST(AlreadyAppliedTest, OnlyTheDriversRecordsCount) {
    const OdbcDiagnostic exists{"42S01", 2714, "There is already an object named 'klant'."};
    const OdbcDiagnostic other{"HY000", 0, "[unixODBC]General error"};
    EXPECT_TRUE(MeansAlreadyApplied(EOmnarDBError("Deze sql-query ...", {other, exists})));
    EXPECT_TRUE(MeansAlreadyApplied(EOdbcError({exists})));
    EXPECT_FALSE(MeansAlreadyApplied(EOmnarDBError("Deze sql-query ...", {other})));
    // A message without records says nothing about the database, whatever its words.
    EXPECT_FALSE(MeansAlreadyApplied(EOmnarDBError("table klant already exists")));
    EXPECT_FALSE(MeansAlreadyApplied(Exception("veld bestaat al in de tabel klant")));
}

}  // namespace
}  // namespace tresk
