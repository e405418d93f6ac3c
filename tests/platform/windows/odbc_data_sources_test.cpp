// The ODBC data sources through odbccp32, which keeps them in the registry under
// Software\ODBC\ODBC.INI (a user's in HKEY_CURRENT_USER).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/odbc/DataSources.h"

namespace tresk::platform::odbc {
namespace {

// The fixture creates a user data source key under HKEY_CURRENT_USER, named with the process id so
// concurrent test processes get separate keys. TearDown closes the key and deletes the whole tree.
class OdbcDataSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &section_, nullptr),
                  ERROR_SUCCESS);
        SetValue(L"Database", L"C:\\data\\kantoor-\u00e9t\u00e9.mdb");
        // DBQ is present but empty, so a test can tell an empty value from an absent one.
        SetValue(L"DBQ", L"");
    }
    void TearDown() override {
        RegCloseKey(section_);
        RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    }

    // The size for REG_SZ is given in bytes and includes the terminating null. For example,
    // "D:\ander.mdb" is 12 characters and gives 26 bytes.
    void SetValue(const wchar_t* name, const std::wstring& value) {
        ASSERT_EQ(
            RegSetValueExW(section_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
    }

    // dsn_ must match the last part of key_. Both are built from the same process id when the
    // fixture is constructed, before SetUp runs.
    const std::string dsn_ = "TreskTest" + std::to_string(GetCurrentProcessId());
    const std::wstring key_ =
        L"Software\\ODBC\\ODBC.INI\\TreskTest" + std::to_wstring(GetCurrentProcessId());
    HKEY section_ = nullptr;
};

TEST_F(OdbcDataSourcesTest, ReadsTheSectionsKeysAndTellsAbsentFromEmpty) {
    EXPECT_TRUE(DataSourceExists(dsn_));
    EXPECT_FALSE(DataSourceExists(dsn_ + "-none"));
    EXPECT_FALSE(DataSourceExists(""));
    // The wide é characters stored by SetUp come back as their two-byte UTF-8 form. An empty value
    // reads as "", while a missing key or data source reads as nullopt.
    EXPECT_EQ(DataSourceValue(dsn_, "Database"), "C:\\data\\kantoor-\xC3\xA9t\xC3\xA9.mdb");
    EXPECT_EQ(DataSourceValue(dsn_, "DBQ"), "");
    EXPECT_EQ(DataSourceValue(dsn_, "Missing"), std::nullopt);
    EXPECT_EQ(DataSourceValue(dsn_ + "-none", "Database"), std::nullopt);
}

// The second read sees the new value, so DataSourceValue does not keep an earlier reading.
TEST_F(OdbcDataSourcesTest, AChangedValueIsReadAfresh) {
    ASSERT_EQ(DataSourceValue(dsn_, "Database"), "C:\\data\\kantoor-\xC3\xA9t\xC3\xA9.mdb");
    SetValue(L"Database", L"D:\\ander.mdb");
    EXPECT_EQ(DataSourceValue(dsn_, "Database"), "D:\\ander.mdb");
}

}  // namespace
}  // namespace tresk::platform::odbc
