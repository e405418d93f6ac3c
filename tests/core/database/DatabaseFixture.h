// A test's own world for the database units: a program folder, the registry store,
// the ODBC data sources and the debug channel, all in a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "support/OdbcSandbox.h"
#include "support/Overrides.h"
#include "support/TempDir.h"

namespace tresk::test {

// A REGEDIT4 string value line; backslashes and quotes escaped as the format wants.
inline std::string RegString(const std::string& name, const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return "\"" + name + "\"=\"" + escaped + "\"\r\n";
}

inline std::string RegDword(const std::string& name, unsigned value) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", value);
    return "\"" + name + "\"=dword:" + hex + "\r\n";
}

class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(programDir);
        setenv("TRESK_REGISTRY_DIR", dir.path().c_str(), 1);
        OdbcSandbox::Instance().WriteDataSources("");
    }

    void TearDown() override { unsetenv("TRESK_REGISTRY_DIR"); }

    // Keys of HKEY_LOCAL_MACHINE: the suite's key holds suiteValues; more sections may follow.
    void WriteLocalMachine(const std::string& suiteValues, const std::string& more = "") const {
        WriteFileBytes(dir.file("HKLM.reg"),
                       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane\\Omnar]\r\n" +
                           suiteValues + more);
    }
    void WriteCurrentUser(const std::string& suiteValues) const {
        WriteFileBytes(
            dir.file("HKCU.reg"),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Valdane\\Omnar]\r\n" + suiteValues);
    }
    void WriteDataSources(const std::string& odbcIni) const {
        OdbcSandbox::Instance().WriteDataSources(odbcIni);
    }

    // Everything a user or support could read: the debug channel and the session log.
    std::string Everything() const {
        std::string text;
        for (const auto& line : debugLines) text += line + "\n";
        return text +
               platform::Utf16LEBytesToUtf8(ReadFileBytes(programDir + "tresk_cachelog.txt"));
    }

    TempDir dir;
    std::string programDir = dir.path() + "Apps/Suite/Updater/";
    std::vector<std::string> debugLines;
    ScopedProgramPath programPath{programDir + "tresk"};
    ScopedDebugSink debugSink{[this](const std::string& line) { debugLines.push_back(line); }};
};

}  // namespace tresk::test
