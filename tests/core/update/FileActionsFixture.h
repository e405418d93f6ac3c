// A session for the file-action tests: program, database and data folders with their
// lockers, a download folder, the session log, a scripted view and a manual clock.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/definitions/u_UpdateDef.h"
#include "core/update/SessionState.h"
#include "core/update/u_FileActions.h"
#include "support/ManualEventLoop.h"
#include "support/ScriptedView.h"
#include "support/TempDir.h"

namespace tresk::test {

class FileActionsFixture : public ::testing::Test {
protected:
    FileActionsFixture();
    ~FileActionsFixture() override;

    // An entry of the run, already expanded: destination folder, name, flags.
    TFileItem& Entry(const std::string& destinationDir, const std::string& filename,
                     TFileFlags flags = {}, int32_t versieIndex = 2);
    // The downloaded copy of an entry, as the download phase leaves it.
    void Downloaded(const TFileItem& entry, const std::string& content, mode_t mode = 0600);
    std::string CopyPath(const TFileItem& entry) const;
    // Another updater holds the folder's lock.
    static void LockedByOther(const std::string& folder, int32_t index);

    std::string LogText() const;
    bool Logged(const std::string& text) const;

    TempDir dir;
    std::string appDir = dir.path() + "Suite/Updater/";
    std::string dataDir = dir.path() + "Suite/data/";
    std::string dbDir = dataDir + "database/";
    std::string downloadDir = dir.path() + "ZRT/";
    ScriptedView view;
    ManualEventLoop loop;
    TSessionState state{view, loop};
    TFileCollection files;
    std::vector<std::string> sqlRuns;
    std::function<void()> sqlFailure;     // raises inside the patch action when set
    std::set<const TFileItem*> received;  // the entries whose copy the run received
    TFileActions actions{state, [this](const TFileItem& e) { return CopyPath(e); },
                         [this](TFileItem& e) {
                             sqlRuns.push_back(e.Filename());
                             if (sqlFailure) sqlFailure();
                         },
                         [this](const TFileItem& e) { return received.count(&e) > 0; }};

private:
    mode_t previousUmask_;
};

// Writes an executable shell script.
void WriteScript(const std::string& path, const std::string& body);
mode_t ModeOf(const std::string& path);

}  // namespace tresk::test
