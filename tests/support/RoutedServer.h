// A kept-alive HTTP peer on loopback that serves connections side by side and answers each GET
// by its path; an answer may wait for another's, so that they finish out of order, or stall.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tresk::test {

struct Route {
    Route() = default;
    explicit Route(std::string answer_, std::string after_ = "", bool stall_ = false)
        : answer(std::move(answer_)), after(std::move(after_)), stall(stall_) {}

    std::string answer;  // the whole answer; see RoutedServer::Ok
    std::string after;   // a path whose answer must have gone out first; empty: none
    bool stall = false;  // the request is taken and never answered
};

class RoutedServer {
public:
    // A path without a route is answered 404.
    explicit RoutedServer(std::map<std::string, Route> routes);
    ~RoutedServer();
    RoutedServer(const RoutedServer&) = delete;
    RoutedServer& operator=(const RoutedServer&) = delete;

    std::string Url(const std::string& path) const;
    // New routes, and the requests and answers so far forgotten.
    void SetRoutes(std::map<std::string, Route> routes);
    // The request lines ("GET /a HTTP/1.1") as they came, and the paths whose answers went
    // out, in that order.
    std::vector<std::string> Requested() const;
    std::vector<std::string> Answered() const;
    // Connections the client holds open now.
    int OpenConnections() const { return open_; }

    // A 200 answer with its length, for a kept-alive connection.
    static std::string Ok(const std::string& body);

private:
    void Accept();
    void Serve(int client);
    // False when the client has gone or the server stops.
    bool Answer(int client, const std::string& path);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::map<std::string, Route> routes_;
    std::vector<std::string> requested_;
    std::vector<std::string> answeredPaths_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace tresk::test
