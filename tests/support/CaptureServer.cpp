#include "support/CaptureServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

size_t ContentLength(const std::string& head) {
    const std::string key = "\r\ncontent-length:";
    const std::string lower = platform::LowerCase(head);
    const size_t at = lower.find(key);
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + key.size()));
}

}  // namespace

CaptureServer::CaptureServer(std::string response, Mode mode, int port)
    : response_(std::move(response)), mode_(mode) {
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
    thread_ = std::thread([this] { Serve(); });
}

CaptureServer::~CaptureServer() {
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
        Handle(client);
        close(client);
    }
}

void CaptureServer::Handle(int client) {
    std::string request;
    size_t headEnd = std::string::npos;
    char buffer[4096];
    while (!stop_) {
        if (headEnd != std::string::npos &&
            request.size() >= headEnd + 4 + ContentLength(request.substr(0, headEnd))) {
            break;
        }
        if (!Readable(client)) continue;
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<size_t>(n));
        if (headEnd == std::string::npos) headEnd = request.find("\r\n\r\n");
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    if (mode_ == Mode::Stall) {
        // Holds the connection without a byte until the client gives up.
        while (!stop_) {
            if (Readable(client) && recv(client, buffer, sizeof buffer, 0) <= 0) return;
        }
        return;
    }
    size_t sent = 0;
    while (sent < response_.size()) {
        const ssize_t n =
            send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace tresk::test
