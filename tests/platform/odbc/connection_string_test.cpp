/*
 * Tests the connection-string helpers: key lookup, password masking, and translating the suite's
 * ADO strings into ODBC open plans for a file database or a DSN.
 */
#include "platform/odbc/ConnectionString.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/odbc/AdoConnectionString.h"
#include "platform/odbc/OdbcError.h"

namespace tresk::platform::odbc {
namespace {

TEST(ConnectionStringTest, ReadsKeysWithoutRegardToCaseAndValuesInQuotesOrBraces) {
    // Keys are trimmed and matched without case. Quotes and braces protect semicolons, and a
    // doubled closing brace inside braces stands for one brace, so "{a;b}}c}" reads as "a;b}c".
    const std::string text =
        "Provider=Microsoft.Jet.OLEDB.4.0; data source = \"C:\\A;B\\x.mdb\" "
        ";Ext={a;b}}c};Empty=;Bare";
    EXPECT_EQ(ConnectionStringValue(text, "Data Source"), "C:\\A;B\\x.mdb");
    EXPECT_EQ(ConnectionStringValue(text, "PROVIDER"), "Microsoft.Jet.OLEDB.4.0");
    EXPECT_EQ(ConnectionStringValue(text, "ext"), "a;b}c");
    // A key with "=" and nothing after it counts as present; a bare word without "=" does not.
    EXPECT_TRUE(HasConnectionStringKey(text, "Empty"));
    EXPECT_FALSE(HasConnectionStringKey(text, "Bare"));
    EXPECT_EQ(ConnectionStringValue(text, "missing"), "");
}

TEST(ConnectionStringTest, MaskPasswordHidesEveryPasswordAndKeepsTheRest) {
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"Provider=MSDASQL.1;Persist Security Info=False;UID=jan;PWD=s3cr;et;Data Source=kantoor",
         "Provider=MSDASQL.1;Persist Security Info=False;UID=jan;PWD=***;et;Data Source=kantoor"},
        {"DSN=x;pwd={a;b};Password=\"q\";UID=u", "DSN=x;pwd=***;Password=***;UID=u"},
        {"PWD=last", "PWD=***"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/k.mdb",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/k.mdb"},
    };
    // Only the value up to the first unquoted semicolon is masked, so "PWD=s3cr;et" becomes
    // "PWD=***;et". PWD and Password are both masked in any case, and a quoted or braced value is
    // replaced whole.
    for (const auto& c : cases) EXPECT_EQ(MaskPassword(c.text), c.masked) << c.text;
    EXPECT_EQ(HideSecret("login for geheim failed: geheim", "geheim"), "login for *** failed: ***");
    EXPECT_EQ(HideSecret("unchanged", ""), "unchanged");
}

TEST(ConnectionStringTest, TranslatesTheSuitesAdoStringsIntoOdbc) {
    // The file database driver name comes from this environment variable.
    setenv("TRESK_FILE_DB_DRIVER", "SQLite3", 1);
    OdbcOpenPlan jet = TranslateAdoConnectionString(
        "Provider=Microsoft.Jet.OLEDB.4.0;Exclusive=1;Data "
        "Source=D:\\Suite\\Data\\database\\kantoor.mdb",
        250);
    EXPECT_TRUE(jet.fileDatabase);
    EXPECT_TRUE(jet.exclusive);
    EXPECT_EQ(ConnectionStringValue(jet.connectString, "Driver"), "SQLite3");
    // Backslashes in the data source become slashes.
    EXPECT_EQ(ConnectionStringValue(jet.connectString, "Database"),
              "D:/Suite/Data/database/kantoor.mdb");
    // NoCreat=1 keeps a missing file from being created.
    EXPECT_EQ(ConnectionStringValue(jet.connectString, "NoCreat"), "1");
    EXPECT_EQ(ConnectionStringValue(jet.connectString, "Timeout"), "250");

    OdbcOpenPlan quoted = TranslateAdoConnectionString(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/a;b/x.mdb\"", 0);
    EXPECT_FALSE(quoted.exclusive);
    EXPECT_EQ(ConnectionStringValue(quoted.connectString, "Database"), "/a;b/x.mdb");
    EXPECT_EQ(ConnectionStringValue(quoted.connectString, "Timeout"), "1");  // 0 would wait forever

    // The DSN form keeps UID and PWD but drops Persist Security Info.
    EXPECT_EQ(
        TranslateAdoConnectionString(
            "Provider=MSDASQL.1;Persist Security Info=False;UID=jan;PWD=p;Data Source=TESTkantoor",
            1)
            .connectString,
        "DSN=TESTkantoor;UID=jan;PWD=p");
    EXPECT_EQ(TranslateAdoConnectionString(
                  "Provider=MSDASQL.1;Persist Security Info=False;Data Source=kantoor", 1)
                  .connectString,
              "DSN=kantoor");
    // Providers other than these two are refused with EOdbcError.
    EXPECT_THROW(TranslateAdoConnectionString("Provider=SQLOLEDB;Data Source=x", 1), EOdbcError);
    unsetenv("TRESK_FILE_DB_DRIVER");
}

}  // namespace
}  // namespace tresk::platform::odbc
