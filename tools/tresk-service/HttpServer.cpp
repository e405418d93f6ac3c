/*
 * Runs libmicrohttpd with its own pool of threads, and sends each C callback through a free
 * function that casts its cls pointer back to the THttpServer. For each request, Access makes a
 * Request on its first call and refuses a bad head at once. Later calls collect the body, and the
 * last call, with no upload data, hands a THttpRequest to the handler and queues the answer
 * through Reply. Completed then gives back the body budget, logs one line and frees the Request. A
 * watcher thread shares the arrival deadlines with the callbacks under watchMutex_ and shuts down
 * late sockets. Stop stops listening, waits out the running requests, then stops the watcher and
 * the daemon.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Exception.h"

namespace tresk::service {

// Lives in libmicrohttpd's per-request context pointer from the first Access call until Completed
// deletes it; status, bytes and label are filled by Reply only for the log line and the answered
// callback.
struct THttpServer::Request {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::string method;
    std::string path;
    std::string remote;
    std::string body;
    // Completed releases exactly this much; it stays 0 when no body was announced or the head was
    // refused, so the release is then of nothing.
    size_t reserved = 0;  // taken from the body budget
    // Set once a reply is queued; any body data that still comes is consumed and dropped.
    bool answered = false;
    unsigned status = 0;
    uint64_t bytes = 0;
    std::string label;
};

namespace {

using Clock = std::chrono::steady_clock;

// Starts from NORMAL, removes every protocol version, then adds back only TLS 1.3 and 1.2.
constexpr const char* kTlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";

// The handler argument given to MHD_start_daemon is the THttpServer itself, so cls is cast back to
// it.
MHD_Result OnAccess(void* cls, MHD_Connection* connection, const char* url, const char* method,
                    const char* /*version*/, const char* uploadData, size_t* uploadSize,
                    void** context) {
    return static_cast<THttpServer*>(cls)->Access(connection, url, method, uploadData, uploadSize,
                                                  context);
}

void OnCompleted(void* cls, MHD_Connection* connection, void** context,
                 MHD_RequestTerminationCode code) {
    static_cast<THttpServer*>(cls)->Completed(connection, context, code);
}

// Called when a connection starts and when it closes; code tells which.
void OnConnection(void* cls, MHD_Connection* connection, void** /*socketContext*/,
                  MHD_ConnectionNotificationCode code) {
    static_cast<THttpServer*>(cls)->ConnectionEvent(connection, code);
}

// Messages longer than the buffer are cut by vsnprintf; cls is the server's libraryLog_.
void OnLibraryMessage(void* cls, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    static_cast<TLogThrottle*>(cls)->Write(text, Clock::now());
}

// Free callback of a text response: it deletes the heap copy of the shared_ptr, so the text lives
// exactly as long as libmicrohttpd holds the response.
void FreeSharedText(void* cls) {
    delete static_cast<std::shared_ptr<const std::string>*>(cls);
}

// Same for an iovec response: dropping this copy releases reply.keep, which holds the pieces'
// memory.
void FreeKept(void* cls) {
    delete static_cast<std::shared_ptr<const void>*>(cls);
}

// Gives the peer's numeric address, or "" when libmicrohttpd has no address or its family is
// neither IPv4 nor IPv6.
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

// Gives -1 when the descriptor is unknown; ConnectionEvent then does nothing.
int SocketOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : -1;
}

// Accepts only a whole unsigned decimal: "12" gives 12, while null, "", "12 ", "-1" or a value
// beyond uint64_t give nullopt.
std::optional<uint64_t> Number(const char* text) {
    if (!text) return std::nullopt;
    const char* end = text + std::strlen(text);
    uint64_t value = 0;
    auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc() || at != end || at == text) return std::nullopt;
    return value;
}

}  // namespace

THttpServer::THttpServer(const THttpServerOptions& options, THttpHandler handler)
    : handler_(std::move(handler)),
      options_(options),
      bodies_(options.bodies),
      deadlines_(options.requestTime, options.bodyBytesPerSecond) {
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* address = nullptr;
    // MHD_USE_ERROR_LOG makes libmicrohttpd report its messages, which the external logger below
    // sends to OnLibraryMessage.
    unsigned flags =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG;
    // IPv4 is tried first, then IPv6; a host name such as "localhost" is neither and throws.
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
    // libmicrohttpd gives each pool thread an equal share of the connection limit, and a
    // thread at its share takes no more: the limit is for all threads together.
    const unsigned threads = std::max(1u, options.threads);
    // Example: threads 4 and maxConnections 2 give a limit of 4, so every pool thread's share is
    // at least one; threads 0 counts as 1.
    const unsigned connections = std::max(options.maxConnections, threads);
    // libmicrohttpd reads the PEM texts while it starts; options_ keeps them alive anyway.
    std::vector<MHD_OptionItem> tls;
    if (Tls()) {
        if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
            throw Exception("This libmicrohttpd was built without TLS");
        flags |= MHD_USE_TLS;
        tls.push_back(
            {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(options_.tlsCertificate.c_str())});
        tls.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(options_.tlsKey.c_str())});
        // GnuTLS's NORMAL still offers TLS 1.0 and 1.1, whose handshakes rest on MD5 and
        // SHA-1 and which no maintained client needs; a site's system-wide GnuTLS settings
        // may narrow this further.
        tls.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)});
    }
    tls.push_back({MHD_OPTION_END, 0, nullptr});
    // Started before the daemon so that the very first connection already has its deadline
    // watched.
    watcher_ = std::thread([this] { Watch(); });
    // The 60 s timeout is libmicrohttpd's own idle timeout, separate from the arrival deadlines;
    // MHD_OPTION_SOCK_ADDR gives the address actually bound.
    daemon_.reset(MHD_start_daemon(flags, options.port, nullptr, nullptr, &OnAccess, this,  //
                                   MHD_OPTION_SOCK_ADDR, address,                           //
                                   MHD_OPTION_THREAD_POOL_SIZE, threads,                    //
                                   MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, this,         //
                                   MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, this,       //
                                   MHD_OPTION_CONNECTION_TIMEOUT, 60u,                      //
                                   MHD_OPTION_CONNECTION_LIMIT, connections,                //
                                   MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                                   options.maxConnectionsPerAddress,                             //
                                   MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,                        //
                                   MHD_OPTION_EXTERNAL_LOGGER, &OnLibraryMessage, &libraryLog_,  //
                                   MHD_OPTION_ARRAY, tls.data(),                                 //
                                   MHD_OPTION_END));
    if (!daemon_) {
        // The constructor throws, so no destructor runs; the joinable watcher_ must be joined
        // here, or destroying it would call std::terminate.
        StopWatching();
        throw Exception("Cannot listen on " + options.address + ":" + std::to_string(options.port) +
                        (Tls() ? " with that TLS certificate and key" : ""));
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_.get(), MHD_DAEMON_INFO_BIND_PORT);
    // With port 0 the kernel picks a port, and the daemon info reports it; the configured port is
    // used only when that info is missing.
    port_ = info ? info->port : options.port;
}

// Members are destroyed after this body, and daemon_ first of them, so here too the watcher stops
// before the daemon's sockets close.
THttpServer::~THttpServer() {
    StopWatching();
}

void THttpServer::Stop(std::chrono::milliseconds grace) {
    // A second Stop finds daemon_ reset and returns.
    if (!daemon_) return;
    // Quiescing hands back the listening socket, which the caller must close; connections already
    // open go on being served.
    const MHD_socket listening = MHD_quiesce_daemon(daemon_.get());
    if (listening != MHD_INVALID_SOCKET) ::close(listening);
    const auto until = Clock::now() + grace;
    // running_ counts Requests between their first Access and Completed, so idle keep-alive
    // connections do not hold the wait up.
    while (running_.load() > 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Before the sockets close: the watcher must never shut down a socket of another owner.
    StopWatching();
    daemon_.reset();
    // The watcher that flushed the log now and then is gone, so the last lines are written here.
    requestLog_.Flush();
}

// Can be called more than once: the flag is set under the mutex so Watch cannot miss it between
// its check and its wait, and join happens only while joinable.
void THttpServer::StopWatching() {
    {
        std::lock_guard<std::mutex> lock(watchMutex_);
        watching_ = false;
    }
    watchWake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

void THttpServer::Watch() {
    // A quarter of the time a request has: a late request is closed at most that late.
    const auto tick = std::clamp<std::chrono::milliseconds>(
        options_.requestTime / 4, std::chrono::milliseconds(10), std::chrono::seconds(1));
    auto nextTrim = Clock::now();
    std::unique_lock<std::mutex> lock(watchMutex_);
    while (watching_) {
        // The wait may end early, by notify or spuriously; the flag is checked again before any
        // work.
        watchWake_.wait_for(lock, tick);
        if (!watching_) break;
        // Expiry and the shutdowns happen with the mutex held, so no connection can be closed
        // meanwhile and its socket number reused.
        const std::vector<int> late = deadlines_.Expired(Clock::now());
        // libmicrohttpd sees the shut-down socket as closed by the client and ends the
        // connection in its own thread.
        for (int socket : late) ::shutdown(socket, SHUT_RDWR);
        if (!late.empty()) {
            std::fprintf(stderr,
                         "tresk-service: closed %zu connection(s) whose request did not "
                         "arrive in time\n",
                         late.size());
        }
        // The buffers of a crowd of closed connections lie freed in the heaps of the pool
        // threads; handed back, they do not stay resident after the crowd has gone.
        lock.unlock();
        requestLog_.Flush();
        lock.lock();
        if (Clock::now() >= nextTrim) {
            lock.unlock();
            malloc_trim(0);
            lock.lock();
            // Trims at most once every 5 s, however often the loop wakes.
            nextTrim = Clock::now() + std::chrono::seconds(5);
        }
    }
}

// A start opens a deadline for the socket; any other notification removes it.
void THttpServer::ConnectionEvent(MHD_Connection* connection, MHD_ConnectionNotificationCode code) {
    const int socket = SocketOf(connection);
    if (socket < 0) return;
    std::lock_guard<std::mutex> lock(watchMutex_);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        deadlines_.Opened(socket, Clock::now());
    } else {
        deadlines_.Closed(socket);
    }
}

// Decides from the headers alone. With neither body header there is no body. A body without a
// valid Content-Length gets 411, one over maxBodyBytes 413, and one the budget cannot hold 503
// with Retry-After. Example: with 1 MiB allowed, Content-Length 2000000 gets 413. "Content-Length:
// 0" passes and takes nothing.
std::optional<THttpReply> THttpServer::RefusalOfHead(MHD_Connection* connection, Request& request) {
    const char* lengthHeader =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const char* encoding =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    if (!lengthHeader && !encoding) return std::nullopt;  // no body
    // Only a body of known length can be weighed before it arrives.
    const std::optional<uint64_t> length = Number(lengthHeader);
    if (!length) {
        return THttpReply::Text(MHD_HTTP_LENGTH_REQUIRED, "A body needs its Content-Length.\n");
    }
    if (*length > options_.maxBodyBytes) {
        return THttpReply::Text(MHD_HTTP_CONTENT_TOO_LARGE, "The request is too large.\n");
    }
    if (!bodies_.Take(request.remote, *length)) {
        THttpReply busy =
            THttpReply::Text(MHD_HTTP_SERVICE_UNAVAILABLE, "Too many requests at once.\n");
        busy.headers.emplace_back("Retry-After", "10");
        return busy;
    }
    // Recorded only after Take succeeded, so Completed never releases what was not taken.
    request.reserved = *length;
    // Reserving the declared size lets the appends in Access fill the body without reallocating.
    request.body.reserve(*length);
    std::lock_guard<std::mutex> lock(watchMutex_);
    // Tells the deadlines the body's size, so its arrival gets the extra time that size earns.
    deadlines_.Announced(SocketOf(connection), *length);
    return std::nullopt;
}

// libmicrohttpd calls this several times per request: first with *context null and only the head,
// then once per chunk of body data, and last with *uploadSize 0.
MHD_Result THttpServer::Access(MHD_Connection* connection, const char* url, const char* method,
                               const char* uploadData, size_t* uploadSize, void** context) {
    if (*context == nullptr) {
        auto* request = new Request;
        request->method = method;
        request->path = url;
        request->remote = RemoteAddress(connection);
        *context = request;
        // Matched by the decrement at the end of Completed; Stop waits on this count.
        ++running_;
        // Refused at once: the body is never read, and the connection is closed after.
        if (std::optional<THttpReply> refusal = RefusalOfHead(connection, *request)) {
            request->answered = true;
            return Reply(connection, *request, std::move(*refusal));
        }
        return MHD_YES;
    }
    Request& request = *static_cast<Request*>(*context);
    if (request.answered) {
        *uploadSize = 0;
        return MHD_YES;
    }
    // Setting *uploadSize to 0 tells libmicrohttpd that the whole chunk was consumed.
    if (*uploadSize > 0) {
        // The declared length was weighed; libmicrohttpd delivers no more than it.
        request.body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    {
        std::lock_guard<std::mutex> lock(watchMutex_);
        // The request has arrived whole, so its deadline ends here; the handler's own time is not
        // counted against it.
        deadlines_.Arrived(SocketOf(connection));
    }
    request.answered = true;
    THttpRequest call;
    call.method = request.method;
    call.path = request.path;
    call.remote = request.remote;
    // Moved, not copied: the Request's body is empty from here on.
    call.body = std::move(request.body);
    // Headers are looked up on the connection when asked for, not copied in advance.
    call.header = [connection](const std::string& name) -> std::optional<std::string> {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
    THttpReply reply;
    // An exception from the handler becomes a 500 and one line on standard error naming method and
    // path.
    try {
        reply = handler_(call);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tresk-service: %s %s: %s\n", call.method.c_str(), call.path.c_str(),
                     e.what());
        reply = THttpReply::Text(MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal error.\n");
    }
    return Reply(connection, request, std::move(reply));
}

// Picks the body kind in this order: file, then pieces, then text. It also stores bytes, status
// and label for Completed. When no response can be made it returns MHD_NO, which makes
// libmicrohttpd close the connection.
MHD_Result THttpServer::Reply(MHD_Connection* connection, Request& request, THttpReply reply) {
    MHD_Response* response = nullptr;
    if (reply.file) {
        // libmicrohttpd closes the descriptor it is given: the reply's own, unless somebody
        // else holds it too.
        const int fd =
            reply.file.use_count() == 1 ? reply.file->release() : ::dup(reply.file->get());
        if (fd >= 0)
            response = MHD_create_response_from_fd_at_offset64(reply.length, fd, reply.offset);
        // Without a response the descriptor is still ours, so it is closed here.
        if (!response && fd >= 0) ::close(fd);
        request.bytes = reply.length;
    } else if (!reply.pieces.empty()) {
        std::vector<MHD_IoVec> parts;
        request.bytes = 0;
        for (std::string_view piece : reply.pieces) {
            parts.push_back({piece.data(), piece.size()});
            request.bytes += piece.size();
        }
        // This heap copy of keep is what FreeKept later deletes; it holds the pieces' memory until
        // libmicrohttpd frees the response.
        auto* keep = new std::shared_ptr<const void>(reply.keep);
        response = MHD_create_response_from_iovec(parts.data(), static_cast<unsigned>(parts.size()),
                                                  &FreeKept, keep);
        if (!response) delete keep;
    } else {
        // A reply with no body at all is sent as an empty text.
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
    // A HEAD answer sends no body, so it is logged as 0 bytes.
    if (request.method == "HEAD") request.bytes = 0;
    request.status = reply.status;
    request.label = reply.label;
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    // Only our reference is dropped; the queued response lives in libmicrohttpd until it is sent.
    MHD_destroy_response(response);
    return queued;
}

// Called once per request; a null context means Access never ran for it, and nothing is done.
void THttpServer::Completed(MHD_Connection* connection, void** context,
                            MHD_RequestTerminationCode code) {
    auto* request = static_cast<Request*>(*context);
    if (!request) return;
    *context = nullptr;
    bodies_.Release(request->remote, request->reserved);
    {
        // Kept open, the connection waits for its next request.
        std::lock_guard<std::mutex> lock(watchMutex_);
        deadlines_.Waiting(SocketOf(connection), Clock::now());
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - request->start)
            .count();
    // A decoded path may hold line breaks; the log keeps one line per request.
    std::string path = request->path;
    for (char& c : path) {
        // Example: a decoded path "/a\nb" is logged as "/a?b".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    char line[64];
    // Example line: " 200 1048576 12ms\n", with " (broken off)" when the request did not end
    // normally.
    std::snprintf(line, sizeof line, " %u %llu %lldms%s\n", request->status,
                  static_cast<unsigned long long>(request->bytes), static_cast<long long>(ms),
                  code == MHD_REQUEST_TERMINATED_COMPLETED_OK ? "" : " (broken off)");
    requestLog_.Add(request->method + " " + path + line);
    if (options_.answered) {
        options_.answered(request->label.empty() ? "other" : request->label, request->status,
                          request->bytes,
                          std::chrono::duration<double>(Clock::now() - request->start).count());
    }
    // The count drops only after the log line is added, so Stop's flush finds it.
    delete request;
    --running_;
}

}  // namespace tresk::service
