#include "support/TinyProxy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/ListeningChild.h"
#include "support/Loopback.h"

namespace tresk::test {

TinyProxy::TinyProxy(const std::string& user, const std::string& password) {
    // Another process may take the port between our look and tinyproxy's bind: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (TryStart(user, password)) return;
    }
    throw std::runtime_error("tinyproxy did not start; see " + dir_.file("tinyproxy.log"));
}

TinyProxy::~TinyProxy() {
    Stop();
}

bool TinyProxy::TryStart(const std::string& user, const std::string& password) {
    port_ = FreeLoopbackPort();
    std::string config = "Port " + std::to_string(port_) +
                         "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
                         "LogLevel Info\n";
    if (!user.empty()) config += "BasicAuth " + user + " " + password + "\n";
    WriteFileBytes(dir_.file("tinyproxy.conf"), config);
    const std::string configFile = dir_.file("tinyproxy.conf");
    const std::string logFile = dir_.file("tinyproxy.log");
    // -d: in the foreground, so that this process can stop it by its id.
    return StartListeningChild(
        pid_, port_, logFile,
        [&] {
            execl("/usr/bin/tinyproxy", "tinyproxy", "-d", "-c", configFile.c_str(),
                  static_cast<char*>(nullptr));
        },
        std::chrono::seconds(5));
}

void TinyProxy::Stop() {
    StopChild(pid_);
}

}  // namespace tresk::test
