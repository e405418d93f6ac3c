/*
 * Builds an nginx setup from the repository's sample site file. The sample's run of upstream lines
 * for 10.0.0.x:44235 is replaced with one line per given instance port, and its store path becomes
 * the test's store. nginx is then started in the foreground as a child on a free loopback port. Up
 * to three ports are tried before construction throws. The destructor stops the child.
 */
#include "SiteNginx.h"

#include <unistd.h>

#include <regex>
#include <stdexcept>

#include "support/ListeningChild.h"
#include "support/Loopback.h"

namespace tresk::test {

namespace {

// The search resumes after the inserted text, so a replacement that contains from cannot loop
// forever. For example, "aa" with "a" replaced by "ab" becomes "abab".
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

SiteNginx::SiteNginx(const std::vector<int>& instancePorts, const std::string& store) {
    std::string site =
        ReadFileBytes(std::string(TRESK_SOURCE_DIR) + "/docs/nginx/tresk-service.conf");
    std::string servers;
    for (int port : instancePorts)
        servers +=
            "    server 127.0.0.1:" + std::to_string(port) + " max_fails=1 fail_timeout=5s;\n";
    // The whole run of consecutive upstream lines is matched as one block and replaced by the
    // block built above.
    site = std::regex_replace(site, std::regex("(    server 10\\.0\\.0\\.[0-9]+:44235[^\n]*\n)+"),
                              servers);
    site = ReplaceAll(site, "/var/lib/tresk-service", store);
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreeLoopbackPort();
        const std::string work = dir_.path();
        // Only the listen line changes between attempts, so each new port gets its own site file.
        WriteFileBytes(
            work + "/site.conf",
            ReplaceAll(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(port_) + ";"));
        // As root, nginx's workers would otherwise become a user that cannot read the store.
        WriteFileBytes(work + "/nginx.conf", std::string(geteuid() == 0 ? "user root;\n" : "") +
                                                 "daemon off;\nworker_processes 2;\npid " + work +
                                                 "/nginx.pid;\n"
                                                 "error_log " +
                                                 work +
                                                 "/error.log;\n"
                                                 "events { worker_connections 1024; }\n"
                                                 "http {\n access_log off;\n"
                                                 " client_body_temp_path " +
                                                 work + ";\n proxy_temp_path " + work +
                                                 ";\n"
                                                 " fastcgi_temp_path " +
                                                 work + ";\n uwsgi_temp_path " + work +
                                                 ";\n"
                                                 " scgi_temp_path " +
                                                 work + ";\n include " + work + "/site.conf;\n}\n");
        const std::string config = work + "/nginx.conf";
        // daemon off in the main file keeps nginx in the foreground as this child, so StopChild
        // can reach it by its id.
        if (StartListeningChild(
                pid_, port_, work + "/nginx.out",
                [&] {
                    execl("/usr/sbin/nginx", "nginx", "-p", work.c_str(), "-c", config.c_str(),
                          static_cast<char*>(nullptr));
                },
                std::chrono::seconds(10))) {
            return;
        }
    }
    // The message carries the output and error log of the last attempt only, since each attempt
    // writes over the same files.
    throw std::runtime_error("nginx did not start: " + ReadFileBytes(dir_.file("nginx.out")) +
                             ReadFileBytes(dir_.file("error.log")));
}

SiteNginx::~SiteNginx() {
    StopChild(pid_);
}

}  // namespace tresk::test
