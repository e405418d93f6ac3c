// The nginx site file that README gives for several service instances, run by a test: its
// example instances, address and store replaced by the test's own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace tresk::test {

class SiteNginx {
public:
    // instancePorts: the loopback ports of the instances; store: the store folder.
    SiteNginx(const std::vector<int>& instancePorts, const std::string& store);
    ~SiteNginx();
    SiteNginx(const SiteNginx&) = delete;
    SiteNginx& operator=(const SiteNginx&) = delete;

    int Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tresk::test
