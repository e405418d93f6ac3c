// A plain HTTP peer on an ephemeral loopback port: keeps the exact bytes of every request
// and answers each with a canned response, all at once or a few bytes at a time, or never
// answers (a stalled server).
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
    enum class Mode { Answer, Stall };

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

    // An answer of status line, headers and a body with its Content-Length.
    static std::string HttpResponse(const std::string& statusLine, const std::string& body,
                                    const std::string& contentType = "text/xml; charset=utf-8");

private:
    void Start(int port);
    void Serve();
    void Handle(int client);
    bool Send(int client, const std::string& response);

    std::vector<std::string> responses_;
    Mode mode_ = Mode::Answer;
    CapturePace pace_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace tresk::test
