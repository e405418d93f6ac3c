#include "support/TlsServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/ListeningChild.h"
#include "support/Loopback.h"

namespace tresk::test {

TlsServer::TlsServer() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (TryStart()) return;
    }
    throw std::runtime_error("openssl s_server did not start; see " + authority_.LogFile());
}

TlsServer::~TlsServer() {
    Stop();
}

bool TlsServer::TryStart() {
    port_ = FreeLoopbackPort();
    const std::string cert = authority_.ServerCertificate();
    const std::string key = authority_.ServerKey();
    const std::string log = authority_.LogFile();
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
