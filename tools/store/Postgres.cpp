#include "Postgres.h"

#include <charconv>

#include "FleetDatabase.h"

namespace tresk::store {

namespace {

std::string Trimmed(const char* text) {
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

std::string TPgResult::Text(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<size_t>(PQgetlength(result_.get(), row, column)));
}

std::optional<int64_t> TPgResult::Integer(int row, int column) const {
    if (IsNull(row, column)) return std::nullopt;
    const std::string text = Text(row, column);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw EStoreError("PostgreSQL: \"" + text + "\" is no whole number");
    return value;
}

TPgConnection::TPgConnection(const std::string& url) {
    // Without a limit of its own a connection to a machine that is gone waits for TCP's
    // minutes, while calls queue up behind it.
    const char* const keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
    const char* const values[] = {url.c_str(), "5", "tresk-service", nullptr};
    connection_.reset(PQconnectdbParams(keys, values, 1));
    if (!connection_) throw EDatabaseUnreachable("PostgreSQL: out of memory");
    if (PQstatus(connection_.get()) != CONNECTION_OK) {
        throw EDatabaseUnreachable("Cannot reach the database " + HidePassword(url) + ": " +
                                   Trimmed(PQerrorMessage(connection_.get())));
    }
    // Every text is UTF-8, whatever the server's default.
    PQsetClientEncoding(connection_.get(), "UTF8");
    // The notices of statements that are meant to find their object made (CREATE ... IF NOT
    // EXISTS) would only fill the service's log.
    Execute("SET client_min_messages TO warning");
}

TPgResult TPgConnection::Check(PGresult* raw) {
    TPgResult result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    const std::string message = "PostgreSQL: " + Trimmed(raw ? PQresultErrorMessage(raw)
                                                             : PQerrorMessage(connection_.get()));
    // Class 08 is a broken connection, 57P0x a server shutting down or starting up: the
    // same statement may succeed once it is back.
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    if (Broken() || !raw || code.rfind("08", 0) == 0 || code.rfind("57P0", 0) == 0)
        throw EDatabaseUnreachable(message);
    throw EStoreError(message);
}

void TPgConnection::Execute(const std::string& sql) {
    Check(PQexec(connection_.get(), sql.c_str()));
}

TPgResult TPgConnection::Query(const std::string& sql, const std::vector<TParameter>& parameters) {
    std::vector<const char*> values;
    for (const TParameter& parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    return Check(PQexecParams(connection_.get(), sql.c_str(), static_cast<int>(values.size()),
                              nullptr, values.data(), nullptr, nullptr, 0));
}

}  // namespace tresk::store
