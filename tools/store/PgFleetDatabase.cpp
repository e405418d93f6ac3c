#include "PgFleetDatabase.h"

#include <algorithm>
#include <utility>

namespace tresk::store {

std::unique_ptr<TFleetDatabase> OpenPgFleetDatabase(const std::string& url) {
    return std::make_unique<TPgFleetDatabase>(url);
}

namespace {

using TParameter = TPgConnection::TParameter;

TParameter Number(std::optional<int64_t> value) {
    return value ? TParameter(std::to_string(*value)) : std::nullopt;
}

// Any numbers: several instances starting at once make the tables one after the other, and
// take turns with reports, so that the limits hold exactly.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7261048)";
constexpr const char* kReportsLock = "SELECT pg_advisory_xact_lock(7261049)";

// Each version's statements bring the schema from the version before to it. The stamps
// are text in one fixed UTC form, as in the SQLite database, so that both read alike.
const char* const kSchemaSteps[kFleetSchemaVersion] = {
    "CREATE TABLE contacts ("
    " id BIGSERIAL PRIMARY KEY,"
    " licence TEXT NOT NULL,"
    " prefix TEXT NOT NULL,"
    " operation TEXT NOT NULL,"
    " time TEXT NOT NULL,"
    " remote TEXT NOT NULL,"
    " version_index INTEGER,"
    " message TEXT NOT NULL DEFAULT '',"
    " offered_index INTEGER);"
    "CREATE INDEX contacts_by_licence ON contacts (licence, id);"
    "CREATE INDEX contacts_by_time ON contacts (time);"
    "CREATE TABLE outcomes ("
    " id BIGSERIAL PRIMARY KEY,"
    " licence TEXT NOT NULL,"
    " workstation TEXT NOT NULL,"
    " time TEXT NOT NULL,"
    " ending TEXT NOT NULL,"
    " update_code INTEGER,"
    " exit_status INTEGER NOT NULL,"
    " version_index INTEGER NOT NULL,"
    " files INTEGER NOT NULL,"
    " failures INTEGER NOT NULL);"
    "CREATE INDEX outcomes_by_workstation ON outcomes (licence, workstation, id);"
    "CREATE INDEX outcomes_by_time ON outcomes (time);"
    "CREATE TABLE releases ("
    " version_index INTEGER PRIMARY KEY,"
    " activate TEXT NOT NULL,"
    " description TEXT NOT NULL,"
    " statement TEXT,"
    " recorded TEXT NOT NULL);",
    // 2: the helpdesk reports, so that every instance sees those any of them took.
    "CREATE TABLE reports ("
    " id BIGSERIAL PRIMARY KEY,"
    " licence TEXT NOT NULL,"
    " received TEXT NOT NULL,"
    " text TEXT NOT NULL);"
    "CREATE INDEX reports_by_licence ON reports (licence, id);",
};

}  // namespace

TPgFleetDatabase::TPgFleetDatabase(std::string url) : url_(std::move(url)) {
    Connection();
}

TPgConnection& TPgFleetDatabase::Connection() {
    if (connection_ && !connection_->Broken()) return *connection_;
    connection_.reset();
    const auto now = std::chrono::steady_clock::now();
    if (now < nextAttempt_) throw EDatabaseUnreachable(lastFailure_);
    try {
        auto connection = std::make_unique<TPgConnection>(url_);
        BringSchemaUpToDate(*connection);
        connection_ = std::move(connection);
    } catch (const EDatabaseUnreachable& e) {
        nextAttempt_ = now + std::chrono::seconds(1);
        lastFailure_ = e.Message();
        throw;
    }
    return *connection_;
}

template <typename Work>
auto TPgFleetDatabase::Use(Work&& work) {
    TPgConnection& connection = Connection();
    try {
        return work(connection);
    } catch (const EDatabaseUnreachable&) {
        connection_.reset();
        throw;
    } catch (...) {
        // A transaction left open by a failed statement would swallow every later one.
        if (!connection.Broken()) connection.Execute("ROLLBACK");
        throw;
    }
}

void TPgFleetDatabase::BringSchemaUpToDate(TPgConnection& connection) {
    connection.Execute("BEGIN");
    connection.Execute(kSchemaLock);
    connection.Execute("CREATE TABLE IF NOT EXISTS tresk_schema (version INTEGER NOT NULL)");
    TPgResult found = connection.Query("SELECT MAX(version) FROM tresk_schema");
    const int version = static_cast<int>(found.Integer(0, 0).value_or(0));
    if (version > kFleetSchemaVersion) {
        connection.Execute("ROLLBACK");
        throw EStoreError("The database " + HidePassword(url_) + " has schema version " +
                          std::to_string(version) + ", made by a newer tresk-service; this one " +
                          "knows versions up to " + std::to_string(kFleetSchemaVersion) +
                          ". Update tresk-service.");
    }
    for (int step = version; step < kFleetSchemaVersion; ++step)
        connection.Execute(kSchemaSteps[step]);
    if (version < kFleetSchemaVersion) {
        connection.Execute("DELETE FROM tresk_schema");
        connection.Query("INSERT INTO tresk_schema (version) VALUES ($1)",
                         {std::to_string(kFleetSchemaVersion)});
    }
    connection.Execute("COMMIT");
}

void TPgFleetDatabase::WriteContacts(const std::vector<TContact>& batch, std::time_t now) {
    // Many rows to a statement: a round trip per call would keep the writer behind a
    // service that answers tens of thousands of calls a second.
    constexpr size_t kRowsPerStatement = 500;
    constexpr int kColumns = 8;
    Use([&](TPgConnection& connection) {
        const std::string stamp = UtcStamp(now);
        connection.Execute("BEGIN");
        for (size_t first = 0; first < batch.size(); first += kRowsPerStatement) {
            const size_t end = std::min(batch.size(), first + kRowsPerStatement);
            std::string sql =
                "INSERT INTO contacts (licence, prefix, operation, time, remote, version_index,"
                " message, offered_index) VALUES ";
            std::vector<TParameter> values;
            values.reserve((end - first) * kColumns);
            for (size_t i = first; i < end; ++i) {
                const TContact& contact = batch[i];
                sql += i > first ? ",(" : "(";
                for (int column = 0; column < kColumns; ++column) {
                    sql += (column ? ",$" : "$") + std::to_string(values.size() + 1 + column);
                }
                sql += ")";
                values.insert(values.end(), {contact.licence, contact.prefix, contact.operation,
                                             stamp, contact.remote, Number(contact.index),
                                             contact.message, Number(contact.offered)});
            }
            connection.Query(sql, values);
        }
        for (const TContact& contact : batch) {
            if (!contact.outcome) continue;
            const TOutcome& o = *contact.outcome;
            connection.Query(
                "INSERT INTO outcomes (licence, workstation, time, ending, update_code,"
                " exit_status, version_index, files, failures)"
                " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                {contact.licence, o.host, stamp, o.end, Number(o.code), Number(o.exitStatus),
                 Number(o.index), Number(o.files), Number(o.failures)});
        }
        connection.Execute("COMMIT");
    });
}

void TPgFleetDatabase::PruneBefore(std::time_t before) {
    Use([&](TPgConnection& connection) {
        for (const char* table : {"contacts", "outcomes"}) {
            connection.Query(std::string("DELETE FROM ") + table + " WHERE time < $1",
                             {UtcStamp(before)});
        }
    });
}

std::vector<TLicenceContact> TPgFleetDatabase::ReadContacts() {
    return Use([&](TPgConnection& connection) {
        // Each licence's last call, and its last getAppEx; in byte order, as SQLite sorts.
        TPgResult rows = connection.Query(
            "SELECT l.licence, l.time, g.version_index, g.offered_index"
            " FROM (SELECT DISTINCT ON (licence) licence, time FROM contacts"
            "  ORDER BY licence, id DESC) l"
            " LEFT JOIN LATERAL (SELECT version_index, offered_index FROM contacts"
            "  WHERE licence = l.licence AND operation = 'getAppEx'"
            "  ORDER BY id DESC LIMIT 1) g ON TRUE"
            " ORDER BY l.licence COLLATE \"C\"");
        std::vector<TLicenceContact> contacts;
        for (int row = 0; row < rows.Rows(); ++row) {
            TLicenceContact contact;
            contact.licence = rows.Text(row, 0);
            contact.lastContact = rows.Text(row, 1);
            if (auto index = rows.Integer(row, 2))
                contact.reportedIndex = static_cast<int32_t>(*index);
            if (auto index = rows.Integer(row, 3))
                contact.offeredIndex = static_cast<int32_t>(*index);
            contacts.push_back(std::move(contact));
        }
        return contacts;
    });
}

std::vector<TWorkstation> TPgFleetDatabase::ReadWorkstations(std::time_t now) {
    return Use([&](TPgConnection& connection) {
        TPgResult rows = connection.Query(
            "SELECT o.licence, o.workstation, o.time, o.ending, o.update_code, o.exit_status,"
            " o.version_index, o.files, o.failures,"
            " (SELECT COUNT(*) FROM outcomes w WHERE w.licence = o.licence"
            "  AND w.workstation = o.workstation AND w.time >= $1"
            "  AND (w.exit_status <> 0 OR w.failures > 0))"
            " FROM (SELECT DISTINCT ON (licence, workstation) * FROM outcomes"
            "  ORDER BY licence, workstation, id DESC) o"
            " ORDER BY o.licence COLLATE \"C\", o.workstation COLLATE \"C\"",
            {UtcStamp(now - 7 * 24 * 3600)});
        std::vector<TWorkstation> workstations;
        for (int row = 0; row < rows.Rows(); ++row) {
            TWorkstation w;
            w.licence = rows.Text(row, 0);
            w.workstation = rows.Text(row, 1);
            w.time = rows.Text(row, 2);
            w.last.host = w.workstation;
            w.last.end = rows.Text(row, 3);
            if (auto code = rows.Integer(row, 4)) w.last.code = static_cast<int>(*code);
            w.last.exitStatus = static_cast<int>(rows.Integer(row, 5).value_or(0));
            w.last.index = static_cast<int32_t>(rows.Integer(row, 6).value_or(0));
            w.last.files = static_cast<int>(rows.Integer(row, 7).value_or(0));
            w.last.failures = static_cast<int>(rows.Integer(row, 8).value_or(0));
            w.troubledLastWeek = static_cast<int>(rows.Integer(row, 9).value_or(0));
            workstations.push_back(std::move(w));
        }
        return workstations;
    });
}

std::optional<std::vector<int32_t>> TPgFleetDatabase::RecordedReleases() {
    return Use([&](TPgConnection& connection) {
        TPgResult rows =
            connection.Query("SELECT version_index FROM releases ORDER BY version_index");
        std::vector<int32_t> indexes;
        for (int row = 0; row < rows.Rows(); ++row)
            indexes.push_back(static_cast<int32_t>(rows.Integer(row, 0).value_or(0)));
        return std::optional<std::vector<int32_t>>(std::move(indexes));
    });
}

void TPgFleetDatabase::RecordRelease(const TRelease& release) {
    Use([&](TPgConnection& connection) {
        connection.Query(
            "INSERT INTO releases (version_index, activate, description, statement, recorded)"
            " VALUES ($1, $2, $3, $4, $5)",
            {std::to_string(release.index), release.activate, release.description,
             release.signedStatement.empty() ? TParameter() : TParameter(release.signedStatement),
             UtcStamp(std::time(nullptr))});
    });
}

void TPgFleetDatabase::WriteReport(const TReport& report, const TReportLimits& limits,
                                   std::time_t now) {
    Use([&](TPgConnection& connection) {
        connection.Execute("BEGIN");
        connection.Execute(kReportsLock);
        // The oldest make room, first of the licence, then of all, as in a reports folder.
        const auto makeRoom = [&](const std::string& where, const std::vector<TParameter>& key,
                                  size_t limit) {
            const int64_t held = connection.Query("SELECT COUNT(*) FROM reports" + where, key)
                                     .Integer(0, 0)
                                     .value_or(0);
            if (static_cast<size_t>(held) < limit) return true;
            if (limits.refuseWhenFull || limit == 0) return false;
            std::vector<TParameter> parameters = key;
            parameters.push_back(std::to_string(static_cast<size_t>(held) - limit + 1));
            connection.Query("DELETE FROM reports WHERE id IN (SELECT id FROM reports" + where +
                                 " ORDER BY id LIMIT $" + std::to_string(parameters.size()) + ")",
                             parameters);
            return true;
        };
        // Use() rolls back what a refusal leaves.
        if (!makeRoom(" WHERE licence = $1", {report.licence}, limits.perLicence)) {
            throw EReportsFull("The reports of \"" + report.licence + "\" are at their limit, " +
                               std::to_string(limits.perLicence));
        }
        if (!makeRoom("", {}, limits.total)) {
            throw EReportsFull("The reports are at their limit, " + std::to_string(limits.total));
        }
        connection.Query("INSERT INTO reports (licence, received, text) VALUES ($1, $2, $3)",
                         {report.licence, UtcStamp(now), ReportText(report, now)});
        connection.Execute("COMMIT");
    });
}

std::vector<TStoredReport> TPgFleetDatabase::ReadReports(const std::string& licence) {
    return Use([&](TPgConnection& connection) {
        TPgResult rows = connection.Query(
            "SELECT id, received FROM reports WHERE licence = $1 ORDER BY id", {licence});
        std::vector<TStoredReport> reports;
        for (int row = 0; row < rows.Rows(); ++row)
            reports.push_back({rows.Integer(row, 0).value_or(0), rows.Text(row, 1)});
        return reports;
    });
}

std::optional<std::string> TPgFleetDatabase::ReadReportText(int64_t id) {
    return Use([&](TPgConnection& connection) {
        TPgResult rows =
            connection.Query("SELECT text FROM reports WHERE id = $1", {std::to_string(id)});
        return rows.Rows() ? std::optional<std::string>(rows.Text(0, 0)) : std::nullopt;
    });
}

}  // namespace tresk::store
