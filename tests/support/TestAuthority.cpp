/*
 * Builds a throwaway certificate authority and a server certificate signed by it, by running
 * openssl through the shell inside a TempDir, whose lifetime bounds the files.
 */
#include "support/TestAuthority.h"

#include <cstdlib>
#include <stdexcept>

namespace tresk::test {

TestAuthority::TestAuthority() {
    const std::string d = dir_.path();
    const std::string commands =
        "cd '" + d +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Tresk-test-CA "
        "-keyout ca.key -out ca.pem"
        " && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key "
        "-out server.csr"
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > san.cnf"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile san.cnf -out server.pem) > '" +
        d + "openssl.log' 2>&1";
    // Any step failing stops the chain through && and gives a nonzero status.
    if (std::system(("(" + commands).c_str()) != 0) {
        throw std::runtime_error("openssl could not make the certificates; see " + d +
                                 "openssl.log");
    }
}

}  // namespace tresk::test
