// The real programs of the service tests: tresk-service on a free loopback port, started
// and stopped by the test, treskctl publishing into its store, and plain HTTP with libcurl.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace tresk::test {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args);

// treskctl publish SOURCE --store STORE and the extra arguments.
ProgramRun Publish(const std::string& source, const std::string& store,
                   const std::vector<std::string>& extra = {});

// Writes files below root by "/"-separated path, making folders as needed.
void WriteTree(const std::string& root, const std::map<std::string, std::string>& files);

class ServiceProcess {
public:
    // Returns once the service listens (port 0: the service picks a free one).
    explicit ServiceProcess(const std::string& store, const std::vector<std::string>& extra = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    int Port() const { return port_; }
    std::string Url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
    std::string SoapUrl() const { return Url() + "/soap/ITreskWebservice"; }
    // SIGTERM, then its exit code (-1 when it did not exit by itself).
    int Stop();
    // SIGKILL, as a machine that fails: calls in flight break off.
    void Kill();
    // What it wrote on standard error so far.
    std::string Log() const;
    // The line it printed when it was ready.
    const std::string& FirstLine() const { return firstLine_; }

private:
    TempDir output_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string scheme_;
    std::string firstLine_;
};

struct HttpResult {
    long status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
};

struct HttpOptions {
    std::string method = "GET";  // GET, HEAD or POST
    std::vector<std::string> headers;
    std::string body;
    bool pathAsIs = false;  // send "/../" as written
};

HttpOptions Head();
HttpOptions WithHeaders(std::vector<std::string> headers);
HttpOptions PathAsIs();
HttpOptions Post(std::string body, std::vector<std::string> headers = {});

HttpResult Http(const std::string& url, const HttpOptions& options = HttpOptions());

// A TCP connection to a loopback port that sends exactly what a test says, when it says it:
// for clients that misbehave. from: the loopback address it connects from (all of
// 127.0.0.0/8 reaches the machine), so that one test can be several clients.
class RawClient {
public:
    RawClient(int port, const std::string& from = "127.0.0.1");
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // False once the peer no longer takes bytes.
    bool Send(const std::string& bytes);
    // What arrived until the peer closed the connection; nullopt when it did not close it
    // within patience (a bound against hanging, not a measure).
    std::optional<std::string> ReadUntilClosed(std::chrono::milliseconds patience);
    // The bytes that arrived until text had or the peer closed, within patience.
    std::string ReadUntil(const std::string& text, std::chrono::milliseconds patience);

private:
    int fd_ = -1;
};

}  // namespace tresk::test
