// THttpServer: libmicrohttpd with its own pool of threads, one handler for every request,
// request bodies up to a limit, and one line per request on standard error.
#pragma once

#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "HttpTypes.h"

namespace tresk::service {

struct THttpServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 44235;  // 0: any free port
    unsigned threads = 4;
    size_t maxBodyBytes = size_t{1} << 20;
};

class THttpServer {
public:
    // Raises Exception when the address cannot be listened on.
    THttpServer(const THttpServerOptions& options, THttpHandler handler);
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    uint16_t Port() const { return port_; }
    // Takes no new connections, lets the running requests end (at most grace), then stops.
    void Stop(std::chrono::milliseconds grace);

    // Used by the libmicrohttpd callbacks.
    struct Request;
    MHD_Result Access(MHD_Connection* connection, const char* url, const char* method,
                      const char* uploadData, size_t* uploadSize, void** context);
    void Completed(void** context, MHD_RequestTerminationCode code);

private:
    struct DaemonStopper {
        void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
    };

    MHD_Result Reply(MHD_Connection* connection, Request& request, THttpReply reply);

    THttpHandler handler_;
    size_t maxBodyBytes_;
    std::atomic<int> running_{0};
    uint16_t port_ = 0;
    std::unique_ptr<MHD_Daemon, DaemonStopper> daemon_;
};

}  // namespace tresk::service
