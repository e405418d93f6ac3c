#include "support/TlsServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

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
    pid_ = fork();
    if (pid_ == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert",
               cert.c_str(), "-key", key.c_str(), "-www", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("fork failed");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (WaitUntilListening(port_, 20)) return true;
    }
    Stop();
    return false;
}

void TlsServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace tresk::test
