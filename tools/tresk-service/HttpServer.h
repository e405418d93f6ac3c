// THttpServer: libmicrohttpd with its own pool of threads, one handler for every request,
// and one line per request on standard error. What clients can hold is bounded: connections
// in all and per address, the time until a request has arrived whole, and the memory of
// the bodies being received.
#pragma once

#include <microhttpd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ArrivalDeadlines.h"
#include "BodyBudget.h"
#include "HttpTypes.h"
#include "LogThrottle.h"
#include "RequestLog.h"

namespace tresk::service {

struct THttpServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 44235;  // 0: any free port
    unsigned threads = 4;
    size_t maxBodyBytes = size_t{1} << 20;
    unsigned maxConnections = 8192;
    unsigned maxConnectionsPerAddress = 512;
    // From the moment a connection waits for a request until its head has arrived; a body
    // gets as long again as it takes at bodyBytesPerSecond.
    std::chrono::milliseconds requestTime{10000};
    uint64_t bodyBytesPerSecond = 64 * 1024;
    TBodyLimits bodies;
    // Told of every answer once it is sent (or broken off): its label, status, bytes, time.
    std::function<void(const std::string& label, unsigned status, uint64_t bytes, double seconds)>
        answered;
    // PEM texts of the server's certificate chain and its key; empty: plain HTTP.
    std::string tlsCertificate;
    std::string tlsKey;
};

class THttpServer {
public:
    // Raises Exception when the address cannot be listened on.
    THttpServer(const THttpServerOptions& options, THttpHandler handler);
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    uint16_t Port() const { return port_; }
    bool Tls() const { return !options_.tlsCertificate.empty(); }
    // Takes no new connections, lets the running requests end (at most grace), then stops.
    void Stop(std::chrono::milliseconds grace);

    // Used by the libmicrohttpd callbacks.
    struct Request;
    MHD_Result Access(MHD_Connection* connection, const char* url, const char* method,
                      const char* uploadData, size_t* uploadSize, void** context);
    void Completed(MHD_Connection* connection, void** context, MHD_RequestTerminationCode code);
    void ConnectionEvent(MHD_Connection* connection, MHD_ConnectionNotificationCode code);

private:
    struct DaemonStopper {
        void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
    };

    MHD_Result Reply(MHD_Connection* connection, Request& request, THttpReply reply);
    // The answer to a request whose head refuses it before its body is read, if any.
    std::optional<THttpReply> RefusalOfHead(MHD_Connection* connection, Request& request);
    // Closes the connections whose request did not arrive in time, until StopWatching.
    void Watch();
    void StopWatching();

    THttpHandler handler_;
    THttpServerOptions options_;
    TLogThrottle libraryLog_{stderr};
    TRequestLog requestLog_{STDERR_FILENO};
    TBodyBudget bodies_;
    std::atomic<int> running_{0};
    // The deadlines are keyed by socket: libmicrohttpd tells a connection closed before it
    // closes its socket, so under this mutex a watched socket is still that connection's.
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watching_ = true;
    TArrivalDeadlines deadlines_;
    std::thread watcher_;
    uint16_t port_ = 0;
    std::unique_ptr<MHD_Daemon, DaemonStopper> daemon_;
};

}  // namespace tresk::service
