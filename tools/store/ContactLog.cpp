#include "ContactLog.h"

#include <sys/stat.h>

#include <ctime>

namespace tresk::store {

namespace {

std::string UtcStamp(std::time_t now) {
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

bool HasColumn(TSqliteDatabase& db, const std::string& column) {
    TSqliteStatement columns = db.Prepare("SELECT name FROM pragma_table_info('contacts')");
    while (columns.Step()) {
        if (columns.Text(0) == column) return true;
    }
    return false;
}

}  // namespace

TContactLog::TContactLog(const std::string& file, std::chrono::hours keep)
    : db_(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX), keep_(keep) {
    db_.Execute("PRAGMA journal_mode=WAL");
    // Losing the last calls in a power cut is acceptable; waiting for the disk per call is not.
    db_.Execute("PRAGMA synchronous=NORMAL");
    db_.Execute(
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
    if (!HasColumn(db_, "offered_index"))
        db_.Execute("ALTER TABLE contacts ADD COLUMN offered_index INTEGER");
}

void TContactLog::Prune(std::time_t now) {
    const auto keep = std::chrono::duration_cast<std::chrono::seconds>(keep_).count();
    // The stamps are UTC in one fixed form: their text order is their time order.
    TSqliteStatement remove = db_.Prepare("DELETE FROM contacts WHERE time < ?");
    remove.Bind(1, UtcStamp(now - static_cast<std::time_t>(keep)));
    remove.Step();
    nextPrune_ = now + 3600;
}

std::string CutText(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...(cut, " + std::to_string(text.size()) + " bytes in all)";
}

void TContactLog::Record(const TContact& contact) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::time_t now = std::time(nullptr);
    if (now >= nextPrune_) Prune(now);
    TSqliteStatement insert = db_.Prepare(
        "INSERT INTO contacts"
        " (licence, prefix, operation, time, remote, version_index, message, offered_index)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, contact.licence);
    insert.Bind(2, contact.prefix);
    insert.Bind(3, contact.operation);
    insert.Bind(4, UtcStamp(now));
    insert.Bind(5, contact.remote);
    insert.Bind(6, contact.index ? std::optional<int64_t>(*contact.index) : std::nullopt);
    insert.Bind(7, CutText(contact.message, kMaxMessageBytes));
    insert.Bind(8, contact.offered ? std::optional<int64_t>(*contact.offered) : std::nullopt);
    insert.Step();
}

std::vector<TLicenceContact> ReadContacts(const std::string& file) {
    std::vector<TLicenceContact> contacts;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return contacts;
    TSqliteDatabase db(file, SQLITE_OPEN_READONLY);
    const std::string offered = HasColumn(db, "offered_index") ? "g.offered_index" : "NULL";
    // Each licence's last call, and its last getAppEx. With MAX(), SQLite takes the other
    // columns of a group from the row that has it.
    TSqliteStatement query =
        db.Prepare("SELECT l.licence, l.time, g.version_index, " + offered +
                   " FROM (SELECT licence, MAX(id) AS last, time FROM contacts GROUP BY licence) l"
                   " LEFT JOIN contacts g ON g.id = (SELECT MAX(id) FROM contacts"
                   "  WHERE licence = l.licence AND operation = 'getAppEx')"
                   " ORDER BY l.licence");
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

}  // namespace tresk::store
