// A real TLS peer for tests: OpenSSL's s_server with a certificate from an authority of
// the test's own, answering GETs on a loopback port, stopped with the object.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/TestAuthority.h"

namespace tresk::test {

class TlsServer {
public:
    TlsServer();
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int Port() const { return port_; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
    // The authority's certificate (PEM): what a site that trusts it configures.
    std::string CaFile() const { return authority_.CaFile(); }

private:
    bool TryStart();
    void Stop();

    TestAuthority authority_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tresk::test
