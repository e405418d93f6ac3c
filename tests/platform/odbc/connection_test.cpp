/*
 * Opens a SQLite file through a Jet provider string and checks statement results, typed fields,
 * driver diagnostics and exclusive locking. Before each test, the fixture sets up the ODBC sandbox
 * and creates kantoor.mdb with a two-row table t.
 */
#include "platform/odbc/Connection.h"

#include <gtest/gtest.h>

#include "core/common/u_Utility.h"
#include "platform/odbc/FileDatabase.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

namespace tresk::platform::odbc {
namespace {

using test::TempDir;

// Gives a Windows-style path, so the test shows that Open turns it back into the slash form.
std::string Backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// SQLite reports an expression's type as text or as an integer, depending on the driver.
int64_t VariantCount(const Variant& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) return *i;
    // The count may come back as text, which is then parsed as a 64-bit integer.
    return std::stoll(std::get<std::string>(value));
}

std::string Jet(const std::string& path) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path;
}

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::OdbcSandbox::Instance();
        test::CreateSqliteDatabase(
            file, {"CREATE TABLE t (id INTEGER, amount DOUBLE, name TEXT, flag BIT)",
                   "INSERT INTO t VALUES (1, 2.5, 'Café', 1)",
                   "INSERT INTO t VALUES (2, NULL, NULL, 0)"});
    }
    TempDir dir;
    // Relies on dir being declared above file.
    std::string file = dir.file("kantoor.mdb");
};

TEST_F(ConnectionTest, JetStringOpensTheFileAndRunsStatements) {
    Connection connection;
    connection.Open(Jet(Backslashed(file)));
    ASSERT_TRUE(connection.IsOpen());
    EXPECT_NE(connection.ExpandedConnectionString().find("Database=" + file), std::string::npos);

    // Execute returns the number of affected rows. The 9000-character value is read back whole
    // further down.
    EXPECT_EQ(
        connection.Execute("INSERT INTO t (id, name) VALUES (3, '" + std::string(9000, 'x') + "')"),
        1);
    // Rows 2 and 3 match, so 2.
    EXPECT_EQ(connection.Execute("UPDATE t SET flag = 1 WHERE id >= 2"), 2);
    EXPECT_EQ(connection.Execute("DELETE FROM t WHERE id = 99"), 0);
    // A statement that yields no rows gives no record set.
    EXPECT_EQ(connection.Query("CREATE TABLE u (a INTEGER)"), nullptr);

    auto rs = connection.Query("SELECT id, amount, name AS Naam, flag FROM t ORDER BY id");
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->RecordCount(), 3u);
    // Field names, aliases included, are matched without case. INTEGER, DOUBLE, TEXT and BIT
    // arrive as int64_t, double, string and bool.
    EXPECT_EQ(std::get<int64_t>(rs->Field("ID")), 1);
    EXPECT_DOUBLE_EQ(std::get<double>(rs->Field("amount")), 2.5);
    EXPECT_EQ(std::get<std::string>(rs->Field("naam")), "Café");
    EXPECT_TRUE(std::get<bool>(rs->Field("flag")));
    rs->MoveNext();
    EXPECT_TRUE(IsNull(rs->Field("amount")));
    EXPECT_TRUE(IsNull(rs->Field("Naam")));
    rs->MoveNext();
    EXPECT_EQ(std::get<std::string>(rs->Field("Naam")), std::string(9000, 'x'));
    // An unknown field, a read past the last row and a closed connection all raise EOdbcError.
    EXPECT_THROW(rs->Field("nothing"), EOdbcError);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_THROW(rs->Field("id"), EOdbcError);

    connection.Close();
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_THROW(connection.Execute("SELECT 1"), EOdbcError);
}

TEST_F(ConnectionTest, AMissingFileIsNotCreated) {
    Connection connection;
    const std::string missing = dir.file("missing.mdb");
    EXPECT_THROW(connection.Open(Jet(missing)), EOdbcError);
    EXPECT_FALSE(connection.IsOpen());
    // The translated NoCreat=1 keeps the file from being made.
    EXPECT_FALSE(FileExists(missing));
}

TEST_F(ConnectionTest, FailuresCarryTheDriversDiagnostics) {
    Connection connection;
    // A quoted data source opens the same file.
    connection.Open(Jet("\"" + file + "\""));
    try {
        connection.Execute("UPDATE missing_table SET a = 1");
        FAIL() << "no error";
    } catch (const EOdbcError& e) {
        ASSERT_FALSE(e.Diagnostics().empty());
        EXPECT_EQ(e.Diagnostics()[0].sqlState.size(), 5u);
        EXPECT_NE(e.Diagnostics()[0].nativeCode, 0);
        EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos) << e.what();
        EXPECT_EQ(e.ClassName(), "EOdbcError");
        // A missing table is not a busy error, and the connection remains usable afterwards.
        EXPECT_FALSE(IsBusyError(e));
    }
    EXPECT_EQ(connection.Execute("UPDATE t SET id = id"), 2);  // still usable
}

TEST_F(ConnectionTest, ExclusiveOpenKeepsOtherConnectionsOutUntilClosed) {
    Connection exclusive;
    exclusive.Open("Provider=Microsoft.Jet.OLEDB.4.0;Exclusive=1;Data Source=" + file);
    Connection other;
    // Set before Open, so the blocked read fails after a short lock wait.
    other.SetLockTimeout(1);
    other.Open(Jet(file));
    try {
        other.Query("SELECT count(*) FROM t");
        FAIL() << "read through an exclusive lock";
    } catch (const EOdbcError& e) {
        EXPECT_TRUE(IsBusyError(e)) << e.what();
    }
    exclusive.Close();
    // Once the exclusive connection closes, the same connection can read both rows.
    auto rs = other.Query("SELECT count(*) AS n FROM t");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(VariantCount(rs->Field("n")), 2);
}

}  // namespace
}  // namespace tresk::platform::odbc
