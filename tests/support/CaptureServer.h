// A plain HTTP peer on an ephemeral loopback port: keeps the exact bytes of every request
// and answers each with a canned response, all at once or a few bytes at a time, or never
// answers (a stalled server); one request per connection, or many (kept alive).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tresk::test {

// How a capture server sends its answers; bytes 0: each answer at once.
struct CapturePace {
    size_t bytes = 0;
    std::chrono::milliseconds every{0};
};

class CaptureServer {
public:
    // KeepAlive: every request on a connection is answered until the client closes it;
    // the response must then hold no "Connection: close".
    enum class Mode { Answer, Stall, KeepAlive };

    // response: the whole answer, status line and headers included. port 0: any free port.
    explicit CaptureServer(std::string response, Mode mode = Mode::Answer, int port = 0);
    // The n-th request gets responses[n], every later one the last; sent at this pace.
    explicit CaptureServer(std::vector<std::string> responses, CapturePace pace = {});
    ~CaptureServer();
    CaptureServer(const CaptureServer&) = delete;
    CaptureServer& operator=(const CaptureServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path = "/soap/ITreskWebservice") const;
    std::vector<std::string> Requests() const;
    // Connections accepted so far.
    int Connections() const { return connections_; }

    // An answer of status line, headers and a body with its Content-Length.
    static std::string HttpResponse(const std::string& statusLine, const std::string& body,
                                    const std::string& contentType = "text/xml; charset=utf-8");

private:
    void Start(int port);
    void Serve();
    // False when the connection is over.
    bool Handle(int client);
    bool Send(int client, const std::string& response);

    std::vector<std::string> responses_;
    Mode mode_ = Mode::Answer;
    CapturePace pace_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace tresk::test
