/*
 * Runs a small HTTP server for tests on a loopback socket, served by its own thread. Start binds
 * the listener and launches Serve, which accepts one connection at a time and passes it to Handle.
 * Handle reads until the headers and the Content-Length body have arrived, stores the request
 * under mutex_, then stalls or calls Send. The destructor sets stop_, which every Readable loop
 * checks at least every 50 ms, so the thread ends and join returns.
 */
#include "support/CaptureServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "platform/Text.h"
#include "support/Loopback.h"

namespace tresk::test {

namespace {

// Waits up to 50 ms for the socket to become readable, so a stop request is seen soon.
bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 50) > 0;
}

// Searches a lowercased copy so any header case matches, then parses the number from the original
// text at the same offset; stoul skips the space after the colon. For example,
// "...\r\nContent-Length: 12\r\n" gives 12, and a head without the header gives 0.
size_t ContentLength(const std::string& head) {
    const std::string key = "\r\ncontent-length:";
    const std::string lower = platform::LowerCase(head);
    const size_t at = lower.find(key);
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + key.size()));
}

}  // namespace

CaptureServer::CaptureServer(std::string response, Mode mode, int port)
    : responses_{std::move(response)}, mode_(mode) {
    Start(port);
}

CaptureServer::CaptureServer(std::vector<std::string> responses, CapturePace pace)
    : responses_(std::move(responses)), pace_(pace) {
    if (responses_.empty()) throw std::invalid_argument("capture server: no response");
    Start(0);
}

void CaptureServer::Start(int port) {
    // SO_REUSEADDR lets a fixed port be bound again soon after an earlier server on it closed;
    // getsockname then reads back the port the system chose when port is 0.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address = Loopback(port);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        throw std::runtime_error("capture server: port " + std::to_string(port) + " not free");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts only after listener_ and port_ are set, since Serve reads them.
    thread_ = std::thread([this] { Serve(); });
}

CaptureServer::~CaptureServer() {
    // Setting stop_ before join lets the loops in Serve, Handle and Send end; the listener is
    // closed only after join, so the thread never polls a closed descriptor.
    stop_ = true;
    thread_.join();
    close(listener_);
}

std::string CaptureServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> CaptureServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string CaptureServer::HttpResponse(const std::string& statusLine, const std::string& body,
                                        const std::string& contentType) {
    return statusLine + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

void CaptureServer::Serve() {
    while (!stop_) {
        if (!Readable(listener_)) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++connections_;
        // In Answer and Stall modes a connection serves at most one request; in KeepAlive mode it
        // continues until Handle reports the connection over.
        while (Handle(client) && mode_ == Mode::KeepAlive) {
        }
        close(client);
    }
}

bool CaptureServer::Handle(int client) {
    std::string request;
    size_t headEnd = std::string::npos;
    char buffer[4096];
    while (!stop_) {
        // The request is complete at the head, the four bytes of the blank line and the body. For
        // example, a head ending at offset 100 with Content-Length 12 is complete once 116 bytes
        // have arrived.
        if (headEnd != std::string::npos &&
            request.size() >= headEnd + 4 + ContentLength(request.substr(0, headEnd))) {
            break;
        }
        if (!Readable(client)) continue;
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        request.append(buffer, static_cast<size_t>(n));
        if (headEnd == std::string::npos) headEnd = request.find("\r\n\r\n");
    }
    if (headEnd == std::string::npos) return false;  // stopped while waiting for a request
    size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        // index counts requests across all connections, so it picks the response. With two
        // responses, the third request gets min(2, 1), the last one.
        index = requests_.size();
        requests_.push_back(request);
    }
    if (mode_ == Mode::Stall) {
        // Holds the connection without a byte until the client gives up.
        while (!stop_) {
            if (Readable(client) && recv(client, buffer, sizeof buffer, 0) <= 0) return false;
        }
        return false;
    }
    return Send(client, responses_[std::min(index, responses_.size() - 1)]);
}

// False once the client has gone or the server stops.
bool CaptureServer::Send(int client, const std::string& response) {
    // With bytes 4 and every 20 ms, a 10-byte response goes out as 4, 4 and 2 bytes, with a 20 ms
    // wait before each chunk after the first.
    const size_t step = pace_.bytes == 0 ? response.size() : pace_.bytes;
    size_t sent = 0;
    while (sent < response.size()) {
        if (sent > 0) {
            const auto next = std::chrono::steady_clock::now() + pace_.every;
            while (std::chrono::steady_clock::now() < next) {
                if (stop_) return false;
                // Waits in 5 ms slices so a stop is seen during a long pace.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        const size_t chunk = std::min(step, response.size() - sent);
        size_t done = 0;
        while (done < chunk) {
            const ssize_t n =
                send(client, response.data() + sent + done, chunk - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        sent += chunk;
    }
    return true;
}

}  // namespace tresk::test
