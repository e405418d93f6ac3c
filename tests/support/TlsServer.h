// A real TLS peer for tests: OpenSSL's s_server with a certificate from an authority of
// the test's own, answering GETs on a loopback port, stopped with the object: with its
// status page, or with the canned answers a test gives it by path.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TestAuthority.h"

namespace tresk::test {

class TlsServer {
public:
    enum class Mode {
        StatusPage,    // every GET gets a page describing the connection
        CannedAnswers  // GET /NAME gets what Answer gave for NAME
    };

    // options: more of s_server's, such as the protocol versions it takes.
    explicit TlsServer(Mode mode = Mode::StatusPage, std::vector<std::string> options = {});
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int Port() const { return port_; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
    // The authority's certificate (PEM): what a site that trusts it configures.
    std::string CaFile() const { return authority_.CaFile(); }
    // With CannedAnswers: the whole answer (status line, headers, body) to GET /name, from
    // the next request on.
    void Answer(const std::string& name, const std::string& response);

private:
    bool TryStart();
    void Stop();

    TestAuthority authority_;
    Mode mode_;
    std::vector<std::string> options_;
    TempDir answers_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tresk::test
