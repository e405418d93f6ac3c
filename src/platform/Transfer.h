// One HTTP transfer over libcurl, for the service client and the file downloads alike: the
// body goes to a sink as it arrives, the caller sees progress and may stop it, and limits
// keep a dead, slow or runaway server from holding the updater.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tresk::platform {

enum class TransferMethod { Get, Post };

struct TransferProxy {
    enum class Kind {
        None,         // direct, whatever the environment says
        Server,       // the server below
        Environment,  // http_proxy, https_proxy, all_proxy and no_proxy of the environment
    };
    Kind kind = Kind::None;
    std::string server;    // "host" or "host:port"; without a port, port 80
    std::string userName;  // empty: no proxy credentials
    std::string password;

    bool operator==(const TransferProxy&) const = default;
};

struct TransferLimits {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    // No byte moved for this long (also while the server prepares its answer) is a stall.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    // Fewer bytes than this rate over the window is a stall too; 0: no floor.
    uint64_t floorBytesPerSecond = 1024;
    std::chrono::milliseconds floorWindow{std::chrono::seconds(60)};
    // Body bytes of the answer; more fails the transfer (an announced size at once).
    uint64_t maxBodyBytes = uint64_t{64} * 1024 * 1024;
    // With a floor, the transfer is cut once it has run for the connect time-out, the largest
    // body at the floor rate, and this grace (TransferTimeLimit).
    std::chrono::milliseconds timeLimitGrace{std::chrono::seconds(30)};
    long maxRedirects = 5;
    // How often the abort callback is asked and the limits looked at.
    std::chrono::milliseconds pollInterval{200};
    // A ceiling on the body's receiving rate, for sites on a thin line (held over the
    // whole transfer, but for a tenth of a second's bytes); 0: as fast as it comes.
    uint64_t maxReceiveBytesPerSecond = 0;

    bool operator==(const TransferLimits&) const = default;
};

struct TransferRequest {
    TransferMethod method = TransferMethod::Get;
    std::string url;                   // http or https only, also where redirects lead
    std::vector<std::string> headers;  // "Name: value"; "Name:" drops a header curl adds
    std::string body;                  // sent with Post
    // False: a redirect is the answer itself.
    bool followRedirects = true;
    // True: any status other than 200 fails the transfer before its body reaches the sink.
    bool requireOk = false;
    TransferProxy proxy;
    TransferLimits limits;
    // A site's own certificate authority (PEM file) for https; empty: the system's store.
    // The server's certificate and name are always verified.
    std::string caFile;

    bool operator==(const TransferRequest&) const = default;
};

struct TransferHandlers {
    // Receives the body in pieces as they arrive; an exception it throws ends the transfer.
    std::function<void(std::string_view bytes)> sink;
    // Body bytes received so far, after each piece the sink took.
    std::function<void(uint64_t received)> progress;
    // Asked at least every poll interval; true ends the transfer.
    std::function<bool()> abort;
    // Told the answer's status and header lines ("Name: value") before its first body
    // byte reaches the sink; an exception it throws ends the transfer.
    std::function<void(long status, const std::vector<std::string>& headers)> answer;
};

struct TransferResponse {
    long status = 0;
    std::string reason;  // of the last status line, e.g. "Not Found"
    uint64_t bodyBytes = 0;
    std::vector<std::string> headers;  // of the last answer, "Name: value"
};

// The value of the first header line named name (without regard to case), trimmed; empty
// when there is none.
std::string HeaderValue(const std::vector<std::string>& headers, std::string_view name);

// The libcurl handles of a run's transfers, kept between them so that a transfer to a
// server an earlier one reached reuses its connection (and its TLS session). Transfers run
// one after another, but for those started ahead (TransferAhead), which move beside them;
// a rate ceiling holds for all its transfers together. Each transfer still gets its own
// options; one thread at a time may use a channel.
class TransferChannel {
public:
    TransferChannel();
    ~TransferChannel();
    TransferChannel(const TransferChannel&) = delete;
    TransferChannel& operator=(const TransferChannel&) = delete;

    struct Handles;
    Handles& handles() { return *handles_; }

private:
    std::unique_ptr<Handles> handles_;
};

// Runs the transfer to its end. Any answer is returned unless requireOk refuses it; every
// failure raises ETransferError, whose kind tells an error status, a transport failure
// (including a stall, the size cap and an abort) and anything else (the sink) apart.
TransferResponse RunTransfer(const TransferRequest& request, const TransferHandlers& handlers);
// The same over the channel's connections.
TransferResponse RunTransfer(TransferChannel& channel, const TransferRequest& request,
                             const TransferHandlers& handlers);

}  // namespace tresk::platform
