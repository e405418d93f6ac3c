/*
 * Exercises TControllerDB, the connection object for a named database, against SQLite files named
 * .mdb in the fixture's folder. ControllerTest writes the registry value that names the database
 * folder relative to the program folder, and it creates kantoor.mdb with an empty Version table
 * and a table t holding one row. The tests cover several behaviours: how the name, the exclusive
 * flag and the ODBC prefix choose the connection string; how BuildODBCHead picks credentials from
 * the registry; and how Select decides whether a statement returns records. They also check how
 * error messages and debug lines quote long names and statements cut short, and how ReadVersion
 * and ReadFieldValue treat null and typed values.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DatabaseFixture.h"
#include "core/database/DatabaseConnectie.h"
#include "core/database/u_QueryCache.h"
#include "platform/Registry.h"
#include "support/TestLocales.h"

namespace tresk {
namespace {

using test::RegDword;
using test::RegString;

// The head of a file database's connection string. The expected strings append a full path to it.
const char* const kJet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";

class ControllerTest : public test::DatabaseFixture {
protected:
    // programDir ends in Updater/, so the value's ..\data\database step leads to the databaseDir
    // created here. The connection string shows that folder without the .. step.
    void SetUp() override {
        DatabaseFixture::SetUp();
        std::filesystem::create_directories(databaseDir);
        WriteLocalMachine(RegString("_OmnarDataMap", programDir + "..\\data\\database"));
        test::CreateSqliteDatabase(
            databaseDir + "kantoor.mdb",
            {"CREATE TABLE Version (Versie INTEGER, VersieString TEXT)",
             "CREATE TABLE t (id INTEGER, name TEXT)", "INSERT INTO t VALUES (1, 'een')"});
    }
    std::string databaseDir = dir.path() + "Apps/Suite/data/database/";
};

TEST_F(ControllerTest, FileDatabaseIsReachedThroughTheCanonicalDatabaseFolder) {
    // The second argument is the exclusive flag and the third is the ODBC prefix. A bare name gets
    // the folder in front and .mdb behind.
    TControllerDB db("kantoor", false, "");
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(db.DisplayConnectionString(), kJet + databaseDir + "kantoor.mdb");
    EXPECT_EQ(db.DatabaseKind(), TDatabaseKind::dkAccess);
    // ExecSQL returns the count of rows affected. After the insert t holds two rows, so the update
    // that changes nothing still counts 2.
    EXPECT_EQ(db.ExecSQL("INSERT INTO t VALUES (2, 'twee')"), 1);
    EXPECT_EQ(db.ExecSQL("UPDATE t SET name = name"), 2);
    ASSERT_NE(db.QueryCache(), nullptr);
    EXPECT_EQ(db.QueryCache()->DatabaseName(), "kantoor");

    // An exclusive connection puts Exclusive=1 before Data Source.
    TControllerDB exclusive("kantoor", true, "");
    EXPECT_EQ(
        exclusive.DisplayConnectionString(),
        "Provider=Microsoft.Jet.OLEDB.4.0;Exclusive=1;Data Source=" + databaseDir + "kantoor.mdb");
}

TEST_F(ControllerTest, NameWithMdbIsTheFileItselfAndOnlyThisSpellingCounts) {
    // The same file written with backslashes and a leading backslash. Because it already ends in
    // .mdb it is used unchanged, and it reaches the real file: the DELETE removes its one row.
    const std::string backslashed =
        "\\" + dir.path().substr(1) + "Apps\\Suite\\data\\database\\kantoor.mdb";
    TControllerDB db(backslashed, false, "");
    EXPECT_EQ(db.DisplayConnectionString(), kJet + backslashed);
    EXPECT_EQ(db.ExecSQL("DELETE FROM t"), 1);

    // Only lower-case .mdb counts. Archief.MDB gets the folder and a second .mdb, that file does
    // not exist, and the constructor throws. Both the message and the single debug line quote that
    // connection string, and the attempt creates no file.
    try {
        TControllerDB upper("Archief.MDB", false, "");
        FAIL() << "opened a file that does not exist";
    } catch (const EOmnarDBError& e) {
        const std::string shown = kJet + databaseDir + "Archief.MDB.mdb";
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Fout bij het openen van de Archief.MDB.\rConnectionString: \"" + shown +
                          "\"\rSysteemmelding: ",
                      0),
                  0u)
            << e.what();
        EXPECT_EQ(e.ClassName(), "EOmnarDBError");
        ASSERT_EQ(debugLines.size(), 1u);
        EXPECT_EQ(debugLines[0].rfind(" - 303 Fout bij openen database Archief.MDB. ", 0), 0u)
            << debugLines[0];
        EXPECT_NE(debugLines[0].find("(EOdbcError). Connection: " + shown), std::string::npos)
            << debugLines[0];
    }
    EXPECT_FALSE(std::filesystem::exists(databaseDir + "Archief.MDB.mdb"));
}

// A database name of any size (a patch script names it) is quoted cut in the message and
// the debug line.
TEST_F(ControllerTest, AHugeDatabaseNameIsQuotedCut) {
    // A name of over a megabyte. The message keeps its first 300 characters and the total byte
    // count, and both the message and the debug line stay under 2000 characters.
    const std::string name = std::string(1 << 20, 'x') + ".mdb";
    try {
        TControllerDB db(name, false, "");
        FAIL() << "opened a file that does not exist";
    } catch (const EOmnarDBError& e) {
        const std::string quoted =
            name.substr(0, 300) + "...(cut, " + std::to_string(name.size()) + " bytes in all)";
        EXPECT_EQ(std::string(e.what()).rfind("Fout bij het openen van de " + quoted + ".\r", 0),
                  0u);
        EXPECT_LT(std::string(e.what()).size(), 2000u);
        ASSERT_EQ(debugLines.size(), 1u);
        EXPECT_LT(debugLines[0].size(), 2000u);
    }
}

TEST_F(ControllerTest, DataSourceOfTheNameWinsAndItsFileMakesItAnAccessDatabase) {
    // A data source named prefix plus name is preferred over the file in the database folder. The
    // kind stays Access because the source names an .mdb file.
    WriteDataSources(test::SqliteDataSource("TESTkantoor", databaseDir + "kantoor.mdb",
                                            databaseDir + "kantoor.mdb"));
    TControllerDB db("kantoor", false, "TEST");
    EXPECT_EQ(db.DisplayConnectionString(),
              "Provider=MSDASQL.1;Persist Security Info=False;Data Source=TESTkantoor");
    EXPECT_EQ(db.DatabaseKind(), TDatabaseKind::dkAccess);
    EXPECT_EQ(db.ExecSQL("INSERT INTO t VALUES (5, 'vijf')"), 1);

    // With an empty prefix argument, the prefix is read from ODBCPrefix.txt beside the program.
    test::WriteFileBytes(programDir + "ODBCPrefix.txt", "TEST\n");
    TControllerDB viaPrefixFile("kantoor", false, "");
    EXPECT_EQ(viaPrefixFile.DisplayConnectionString(),
              "Provider=MSDASQL.1;Persist Security Info=False;Data Source=TESTkantoor");
}

// Among Active01, Active02, Active03 in the suite key, the first with a non-zero value supplies
// UID and PWD, each empty when missing. A missing Active01 does not stop the search at Active03.
// With none active, the presence of the ini file beside the program gives fixed credentials.
// Otherwise no credentials are added. Exclusive=1 always comes first.
TEST_F(ControllerTest, OdbcHeadTakesTheFirstActiveCredentialSetThenHolvardeThenNone) {
    const std::string base = "Provider=MSDASQL.1;Persist Security Info=False;";
    struct Case {
        const char* what;
        std::string values;
        bool holvarde, exclusive;
        std::string head;
    } cases[] = {
        {"only set 2 active",
         RegDword("Active01", 0) + RegString("UID01", "a") + RegString("PWD01", "pa") +
             RegDword("Active02", 7) + RegString("UID02", "b") + RegString("PWD02", "pb"),
         false, false, base + "UID=b;PWD=pb;Data Source="},
        {"first active set wins, exclusive",
         RegDword("Active01", 1) + RegString("UID01", "a") + RegString("PWD01", "pa") +
             RegDword("Active03", 1),
         true, true, base + "Exclusive=1;UID=a;PWD=pa;Data Source="},
        {"active set without names", RegDword("Active03", 1), false, false,
         base + "UID=;PWD=;Data Source="},
        {"holvarde.ini, exclusive", RegDword("Active01", 0), true, true,
         base + "Exclusive=1;UID=rembit;PWD=Tpw9kMz;Data Source="},
        {"holvarde.ini", "", true, false, base + "UID=rembit;PWD=Tpw9kMz;Data Source="},
        {"nothing", "", false, false, base + "Data Source="},
        {"nothing, exclusive", "", false, true, base + "Exclusive=1;Data Source="},
    };
    for (const auto& c : cases) {
        WriteLocalMachine(c.values);
        // The ini file is removed each round, so only the cases that ask for it see it.
        std::filesystem::remove(programDir + "holvarde.ini");
        if (c.holvarde) test::WriteFileBytes(programDir + "holvarde.ini", "");
        EXPECT_EQ(TControllerDB::BuildODBCHead(c.exclusive), c.head) << c.what;
    }
    // An Active value stored as a string rather than a DWORD makes the registry read throw,
    // instead of counting as inactive.
    WriteLocalMachine(RegString("Active01", "1"));
    EXPECT_THROW(TControllerDB::BuildODBCHead(false), platform::ERegistryException);
}

TEST_F(ControllerTest, SelectReturnsRecordsOnlyForAStatementStartingWithTheWordSelect) {
    TControllerDB db("kantoor", false, "");
    std::unique_ptr<TRecordset> rs;
    // Leading spaces and lower case are accepted. The word must be followed by a space.
    db.Select("  select id, name FROM t  ", false, rs);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(std::get<std::string>(rs->Field("NAME")), "een");
    // CloseQuery closes the recordset but keeps the pointer, so rs can still be asked whether it
    // is open.
    TControllerDB::CloseQuery(rs);
    EXPECT_FALSE(rs->IsOpen());

    db.Select("SELECT\n1", false, rs);  // no space: not a record-returning statement
    // rs is reset to null, which drops the closed recordset from before.
    EXPECT_EQ(rs, nullptr);
    db.Select("INSERT INTO t VALUES (2, 'twee')", false, rs);
    EXPECT_EQ(rs, nullptr);
    // Select still runs a statement that returns no records: the INSERT above added a row, so the
    // count is 2.
    db.Select("select count(*) AS n FROM t", true, rs);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(VariantToInteger(rs->Field("n")), 2);

    try {
        // A lone SELECT passes the word test but fails in the database. rs is cleared before the
        // throw, and the message quotes the statement between CRLF line breaks.
        db.Select("SELECT", false, rs);
        FAIL() << "a lone SELECT ran";
    } catch (const EOmnarDBError& e) {
        EXPECT_EQ(rs, nullptr);
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Deze sql-query kan niet worden uitgevoerd: \r\n\"SELECT\"\r\n"
                      "Systeemmelding: ",
                      0),
                  0u)
            << e.what();
    }
    // A failing statement throws EOmnarDBError, yet the connection can still be used afterwards.
    EXPECT_THROW(db.ExecSQL("INSERT INTO missing_table VALUES (1)"), EOmnarDBError);
    EXPECT_EQ(db.ExecSQL("DELETE FROM t WHERE id = 2"), 1);  // the connection stays usable

    // A statement of any size is quoted cut to a few hundred characters.
    const std::string statement = "INSERT INTO missing_table VALUES ('" + std::string(1 << 20, 'x');
    // The statement is cut to 300 characters plus its byte count, in the same way as a long
    // database name.
    try {
        db.ExecSQL(statement);
        FAIL() << "ran a statement on a missing table";
    } catch (const EOmnarDBError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Deze sql-query kan niet worden uitgevoerd: \r\n\"" +
                                                  statement.substr(0, 300) + "...(cut, " +
                                                  std::to_string(statement.size()) +
                                                  " bytes in all)\"\r\nSysteemmelding: ",
                                              0),
                  0u);
        EXPECT_LT(std::string(e.what()).size(), 2000u);
    }
}

// With the cache off, the second identical SELECT sees the inserted row. The cache holds no
// entries and records no hits.
TEST_F(ControllerTest, CacheIsOffSoEverySelectSeesTheDatabase) {
    TControllerDB db("kantoor", false, "");
    std::unique_ptr<TRecordset> first, second;
    db.Select("SELECT id FROM t", true, first);
    db.ExecSQL("INSERT INTO t VALUES (2, 'twee')");
    db.Select("SELECT id FROM t", true, second);
    EXPECT_EQ(first->RecordCount(), 1u);
    EXPECT_EQ(second->RecordCount(), 2u);
    EXPECT_EQ(db.QueryCache()->Entries().Count(), 0u);
    EXPECT_TRUE(db.QueryCache()->Statistics().Hits().empty());
}

// Built with the one-argument constructor, which the test below shows leaves the object
// unconnected.
class Unconnected : public TControllerDB {
public:
    Unconnected() : TControllerDB("kantoor") {}
};

TEST_F(ControllerTest, SelectWithoutConnectionDoesNothing) {
    Unconnected db;
    EXPECT_FALSE(db.Connected());
    auto keep = std::make_unique<TRecordset>(std::vector<platform::odbc::Column>{},
                                             std::vector<std::vector<TVariant>>{});
    TRecordset* before = keep.get();
    // Without a connection Select neither throws nor replaces the pointer it is given.
    EXPECT_NO_THROW(db.Select("SELECT 1 FROM t", false, keep));
    EXPECT_EQ(keep.get(), before);
}

TEST_F(ControllerTest, ReadVersionReadsNumberAndTextAndRefusesMissingValues) {
    TControllerDB db("kantoor", false, "");
    // The Version table starts empty, which gives the fixed message. A row whose text is NULL
    // still sets the number before the throw. A dropped table passes the ODBC error through
    // unwrapped.
    try {
        db.ReadVersion();
        FAIL() << "read a version from an empty table";
    } catch (const EOmnarDBError& e) {
        EXPECT_STREQ(e.what(), "Databaseversie laat zich niet lezen.");
    }
    db.ExecSQL("INSERT INTO Version VALUES (412, NULL)");
    EXPECT_THROW(db.ReadVersion(), EOmnarDBError);
    EXPECT_EQ(db.Version(), 412);

    db.ExecSQL("UPDATE Version SET VersieString = '4.12'");
    db.ReadVersion();
    EXPECT_EQ(db.Version(), 412);
    EXPECT_EQ(db.VersionString(), "4.12");

    db.ExecSQL("DROP TABLE Version");
    EXPECT_THROW(db.ReadVersion(), platform::odbc::EOdbcError);  // the provider's own error
}

// A version that the database holds as a number is written whole, as the system writes a
// number: up to 15 significant digits, not 6.
TEST_F(ControllerTest, ANumericVersionTextKeepsItsDigits) {
    // The C locale keeps the decimal point a dot. The REAL column returns doubles, and each must
    // come back with all its digits. For example, 123456789012.5 has 13 significant digits and
    // would read 1.23457e+11 at six.
    const test::ScopedLocale locale("C");
    TControllerDB db("kantoor", false, "");
    db.ExecSQL("DROP TABLE Version");
    db.ExecSQL("CREATE TABLE Version (Versie INTEGER, VersieString REAL)");
    const std::pair<const char*, const char*> cases[] = {
        {"20240131", "20240131"},
        {"1234567.25", "1234567.25"},
        {"4.5", "4.5"},
        {"123456789012.5", "123456789012.5"},
    };
    for (const auto& [stored, text] : cases) {
        db.ExecSQL("DELETE FROM Version");
        db.ExecSQL(std::string("INSERT INTO Version VALUES (412, ") + stored + ")");
        db.ReadVersion();
        EXPECT_EQ(db.VersionString(), text) << stored;
    }
}

// A NULL field becomes the empty value of the requested type: an empty string for the string
// types, false for boolean, and integer 0 for integer, double and date. With the last argument
// true a NULL is a failure. Once failed is set, later calls leave the value alone, and a string
// read as an integer is kept as a string.
TEST(ReadFieldValueTest, NullBecomesTheEmptyValueOfTheTypeOrTheFailure) {
    TRecordset rs({{"v", 0}}, {{TVariant{}}});
    struct Case {
        int varType;
        TVariant expected;
    } cases[] = {{varOleStr, std::string()}, {varUString, std::string()},
                 {varString, std::string()}, {varBoolean, false},
                 {varInteger, int64_t{0}},   {varDouble, int64_t{0}},
                 {varDate, int64_t{0}}};
    for (const auto& c : cases) {
        TVariant value = std::string("old");
        bool failed = false;
        // Field lookup ignores case: "V" finds column v.
        ReadFieldValue(c.varType, rs, "V", value, failed, false);
        EXPECT_EQ(value, c.expected) << c.varType;
        EXPECT_FALSE(failed);
    }
    TVariant value = std::string("old");
    bool failed = false;
    // With the last argument true, the NULL sets the value to integer 0 and marks failed.
    ReadFieldValue(varString, rs, "v", value, failed, true);
    EXPECT_EQ(value, TVariant(int64_t{0}));
    EXPECT_TRUE(failed);

    TRecordset filled({{"v", 0}}, {{TVariant(std::string("x"))}});
    value = std::string("old");
    ReadFieldValue(varString, filled, "v", value, failed, true);
    EXPECT_EQ(value, TVariant(std::string("old")));  // a series stops at its first failure
    failed = false;
    ReadFieldValue(varInteger, filled, "v", value, failed, true);
    EXPECT_EQ(value, TVariant(std::string("x")));  // a value is kept as read
}

}  // namespace
}  // namespace tresk
