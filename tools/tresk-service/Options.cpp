/*
 * Turns the command-line words into TServiceOptions. Each flag that takes a value consumes the
 * next word, and numbers must parse whole. Range errors throw an Exception that names the flag.
 * Flags that must come in pairs, and the required --store, are checked after the loop; help or
 * version lift the --store rule. A flag given twice keeps its last value.
 */
#include "Options.h"

#include <charconv>

#include "platform/Exception.h"
#include "store/FleetDatabase.h"

namespace tresk::service {

const char* const kServiceUsage =
    "usage: tresk-service --store FOLDER [--listen ADDR:PORT] [--public-url URL] [--threads N]\n"
    "                     [--connections N] [--connections-per-address N]\n"
    "                     [--request-timeout SECONDS] [--reports-per-licence N]\n"
    "                     [--reports-total N] [--reports-when-full oldest|refuse]\n"
    "                     [--keep-contacts DAYS] [--disk-reserve MB]\n"
    "                     [--tls-cert FILE --tls-key FILE]\n"
    "                     [--admin-listen ADDR:PORT --admin-token-file FILE]\n"
    "                     [--database postgresql://USER@HOST:PORT/NAME]\n"
    "       tresk-service status --store FOLDER [--database URL]\n"
    "       tresk-service --version\n"
    "\n"
    "  --store FOLDER     the release store (releases/, licences.txt, contacts.sqlite, reports/)\n"
    "  --database URL     keep the calls, the outcomes, the helpdesk reports and the record\n"
    "                     of published releases in this PostgreSQL database, which\n"
    "                     several instances share\n"
    "                     (password from ~/.pgpass or PGPASSWORD); default: the store's\n"
    "                     contacts.sqlite, for one instance\n"
    "  --listen ADDR:PORT where to listen (default 127.0.0.1:44235; port 0: any free port)\n"
    "  --public-url URL   how installations reach this service, for the file links in the\n"
    "                     definitions (default: http:// and the listen address; listening\n"
    "                     on all addresses, this machine's host name)\n"
    "  --tls-cert FILE, --tls-key FILE\n"
    "                     serve HTTPS with this certificate chain and key (PEM); without\n"
    "                     them plain HTTP, for a demo or behind a site's own proxy\n"
    "  --admin-listen ADDR:PORT, --admin-token-file FILE\n"
    "                     serve /status (the fleet as a page) and /metrics (Prometheus) on\n"
    "                     a separate address, to whoever gives the token in the file (at\n"
    "                     least 16 characters) as a bearer token or a basic-auth password\n"
    "  --threads N        threads that serve requests (default 8)\n"
    "  --connections N    open connections in all (default 8192)\n"
    "  --connections-per-address N\n"
    "                     open connections from one client address (default 512; a site\n"
    "                     whose workstations reach the service through one NAT address\n"
    "                     needs as many as start at once)\n"
    "  --request-timeout SECONDS\n"
    "                     time for a request to arrive whole, plus 1 s per 64 KiB of its\n"
    "                     body (default 10; fractions allowed); the connection is closed then\n"
    "  --reports-per-licence N, --reports-total N\n"
    "                     helpdesk reports kept per licence (default 20) and in all (1000)\n"
    "  --reports-when-full oldest|refuse\n"
    "                     at a limit the oldest reports make room (default), or the new one\n"
    "                     gets a fault\n"
    "  --keep-contacts DAYS\n"
    "                     how long the calls of the installations are kept (default 90)\n"
    "  --disk-reserve MB  reports are refused and calls not recorded when less would be left\n"
    "                     on the store's file system (default 512), so publishing has room\n"
    "\n"
    "The service prints \"listening on URL\" when it is ready, one line per request on\n"
    "standard error, and stops after the running requests on SIGINT or SIGTERM.\n";

namespace {

// The whole text must parse as T: an empty text, trailing characters or an out-of-range value all
// throw. Example: Number<uint16_t>("70000") is out of range and gives "\"70000\" is no port".
template <typename T>
T Number(const std::string& text, const std::string& what) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw Exception("\"" + text + "\" is no " + what);
    }
    return value;
}

}  // namespace

// Splits at the last colon so that IPv6 works. "[::1]:8080" gives "::1" and 8080, and "::1:80"
// without brackets gives "::1" and 80. A text with no colon throws.
void ParseListen(const std::string& text, std::string& address, uint16_t& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        throw Exception("--listen wants ADDR:PORT, not \"" + text + "\"");
    address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    port = Number<uint16_t>(text.substr(colon + 1), "port");
}

TServiceOptions ParseServiceOptions(const std::vector<std::string>& args) {
    TServiceOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A flag that is the last word has no value and falls through to the unknown-argument
        // error, for example a trailing "--store".
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--listen" && hasValue) {
            ParseListen(args[++i], options.address, options.port);
        } else if (arg == "--store" && hasValue) {
            options.store = args[++i];
        } else if (arg == "--database" && hasValue) {
            options.database = args[++i];
            if (!store::IsDatabaseUrl(options.database))
                throw Exception("--database wants postgresql://USER@HOST:PORT/NAME");
        } else if (arg == "--public-url" && hasValue) {
            options.publicUrl = args[++i];
            while (!options.publicUrl.empty() && options.publicUrl.back() == '/') {
                options.publicUrl.pop_back();
            }
        } else if (arg == "--tls-cert" && hasValue) {
            options.tlsCertificateFile = args[++i];
        } else if (arg == "--admin-listen" && hasValue) {
            ParseListen(args[++i], options.adminAddress, options.adminPort);
        } else if (arg == "--admin-token-file" && hasValue) {
            options.adminTokenFile = args[++i];
        } else if (arg == "--tls-key" && hasValue) {
            options.tlsKeyFile = args[++i];
        } else if (arg == "--connections" && hasValue) {
            options.connections = Number<unsigned>(args[++i], "number of connections");
            if (options.connections == 0) throw Exception("--connections wants 1 or more");
        } else if (arg == "--connections-per-address" && hasValue) {
            options.connectionsPerAddress = Number<unsigned>(args[++i], "number of connections");
            if (options.connectionsPerAddress == 0)
                throw Exception("--connections-per-address wants 1 or more");
        } else if (arg == "--request-timeout" && hasValue) {
            const double seconds = Number<double>(args[++i], "number of seconds");
            // The negated comparison also rejects "nan", which from_chars accepts, and "inf" fails
            // the upper bound.
            if (!(seconds >= 0.01 && seconds <= 3600))
                throw Exception("--request-timeout wants 0.01 to 3600 seconds");
            // Truncated to whole milliseconds: 0.01 gives 10, 2.5 gives 2500, and 0.0105 gives 10.
            options.requestTimeoutMs = static_cast<unsigned>(seconds * 1000);
        } else if (arg == "--reports-per-licence" && hasValue) {
            options.reportsPerLicence = Number<size_t>(args[++i], "number of reports");
        } else if (arg == "--reports-total" && hasValue) {
            options.reportsTotal = Number<size_t>(args[++i], "number of reports");
        } else if (arg == "--reports-when-full" && hasValue) {
            const std::string& when = args[++i];
            if (when != "oldest" && when != "refuse")
                throw Exception("--reports-when-full wants oldest or refuse, not \"" + when + "\"");
            // Only "refuse" turns refusing on; "oldest" leaves it false.
            options.refuseReportsWhenFull = when == "refuse";
        } else if (arg == "--keep-contacts" && hasValue) {
            options.keepContactsDays = Number<unsigned>(args[++i], "number of days");
            if (options.keepContactsDays == 0 || options.keepContactsDays > 36500)
                throw Exception("--keep-contacts wants 1 to 36500 days");
        } else if (arg == "--disk-reserve" && hasValue) {
            options.diskReserveMb = Number<uint64_t>(args[++i], "number of megabytes");
            // The bound is 2^40 MB.
            if (options.diskReserveMb > (uint64_t{1} << 40))
                throw Exception("--disk-reserve is larger than any disk");
        } else if (arg == "--threads" && hasValue) {
            options.threads = Number<unsigned>(args[++i], "number of threads");
            if (options.threads == 0) throw Exception("--threads wants 1 or more");
        } else {
            throw Exception("unknown argument \"" + arg + "\"");
        }
    }
    // --help or --version alone needs no store.
    if (!options.help && !options.version && options.store.empty())
        throw Exception("--store FOLDER is required");
    // Both or neither: giving just one of them throws.
    if (options.adminAddress.empty() != options.adminTokenFile.empty())
        throw Exception("--admin-listen and --admin-token-file go together");
    // Likewise TLS needs both the certificate and the key, or neither.
    if (options.tlsCertificateFile.empty() != options.tlsKeyFile.empty())
        throw Exception("--tls-cert and --tls-key go together");
    return options;
}

}  // namespace tresk::service
