/*
 * Serves scripted HTTP answers on a loopback port. One acceptor thread polls the listener and
 * starts a thread per connection; each reads request heads, logs their lines and calls Answer,
 * which looks up the route under mutex_. An answer can wait, through the condition variable
 * answered_, until another path's answer is recorded in answeredPaths_, and a stalled route only
 * drains the socket. stop_ is polled at least every 50 ms by every loop, and the destructor sets
 * it, joins the acceptor and then each connection thread.
 */
#include "support/RoutedServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "support/Loopback.h"

namespace tresk::test {

namespace {

// Waits up to 50 ms, so that a stop is seen soon.
bool Readable(int fd) {
    // The 50 ms timeout is what bounds how long a thread takes to notice stop_.
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 50) > 0;
}

bool HungUp(int client) {
    pollfd entry{client, POLLIN | POLLRDHUP, 0};
    // A zero timeout makes this a check, not a wait; with nothing pending the client counts as
    // present.
    if (poll(&entry, 1, 0) <= 0) return false;
    char byte = 0;
    // A peek returning 0 (orderly close) or -1 (error) also means gone; waiting data is left
    // unread.
    return (entry.revents & (POLLRDHUP | POLLHUP)) != 0 || recv(client, &byte, 1, MSG_PEEK) <= 0;
}

bool SendAll(int client, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

RoutedServer::RoutedServer(std::map<std::string, Route> routes) : routes_(std::move(routes)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose; getsockname then reads back the chosen port.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        throw std::runtime_error("routed server: no port");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

RoutedServer::~RoutedServer() {
    {
        std::lock_guard lock(mutex_);
        // Setting stop_ under the lock keeps a waiter in Answer from missing it between its check
        // and its wait.
        stop_ = true;
    }
    answered_.notify_all();
    // Joining the acceptor first stops it adding to connections_, which only that thread changes,
    // before those threads are joined.
    acceptor_.join();
    for (auto& connection : connections_) connection.join();
    close(listener_);
}

std::string RoutedServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RoutedServer::SetRoutes(std::map<std::string, Route> routes) {
    std::lock_guard lock(mutex_);
    routes_ = std::move(routes);
    // Clearing the logs with the routes lets a test check only the requests made after the change.
    requested_.clear();
    answeredPaths_.clear();
}

std::vector<std::string> RoutedServer::Requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

std::vector<std::string> RoutedServer::Answered() const {
    std::lock_guard lock(mutex_);
    return answeredPaths_;
}

std::string RoutedServer::Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

void RoutedServer::Accept() {
    while (!stop_) {
        if (!Readable(listener_)) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++open_;
        connections_.emplace_back([this, client] {
            Serve(client);
            close(client);
            --open_;
        });
    }
}

void RoutedServer::Serve(int client) {
    std::string pending;
    char buffer[4096];
    while (!stop_) {
        const size_t headEnd = pending.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            // Requests may arrive pipelined, so a head already buffered is served before reading
            // more.
            if (!Readable(client)) continue;
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            pending.append(buffer, static_cast<size_t>(n));
            continue;
        }
        const std::string line = pending.substr(0, pending.find("\r\n"));
        pending.erase(0, headEnd + 4);
        const size_t pathStart = line.find(' ') + 1;
        // Example: "GET /a HTTP/1.1" gives pathStart 4 and the next space at 6, so the path is
        // "/a". Any request body is not read.
        const std::string path = line.substr(pathStart, line.find(' ', pathStart) - pathStart);
        {
            std::lock_guard lock(mutex_);
            requested_.push_back(line);
        }
        if (!Answer(client, path)) return;
    }
}

bool RoutedServer::Answer(int client, const std::string& path) {
    std::unique_lock lock(mutex_);
    const auto found = routes_.find(path);
    // The route is copied, so a concurrent SetRoutes cannot change it mid-answer.
    Route route = found == routes_.end()
                      ? Route{"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nweg"}
                      : found->second;
    if (route.stall) {
        lock.unlock();
        char buffer[256];
        // A stalled request keeps reading and discarding input until the client closes or the
        // server stops.
        while (!stop_) {
            if (Readable(client) && recv(client, buffer, sizeof buffer, 0) <= 0) return false;
        }
        return false;
    }
    // A client that gave up waiting gets no late answer, which would count as sent.
    while (!stop_ && !route.after.empty() &&
           std::find(answeredPaths_.begin(), answeredPaths_.end(), route.after) ==
               answeredPaths_.end()) {
        // Short waits let the loop notice both a client hangup and stop_ while the other answer is
        // pending.
        answered_.wait_for(lock, std::chrono::milliseconds(20));
        if (HungUp(client)) return false;
    }
    if (stop_) return false;
    // The lock is released while sending so other connections can proceed.
    lock.unlock();
    const bool sent = SendAll(client, route.answer);
    lock.lock();
    // The path is recorded after the send attempt and waiters are woken, which releases routes
    // whose after names this path.
    answeredPaths_.push_back(path);
    answered_.notify_all();
    return sent;
}

}  // namespace tresk::test
