/*
 * Tests the patch action end to end through ExecSqlFixture: each test writes a patch script, calls
 * Run, and then checks the message that came back, the screen lines, the item's file status, the
 * table rows, the session log and the backups. EngineTest runs each case twice, once on the file
 * database and once on the server database. ExecSqlTest covers cases that need only the file kind.
 * Set-up order matters: the fixture makes the folders and the empty file database first, UseServer
 * then points the session at the server, and only after that are the tables created.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ExecSqlFixture.h"
#include "core/database/u_RepairMDB.h"
#include "platform/odbc/Connection.h"
#include "support/ForkedChild.h"

namespace tresk {
namespace {

namespace fs = std::filesystem;
using test::PostgresServer;

// Returned by Run when another process keeps the file database open and the compaction refuses it.
const char* const kStillInUse = "Database still in use!";
// Returned by Run when the sections stop early, after a server section with only Qry or after a
// missing section.
const char* const kNotAll = "Database kan niet aangepast worden!";

// The two kinds of database a script can name: a file database, compacted before the
// statements run, and a server database reached through its data source.
struct Engine {
    // Shown in the test names and by PrintTo.
    const char* name;
    // The name a script gives in its DB key, and also the name passed to Exec and Rows.
    const char* db;
    // Whether SetUp calls UseServer first.
    bool server;
};
// Lets gtest print a failing parameter by its name rather than by its raw bytes.
void PrintTo(const Engine& engine, std::ostream* os) {
    *os << engine.name;
}

class ExecSqlTest : public test::ExecSqlFixture {};

class EngineTest : public test::ExecSqlFixture, public ::testing::WithParamInterface<Engine> {
protected:
    // For the server kind, UseServer drops what earlier tests left owned there, so these CREATE
    // TABLE statements do not fail as already applied.
    void SetUp() override {
        ExecSqlFixture::SetUp();
        if (GetParam().server) UseServer();
        Exec(db, {"CREATE TABLE klant (id INTEGER PRIMARY KEY, naam VARCHAR(40))",
                  "CREATE TABLE m (v VARCHAR(10))"});
    }
    // Both members are read from the parameter when the fixture is constructed, so every test body
    // can use them directly.
    std::string db = GetParam().db;
    bool server = GetParam().server;
};

// The lambda names each instance after the kind, for example Kinds/EngineTest.X/file.
INSTANTIATE_TEST_SUITE_P(Kinds, EngineTest,
                         ::testing::Values(Engine{"file", "kantoor", false},
                                           Engine{"server", "zeduvurodad", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(EngineTest, RunsTheSectionsInOrderAndTheSameScriptAgainChangesNothing) {
    // Names in any case, a quoted value, and statements for both kinds in every section.
    const std::string script =
        "[INFO]\r\nAantal=2\r\nDB=" + db +
        "\r\n\r\n[query1]\r\ntekst=\"Kolom plaats\"\r\n"
        "qryaccess=ALTER TABLE klant ADD COLUMN plaats TEXT\r\n"
        "QRYMSSQL=ALTER TABLE klant ADD COLUMN plaats VARCHAR(40)\r\n\r\n"
        "[Query2]\r\nTekst=Eerste klant\r\n"
        "QryAccess=INSERT INTO klant (id, naam, plaats) VALUES (1, 'De Vries', 'Zwolle')\r\n"
        "QryMSSQL=INSERT INTO klant (id, naam, plaats) VALUES (1, 'De Vries', 'Zwolle')\r\n";
    // One header line, then a number line and a description line for each section, and finally an
    // empty line.
    std::vector<std::string> expected = {
        "  Er worden 2 database wijziging(en) voor " + db + " uitgevoerd",
        "Uitvoeren van database wijziging #1",
        "Omschrijving: Kolom plaats",
        "Uitvoeren van database wijziging #2",
        "Omschrijving: Eerste klant",
        ""};
    // For the file kind the compaction line comes right after the header, before any statement
    // runs.
    if (!server) expected.insert(expected.begin() + 1, "  kantoor is gecomprimeerd en hersteld");

    EXPECT_EQ(Run(script), "");
    EXPECT_EQ(Activity(), expected);
    EXPECT_EQ(item.FileStatus(), TFileStatus::fsOk);
    // The script is deleted once it has run.
    EXPECT_FALSE(fs::exists(scriptPath));
    EXPECT_EQ(Rows(db, "SELECT id, naam, plaats FROM klant"), "1|De Vries|Zwolle;");
    // The session log gets one header line per run.
    EXPECT_EQ(LogCount("Uitvoeren van 2 database patches voor " + db), 1u);
    EXPECT_EQ(LogCount("Fout in query"), 0u);
    if (!server) {
        // Compacted before the first statement: the day's backup has no new column.
        const auto backups = Backups();
        ASSERT_EQ(backups.size(), 1u);
        // The backup does not know plaats, so the compaction happened before query1 added the
        // column.
        EXPECT_FALSE(Runs(backups[0], "SELECT plaats FROM klant"));
        EXPECT_EQ(LogCount("  kantoor is gecomprimeerd en hersteld"), 1u);
    }

    // The release applied once more: both changes are there already, which is no error.
    view.lines.clear();
    // Resetting the status here means the fsOk below can only come from the second run.
    item.SetFileStatus(TFileStatus::fsNone);
    EXPECT_EQ(Run(script), "");
    EXPECT_EQ(Activity(), expected);
    EXPECT_EQ(item.FileStatus(), TFileStatus::fsOk);
    EXPECT_EQ(Rows(db, "SELECT id, naam, plaats FROM klant"), "1|De Vries|Zwolle;");
    EXPECT_EQ(LogCount("Fout in query"), 0u);
    // Two warnings, one per section: the existing column and the duplicate key each count as
    // already applied.
    EXPECT_EQ(LogCount("SQL WARNING: \""), 2u);
    EXPECT_EQ(LogCount("\". Query: \"ALTER TABLE klant ADD COLUMN plaats"), 1u);
    EXPECT_EQ(LogCount("\". Query: \"INSERT INTO klant (id, naam, plaats) VALUES (1, 'De Vries', "
                       "'Zwolle')\"."),
              1u);
}

// Traced from the rows and lines below: the file kind takes QryAccess, and takes Qry only in a
// section holding nothing else, so it gets a1, a2, q5 and a6, while sections 3 and 4 are invalid.
// The server kind takes QryMSSQL, so it gets s1 and s3, while sections 2 and 4 are invalid. At
// section 5 the server stops with an exception, so s6 never runs.
TEST_P(EngineTest, EachKindTakesItsOwnStatementAndQryOnlyServesTheFileKind) {
    const std::string script = "[info]\naantal=6\ndb=" + db +
                               "\n"
                               "[Query1]\nQryAccess=INSERT INTO m VALUES ('a1')\n"
                               "QryMSSQL=INSERT INTO m VALUES ('s1')\n"
                               "[Query2]\nQryAccess=INSERT INTO m VALUES ('a2')\n"
                               "Qry=INSERT INTO m VALUES ('q2')\n"
                               "[Query3]\nQryMSSQL=INSERT INTO m VALUES ('s3')\n"
                               "Qry=INSERT INTO m VALUES ('q3')\n"
                               "[Query4]\nQryAccess=\nQry=INSERT INTO m VALUES ('q4')\n"
                               "[Query5]\nQry=INSERT INTO m VALUES ('q5')\n"
                               "[Query6]\nQryAccess=INSERT INTO m VALUES ('a6')\n"
                               "QryMSSQL=INSERT INTO m VALUES ('s6')\n";
    // Builds the screen line for invalid section k, which names the database and the script's file
    // name.
    const auto invalid = [&](int k) {
        return "Ongeldige query #" + std::to_string(k) + " voor database \"" + db +
               "\" in script \"patch.ini\"";
    };
    const std::string message = Run(script);
    if (server) {
        EXPECT_EQ(message, kNotAll);
        // s6 is absent, which shows that nothing after the failing section 5 ran.
        EXPECT_EQ(Rows(db, "SELECT v FROM m ORDER BY v"), "s1;s3;");
        EXPECT_EQ(Activity(),
                  (std::vector<std::string>{
                      "  Er worden 6 database wijziging(en) voor zeduvurodad uitgevoerd",
                      invalid(2), invalid(4)}));
        EXPECT_EQ(LogCount("Niet alle bewerkingen zijn uitgevoerd; \"Standaard query mag niet "
                           "voor MSSQL-server zijn!\" (Exception)"),
                  1u);
        // The status stays fsNone after the early stop, yet the script file is still deleted.
        EXPECT_EQ(item.FileStatus(), TFileStatus::fsNone);
    } else {
        EXPECT_EQ(message, "");
        EXPECT_EQ(Rows(db, "SELECT v FROM m ORDER BY v"), "a1;a2;a6;q5;");
        EXPECT_EQ(Activity(),
                  (std::vector<std::string>{
                      "  Er worden 6 database wijziging(en) voor kantoor uitgevoerd",
                      "  kantoor is gecomprimeerd en hersteld", invalid(3), invalid(4), ""}));
        EXPECT_EQ(LogCount("Niet alle bewerkingen"), 0u);
        EXPECT_EQ(item.FileStatus(), TFileStatus::fsOk);
    }
    EXPECT_FALSE(fs::exists(scriptPath));
}

// A script may create what is already there; every other failure is an error.
TEST_P(EngineTest, FailuresThatMeanTheChangeIsThereAreWarningsOnly) {
    // Each kind gets an existing object of its own: a CHECK constraint on the server and a view in
    // the file database. Creating it again is the "object exists" case.
    Exec(db, {"CREATE TABLE u (id INTEGER PRIMARY KEY, n VARCHAR(40) NOT NULL, "
              "c VARCHAR(40) UNIQUE)",
              "CREATE INDEX u_n ON u (n)", "INSERT INTO u VALUES (1, 'een', 'x')",
              server ? "ALTER TABLE u ADD CONSTRAINT u_pos CHECK (id > 0)"
                     : "CREATE VIEW uv AS SELECT id FROM u"});
    struct Case {
        const char* what;
        std::string sql;
        // Each case holds one of the three result codes that ProcessQuery returns.
        uint8_t result;
    } cases[] = {
        {"column exists", "ALTER TABLE u ADD COLUMN n VARCHAR(40)", kQueryNotExecuted},
        {"table exists", "CREATE TABLE u (x INTEGER)", kQueryNotExecuted},
        {"index exists", "CREATE INDEX u_n ON u (n)", kQueryNotExecuted},
        {"object exists",
         server ? "ALTER TABLE u ADD CONSTRAINT u_pos CHECK (id > 0)"
                : "CREATE VIEW uv AS SELECT id FROM u",
         kQueryNotExecuted},
        {"duplicate key", "INSERT INTO u VALUES (1, 'twee', 'y')", kQueryNotExecuted},
        {"duplicate unique value", "INSERT INTO u VALUES (2, 'twee', 'x')", kQueryNotExecuted},
        // The words count only where the driver says them, not in the statement or its data.
        {"not null, the row saying so", "INSERT INTO u VALUES (3, NULL, 'already exists')",
         kQueryFailed},
        {"missing table, the statement saying so",
         "INSERT INTO ontbreekt VALUES ('UNIQUE constraint failed', 'already exists')",
         kQueryFailed},
        {"syntax error", "ALTER TABEL u ADD COLUMN z INTEGER", kQueryFailed},
        {"executed", "UPDATE u SET n = 'een' WHERE id = 1", kQueryExecuted},
        {"blank", "   ", kQueryNotExecuted},
    };
    // These counts are taken before each case, so every check below sees only that case's log
    // lines.
    for (const auto& c : cases) {
        const size_t warningsBefore = LogCount("SQL WARNING: ");
        const size_t errorsBefore = LogCount("Fout in query 4 voor " + db + ": ");
        // Index 3 is logged as query 4: the log numbers sections from one.
        EXPECT_EQ(ProcessQuery(state, 3, "", db, c.sql), c.result) << c.what;
        // A blank statement and a statement that ran write nothing to the log; every other case
        // logs the driver's message together with the quoted statement.
        const bool logged = c.sql != "   " && c.result != kQueryExecuted;
        // A change that is already there logs a warning and no error; a failed statement logs an
        // error and no warning.
        EXPECT_EQ(LogCount("SQL WARNING: ") - warningsBefore,
                  logged && c.result == kQueryNotExecuted ? 1u : 0u)
            << c.what;
        EXPECT_EQ(LogCount("Fout in query 4 voor " + db + ": ") - errorsBefore,
                  c.result == kQueryFailed ? 1u : 0u)
            << c.what;
        if (logged) {
            EXPECT_EQ(LogCount("Deze sql-query kan niet worden uitgevoerd: \r\n\"" + c.sql + "\""),
                      1u)
                << c.what;
        }
    }
    // No case changed the row: the duplicates were refused and the UPDATE wrote the value that was
    // already there.
    EXPECT_EQ(Rows(db, "SELECT id, n, c FROM u"), "1|een|x;");
    // ProcessQuery on its own writes nothing to the screen.
    EXPECT_TRUE(Activity().empty());
}

// Every section still runs, but the script failed: the next session must run it again.
TEST_P(EngineTest, ADatabaseThatCannotBeOpenedFailsEverySectionOnItsOwn) {
    // This name has no file in the database folder, so opening it fails.
    std::string name = "ontbreekt";  // no such file in the database folder
    if (server) {
        // The right data source with a wrong password, so connecting fails.
        UseServer(kWrongPassword);
        name = db;
    }
    const std::string script =
        "[info]\naantal=2\ndb=" + name +
        "\n[Query1]\nTekst=Een\nQryAccess=DELETE FROM m\nQryMSSQL=DELETE FROM m\n"
        "[Query2]\nTekst=Twee\nQryAccess=DELETE FROM m\nQryMSSQL=DELETE FROM m\n";
    // Run returns no message, and the failure shows only in the fsError status.
    EXPECT_EQ(Run(script), "");
    EXPECT_EQ(item.FileStatus(), TFileStatus::fsError);
    std::vector<std::string> expected = {
        "  Er worden 2 database wijziging(en) voor " + name + " uitgevoerd",
        "!Database wijziging #1 voor " + name + " is mislukt",
        "!Database wijziging #2 voor " + name + " is mislukt", ""};
    // The compaction of the missing file is reported as not done, yet each section is still tried.
    if (!server)
        expected.insert(expected.begin() + 1, "  ontbreekt is NIET gecomprimeerd en hersteld");
    EXPECT_EQ(Activity(), expected);  // the descriptions come only with a connection
    for (int k : {1, 2}) {
        EXPECT_EQ(LogCount("Fout in query " + std::to_string(k) + " voor " + name +
                           ": Fout bij het openen van de " + name + ".\rConnectionString: \""),
                  1u)
            << k;
    }
    if (server) {
        // The connection string in the log shows the password as ***, once per section; TearDown
        // also checks that neither password appears in the log or on the screen.
        EXPECT_EQ(LogCount(std::string("UID=") + PostgresServer::kUser + ";PWD=***;"), 2u);
        EXPECT_EQ(LogCount("password authentication failed"), 2u);
    }
}

// Query1 and Query2 have already run when the missing Query3 stops the script, so their rows stay.
TEST_F(ExecSqlTest, QueriesAfterAMissingSectionDoNotRun) {
    Exec(kFileDb, {"CREATE TABLE m (v VARCHAR(10))"});
    // Query3 holds no key, so it counts as missing; Query4 is beyond it.
    const std::string message =
        Run("[info]\naantal=4\ndb=kantoor\n"
            "[Query1]\nQry=INSERT INTO m VALUES ('een')\n[Query2]\nQry=INSERT INTO m VALUES "
            "('twee')\n[Query3]\n; leeg\n[Query4]\nQry=INSERT INTO m VALUES ('vier')\n");
    EXPECT_EQ(message, kNotAll);
    EXPECT_EQ(Rows(kFileDb, "SELECT v FROM m ORDER BY v"), "een;twee;");
    EXPECT_EQ(LogCount("Niet alle bewerkingen zijn uitgevoerd; \"patch.ini heeft geen geldig "
                       "formaat!\" (Exception)"),
              1u);
    // An early stop leaves the status at fsNone here too.
    EXPECT_EQ(item.FileStatus(), TFileStatus::fsNone);
    EXPECT_EQ(Activity(), (std::vector<std::string>{
                              "  Er worden 4 database wijziging(en) voor kantoor uitgevoerd",
                              "  kantoor is gecomprimeerd en hersteld"}));
    EXPECT_FALSE(fs::exists(scriptPath));
}

TEST_F(ExecSqlTest, ScriptsThatAreNotPatchScriptsStopBeforeAnything) {
    struct Case {
        const char* what;
        // A null script means no file is written, so the script from the previous case is the one
        // Run reads.
        const char* script;  // nullptr: no file at all
        const char* message;
        // A text expected once in the log; null means no line may mention "DB-patch".
        const char* logged;
    } cases[] = {
        {"no script", nullptr, "Kan bestand patch.ini niet vinden!", nullptr},
        {"no info section", "[Query1]\nQry=DELETE FROM klant\n",
         "patch.ini heeft geen geldig formaat!",
         "patch.ini does not meet the requirements for a DB-patch"},
        {"info without a key", "[info]\n; aantal=1\n[Query1]\nQry=DELETE FROM klant\n",
         "patch.ini heeft geen geldig formaat!",
         "patch.ini does not meet the requirements for a DB-patch"},
        {"no database", "[info]\naantal=1\n[Query1]\nQry=DELETE FROM klant\n",
         "Er is geen database gespecificeerd!", nullptr},
        {"blank database", "[info]\naantal=1\ndb=  \n[Query1]\nQry=DELETE FROM klant\n",
         "Er is geen database gespecificeerd!", nullptr},
    };
    Exec(kFileDb, {"CREATE TABLE klant (id INTEGER)", "INSERT INTO klant VALUES (1)"});
    for (const auto& c : cases) {
        // The log is removed before each case, so that LogCount sees only this case.
        fs::remove(programDir + "tresk_cachelog.txt");
        if (c.script) test::WriteFileBytes(scriptPath, c.script);
        // Run with an empty script writes nothing and reads the file at scriptPath.
        EXPECT_EQ(Run(""), c.message) << c.what;
        EXPECT_EQ(LogCount(c.logged ? c.logged : "DB-patch"), c.logged ? 1u : 0u) << c.what;
        EXPECT_FALSE(fs::exists(scriptPath)) << c.what;
        EXPECT_EQ(item.FileStatus(), TFileStatus::fsNone) << c.what;
    }
    EXPECT_TRUE(Activity().empty());
    // No compaction happens when the script stops before anything.
    EXPECT_TRUE(Backups().empty());
    EXPECT_EQ(Rows(kFileDb, "SELECT id FROM klant"), "1;");
}

TEST_F(ExecSqlTest, NothingToRunLeavesTheDatabaseAloneAndAddsOnlyAnEmptyLine) {
    Exec(kFileDb, {"CREATE TABLE klant (id INTEGER)", "INSERT INTO klant VALUES (1)"});
    // No count line, zero, a negative number or a word: each means there is nothing to run. The
    // screen shows only an empty line, no compaction happens and the status stays fsNone.
    for (const char* count : {"", "aantal=0\n", "aantal=-2\n", "aantal=drie\n"}) {
        view.lines.clear();
        EXPECT_EQ(
            Run(std::string("[info]\n") + count + "db=kantoor\n[Query1]\nQry=DELETE FROM klant\n"),
            "")
            << count;
        EXPECT_EQ(Activity(), std::vector<std::string>{""}) << count;
        EXPECT_EQ(item.FileStatus(), TFileStatus::fsNone) << count;
        EXPECT_FALSE(fs::exists(scriptPath)) << count;
    }
    EXPECT_EQ(LogCount("database patches"), 0u);
    EXPECT_TRUE(Backups().empty());
    EXPECT_EQ(Rows(kFileDb, "SELECT id FROM klant"), "1;");
}

TEST_F(ExecSqlTest, TheFileDatabaseIsCompactedOnceEvenWhenNoStatementRuns) {
    Exec(kFileDb, {"CREATE TABLE klant (id INTEGER)"});
    // Both sections hold only QryMSSQL, which the file kind cannot use. The database is still
    // compacted once and the status still becomes fsOk.
    EXPECT_EQ(Run("[info]\naantal=2\ndb=kantoor\n[Query1]\nQryMSSQL=DELETE FROM klant\n"
                  "[Query2]\nTekst=Alleen server\nQryMSSQL=DELETE FROM klant\n"),
              "");
    EXPECT_EQ(Activity(),
              (std::vector<std::string>{
                  "  Er worden 2 database wijziging(en) voor kantoor uitgevoerd",
                  "  kantoor is gecomprimeerd en hersteld",
                  "Ongeldige query #1 voor database \"kantoor\" in script \"patch.ini\"",
                  "Ongeldige query #2 voor database \"kantoor\" in script \"patch.ini\"", ""}));
    EXPECT_EQ(Backups().size(), 1u);
    EXPECT_EQ(item.FileStatus(), TFileStatus::fsOk);
}

TEST_F(ExecSqlTest, ABlankDescriptionShowsNothingAndTheStatementStillRuns) {
    Exec(kFileDb, {"CREATE TABLE m (v VARCHAR(10))"});
    EXPECT_EQ(Run("[info]\naantal=1\ndb=kantoor\n[Query1]\nTekst=   \n"
                  "QryAccess=INSERT INTO m VALUES ('een')\n"),
              "");
    EXPECT_EQ(Rows(kFileDb, "SELECT v FROM m"), "een;");
    // A description of spaces only adds no line, and no "Uitvoeren" lines appear for this script
    // either.
    EXPECT_EQ(Activity(), (std::vector<std::string>{
                              "  Er worden 1 database wijziging(en) voor kantoor uitgevoerd",
                              "  kantoor is gecomprimeerd en hersteld", ""}));
}

TEST_F(ExecSqlTest, AStatementIsCutAfter2047Characters) {
    Exec(kFileDb, {"CREATE TABLE m (v TEXT)"});
    const std::string head = "INSERT INTO m VALUES ('";
    // head is 23 characters, so the statement holds 2047 − 23 − 2 = 2022 x's and ends with the
    // closing quote and bracket.
    const std::string statement = head + std::string(2047 - head.size() - 2, 'x') + "')";
    ASSERT_EQ(statement.size(), 2047u);
    // The text after character 2047 would leave an open quote in the SQL; because it is cut away,
    // the insert runs and no error is logged.
    EXPECT_EQ(Run("[info]\naantal=1\ndb=kantoor\n[Query1]\nQry=" + statement +
                  " -- het vervolg, geen SQL meer'\n"),
              "");
    EXPECT_EQ(Rows(kFileDb, "SELECT length(v) FROM m"),
              std::to_string(2047 - head.size() - 2) + ";");
    EXPECT_EQ(LogCount("Fout in query"), 0u);
}

// Another program keeps the database open: the compaction refuses it, and then no
// statement may run either.
TEST_F(ExecSqlTest, ADatabaseHeldByAnotherProcessIsLeftUnchanged) {
    Exec(kFileDb, {"CREATE TABLE klant (id INTEGER)"});
    const std::string file = databaseDir + "kantoor.mdb";
    const std::string before = test::ReadFileBytes(file);
    test::ForkedChild other([&] {
        // The connection is never closed or deleted, so the child keeps the database open until it
        // is released.
        auto* kept = new platform::odbc::Connection;
        kept->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file);
        kept->Query("SELECT count(*) FROM klant");
        return 0;
    });
    EXPECT_EQ(Run("[info]\naantal=1\ndb=kantoor\n[Query1]\nTekst=Kolom\n"
                  "Qry=ALTER TABLE klant ADD COLUMN naam TEXT\n"),
              kStillInUse);
    // Compared byte for byte: the file is untouched because nothing was compacted or written.
    EXPECT_TRUE(test::ReadFileBytes(file) == before);
    EXPECT_EQ(
        Activity(),
        (std::vector<std::string>{"  Er worden 1 database wijziging(en) voor kantoor uitgevoerd"}));
    EXPECT_EQ(LogCount("Uitvoeren van 1 database patches voor kantoor"), 1u);
    EXPECT_EQ(LogCount("Niet alle bewerkingen"), 0u);
    EXPECT_EQ(item.FileStatus(), TFileStatus::fsNone);
    EXPECT_FALSE(fs::exists(scriptPath));
    // The refused compaction left no backup.
    EXPECT_TRUE(Backups().empty());
    ASSERT_EQ(other.Release(), 0);
    // With the child gone, the column is still missing, which proves the ALTER never ran.
    EXPECT_FALSE(Runs(kFileDb, "SELECT naam FROM klant"));
}

// A repeated file name waits in a numbered subfolder of the download folder: the script
// at the path given runs and goes, the other copy stays.
TEST_F(ExecSqlTest, TheScriptAtTheGivenPathRunsAndIsDeleted) {
    Exec(kFileDb, {"CREATE TABLE m (v VARCHAR(10))"});
    // The copy in subfolder "2" is passed to Run, which writes the second script there.
    const std::string second = downloadDir + "2/patch.ini";
    fs::create_directories(downloadDir + "2");
    test::WriteFileBytes(
        scriptPath,
        "[info]\naantal=1\ndb=kantoor\n[Query1]\nQry=INSERT INTO m VALUES ('eerste')\n");
    EXPECT_EQ(Run("[info]\naantal=1\ndb=kantoor\n[Query1]\nQry=INSERT INTO m VALUES ('tweede')\n",
                  second),
              "");
    // Only the script at the given path ran; the copy at scriptPath is left in place and unrun.
    EXPECT_EQ(Rows(kFileDb, "SELECT v FROM m"), "tweede;");
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(scriptPath));
}

}  // namespace
}  // namespace tresk
