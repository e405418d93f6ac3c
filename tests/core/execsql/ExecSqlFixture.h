// A session for the patch action: the suite's folders in a test folder with the file
// database "kantoor", the PostgreSQL database "zeduvurodad" as a server data source, a
// scripted screen and a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/database/DatabaseConnectie.h"
#include "core/database/DatabaseFixture.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/locks/u_FolderVersionLocker.h"
#include "core/update/SessionState.h"
#include "core/update/u_ExecSQL.h"
#include "support/ManualEventLoop.h"
#include "support/PostgresServer.h"
#include "support/ScriptedView.h"

namespace tresk::test {

// Started by the first test that needs it and stopped when the test program ends, so the
// cases of the file kind never wait for it.
inline const PostgresServer& SharedServer() {
    static const PostgresServer server;
    return server;
}

class ExecSqlFixture : public DatabaseFixture {
protected:
    static constexpr const char* kFileDb = "kantoor";
    static constexpr const char* kServerDb = "zeduvurodad";

    void SetUp() override {
        DatabaseFixture::SetUp();
        std::filesystem::create_directories(databaseDir);
        std::filesystem::create_directories(downloadDir);
        state.dataLocker = std::make_unique<TFolderVersionLocker>(dataDir);
        item.SetFilename("patch.ini");
        CreateSqliteDatabase(databaseDir + kFileDb + ".mdb", {});
    }

    void TearDown() override {
        // Nothing a person can read may hold a password.
        const std::string everything = Everything() + state.activity.Text();
        for (const char* secret : {PostgresServer::kPassword, kWrongPassword}) {
            EXPECT_EQ(everything.find(secret), std::string::npos) << secret << " in:\n"
                                                                  << everything;
        }
        DatabaseFixture::TearDown();
    }

    // The server database as a data source without a file, reached with the credential
    // set of the suite's registry key; its tables of earlier tests are gone.
    void UseServer(const std::string& password = PostgresServer::kPassword) {
        const PostgresServer& server = SharedServer();
        WriteDataSources(server.DataSource(kServerDb, kServerDb, false));
        WriteLocalMachine(RegDword("Active01", 1) + RegString("UID01", PostgresServer::kUser) +
                          RegString("PWD01", password));
        server.Sql(kServerDb, std::string("DROP OWNED BY ") + PostgresServer::kUser);
    }

    // Runs statements through the database layer, as the patch action reaches the database.
    static void Exec(const std::string& db, const std::vector<std::string>& statements) {
        TControllerDB controller(db, false, "");
        for (const auto& sql : statements) controller.ExecSQL(sql);
    }
    static bool Runs(const std::string& db, const std::string& sql) {
        try {
            Exec(db, {sql});
            return true;
        } catch (const EOmnarDBError&) {
            return false;
        }
    }
    // Every field of every row, "|" between fields and ";" after each row.
    static std::string Rows(const std::string& db, const std::string& sql) {
        TControllerDB controller(db, false, "");
        std::unique_ptr<TRecordset> rs;
        controller.Select(sql, false, rs);
        std::string text;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            for (size_t i = 0; i < rs->Columns().size(); ++i) {
                text += (i ? "|" : "") + VariantToText(rs->Field(rs->Columns()[i].name));
            }
            text += ";";
        }
        return text;
    }

    // Runs the script as the session does; the message of the exception that left, if any.
    std::string Run(const std::string& script, const std::string& path = "") {
        const std::string file = path.empty() ? scriptPath : path;
        if (!script.empty()) WriteFileBytes(file, script);
        try {
            DoExecSQL(state, item, file);
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), "Exception") << e.what();
            return e.what();
        }
        return {};
    }

    std::vector<std::string> Activity() const { return view.Texts(); }
    std::string SessionLog() const {
        return platform::Utf16LEBytesToUtf8(ReadFileBytes(programDir + "tresk_cachelog.txt"));
    }
    size_t LogCount(const std::string& text) const {
        const std::string log = SessionLog();
        size_t count = 0;
        for (size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1))
            ++count;
        return count;
    }
    // The backup copies the compaction made in the database folder.
    std::vector<std::string> Backups() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(databaseDir)) {
            if (!entry.is_directory() || entry.path().filename().string().rfind("bak", 0) != 0)
                continue;
            for (const auto& file : std::filesystem::directory_iterator(entry.path()))
                files.push_back(file.path().string());
        }
        return files;
    }

    static constexpr const char* kWrongPassword = "Wrong-Pw-5";

    std::string dataDir = dir.path() + "Apps/Suite/data/";
    std::string databaseDir = dataDir + "database/";
    std::string downloadDir = dir.path() + "ZRT/";
    std::string scriptPath = downloadDir + "patch.ini";

    ScriptedView view;
    ManualEventLoop loop;
    TSessionState state{view, loop};
    TFileCollection files;
    TFileItem& item = files.Add();
};

}  // namespace tresk::test
