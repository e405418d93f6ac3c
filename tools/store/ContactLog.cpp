#include "ContactLog.h"

#include <sys/stat.h>

#include <ctime>

namespace tresk::store {

namespace {

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

TContactLog::TContactLog(const std::string& file)
    : db_(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX) {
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
        "CREATE INDEX IF NOT EXISTS contacts_by_licence ON contacts (licence, id);");
}

void TContactLog::Record(const TContact& contact) {
    std::lock_guard<std::mutex> lock(mutex_);
    TSqliteStatement insert = db_.Prepare(
        "INSERT INTO contacts (licence, prefix, operation, time, remote, version_index, message)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, contact.licence);
    insert.Bind(2, contact.prefix);
    insert.Bind(3, contact.operation);
    insert.Bind(4, UtcNow());
    insert.Bind(5, contact.remote);
    insert.Bind(6, contact.index ? std::optional<int64_t>(*contact.index) : std::nullopt);
    insert.Bind(7, contact.message);
    insert.Step();
}

std::vector<TLicenceContact> ReadContacts(const std::string& file) {
    std::vector<TLicenceContact> contacts;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return contacts;
    TSqliteDatabase db(file, SQLITE_OPEN_READONLY);
    TSqliteStatement query = db.Prepare(
        "SELECT l.licence,"
        " (SELECT time FROM contacts WHERE licence = l.licence ORDER BY id DESC LIMIT 1),"
        " (SELECT version_index FROM contacts WHERE licence = l.licence"
        "  AND operation = 'getAppEx' ORDER BY id DESC LIMIT 1)"
        " FROM (SELECT DISTINCT licence FROM contacts) l ORDER BY l.licence");
    while (query.Step()) {
        TLicenceContact contact;
        contact.licence = query.Text(0);
        contact.lastContact = query.Text(1);
        if (auto index = query.Integer(2)) contact.reportedIndex = static_cast<int32_t>(*index);
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

}  // namespace tresk::store
