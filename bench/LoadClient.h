// A closed-loop HTTP/1.1 load client for the service benchmarks: a number of kept-alive
// connections to one loopback port, each sending the same request again as soon as its
// answer has arrived whole, for a given time. One thread and epoll, so that it costs every
// server it measures the same.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/service/SoapEnvelope.h"

namespace bench {

struct LoadResult {
    uint64_t answers = 0;   // complete answers with status 200
    uint64_t failures = 0;  // other statuses
    double seconds = 0;
    double PerSecond() const { return static_cast<double>(answers) / seconds; }
};

class LoadClient {
public:
    // request: the whole request as sent, with "Connection: keep-alive" semantics.
    LoadClient(int port, std::string request, int connections)
        : port_(port), request_(std::move(request)), connections_(connections) {}

    LoadResult Run(std::chrono::milliseconds duration) {
        const int poller = epoll_create1(EPOLL_CLOEXEC);
        std::vector<Connection> all(static_cast<size_t>(connections_));
        for (size_t i = 0; i < all.size(); ++i) Open(poller, all[i], i);
        LoadResult result;
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + duration;
        std::vector<epoll_event> events(all.size());
        while (std::chrono::steady_clock::now() < until) {
            const int n = epoll_wait(poller, events.data(), static_cast<int>(events.size()), 100);
            for (int e = 0; e < n; ++e) {
                Connection& c = all[events[static_cast<size_t>(e)].data.u64];
                if (events[static_cast<size_t>(e)].events & EPOLLOUT) Send(c);
                if (events[static_cast<size_t>(e)].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                    Receive(poller, c, result, events[static_cast<size_t>(e)].data.u64);
            }
        }
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (Connection& c : all) close(c.fd);
        close(poller);
        return result;
    }

private:
    struct Connection {
        int fd = -1;
        size_t sent = 0;
        std::string in;
    };

    void Open(int poller, Connection& c, size_t id) {
        if (c.fd >= 0) close(c.fd);
        c = Connection();
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN | EPOLLET;
        event.data.u64 = id;
        epoll_ctl(poller, EPOLL_CTL_ADD, c.fd, &event);
    }

    // Edge-triggered: a request that did not go out whole continues at the next EPOLLOUT.
    void Send(Connection& c) {
        while (c.sent < request_.size()) {
            const ssize_t n =
                send(c.fd, request_.data() + c.sent, request_.size() - c.sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            c.sent += static_cast<size_t>(n);
        }
    }

    void Receive(int poller, Connection& c, LoadResult& result, uint64_t id) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.in.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) {  // the server closed: start over on a new connection
                epoll_ctl(poller, EPOLL_CTL_DEL, c.fd, nullptr);
                Open(poller, c, id);
                return;
            }
            break;
        }
        for (;;) {
            const size_t head = c.in.find("\r\n\r\n");
            if (head == std::string::npos) return;
            const size_t length = ContentLength(c.in.substr(0, head));
            if (c.in.size() < head + 4 + length) return;
            if (c.in.compare(0, 12, "HTTP/1.1 200") == 0) {
                ++result.answers;
            } else {
                ++result.failures;
            }
            c.in.erase(0, head + 4 + length);
            c.sent = 0;
            Send(c);
        }
    }

    static size_t ContentLength(const std::string& head) {
        std::string lower = head;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const size_t at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos) throw std::runtime_error("an answer without a length");
        return std::strtoull(lower.c_str() + at + 17, nullptr, 10);
    }

    int port_;
    std::string request_;
    int connections_;
};

// The whole request of a getAppEx call from index 0, as a LoadClient sends it.
inline std::string GetAppExRequest() {
    const std::string call =
        tresk::BuildSoapRequest("getAppEx", {{"aLicentie", "xsd:string", "ZRT-1"},
                                             {"aPrefix", "xsd:string", "ZRT"},
                                             {"aVersieIndex", "xsd:int", "0"}});
    return "POST /soap/ITreskWebservice HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
           std::to_string(call.size()) + "\r\n\r\n" + call;
}

}  // namespace bench
