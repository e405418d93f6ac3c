// A real PostgreSQL server for the tests of the server kind: a fresh cluster in a
// temporary folder, on a free loopback port, with password authentication over TCP.
// Costly to start: a test suite shares one; run as the user postgres when the tests run
// as root (PostgreSQL refuses root).
#pragma once

#include <string>
#include <vector>

namespace tresk::test {

class PostgresServer {
public:
    PostgresServer();  // initialises and starts; throws std::runtime_error with the log
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    int Port() const { return port_; }
    bool Started() const { return started_; }
    // The login that owns the test databases; it authenticates with Password().
    static constexpr const char* kUser = "omnar";
    static constexpr const char* kPassword = "Pg-Geheim-7Kq2x";
    // Databases made at start: "zeduvurodad" and "archief", both owned by kUser.

    // Stops the server, ending every connection, and starts it again on the same port.
    void Stop();
    void Start();
    // A URL of libpq's for a database, as kUser with the password.
    std::string Url(const std::string& database) const;

    // Runs SQL as the superuser on one database; throws when psql fails.
    void Sql(const std::string& database, const std::string& sql) const;

    // An odbc.ini section for a data source of the PostgreSQL driver (no DBQ key);
    // credentials only when asked for.
    std::string DataSource(const std::string& name, const std::string& database,
                           bool withCredentials) const;

private:
    int Run(const std::vector<std::string>& argv) const;
    bool StartOnPort();
    std::string LogTail() const;

    std::string folder_;
    int port_ = 0;
    bool started_ = false;
};

}  // namespace tresk::test
