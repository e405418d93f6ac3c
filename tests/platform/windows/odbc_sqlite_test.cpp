// The ODBC layer through odbc32: an SQLite file opened with the SQLite3 ODBC driver. Under
// Wine odbc32 hands every call to the host's unixODBC, so the driver is the host's library
// and the database a host path; on Windows they are the installed driver and a Windows path.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/odbc/Connection.h"
#include "platform/odbc/FileDatabase.h"

namespace tresk::platform::odbc {
namespace {

namespace fs = std::filesystem;

using UnixFileName = char*(CDECL*)(LPCWSTR);

// Wine's kernel32 alone exports this; null on Windows.
UnixFileName WineUnixFileName() {
    return reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// The path as the driver sees it: the host's path under Wine, else the Windows one.
std::string DriverPath(const fs::path& path) {
    const UnixFileName toUnix = WineUnixFileName();
    if (!toUnix) {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }
    char* unixPath = toUnix(path.c_str());
    if (!unixPath) throw std::runtime_error("Wine gives no host path for a test file");
    std::string text = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return text;
}

// The host's driver library under Wine (Wine's Z: drive is the host's root); the
// driver's registered name on Windows.
std::string SqliteDriver() {
    if (!WineUnixFileName()) return FileDatabaseDriver();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("Z:/usr/lib", ignored)) {
        const fs::path candidate = entry.path() / "odbc" / "libsqlite3odbc.so";
        if (fs::exists(candidate, ignored)) return DriverPath(candidate);
    }
    throw std::runtime_error("the host has no SQLite3 ODBC driver (scripts/bootstrap)");
}

class OdbcSqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("tresk-odbc-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string ConnectString(const std::u8string& fileName) const {
        const std::string path = DriverPath(folder_ / fs::path(fileName));
        return "Driver=" + SqliteDriver() + ";Database=" + path;
    }

    fs::path folder_;
};

// Under Wine the host's unixODBC passes wide text to the SQLite3 driver, which has no wide
// functions, keeping the low byte of each character: what reaches the database intact is
// Latin-1 text, which is what the texts here hold.
TEST_F(OdbcSqliteTest, TextTravelsBothWays) {
    // Longer than one buffer of the field reader, with the accented letter across its edge.
    const std::string longText = std::string(2046, 'x') + "caf\xC3\xA9" + std::string(3000, 'y');
    Connection connection;
    connection.OpenOdbc(ConnectString(u8"kantoor.mdb"));
    ASSERT_TRUE(connection.IsOpen());
    EXPECT_NE(connection.ExpandedConnectionString().find("kantoor.mdb"), std::string::npos)
        << connection.ExpandedConnectionString();

    connection.Execute("CREATE TABLE t (id INTEGER, name TEXT)");
    EXPECT_EQ(connection.Execute("INSERT INTO t VALUES (1, 'caf\xC3\xA9')"), 1);
    EXPECT_EQ(connection.Execute("INSERT INTO t VALUES (2, '" + longText + "')"), 1);
    EXPECT_EQ(connection.Execute("INSERT INTO t VALUES (3, NULL)"), 1);

    auto rs = connection.Query("SELECT id, name AS \"na\xC3\xAFve\" FROM t ORDER BY id");
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->RecordCount(), 3u);
    EXPECT_EQ(rs->Columns()[1].name, "na\xC3\xAFve");
    EXPECT_EQ(std::get<int64_t>(rs->Field("ID")), 1);
    EXPECT_EQ(std::get<std::string>(rs->Field("na\xC3\xAFve")), "caf\xC3\xA9");
    rs->MoveNext();
    EXPECT_EQ(std::get<std::string>(rs->Field("na\xC3\xAFve")), longText);
    rs->MoveNext();
    EXPECT_TRUE(IsNull(rs->Field("na\xC3\xAFve")));

    // The comparison happens in the database: the literal arrived as the stored text did.
    auto match = connection.Query("SELECT id FROM t WHERE name = 'caf\xC3\xA9'");
    ASSERT_NE(match, nullptr);
    ASSERT_EQ(match->RecordCount(), 1u);
    EXPECT_EQ(std::get<int64_t>(match->Field("id")), 1);
    connection.Close();
    EXPECT_TRUE(fs::exists(folder_ / "kantoor.mdb"));
}

TEST_F(OdbcSqliteTest, ABadStatementReportsTheDriversMessage) {
    Connection connection;
    connection.OpenOdbc(ConnectString(u8"fout.mdb"));
    try {
        connection.Execute("UPDATE missing_table SET a = 1");
        FAIL() << "no error";
    } catch (const EOdbcError& e) {
        ASSERT_FALSE(e.Diagnostics().empty());
        EXPECT_EQ(e.Diagnostics()[0].sqlState.size(), 5u);
        EXPECT_NE(e.Diagnostics()[0].nativeCode, 0);
        EXPECT_NE(std::string(e.what()).find("no such table: missing_table"), std::string::npos)
            << e.what();
    }
    connection.Execute("CREATE TABLE u (a INTEGER)");  // still usable
    EXPECT_EQ(connection.Execute("INSERT INTO u VALUES (7)"), 1);
}

}  // namespace
}  // namespace tresk::platform::odbc
