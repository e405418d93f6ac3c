// A plain HTTP peer on an ephemeral loopback port: keeps the exact bytes of every request
// and answers each with a canned response, or never answers (a stalled server).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tresk::test {

class CaptureServer {
public:
    enum class Mode { Answer, Stall };

    // response: the whole answer, status line and headers included. port 0: any free port.
    explicit CaptureServer(std::string response, Mode mode = Mode::Answer, int port = 0);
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
    void Serve();
    void Handle(int client);

    std::string response_;
    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace tresk::test
