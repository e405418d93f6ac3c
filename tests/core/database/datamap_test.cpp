/*
 * Tests how the ODBC prefix and the database folder are found, and how data sources are told
 * apart. GetODBCPrefix reads ODBCPrefix.txt beside the program. GetDataMap takes the folder from
 * the _OmnarDataMap value, with the local machine's ahead of the user's, or from the file of the
 * kantoorDatabase data source, or from beside the program. DSNExists and IsMSSQLDatabase look
 * names up with the prefix applied. Each case rewrites every file the fixture provides, so a
 * lookup sees only that case's setup.
 */
#include <gtest/gtest.h>

#include "DatabaseFixture.h"
#include "core/database/DatabaseConnectie.h"

namespace tresk {
namespace {

using test::RegDword;
using test::RegString;

class DataMapTest : public test::DatabaseFixture {};

// With no file the prefix is empty. One final line break only ends the last line, but any further
// break leaves an empty last line, which gives an empty prefix. A lone CR separates lines as well.
TEST_F(DataMapTest, PrefixIsTheTrimmedLastLineOfTheFileBesideTheProgram) {
    EXPECT_EQ(TControllerDB::GetODBCPrefix(), "");
    struct Case {
        const char* text;
        const char* prefix;
    } cases[] = {{"  TEST \r\n", "TEST"}, {"OLD\r\nTEST", "TEST"}, {"TEST\r\n  \r\n", ""}, {"", ""},
                 {"OLD\rTEST\r", "TEST"}, {"OLD\nTEST\r\r", ""}};
    for (const auto& c : cases) {
        test::WriteFileBytes(programDir + "ODBCPrefix.txt", c.text);
        EXPECT_EQ(TControllerDB::GetODBCPrefix(), c.prefix) << c.text;
    }
}

TEST_F(DataMapTest, DatabaseFolderComesFromTheRegistryTheOfficeDataSourceOrBesideTheProgram) {
    const std::string suite = dir.path() + "Suite";
    // Backslashes become slashes and a trailing slash is added. An empty or non-string local value
    // yields to the user's, and a prefix makes the lookup read TEST_OmnarDataMap. With no source
    // at all, the folder beside the program keeps its .. step. A data source's file gives that
    // file's folder, so E:\Office\office.mdb gives E:/Office/. A server source without a file
    // gives an empty folder.
    struct Case {
        const char* what;
        std::string prefixFile, localMachine, currentUser, dataSources, expected;
    } cases[] = {
        {"local machine wins, delimiter added", "",
         RegString("_OmnarDataMap", suite + "\\Data\\database"),
         RegString("_OmnarDataMap", "/elsewhere"), "", suite + "/Data/database/"},
        {"empty local value gives way to the user's", "", RegString("_OmnarDataMap", ""),
         RegString("_OmnarDataMap", "/user/db/"), "", "/user/db/"},
        {"a value of another type counts as none", "", RegDword("_OmnarDataMap", 1),
         RegString("_OmnarDataMap", "/user/db"), "", "/user/db/"},
        {"the prefix names the value", "TEST\n",
         RegString("_OmnarDataMap", "/plain") + RegString("TEST_OmnarDataMap", "/prefixed"), "", "",
         "/prefixed/"},
        {"beside the program, the .. step kept", "", "", "", "", programDir + "../data/database/"},
        {"folder of the office data source's file", "", "", "",
         test::SqliteDataSource("kantoorDatabase", "/x.mdb", "E:\\Office\\office.mdb"),
         "E:/Office/"},
        {"prefixed office data source", "TEST\n", "", "",
         test::SqliteDataSource("kantoorDatabase", "/x.mdb", "/plain/k.mdb") +
             test::SqliteDataSource("TESTkantoorDatabase", "/x.mdb", "/test/k.mdb"),
         "/test/"},
        {"server data source without a file", "", "", "",
         "[kantoorDatabase]\nDriver=PostgreSQL Unicode\n", ""},
    };
    for (const auto& c : cases) {
        test::WriteFileBytes(programDir + "ODBCPrefix.txt", c.prefixFile);
        WriteLocalMachine(c.localMachine);
        WriteCurrentUser(c.currentUser);
        WriteDataSources(c.dataSources);
        EXPECT_EQ(GetDataMap(), c.expected) << c.what;
    }
}

// Nothing is cached: each call sees the latest data sources, and clearing them brings back the
// folder beside the program.
TEST_F(DataMapTest, EveryCallReadsTheDataSourcesAfresh) {
    WriteDataSources(test::SqliteDataSource("kantoorDatabase", "/x.mdb", "/first/k.mdb"));
    EXPECT_EQ(GetDataMap(), "/first/");
    WriteDataSources(test::SqliteDataSource("kantoorDatabase", "/x.mdb", "/second/k.mdb"));
    EXPECT_EQ(GetDataMap(), "/second/");
    WriteDataSources("");
    EXPECT_EQ(GetDataMap(), programDir + "../data/database/");
}

TEST_F(DataMapTest, LongPathPrefixOfTheProgramDoesNotReachTheFolder) {
    // The long-path prefix is stripped from the program path, so the result equals the plain one.
    programPath.Change("\\\\?\\" + programDir + "tresk");
    EXPECT_EQ(GetDataMap(), programDir + "../data/database/");
}

TEST_F(DataMapTest, DataSourcesTellAFileDatabaseFromAServer) {
    // zeduvurodad names a server and has no DBQ line, while TESTarchief has an empty DBQ.
    WriteDataSources(test::SqliteDataSource("kantoor", "/k.mdb", "D:\\Suite\\kantoor.mdb") +
                     "[zeduvurodad]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\n\n" +
                     "[TESTarchief]\nDriver=PostgreSQL Unicode\nDBQ=\n\n");
    // Lookup ignores case. Without a prefix file, archief does not match TESTarchief, and an empty
    // name matches nothing.
    EXPECT_TRUE(DSNExists("kantoor"));
    EXPECT_TRUE(DSNExists("ZEDUVURODAD"));
    EXPECT_FALSE(DSNExists("archief"));
    EXPECT_FALSE(DSNExists(""));

    EXPECT_FALSE(IsMSSQLDatabase("kantoor"));     // names a file
    EXPECT_TRUE(IsMSSQLDatabase("zeduvurodad"));  // no DBQ at all
    EXPECT_FALSE(IsMSSQLDatabase("nothing"));     // no data source
    EXPECT_FALSE(IsMSSQLDatabase("archief"));     // only with the prefix
    // From here on every name is looked up as TEST plus the name.
    test::WriteFileBytes(programDir + "ODBCPrefix.txt", "TEST");
    EXPECT_TRUE(IsMSSQLDatabase("archief"));       // empty DBQ
    EXPECT_FALSE(IsMSSQLDatabase("zeduvurodad"));  // the prefix belongs to every name
}

}  // namespace
}  // namespace tresk
