/*
 * These tests open server databases through TControllerDB against one PostgreSQL server that is
 * shared by the whole suite. Each case gets its data sources from SetUp. Its credentials come from
 * the local-machine registry through UseCredentials, or from holvarde.ini. Any text a person could
 * read, such as display connection strings, exception text and diagnostic messages, is appended to
 * shownTexts. TearDown then checks that none of the three passwords appears there or in
 * Everything(). The server and its extra role must exist before any SetUp writes data sources, and
 * credentials must be written before a TControllerDB is constructed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DatabaseFixture.h"
#include "core/common/u_CacheLog.h"
#include "core/database/DatabaseConnectie.h"
#include "support/PostgresServer.h"

namespace tresk {
namespace {

using test::PostgresServer;
using test::RegDword;
using test::RegString;

// The suite's built-in login, present on the server so that holvarde.ini can be tried.
const char* const kBuiltInPassword = "Tpw9kMz";

class ServerTest : public test::DatabaseFixture {
protected:
    // One server for the cases of this suite, started only when one of them runs.
    static void SetUpTestSuite() {
        // Created once for the suite, so tables made by one case may still exist in the next.
        server_ = std::make_unique<PostgresServer>();
        // The role is created only on the maintenance database. The holvarde.ini case logs in with
        // it, not with PostgresServer::kUser.
        server_->Sql("postgres",
                     std::string("CREATE ROLE rembit LOGIN PASSWORD '") + kBuiltInPassword + "'");
    }
    // Resetting the pointer destroys the server after the suite's last case.
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        DatabaseFixture::SetUp();
        // The third data source maps the name TESTarchief onto the archief database, and it is the
        // only one with the flag set. The last case opens it without any registry credentials.
        WriteDataSources(server_->DataSource("zeduvurodad", "zeduvurodad", false) +
                         server_->DataSource("archief", "archief", false) +
                         server_->DataSource("TESTarchief", "archief", true));
    }

    void TearDown() override {
        // Nothing a person can read may hold a password.
        const std::string everything = Everything() + shownTexts;
        // These are the server's password, the built-in one and the wrong one used by the failure
        // cases, so a leak of any of them fails the case that caused it.
        for (const char* secret : {PostgresServer::kPassword, kBuiltInPassword, "Wrong-Pw-5"}) {
            EXPECT_EQ(everything.find(secret), std::string::npos) << secret << " in:\n"
                                                                  << everything;
        }
        DatabaseFixture::TearDown();
    }

    // This writes one credential set, number 01, and marks it active. Every write replaces the
    // password that earlier cases or earlier calls used.
    void UseCredentials(const std::string& password) const {
        WriteLocalMachine(RegDword("Active01", 1) + RegString("UID01", PostgresServer::kUser) +
                          RegString("PWD01", password));
    }

    static std::unique_ptr<PostgresServer> server_;
    // Each case appends the texts it shows, so TearDown can scan them together with the fixture's
    // output.
    std::string shownTexts;
};

std::unique_ptr<PostgresServer> ServerTest::server_;

TEST_F(ServerTest, ServerDatabaseOpensWithTheActiveCredentialSet) {
    // Registry credentials plus the data source named zeduvurodad are what make the kind
    // dkSQLServer. The password shows only as "***".
    UseCredentials(PostgresServer::kPassword);
    TControllerDB db("zeduvurodad", false, "");
    EXPECT_EQ(db.DatabaseKind(), TDatabaseKind::dkSQLServer);
    shownTexts += db.DisplayConnectionString();
    EXPECT_EQ(db.DisplayConnectionString(),
              std::string("Provider=MSDASQL.1;Persist Security Info=False;UID=") +
                  PostgresServer::kUser + ";PWD=***;Data Source=zeduvurodad");

    // The table survives between cases on the shared server, so it is created only if absent and
    // then emptied before the counts are checked.
    db.ExecSQL("CREATE TABLE IF NOT EXISTS klant (id INTEGER, naam VARCHAR(40))");
    db.ExecSQL("DELETE FROM klant");
    // ExecSQL returns the affected row count: one multi-row INSERT gives 2.
    EXPECT_EQ(db.ExecSQL("INSERT INTO klant VALUES (1, 'Café de Zon'), (2, NULL)"), 2);
    std::unique_ptr<TRecordset> rs;
    db.Select("SELECT id, naam FROM klant ORDER BY id", false, rs);
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->RecordCount(), 2u);
    // The column is asked for as "ID" while it was created as id, so field lookup here does not
    // depend on letter case.
    EXPECT_EQ(VariantToInteger(rs->Field("ID")), 1);
    EXPECT_EQ(std::get<std::string>(rs->Field("naam")), "Café de Zon");
    rs->MoveNext();
    EXPECT_TRUE(platform::odbc::IsNull(rs->Field("naam")));

    // IsMSSQLDatabase decides from the name alone, without opening a connection.
    EXPECT_TRUE(IsMSSQLDatabase("zeduvurodad"));
}

TEST_F(ServerTest, AServerDatabaseOfAnotherNameCountsAsAccess) {
    UseCredentials(PostgresServer::kPassword);
    TControllerDB db("archief", false, "");
    // The same server and credentials give dkAccess here, so the kind follows the data source
    // name, not the server it reaches.
    EXPECT_EQ(db.DatabaseKind(), TDatabaseKind::dkAccess);
}

TEST_F(ServerTest, WrongPasswordFailsWithoutShowingIt) {
    UseCredentials("Wrong-Pw-5");
    try {
        TControllerDB db("zeduvurodad", false, "");
        FAIL() << "opened with a wrong password";
    } catch (const EOmnarDBError& e) {
        shownTexts += e.what();
        const std::string shown =
            std::string("\"Provider=MSDASQL.1;Persist Security Info=False;UID=") +
            PostgresServer::kUser + ";PWD=***;Data Source=zeduvurodad\"";
        // The message quotes the masked connection string and puts a lone "\r" before the server's
        // own text.
        EXPECT_NE(std::string(e.what()).find("ConnectionString: " + shown + "\rSysteemmelding: "),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos)
            << e.what();
        // After the exception is logged, exactly one debug line must exist, and it must carry the
        // masked password.
        TCacheLog::LogException(e);  // as the patch action writes it to the session log
    }
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_NE(debugLines[0].find("PWD=***"), std::string::npos);
}

// Callers tell failures apart by the server's SQLSTATE, which the message does not hold.
TEST_F(ServerTest, FailuresCarryTheServersRecords) {
    UseCredentials(PostgresServer::kPassword);
    TControllerDB db("zeduvurodad", false, "");
    db.ExecSQL("CREATE TEMPORARY TABLE dubbel (a INTEGER)");
    try {
        // Creating the same temporary table twice in one session fails with PostgreSQL's
        // duplicate-table SQLSTATE 42P07.
        db.ExecSQL("CREATE TEMPORARY TABLE dubbel (a INTEGER)");
        FAIL() << "created a table twice";
    } catch (const EOmnarDBError& e) {
        ASSERT_FALSE(e.Diagnostics().empty());
        EXPECT_EQ(e.Diagnostics()[0].sqlState, "42P07");
        EXPECT_NE(e.Diagnostics()[0].message.find("\"dubbel\" already exists"), std::string::npos)
            << e.Diagnostics()[0].message;
    }

    UseCredentials("Wrong-Pw-5");
    try {
        TControllerDB refused("zeduvurodad", false, "");
        FAIL() << "opened with a wrong password";
    } catch (const EOmnarDBError& e) {
        ASSERT_FALSE(e.Diagnostics().empty());
        // Only the class "08" is checked, not the full code.
        EXPECT_EQ(e.Diagnostics()[0].sqlState.substr(0, 2), "08") << e.Diagnostics()[0].sqlState;
        // The server's records can hold more than the message. Adding them to shownTexts makes
        // TearDown prove they do not reveal the password.
        for (const auto& record : e.Diagnostics()) shownTexts += record.message;
    }
}

TEST_F(ServerTest, BuiltInCredentialsApplyWithHolvardeAndTheDataSourcesOwnWithout) {
    // No UseCredentials call comes before this. An empty holvarde.ini in programDir is what lets
    // the suite's built-in login be used.
    test::WriteFileBytes(programDir + "holvarde.ini", "");
    {
        TControllerDB db("zeduvurodad", false, "");
        EXPECT_EQ(db.DatabaseKind(), TDatabaseKind::dkSQLServer);
        shownTexts += db.DisplayConnectionString();
        EXPECT_NE(db.DisplayConnectionString().find("UID=rembit;PWD=***;"), std::string::npos);
    }
    std::filesystem::remove(programDir + "holvarde.ini");
    // Without that file and without registry credentials the connection has no password, so
    // construction throws.
    EXPECT_THROW(TControllerDB("zeduvurodad", false, ""), EOmnarDBError);  // no password at all

    // The prefix "TEST" selects the data source TESTarchief. Its display string holds no UID or
    // PWD, yet the session still works.
    TControllerDB own("archief", false, "TEST");
    EXPECT_EQ(own.DisplayConnectionString(),
              "Provider=MSDASQL.1;Persist Security Info=False;Data Source=TESTarchief");
    // A statement that touches no rows returns 0.
    EXPECT_EQ(own.ExecSQL("CREATE TEMPORARY TABLE x (a INTEGER)"), 0);
}

}  // namespace
}  // namespace tresk
