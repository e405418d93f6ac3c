// A whole installation for session tests: program, data and database folders, the
// registry store with a licence, a real SOAP peer named in WSDL.txt, and a main window
// driven by a scripted view on a manual clock.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/definitions/MiddlexRTTI_Writer.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/session/f_Main.h"
#include "platform/Program.h"
#include "platform/Text.h"
#include "support/ManualEventLoop.h"
#include "support/ScriptedView.h"
#include "support/TempDir.h"
#include "support/soap/TestSoapServer.h"

namespace tresk::test {

// UpdatesIni(5) gives "[Update]\r\nVersionIndex=5\r\n"; a non-empty lockedBy adds the three lock
// lines after it.
inline std::string UpdatesIni(int index, const std::string& lockedBy = "") {
    std::string text = "[Update]\r\nVersionIndex=" + std::to_string(index) + "\r\n";
    if (!lockedBy.empty()) {
        text += "Locked=1\r\nLockedBy=" + lockedBy + "\r\nLockedOn=ELDERS\r\n";
    }
    return text;
}

class SessionFixture : public ::testing::Test {
protected:
    // Order matters: the folders exist before the overrides point at them, the program path
    // override makes programDir the program's folder, and TRESK_REGISTRY_DIR sends the registry
    // store to root, where HKLM.reg gives the licence.
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(programDir);
        fs::create_directories(dbDir);
        platform::SetProgramPathOverride(programDir + "tresk");
        platform::SetCommandLineParams({});
        setenv("TRESK_REGISTRY_DIR", root.path().c_str(), 1);
        WriteFileBytes(root.file("HKLM.reg"),
                       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane\\Omnar]\r\n"
                       "\"Licentie\"=\"abc-1234\"\r\n");
        // WSDL.txt holds the test server's URL and lies in work, which becomes the current
        // directory below.
        WriteFileBytes(work.file("WSDL.txt"), server.Url());
        previousDir_ = std::filesystem::current_path();
        std::filesystem::current_path(work.path());
        SetIndexes(5, 5, 5);
        // closeQuery reaches the form, which exists only after Create, so nothing may ask to close
        // before then.
        view.closeQuery = [this] { return form->FormCloseQuery(); };
    }

    void TearDown() override {
        // The form goes first, while the folders, overrides and current directory it was built
        // with still hold.
        form.reset();
        std::filesystem::current_path(previousDir_);
        platform::SetProgramPathOverride("");
        platform::SetCommandLineParams({});
        unsetenv("TRESK_REGISTRY_DIR");
    }

    // The three indexes go to the program, database and data folders in that order.
    void SetIndexes(int app, int db, int data) {
        WriteFileBytes(programDir + "updates.ini", UpdatesIni(app));
        WriteFileBytes(dbDir + "updates.ini", UpdatesIni(db));
        WriteFileBytes(dataDir + "updates.ini", UpdatesIni(data));
    }
    void WriteSettings(const std::string& download) {
        // The settings replace tresk.ini entirely, placing the given lines under [Download].
        WriteFileBytes(programDir + "tresk.ini", "[Download]\r\n" + download);
    }

    // A definitions answer for the first application at this index.
    static std::string Definitions(int index, const std::string& activation = "20200101",
                                   bool enabled = true) {
        // One application at the given index, with the given activation date and enabled flag,
        // written as the canonical text the server returns.
        TUpdateDefinities set;
        set.SetEnabled(enabled);
        TApplicationItem& app = set.Applicaties().Add();
        app.SetVersionIndex(index);
        app.SetActivatieDatum(activation);
        return WriteCanonical(set);
    }

    void Create() {
        // The form drives the scripted view and the manual clock, so RunUntilClosed only does
        // something once this has run.
        form = std::make_unique<Tfrm_Main>(view, loop);
        form->FormCreate();
    }
    // Runs the manual clock until the window has closed or the time is up.
    void RunUntilClosed(uint64_t ms) {
        // The clock runs until the view reports closed, or ms of manual time have passed.
        loop.RunFor(ms, [this] { return view.closed; });
    }
    std::string SessionLog() const {
        // The session log is stored as UTF-16LE and is returned as UTF-8.
        return platform::Utf16LEBytesToUtf8(ReadFileBytes(programDir + "tresk_cachelog.txt"));
    }
    int CallsOf(const std::string& operation) const {
        int count = 0;
        // Each matching recorded call adds one, since the comparison yields 0 or 1.
        for (const auto& call : server.Calls()) count += call.operation == operation;
        return count;
    }

    TempDir root;
    TempDir work;
    std::string programDir = root.path() + "program/";
    std::string dataDir = root.path() + "data/";
    // The database folder lies inside the data folder, so SetUp creates both with one call.
    std::string dbDir = root.path() + "data/database/";
    TestSoapServer server;
    ScriptedView view;
    ManualEventLoop loop;
    std::unique_ptr<Tfrm_Main> form;

private:
    // The current directory before SetUp, restored in TearDown.
    std::filesystem::path previousDir_;
};

}  // namespace tresk::test
