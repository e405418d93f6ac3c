/*
 * Runs OpenSSL's s_server as a child process on a free loopback port, with the certificate and key
 * from the test's own authority, and stops it when the object goes. Construction retries TryStart
 * up to five times, and each attempt picks a new port. In CannedAnswers mode the child serves
 * request paths from the answers folder, which Answer fills with files.
 */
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

TlsServer::TlsServer(Mode mode, std::vector<std::string> options)
    : mode_(mode), options_(std::move(options)) {
    // Each failed attempt moves on to a fresh port; after the fifth the constructor throws and
    // names the authority's log file.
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
    // -HTTP sends the file the path names, read anew for each request, as it is.
    const std::string serving = mode_ == Mode::CannedAnswers ? "-HTTP" : "-www";
    std::vector<std::string> args = {"openssl", "s_server", "-quiet", "-accept", accept};
    args.insert(args.end(), {"-cert", cert, "-key", key, serving});
    args.insert(args.end(), options_.begin(), options_.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive until the child has called
    // exec.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string answers = answers_.path();
    return StartListeningChild(
        pid_, port_, log,
        [&] {
            // Request paths are resolved against this folder, where Answer writes its files; if
            // the change fails, openssl is not run.
            if (::chdir(answers.c_str()) != 0) return;
            execvp("openssl", argv.data());
        },
        std::chrono::seconds(10));
}

void TlsServer::Answer(const std::string& name, const std::string& response) {
    // The file's name is the request path without its leading slash, and its bytes are the whole
    // answer.
    WriteFileBytes(answers_.file(name), response);
}

void TlsServer::Stop() {
    StopChild(pid_);
}

}  // namespace tresk::test
