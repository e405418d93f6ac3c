#include "support/TlsServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "support/ListeningChild.h"
#include "support/Loopback.h"

namespace tresk::test {

TlsServer::TlsServer() {
    MakeCertificates();
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (TryStart()) return;
    }
    throw std::runtime_error("openssl s_server did not start; see " + dir_.file("server.log"));
}

TlsServer::~TlsServer() {
    Stop();
}

void TlsServer::MakeCertificates() {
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
    if (std::system(("(" + commands).c_str()) != 0) {
        throw std::runtime_error("openssl could not make the certificates; see " + d +
                                 "openssl.log");
    }
}

bool TlsServer::TryStart() {
    port_ = FreeLoopbackPort();
    const std::string cert = dir_.file("server.pem");
    const std::string key = dir_.file("server.key");
    const std::string log = dir_.file("server.log");
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    return StartListeningChild(
        pid_, port_, log,
        [&] {
            execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert",
                   cert.c_str(), "-key", key.c_str(), "-www", static_cast<char*>(nullptr));
        },
        std::chrono::seconds(10));
}

void TlsServer::Stop() {
    StopChild(pid_);
}

}  // namespace tresk::test
