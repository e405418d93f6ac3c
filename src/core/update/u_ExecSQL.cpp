/*
 * DoExecSQL runs a downloaded database patch script and deletes it however the run ends. The
 * script's "info" section gives the target database ("db") and the number of Query1..QueryN
 * sections ("aantal"). For a file database, DoExecSQL first compacts the .mdb in the data locker's
 * "database" subfolder. RunQuerySections then picks each section's statement for the file or
 * server kind and passes it to ProcessQuery, which opens its own controller for each statement.
 * ProcessQuery reports failures as result codes; a malformed section or a server fallback instead
 * raises, and DoExecSQL replaces that with one generic Exception.
 */
#include "core/update/u_ExecSQL.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/common/u_CacheLog.h"
#include "core/common/u_Utility.h"
#include "core/database/DatabaseConnectie.h"
#include "core/database/u_RepairMDB.h"
#include "core/definitions/u_UpdateDef.h"
#include "core/update/AlreadyApplied.h"
#include "core/update/SessionState.h"
#include "platform/Exception.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace tresk {

namespace {

using platform::ProfileFile;

// The script is a one-time download: it goes once opened, also when the run stops early.
class ScriptRemover {
public:
    explicit ScriptRemover(std::string path) : path_(std::move(path)) {}
    // The error_code overload keeps the destructor from throwing; a file that cannot be removed is
    // left without notice.
    ~ScriptRemover() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // Copying is disabled so that only one object removes the file.
    ScriptRemover(const ScriptRemover&) = delete;
    ScriptRemover& operator=(const ScriptRemover&) = delete;

private:
    std::string path_;
};

// Case-insensitive match through SameText; an empty key list gives false.
bool HasKey(const std::vector<std::string>& keys, const std::string& key) {
    for (const auto& name : keys) {
        if (platform::SameText(name, key)) return true;
    }
    return false;
}

// "Qry" serves only sections without a statement of either kind, and never a server.
std::string ChooseStatement(const ProfileFile& script, const std::string& section,
                            const std::vector<std::string>& keys, bool server) {
    // Example: on a server, a section with only QryAccess has hasAccess true and hasServer false.
    // No statement is read and the Qry fallback is blocked, so the result is empty and the section
    // is reported as an invalid query.
    const bool hasAccess = HasKey(keys, "QryAccess");
    const bool hasServer = HasKey(keys, "QryMSSQL");
    std::string statement;
    if (!server && hasAccess) statement = script.ReadString(section, "QryAccess", "");
    if (server && hasServer) statement = script.ReadString(section, "QryMSSQL", "");
    if (statement.empty() && !hasAccess && !hasServer && HasKey(keys, "Qry")) {
        if (server) throw Exception("Standaard query mag niet voor MSSQL-server zijn!");
        statement = script.ReadString(section, "Qry", "");
    }
    return statement;
}

// A database in use elsewhere raises and stops the script before any statement; a failed
// compaction leaves the file as it was, so the statements still run.
void CompactFileDatabase(TSessionState& state, const std::string& db) {
    // This check runs outside DoExecSQL's try block, so the logic_error reaches the caller
    // unchanged.
    if (!state.dataLocker) throw std::logic_error("DoExecSQL needs the data folder locker");
    const std::string file = state.dataLocker->Folder() + "database/" + db + ".mdb";
    if (TRepairMDB::CompactAndRepair(file, false)) {
        TCacheLog::LogFmt("  %s is gecomprimeerd en hersteld", "DoExecSQL", db);
        state.activity.AddActivityFmt("  %s is gecomprimeerd en hersteld", db);
    } else {
        state.activity.AddActivityFmt("  %s is NIET gecomprimeerd en hersteld", db);
        TCacheLog::LogFmt("  %s is NIET gecomprimeerd en hersteld", "DoExecSQL", db);
    }
}

// The number of statements that failed for another reason than a change already in place.
int RunQuerySections(TSessionState& state, const ProfileFile& script, const std::string& name,
                     int32_t count, const std::string& db, bool server) {
    int failures = 0;
    // Sections are numbered from 1 to count; DoExecSQL only calls this when count is above 0.
    for (int64_t k = 1; k <= count; ++k) {
        const std::string section = Format("Query%d", k);
        const std::vector<std::string> keys = script.ReadSection(section);
        // A missing or empty section stops the loop. Statements already run stay applied, and
        // DoExecSQL turns the exception into its generic message.
        if (keys.empty()) throw Exception(Format("%s heeft geen geldig formaat!", name));
        const std::string statement = ChooseStatement(script, section, keys, server);
        const std::string description = script.ReadString(section, "Tekst", "");
        if (!statement.empty()) {
            // The index goes in zero-based because ProcessQuery adds 1 when it logs. A
            // kQueryNotExecuted result, such as a change already in place, is not counted as a
            // failure.
            if (ProcessQuery(state, static_cast<int>(k - 1), description, db, statement) ==
                kQueryFailed) {
                state.activity.AddActivityFmt("!Database wijziging #%d voor %s is mislukt", k, db);
                ++failures;
            }
        } else {
            state.activity.AddActivityFmt(
                "Ongeldige query #%d voor database \"%s\" in script \"%s\"", k, db, name);
        }
    }
    return failures;
}

}  // namespace

void DoExecSQL(TSessionState& state, TFileItem& aItem, const std::string& scriptPath) {
    const std::string& name = aItem.Filename();
    // The existence check comes before the remover, so a missing script raises without any delete
    // attempt.
    if (!FileExists(scriptPath)) throw Exception(Format("Kan bestand %s niet vinden!", name));
    // The remover is created before the script is parsed, so every later throw still deletes the
    // script.
    const ScriptRemover remover(scriptPath);
    const ProfileFile script(scriptPath);

    if (!script.SectionExists("info")) {
        TCacheLog::LogFmt("%s does not meet the requirements for a DB-patch", "DoExecSQL", name);
        throw Exception(Format("%s heeft geen geldig formaat!", name));
    }
    // A missing "aantal" reads as 0: no statements run, the status is left as it was, and only the
    // blank activity line is added.
    const int32_t count = script.ReadInteger("info", "aantal", 0);
    const std::string db = script.ReadString("info", "db", "");
    if (db.empty()) throw Exception("Er is geen database gespecificeerd!");
    // Whether the target is a server is decided from the database name alone; it selects QryMSSQL
    // over QryAccess.
    const bool server = IsMSSQLDatabase(db);

    if (count > 0) {
        TCacheLog::LogFmt("Uitvoeren van %d database patches voor %s", "DoExecSQL", count, db);
        state.activity.AddActivityFmt("  Er worden %d database wijziging(en) voor %s uitgevoerd",
                                      count, db);
        // Compaction stays outside the try block, so its exceptions propagate unchanged.
        if (!server) CompactFileDatabase(state, db);
        int failures = 0;
        try {
            failures = RunQuerySections(state, script, name, count, db, server);
        } catch (const std::exception& e) {
            TCacheLog::LogFmt("Niet alle bewerkingen zijn uitgevoerd; \"%s\" (%s)", "DoExecSQL",
                              std::string(e.what()), ExceptionClassName(e));
            throw Exception("Database kan niet aangepast worden!");
        }
        // The later statements still ran; the script counts as failed so that the next
        // session runs it again, where the changes already made are tolerated.
        aItem.SetFileStatus(failures == 0 ? TFileStatus::fsOk : TFileStatus::fsError);
    }
    state.activity.AddActivity("");
}

uint8_t ProcessQuery(TSessionState& state, int aIndex, const std::string& aDescription,
                     const std::string& aDatabase, const std::string& aQuery) {
    // With a blank statement the controller is still opened, but nothing executes and the call
    // returns kQueryNotExecuted.
    uint8_t result = kQueryNotExecuted;
    try {
        // The connection is built inside the try block, so a failed connection is classified like
        // a failed statement.
        TControllerDB controller(aDatabase, false, "");
        if (!platform::Trim(aDescription).empty()) {
            state.activity.AddActivityFmt("Uitvoeren van database wijziging #%d", aIndex + 1);
            state.activity.AddActivity("Omschrijving: " + aDescription);
        }
        if (!platform::Trim(aQuery).empty()) {
            controller.ExecSQL(aQuery);
            result = kQueryExecuted;
        }
    } catch (const std::exception& e) {
        // The database layer's messages show connection strings with the password masked.
        if (MeansAlreadyApplied(e)) {
            // MeansAlreadyApplied decides this is a change already in place: it is logged only as
            // a warning and does not count as a failure.
            TCacheLog::LogFmt("SQL WARNING: \"%s\". Query: \"%s\".", "ProcessQuery",
                              std::string(e.what()), aQuery);
            result = kQueryNotExecuted;
        } else {
            // The logged number is aIndex + 1, so it matches the QueryN section name.
            TCacheLog::LogFmt("Fout in query %d voor %s: %s", "ProcessQuery", aIndex + 1, aDatabase,
                              std::string(e.what()));
            result = kQueryFailed;
        }
    }
    return result;
}

}  // namespace tresk
