// tresk-service: the reference update service. It answers the updater's SOAP calls from
// a release store and serves the store's files, until SIGINT or SIGTERM.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AdminEndpoint.h"
#include "FileEndpoint.h"
#include "HttpServer.h"
#include "Options.h"
#include "SoapEndpoint.h"
#include "StatusCommand.h"
#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace {

using namespace tresk::service;

// An address as a URL names it.
std::string UrlHost(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

bool AllAddresses(const std::string& address) {
    return address == "0.0.0.0" || address == "::";
}

// The host the file links name when no --public-url is given: on all addresses, this
// machine's name, which workstations are more likely to reach than a loopback address.
std::string LinkHost(const std::string& address) {
    if (!AllAddresses(address)) return UrlHost(address);
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) == 0 && name[0]) return name;
    return address == "::" ? "[::1]" : "127.0.0.1";
}

// A certificate, key or token file as text; raises when it cannot be read or is empty.
std::string ReadWholeText(const std::string& file, const char* what) {
    std::string text;
    if (!tresk::platform::ReadWholeFile(file, text) || text.empty())
        throw tresk::Exception(std::string("Cannot read the ") + what + " " + file);
    return text;
}

// Many installations at once need more descriptors than a shell's default allows.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Request bodies of up to a megabyte come and go by the hundred. With its threshold left
// to adapt, malloc soon keeps them in its heaps, which then stay as large as the busiest
// moment ever was; above a fixed threshold each one is mapped and given back when freed.
void ReturnLargeBlocks() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

int Serve(const TServiceOptions& options) {
    ReturnLargeBlocks();
    // Every thread started from here on leaves these signals to sigwait below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();

    // The service owns its store: an empty one is made, so a site can start it first.
    std::filesystem::create_directories(options.store);
    const tresk::store::TStorePaths paths(options.store);
    std::unique_ptr<TSoapEndpoint> soapEndpoint;
    // Set once the address is known; a call that comes before is told to come again.
    std::atomic<TSoapEndpoint*> soap{nullptr};
    // Opened before it listens: a database it cannot use stops it with the reason.
    std::unique_ptr<tresk::store::TFleetDatabase> fleet =
        tresk::store::OpenFleetDatabase(options.database, paths);
    auto catalog = std::make_shared<tresk::store::TReleaseCatalog>(
        paths,
        [](const std::string& message) {
            std::fprintf(stderr, "tresk-service: %s\n", message.c_str());
        },
        options.database.empty() ? nullptr
                                 : tresk::store::OpenFleetDatabase(options.database, paths));
    std::unique_ptr<TFileEndpoint> files = std::make_unique<TFileEndpoint>(paths, catalog);
    auto metrics = std::make_shared<TServiceMetrics>();
    THttpServerOptions http;
    http.answered = [metrics](const std::string& label, unsigned status, uint64_t bytes,
                              double seconds) { metrics->Answered(label, status, bytes, seconds); };
    http.address = options.address;
    http.port = options.port;
    http.threads = options.threads;
    http.maxConnections = options.connections;
    http.maxConnectionsPerAddress = options.connectionsPerAddress;
    http.requestTime = std::chrono::milliseconds(options.requestTimeoutMs);
    if (!options.tlsCertificateFile.empty()) {
        http.tlsCertificate = ReadWholeText(options.tlsCertificateFile, "TLS certificate");
        http.tlsKey = ReadWholeText(options.tlsKeyFile, "TLS key");
    }
    THttpServer server(http, [&](const THttpRequest& request) -> THttpReply {
        if (request.path == kSoapPath || request.path == kSoapHostPath) {
            TSoapEndpoint* endpoint = soap.load();
            if (!endpoint) return THttpReply::Text(503, "Starting.\n");
            THttpReply reply = endpoint->Handle(request);
            if (reply.label.empty()) reply.label = "soap";
            return reply;
        }
        if (request.path.rfind(kFilesPrefix, 0) == 0) {
            THttpReply reply = files->Handle(request);
            reply.label = "files";
            return reply;
        }
        return THttpReply::Text(404, "Not found.\n");
    });
    const std::string scheme = server.Tls() ? "https://" : "http://";
    const std::string url = options.publicUrl.empty() ? scheme + LinkHost(options.address) + ":" +
                                                            std::to_string(server.Port())
                                                      : options.publicUrl;
    TStoreLimits limits;
    limits.reports = {options.reportsPerLicence, options.reportsTotal,
                      options.refuseReportsWhenFull};
    limits.keepContacts = std::chrono::hours(24 * options.keepContactsDays);
    limits.diskReserve = options.diskReserveMb << 20;
    soapEndpoint = std::make_unique<TSoapEndpoint>(
        paths, catalog, url + "/files", limits, metrics, std::move(fleet),
        options.database.empty() ? nullptr
                                 : tresk::store::OpenFleetDatabase(options.database, paths));
    soap = soapEndpoint.get();
    soapEndpoint->StartPreparing();
    std::unique_ptr<TAdminEndpoint> admin;
    std::unique_ptr<THttpServer> adminServer;
    // Before the ready line: whoever waits for it finds every address listening.
    if (!options.adminAddress.empty()) {
        admin = std::make_unique<TAdminEndpoint>(
            options.store,
            tresk::platform::Trim(ReadWholeText(options.adminTokenFile, "admin token")), metrics,
            options.database);
        THttpServerOptions adminHttp;
        adminHttp.address = options.adminAddress;
        adminHttp.port = options.adminPort;
        adminHttp.threads = 1;
        adminHttp.maxConnections = 64;
        adminHttp.maxConnectionsPerAddress = 16;
        adminServer = std::make_unique<THttpServer>(
            adminHttp, [&admin](const THttpRequest& request) { return admin->Handle(request); });
    }
    // What it listens on, as it is, and the address the answers send installations to.
    std::printf("tresk-service: listening on %s%s:%u, %sstore %s, file links %s/files%s\n",
                scheme.c_str(), UrlHost(options.address).c_str(), server.Port(),
                !AllAddresses(options.address) ? ""
                : options.address == "::"      ? "that is every address of this machine, "
                                               : "that is every IPv4 address of this machine, ",
                options.store.c_str(), url.c_str(),
                options.publicUrl.empty() && AllAddresses(options.address)
                    ? " (by this machine's name; --public-url names another)"
                    : "");
    std::fflush(stdout);

    if (adminServer) {
        std::printf("tresk-service: admin pages on http://%s:%u/status and /metrics\n",
                    UrlHost(options.adminAddress).c_str(), adminServer->Port());
        std::fflush(stdout);
    }

    int signal = 0;
    sigwait(&stop, &signal);
    std::fprintf(stderr, "tresk-service: stopping (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    if (adminServer) adminServer->Stop(std::chrono::seconds(5));
    server.Stop(std::chrono::seconds(30));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (!args.empty() && args[0] == "status") {
            const bool withDatabase = args.size() == 5 && args[3] == "--database";
            if ((args.size() != 3 && !withDatabase) || args[1] != "--store") {
                std::fputs("usage: tresk-service status --store FOLDER [--database URL]\n", stderr);
                return 2;
            }
            tresk::service::PrintStatus(args[2], stdout, withDatabase ? args[4] : "");
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        TServiceOptions options;
        try {
            options = ParseServiceOptions(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tresk-service: %s\n%s", e.what(), kServiceUsage);
            return 2;
        }
        if (options.help) {
            std::fputs(kServiceUsage, stdout);
            return 0;
        }
        if (options.version) {
            std::printf("tresk-service %s\n", TRESK_VERSION);
            return 0;
        }
        return Serve(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tresk-service: %s\n", e.what());
        return 1;
    }
}
