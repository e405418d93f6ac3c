#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/Exception.h"

namespace tresk::service {

struct THttpServer::Request {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::string method;
    std::string path;
    std::string body;
    bool tooLarge = false;
    unsigned status = 0;
    uint64_t bytes = 0;
};

namespace {

MHD_Result OnAccess(void* cls, MHD_Connection* connection, const char* url, const char* method,
                    const char* /*version*/, const char* uploadData, size_t* uploadSize,
                    void** context) {
    return static_cast<THttpServer*>(cls)->Access(connection, url, method, uploadData, uploadSize,
                                                  context);
}

void OnCompleted(void* cls, MHD_Connection* /*connection*/, void** context,
                 MHD_RequestTerminationCode code) {
    static_cast<THttpServer*>(cls)->Completed(context, code);
}

void FreeSharedText(void* cls) {
    delete static_cast<std::shared_ptr<const std::string>*>(cls);
}

std::string RemoteAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "";
    char text[INET6_ADDRSTRLEN] = "";
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    }
    return text;
}

}  // namespace

THttpServer::THttpServer(const THttpServerOptions& options, THttpHandler handler)
    : handler_(std::move(handler)), maxBodyBytes_(options.maxBodyBytes) {
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* address = nullptr;
    unsigned flags =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG;
    if (inet_pton(AF_INET, options.address.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(options.port);
        address = reinterpret_cast<const sockaddr*>(&v4);
    } else if (inet_pton(AF_INET6, options.address.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(options.port);
        address = reinterpret_cast<const sockaddr*>(&v6);
        flags |= MHD_USE_IPv6;
    } else {
        throw Exception("\"" + options.address + "\" is no IP address");
    }
    daemon_.reset(MHD_start_daemon(flags, options.port, nullptr, nullptr, &OnAccess, this,  //
                                   MHD_OPTION_SOCK_ADDR, address,                           //
                                   MHD_OPTION_THREAD_POOL_SIZE,
                                   static_cast<unsigned>(options.threads),           //
                                   MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, this,  //
                                   MHD_OPTION_CONNECTION_TIMEOUT, 60u,               //
                                   MHD_OPTION_CONNECTION_LIMIT, 1000u,               //
                                   MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,            //
                                   MHD_OPTION_END));
    if (!daemon_) {
        throw Exception("Cannot listen on " + options.address + ":" + std::to_string(options.port));
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_.get(), MHD_DAEMON_INFO_BIND_PORT);
    port_ = info ? info->port : options.port;
}

THttpServer::~THttpServer() = default;

void THttpServer::Stop(std::chrono::milliseconds grace) {
    if (!daemon_) return;
    const MHD_socket listening = MHD_quiesce_daemon(daemon_.get());
    if (listening != MHD_INVALID_SOCKET) ::close(listening);
    const auto until = std::chrono::steady_clock::now() + grace;
    while (running_.load() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    daemon_.reset();
}

MHD_Result THttpServer::Access(MHD_Connection* connection, const char* url, const char* method,
                               const char* uploadData, size_t* uploadSize, void** context) {
    if (*context == nullptr) {
        auto* request = new Request;
        request->method = method;
        request->path = url;
        *context = request;
        ++running_;
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                         MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length && std::strtoull(length, nullptr, 10) > maxBodyBytes_) request->tooLarge = true;
        return MHD_YES;
    }
    Request& request = *static_cast<Request*>(*context);
    if (*uploadSize > 0) {
        if (!request.tooLarge && request.body.size() + *uploadSize <= maxBodyBytes_) {
            request.body.append(uploadData, *uploadSize);
        } else {
            request.tooLarge = true;
            request.body.clear();
        }
        *uploadSize = 0;
        return MHD_YES;
    }
    if (request.tooLarge) {
        return Reply(connection, request,
                     THttpReply::Text(MHD_HTTP_CONTENT_TOO_LARGE, "The request is too large.\n"));
    }
    THttpRequest call;
    call.method = request.method;
    call.path = request.path;
    call.remote = RemoteAddress(connection);
    call.body = std::move(request.body);
    call.header = [connection](const std::string& name) -> std::optional<std::string> {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
    THttpReply reply;
    try {
        reply = handler_(call);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tresk-service: %s %s: %s\n", call.method.c_str(), call.path.c_str(),
                     e.what());
        reply = THttpReply::Text(MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal error.\n");
    }
    return Reply(connection, request, std::move(reply));
}

MHD_Result THttpServer::Reply(MHD_Connection* connection, Request& request, THttpReply reply) {
    MHD_Response* response = nullptr;
    if (reply.file) {
        // libmicrohttpd closes the descriptor it is given.
        const int fd = ::dup(reply.file->get());
        if (fd >= 0)
            response = MHD_create_response_from_fd_at_offset64(reply.length, fd, reply.offset);
        if (!response && fd >= 0) ::close(fd);
        request.bytes = reply.length;
    } else {
        auto body = reply.body ? reply.body : std::make_shared<const std::string>();
        request.bytes = body->size();
        auto* keep = new std::shared_ptr<const std::string>(body);
        response = MHD_create_response_from_buffer_with_free_callback_cls(
            body->size(), const_cast<char*>(body->data()), &FreeSharedText, keep);
        if (!response) delete keep;
    }
    if (!response) return MHD_NO;
    for (const auto& [name, value] : reply.headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    if (request.method == "HEAD") request.bytes = 0;
    request.status = reply.status;
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    MHD_destroy_response(response);
    return queued;
}

void THttpServer::Completed(void** context, MHD_RequestTerminationCode code) {
    auto* request = static_cast<Request*>(*context);
    if (!request) return;
    *context = nullptr;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - request->start)
                        .count();
    // A decoded path may hold line breaks; the log keeps one line per request.
    std::string path = request->path;
    for (char& c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    // One write per line keeps the lines of parallel requests apart.
    std::fprintf(stderr, "%s %s %u %llu %lldms%s\n", request->method.c_str(), path.c_str(),
                 request->status, static_cast<unsigned long long>(request->bytes),
                 static_cast<long long>(ms),
                 code == MHD_REQUEST_TERMINATED_COMPLETED_OK ? "" : " (broken off)");
    delete request;
    --running_;
}

}  // namespace tresk::service
