/*
 * Runs a throwaway PostgreSQL cluster for tests by driving the server's own tools from kBin
 * (initdb, pg_ctl, psql) as child processes. The constructor makes a temporary folder, initialises
 * a data directory in it, starts the server on a loopback port and creates the test role and
 * databases; the destructor stops the server and deletes the folder. Each tool is started through
 * Run, which appends its output to tools.log in the folder, so that LogTail can put that log and
 * the server's log into each thrown error.
 */
#include "support/PostgresServer.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "support/Loopback.h"
#include "support/TempDir.h"

extern char** environ;

namespace tresk::test {

namespace {

const char* const kBin = "/usr/lib/postgresql/15/bin/";
// The superuser that initdb creates; Sql always connects as this login.
const char* const kAdmin = "tresk_admin";

// PostgreSQL's tools refuse to run as root: then they run as the user postgres.
std::vector<std::string> AsServerUser(std::vector<std::string> argv) {
    // When not root, argv is returned unchanged; as root, runuser becomes argv[0], which
    // posix_spawnp then finds on PATH.
    if (::geteuid() != 0) return argv;
    argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    return argv;
}

void HandOver(const std::string& path) {
    // Only as root: the postgres user must own the folder to write the cluster into it and to read
    // the password file.
    if (::geteuid() != 0) return;
    const passwd* user = ::getpwnam("postgres");
    if (!user || ::chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) {
        throw std::runtime_error("cannot hand " + path + " to the user postgres");
    }
}

}  // namespace

PostgresServer::PostgresServer() {
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the real folder's path.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tresk-pg-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // The trailing "/" lets every other path be made by plain concatenation.
    folder_ = pattern + "/";
    HandOver(folder_);
    // initdb reads the superuser's password from this file. Sql uses the trusted local socket and
    // needs no password; only TCP logins as kAdmin would.
    WriteFileBytes(folder_ + "admin.pw", "Pg-Admin-3vQ9\n");
    HandOver(folder_ + "admin.pw");
    if (Run(AsServerUser({std::string(kBin) + "initdb", "-D", folder_ + "data", "-U", kAdmin,
                          "--pwfile", folder_ + "admin.pw", "--auth-host=scram-sha-256",
                          "--auth-local=trust", "-E", "UTF8", "--no-sync", "--no-instructions"})) !=
        0) {
        throw std::runtime_error("initdb failed:\n" + LogTail());
    }
    // A port found free may be taken before the server binds it: try a few.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
        // Each attempt picks a new port; after three failed starts the constructor throws.
        port_ = FreeLoopbackPort();
        started_ = StartOnPort();
    }
    if (!started_) throw std::runtime_error("PostgreSQL did not start:\n" + LogTail());
    // These statements run over the local socket as the superuser, so they work before kUser
    // exists.
    Sql("postgres", std::string("CREATE ROLE ") + kUser + " LOGIN PASSWORD '" + kPassword + "'");
    Sql("postgres", std::string("CREATE DATABASE zeduvurodad OWNER ") + kUser);
    Sql("postgres", std::string("CREATE DATABASE archief OWNER ") + kUser);
}

PostgresServer::~PostgresServer() {
    if (started_) {
        // Immediate is enough here because the data is deleted next. A successful Stop has already
        // cleared started_, so the server is not stopped twice.
        Run(AsServerUser({std::string(kBin) + "pg_ctl", "stop", "-m", "immediate", "-w", "-D",
                          folder_ + "data"}));
    }
    // Errors are swallowed so that the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool PostgresServer::StartOnPort() {
    const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
                                " -k " + folder_ + " -c fsync=off -c synchronous_commit=off";
    // -w makes pg_ctl wait up to 60 seconds until the server accepts connections; any nonzero exit
    // counts as a failed start.
    return Run(AsServerUser({std::string(kBin) + "pg_ctl", "start", "-w", "-t", "60", "-D",
                             folder_ + "data", "-l", folder_ + "server.log", "-o", options})) == 0;
}

void PostgresServer::Stop() {
    // Fast, not immediate: with the test server's synchronous_commit=off an immediate stop
    // would lose transactions that reported success.
    if (Run(AsServerUser({std::string(kBin) + "pg_ctl", "stop", "-m", "fast", "-w", "-D",
                          folder_ + "data"})) != 0) {
        throw std::runtime_error("PostgreSQL did not stop:\n" + LogTail());
    }
    started_ = false;
}

void PostgresServer::Start() {
    // Reuses port_ without retrying, so a port taken by another process since Stop makes this
    // throw.
    started_ = StartOnPort();
    if (!started_) throw std::runtime_error("PostgreSQL did not start again:\n" + LogTail());
}

std::string PostgresServer::Url(const std::string& database) const {
    return std::string("postgresql://") + kUser + ":" + kPassword +
           "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

// Runs a tool with its output in the folder's log, and waits for it.
int PostgresServer::Run(const std::vector<std::string>& argv) const {
    // posix_spawnp wants char* const[]; the pointers stay valid because argv outlives the call.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string log = folder_ + "tools.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_APPEND lets successive tools add to one log, and 115 runs each tool in folder_.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    pid_t pid = 0;
    // The child inherits this process's environment.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A spawn failure gives -1, as does death by a signal below; callers treat any nonzero result
    // as failure.
    if (rc != 0) return -1;
    int status = 0;
    // A signal interrupting waitpid only repeats the wait.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PostgresServer::LogTail() const {
    std::string text = ReadFileBytes(folder_ + "tools.log") + ReadFileBytes(folder_ + "server.log");
    // tools.log comes first, then server.log, and only the last 4000 bytes are kept: 3000 + 2500
    // bytes become 4000, dropping the first 1500 bytes of tools.log.
    return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

void PostgresServer::Sql(const std::string& database, const std::string& sql) const {
    // -X skips any psqlrc, and ON_ERROR_STOP turns a failing statement into a nonzero exit.
    if (Run(AsServerUser({std::string(kBin) + "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h",
                          folder_, "-p", std::to_string(port_), "-U", kAdmin, "-d", database, "-c",
                          sql})) != 0) {
        throw std::runtime_error("psql failed:\n" + LogTail());
    }
}

std::string PostgresServer::DataSource(const std::string& name, const std::string& database,
                                       bool withCredentials) const {
    // The section ends with a blank line so that several can be concatenated into one file.
    std::string section = "[" + name + "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" +
                          std::to_string(port_) + "\nDatabase=" + database + "\n";
    if (withCredentials)
        section += std::string("Username=") + kUser + "\nPassword=" + kPassword + "\n";
    return section + "\n";
}

}  // namespace tresk::test
