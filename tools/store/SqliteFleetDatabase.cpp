/*
 * Keeps the calls of installations and their update outcomes in one SQLite file. Writing opens or
 * creates the file in write-ahead-log mode, creates the contacts and outcomes tables and their
 * indexes, and adds offered_index to older files. Reading opens the file read-only and leaves db_
 * null when the file is absent, so every read returns empty. WriteContacts stores a batch in one
 * transaction through two cached prepared statements, and the read methods select each licence's
 * and each workstation's latest row by highest id.
 */
#include "SqliteFleetDatabase.h"

#include "StoreError.h"
#include "platform/FileSystem.h"

namespace tresk::store {

TSqliteFleetDatabase::TSqliteFleetDatabase(const std::string& file, bool reading) {
    // Read-only access never creates or changes tables, so the reads below cope with files that
    // lack offered_index or outcomes.
    if (reading) {
        platform::FileInfo info;
        if (platform::StatPath(file, info))
            db_ = std::make_unique<TSqliteDatabase>(file, SQLITE_OPEN_READONLY);
        return;
    }
    db_ = std::make_unique<TSqliteDatabase>(
        file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    db_->Execute("PRAGMA journal_mode=WAL");
    // Losing the last calls in a power cut is acceptable; waiting for the disk per call is not.
    db_->Execute("PRAGMA synchronous=NORMAL");
    // sqlite3_exec runs each statement of the string in turn; IF NOT EXISTS lets this run on every
    // start.
    db_->Execute(
        "CREATE TABLE IF NOT EXISTS contacts ("
        " id INTEGER PRIMARY KEY,"
        " licence TEXT NOT NULL,"
        " prefix TEXT NOT NULL,"
        " operation TEXT NOT NULL,"
        " time TEXT NOT NULL,"
        " remote TEXT NOT NULL,"
        " version_index INTEGER,"
        " message TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX IF NOT EXISTS contacts_by_licence ON contacts (licence, id);"
        "CREATE INDEX IF NOT EXISTS contacts_by_time ON contacts (time);");
    // A database of an older service gains what it lacks.
    if (!HasColumn("contacts", "offered_index"))
        db_->Execute("ALTER TABLE contacts ADD COLUMN offered_index INTEGER");
    db_->Execute(
        "CREATE TABLE IF NOT EXISTS outcomes ("
        " id INTEGER PRIMARY KEY,"
        " licence TEXT NOT NULL,"
        " workstation TEXT NOT NULL,"
        " time TEXT NOT NULL,"
        " ending TEXT NOT NULL,"
        " update_code INTEGER,"
        " exit_status INTEGER NOT NULL,"
        " version_index INTEGER NOT NULL,"
        " files INTEGER NOT NULL,"
        " failures INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS outcomes_by_workstation ON outcomes (licence, workstation, id);"
        "CREATE INDEX IF NOT EXISTS outcomes_by_time ON outcomes (time);");
}

// Reports live as files in the store's reports folder, and KeepsReports returning false tells
// callers so; this call only raises EStoreError.
void TSqliteFleetDatabase::WriteReport(const TReport&, const TReportLimits&, std::time_t) {
    throw EStoreError("The store's reports folder keeps the reports, not its SQLite file");
}

bool TSqliteFleetDatabase::HasColumn(const std::string& table, const std::string& column) {
    TSqliteStatement columns = db_->Prepare("SELECT name FROM pragma_table_info(?)");
    columns.Bind(1, table);
    while (columns.Step()) {
        if (columns.Text(0) == column) return true;
    }
    return false;
}

bool TSqliteFleetDatabase::HasTable(const std::string& table) {
    TSqliteStatement tables =
        db_->Prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
    tables.Bind(1, table);
    // A first row means the table exists.
    return tables.Step();
}

void TSqliteFleetDatabase::WriteOutcome(const TContact& contact, const std::string& stamp) {
    static const char* const kInsert =
        "INSERT INTO outcomes (licence, workstation, time, ending, update_code, exit_status,"
        " version_index, files, failures) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // Prepared on first use and kept; Reset before binding readies it after its last run.
    if (!insertOutcome_) insertOutcome_ = std::make_unique<TSqliteStatement>(db_->Prepare(kInsert));
    // contact.outcome must be set; WriteContacts calls this only then.
    const TOutcome& o = *contact.outcome;
    TSqliteStatement& insert = *insertOutcome_;
    insert.Reset();
    insert.Bind(1, contact.licence);
    insert.Bind(2, o.host);
    insert.Bind(3, stamp);
    insert.Bind(4, o.end);
    // A missing code is stored as NULL, which the column allows.
    insert.Bind(5, o.code ? std::optional<int64_t>(*o.code) : std::nullopt);
    insert.Bind(6, std::optional<int64_t>(o.exitStatus));
    insert.Bind(7, std::optional<int64_t>(o.index));
    insert.Bind(8, std::optional<int64_t>(o.files));
    insert.Bind(9, std::optional<int64_t>(o.failures));
    insert.Step();
}

void TSqliteFleetDatabase::WriteContacts(const std::vector<TContact>& batch, std::time_t now) {
    static const char* const kInsert =
        "INSERT INTO contacts"
        " (licence, prefix, operation, time, remote, version_index, message, offered_index)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    if (!insert_) insert_ = std::make_unique<TSqliteStatement>(db_->Prepare(kInsert));
    // Every row of the batch, outcomes too, shares one time stamp.
    const std::string stamp = UtcStamp(now);
    // One transaction makes the batch land whole or not at all, and costs one commit instead of
    // one per row.
    db_->Execute("BEGIN");
    try {
        for (const TContact& contact : batch) {
            TSqliteStatement& insert = *insert_;
            insert.Reset();
            insert.Bind(1, contact.licence);
            insert.Bind(2, contact.prefix);
            insert.Bind(3, contact.operation);
            insert.Bind(4, stamp);
            insert.Bind(5, contact.remote);
            insert.Bind(6, contact.index ? std::optional<int64_t>(*contact.index) : std::nullopt);
            insert.Bind(7, contact.message);
            insert.Bind(8,
                        contact.offered ? std::optional<int64_t>(*contact.offered) : std::nullopt);
            insert.Step();
            if (contact.outcome) WriteOutcome(contact, stamp);
        }
        db_->Execute("COMMIT");
    } catch (...) {
        // Resetting the statements ends any unfinished step before the rollback. The rollback goes
        // through sqlite3_exec directly, so its own failure cannot replace the exception being
        // rethrown.
        insert_->Reset();
        if (insertOutcome_) insertOutcome_->Reset();
        sqlite3_exec(db_->get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void TSqliteFleetDatabase::PruneBefore(std::time_t before) {
    for (const char* table : {"contacts", "outcomes"}) {
        TSqliteStatement remove =
            db_->Prepare(std::string("DELETE FROM ") + table + " WHERE time < ?");
        remove.Bind(1, UtcStamp(before));
        remove.Step();
    }
}

std::vector<TLicenceContact> TSqliteFleetDatabase::ReadContacts() {
    std::vector<TLicenceContact> contacts;
    if (!db_) return contacts;
    // A read-only file of an older service may lack the column, so NULL stands in and offeredIndex
    // stays unset.
    const std::string offered = HasColumn("contacts", "offered_index") ? "g.offered_index" : "NULL";
    // Each licence's last call, and its last getAppEx. With MAX(), SQLite takes the other
    // columns of a group from the row that has it.
    TSqliteStatement query = db_->Prepare(
        "SELECT l.licence, l.time, g.version_index, " + offered +
        " FROM (SELECT licence, MAX(id) AS last, time FROM contacts GROUP BY licence) l"
        " LEFT JOIN contacts g ON g.id = (SELECT MAX(id) FROM contacts"
        "  WHERE licence = l.licence AND operation = 'getAppEx')"
        " ORDER BY l.licence");
    // A licence that never called getAppEx gets NULL from the LEFT JOIN, leaving reportedIndex and
    // offeredIndex unset.
    while (query.Step()) {
        TLicenceContact contact;
        contact.licence = query.Text(0);
        contact.lastContact = query.Text(1);
        if (auto index = query.Integer(2)) contact.reportedIndex = static_cast<int32_t>(*index);
        if (auto index = query.Integer(3)) contact.offeredIndex = static_cast<int32_t>(*index);
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

std::vector<TWorkstation> TSqliteFleetDatabase::ReadWorkstations(std::time_t now) {
    std::vector<TWorkstation> workstations;
    // An older file opened read-only may have no outcomes table.
    if (!db_ || !HasTable("outcomes")) return workstations;
    // Each workstation's last outcome, and its sessions of the last week that ended badly.
    TSqliteStatement query = db_->Prepare(
        "SELECT o.licence, o.workstation, o.time, o.ending, o.update_code, o.exit_status,"
        " o.version_index, o.files, o.failures,"
        " (SELECT COUNT(*) FROM outcomes w WHERE w.licence = o.licence"
        "  AND w.workstation = o.workstation AND w.time >= ?"
        "  AND (w.exit_status <> 0 OR w.failures > 0))"
        " FROM outcomes o JOIN (SELECT MAX(id) AS last FROM outcomes"
        "  GROUP BY licence, workstation) l ON o.id = l.last"
        " ORDER BY o.licence, o.workstation");
    // The week is 7 × 24 × 3600 = 604800 seconds before now; sessions stamped at or after it that
    // ended with a non-zero exit status or any failures are counted.
    query.Bind(1, UtcStamp(now - 7 * 24 * 3600));
    while (query.Step()) {
        TWorkstation w;
        w.licence = query.Text(0);
        w.workstation = query.Text(1);
        w.time = query.Text(2);
        w.last.host = w.workstation;
        w.last.end = query.Text(3);
        if (auto code = query.Integer(4)) w.last.code = static_cast<int>(*code);
        // value_or(0) keeps the read total; the schema makes these columns NOT NULL.
        w.last.exitStatus = static_cast<int>(query.Integer(5).value_or(0));
        w.last.index = static_cast<int32_t>(query.Integer(6).value_or(0));
        w.last.files = static_cast<int>(query.Integer(7).value_or(0));
        w.last.failures = static_cast<int>(query.Integer(8).value_or(0));
        w.troubledLastWeek = static_cast<int>(query.Integer(9).value_or(0));
        workstations.push_back(std::move(w));
    }
    return workstations;
}

}  // namespace tresk::store
