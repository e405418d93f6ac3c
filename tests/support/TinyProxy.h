// A real HTTP proxy for tests: Debian's tinyproxy on an ephemeral loopback port, with or
// without basic authentication, started as a child process and stopped with the object.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/TempDir.h"

namespace tresk::test {

class TinyProxy {
public:
    // Without a user name the proxy asks for no credentials.
    explicit TinyProxy(const std::string& user = "", const std::string& password = "");
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    int Port() const { return port_; }

private:
    bool TryStart(const std::string& user, const std::string& password);
    void Stop();

    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tresk::test
