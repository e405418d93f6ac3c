// A certificate authority of the test's own and a server certificate for 127.0.0.1 that it
// signed, made with the openssl command: what a site with its own authority has.
#pragma once

#include <string>

#include "support/TempDir.h"

namespace tresk::test {

class TestAuthority {
public:
    // Raises std::runtime_error when openssl cannot make them.
    TestAuthority();

    // The authority's certificate (PEM): what a site that trusts it configures.
    std::string CaFile() const { return dir_.file("ca.pem"); }
    std::string ServerCertificate() const { return dir_.file("server.pem"); }
    std::string ServerKey() const { return dir_.file("server.key"); }
    // Where a server started with these may write its log.
    std::string LogFile() const { return dir_.file("server.log"); }

private:
    TempDir dir_;
};

}  // namespace tresk::test
