/*
 * Serves the operators' admin address: each request is first checked against the token, then
 * routed to the fleet status page, to a helpdesk report read from the store's reports folder or
 * from the fleet database, or to the metrics text. Handle is the only entry point, and it calls
 * Authorised before any routing. The endpoint holds only the store folder, the database setting,
 * the token and the shared metrics, so one instance can answer many requests. Every refusal past
 * authentication is the same plain 404 text, whatever check failed.
 */
#include "AdminEndpoint.h"

#include <microhttpd.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <ctime>

#include "FleetStatus.h"
#include "StatusPage.h"
#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/OpenBeneath.h"
#include "store/FleetDatabase.h"
#include "store/StorePaths.h"

namespace tresk::service {

namespace {

// Compared in a time that does not tell how much of a guess was right.
bool SameSecret(const std::string& given, const std::string& token) {
    // Only a token of the same length can match. The comparison over the bytes takes the same time
    // whichever byte differs.
    return given.size() == token.size() &&
           sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

// The time the status page was made, shown on it in UTC so it reads the same wherever the browser
// is.
std::string UtcNow() {
    return platform::FormatTime(std::time(nullptr), "%Y-%m-%d %H:%M:%S", platform::TimeZone::Utc);
}

// Helpdesk reports, from files or from the database, leave here through this one reply.
THttpReply ReportReply(const std::string& text) {
    THttpReply reply = THttpReply::Text(MHD_HTTP_OK, text, "text/plain; charset=utf-8");
    // What a workstation sent is shown as text, whatever it looks like.
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return reply;
}

}  // namespace

// The token is checked once at construction, so a too-short token stops the service from starting
// instead of weakening every request.
TAdminEndpoint::TAdminEndpoint(std::string storeFolder, std::string token,
                               std::shared_ptr<const TServiceMetrics> metrics, std::string database)
    : storeFolder_(std::move(storeFolder)),
      database_(std::move(database)),
      token_(std::move(token)),
      metrics_(std::move(metrics)) {
    if (token_.size() < 16) throw Exception("The admin token needs at least 16 characters");
}

// Two forms are accepted: "Bearer TOKEN", where everything after the space is the token, and
// "Basic BASE64", where the user name is ignored and only the part after the first colon is
// compared. For example "Basic" of "ops:TOKEN" decodes to "ops:TOKEN" and "TOKEN" is compared.
// Because only the first colon splits, a token may itself contain colons.
bool TAdminEndpoint::Authorised(const THttpRequest& request) const {
    const std::optional<std::string> header = request.header("Authorization");
    if (!header) return false;
    if (header->rfind("Bearer ", 0) == 0) return SameSecret(header->substr(7), token_);
    if (header->rfind("Basic ", 0) != 0) return false;
    const std::string encoded = header->substr(6);
    // Base64 decodes to fewer bytes than it encodes, so a buffer the size of the encoded text
    // always suffices; length then gives the real size.
    std::string decoded(encoded.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                          encoded.data(), encoded.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        // Text that is not valid base64 is treated like a wrong token.
        return false;
    }
    decoded.resize(length);
    const size_t colon = decoded.find(':');
    return colon != std::string::npos && SameSecret(decoded.substr(colon + 1), token_);
}

// For example "acme/a.txt" gives folder "acme" and name "a.txt". For "acme/x/y.txt" the name is
// "x/y.txt", which holds a slash and is refused. With no slash the name is empty and is refused
// too. A leading dot rules out "." and ".." and hidden files. Only names ending in ".txt" with at
// least one character before it pass.
THttpReply TAdminEndpoint::Report(const std::string& folderAndName) const {
    // A licence's folder and a report's name, as the status page links them: nothing else
    // of the store, and never a link out of it.
    const size_t slash = folderAndName.find('/');
    const std::string folder = folderAndName.substr(0, slash);
    const std::string name = slash == std::string::npos ? "" : folderAndName.substr(slash + 1);
    const auto plain = [](const std::string& part) {
        return !part.empty() && part[0] != '.' && part.find('/') == std::string::npos;
    };
    const bool isReport = name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
    if (!plain(folder) || !plain(name) || !isReport)
        return THttpReply::Text(MHD_HTTP_NOT_FOUND, "Not found.\n");
    // The report is opened relative to this folder descriptor, so folder and name can only reach
    // what lies below reports/.
    const platform::FileDescriptor reports(::open(
        store::TStorePaths(storeFolder_).Reports().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!reports.valid()) return THttpReply::Text(MHD_HTTP_NOT_FOUND, "Not found.\n");
    const platform::FileDescriptor file =
        platform::OpenBeneath(reports.get(), folder + "/" + name, platform::TLinks::None);
    struct stat info {};
    // A report must be a regular file no larger than kMaxReportBytes, which bounds the string
    // allocated below.
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > kMaxReportBytes) {
        return THttpReply::Text(MHD_HTTP_NOT_FOUND, "Not found.\n");
    }
    std::string text(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    // read may return fewer bytes than asked, so the loop keeps going until the file is read or
    // read returns 0 or fails. The text is then cut to what was actually read.
    while (done < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    text.resize(done);
    return ReportReply(text);
}

// Only a whole decimal number is accepted: "12" passes, while "12a" or an empty id give 404.
// Without a --database there are no database reports, so 404 as well.
THttpReply TAdminEndpoint::DatabaseReport(const std::string& id) const {
    int64_t number = 0;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    if (database_.empty() || error != std::errc() || end != id.data() + id.size())
        return THttpReply::Text(MHD_HTTP_NOT_FOUND, "Not found.\n");
    const std::optional<std::string> text =
        store::OpenFleetDatabase(database_, store::TStorePaths(storeFolder_), true)
            ->ReadReportText(number);
    if (!text) return THttpReply::Text(MHD_HTTP_NOT_FOUND, "Not found.\n");
    return ReportReply(*text);
}

// Authentication comes before the method check, so a request without the token learns nothing, not
// even which methods exist.
THttpReply TAdminEndpoint::Handle(const THttpRequest& request) const {
    if (!Authorised(request)) {
        THttpReply reply = THttpReply::Text(MHD_HTTP_UNAUTHORIZED, "A token is needed.\n");
        // Announcing Basic makes a browser ask for the token as a password.
        reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"tresk-service\"");
        return reply;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        THttpReply reply = THttpReply::Text(MHD_HTTP_METHOD_NOT_ALLOWED, "Only GET and HEAD.\n");
        reply.headers.emplace_back("Allow", "GET, HEAD");
        return reply;
    }
    THttpReply reply;
    if (request.path == "/status") {
        reply = THttpReply::Text(
            MHD_HTTP_OK,
            StatusPageHtml(ReadFleetStatus(storeFolder_, std::time(nullptr), database_), UtcNow()),
            "text/html; charset=utf-8");
    } else if (request.path.rfind(kReportsPath, 0) == 0) {
        reply = Report(request.path.substr(std::string(kReportsPath).size()));
    } else if (request.path.rfind(kReportPath, 0) == 0) {
        reply = DatabaseReport(request.path.substr(std::string(kReportPath).size()));
    } else if (request.path == "/metrics") {
        reply = THttpReply::Text(MHD_HTTP_OK, metrics_->Text(),
                                 "text/plain; version=0.0.4; charset=utf-8");
    } else {
        // Unknown paths return here directly and so get no Cache-Control header.
        return THttpReply::Text(MHD_HTTP_NOT_FOUND, "Not found.\n");
    }
    // Status, reports and metrics all change over time or are private, so no cache may keep them.
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

}  // namespace tresk::service
