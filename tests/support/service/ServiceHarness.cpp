/*
 * Starts the programs under test with posix_spawn and a fixed small environment. It collects their
 * output through files, or through a pipe for the service's ready line. ServiceProcess waits for
 * that line, reads the scheme and port from it, and signals the child on Stop, Kill or
 * destruction. Http makes one libcurl request with no proxy and gathers the status, the headers
 * and the body. RawClient sends and reads raw TCP bytes under a deadline.
 */
#include "support/service/ServiceHarness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/Curl.h"
#include "support/Loopback.h"

extern char** environ;

namespace tresk::test {

namespace {

// The child gets only LC_ALL=C, TRESK_DEBUG=0, PATH and, when this process has one, TZ. Its
// standard input is /dev/null. Standard output goes to outFd when it is 0 or more, and otherwise
// to outFile. Standard error goes to errFile. The result is -1 when posix_spawn fails.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int outFd,
            const std::string& outFile, const std::string& errFile) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvp;
    for (auto& arg : argv) argvp.push_back(arg.data());
    argvp.push_back(nullptr);
    std::vector<std::string> env = {"LC_ALL=C", "TRESK_DEBUG=0", "PATH=/usr/bin:/bin"};
    if (const char* tz = getenv("TZ")) env.push_back(std::string("TZ=") + tz);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        // The copy made on descriptor 1 does not have close-on-exec set, so the pipe end survives
        // exec even though pipe2 opened it with O_CLOEXEC.
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argvp.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Gives -1 both when waitpid fails and when the child was ended by a signal rather than exiting.
int WaitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t CollectBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Skips lines with no colon, such as the status line and the blank line. A repeated header keeps
// only its last value. For example, "Content-Type: text/html\r\n" becomes "content-type" mapped to
// "text/html".
size_t CollectHeader(char* data, size_t size, size_t count, void* target) {
    std::string line(data, size * count);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        (*static_cast<std::map<std::string, std::string>*>(target))[name] = value;
    }
    return size * count;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    TempDir output;
    ProgramRun run;
    const pid_t pid = Spawn(program, args, -1, output.file("out"), output.file("err"));
    // When the spawn fails, exitCode stays -1.
    if (pid > 0) run.exitCode = WaitExit(pid);
    run.out = ReadFileBytes(output.file("out"));
    run.err = ReadFileBytes(output.file("err"));
    return run;
}

ProgramRun Publish(const std::string& source, const std::string& store,
                   const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"publish", source, "--store", store};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(TRESKCTL_PATH, args);
}

void WriteTree(const std::string& root, const std::map<std::string, std::string>& files) {
    for (const auto& [path, bytes] : files) {
        const std::filesystem::path file = std::filesystem::path(root) / path;
        // Creates each file's parent folders, so a path such as "a/b/c.txt" works in an empty
        // root.
        std::filesystem::create_directories(file.parent_path());
        WriteFileBytes(file.string(), bytes);
    }
}

ServiceProcess::ServiceProcess(const std::string& store, const std::vector<std::string>& extra) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args = {"--store", store, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Standard output goes to the pipe so the ready line can be read. Standard error goes to a
    // file that Log reads back.
    pid_ = Spawn(TRESK_SERVICE_PATH, args, pipeFds[1], "", output_.file("err"));
    // The parent closes its copy of the write end, so read reports end-of-file as soon as the
    // child closes the pipe or exits, instead of waiting for poll's timeout.
    close(pipeFds[1]);
    // The first line says where it listens; nothing listens before it.
    std::string line;
    pollfd ready{pipeFds[0], POLLIN, 0};
    // Reads until a newline arrives, end-of-file or an error is reported, or a single wait exceeds
    // ten seconds.
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 10000) > 0) {
        char buffer[256];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    // "listening on http://ADDRESS:PORT, ..." or https
    const std::string marker = "listening on ";
    const size_t at = line.find(marker);
    // When the marker is missing, at is npos and both searches from it also give npos, so the
    // check below covers that case.
    const size_t comma = line.find(',', at);
    const size_t scheme = line.find("://", at);
    if (pid_ < 0 || at == std::string::npos || comma == std::string::npos ||
        scheme == std::string::npos) {
        throw std::runtime_error("tresk-service did not start: " + line + Log());
    }
    scheme_ = line.substr(at + marker.size(), scheme - at - marker.size());
    port_ = std::stoi(line.substr(line.rfind(':', comma) + 1));
    firstLine_ = line.substr(0, line.find('\n'));
}

ServiceProcess::~ServiceProcess() {
    Stop();
}

int ServiceProcess::Stop() {
    // pid_ is reset after each stop, so the destructor's call after an explicit Stop or Kill
    // returns -1 without sending a signal.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const int code = WaitExit(pid_);
    pid_ = -1;
    return code;
}

void ServiceProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    WaitExit(pid_);
    pid_ = -1;
}

std::string ServiceProcess::Log() const {
    return ReadFileBytes(output_.file("err"));
}

HttpOptions Head() {
    HttpOptions options;
    options.method = "HEAD";
    return options;
}

HttpOptions WithHeaders(std::vector<std::string> headers) {
    HttpOptions options;
    options.headers = std::move(headers);
    return options;
}

HttpOptions PathAsIs() {
    HttpOptions options;
    options.pathAsIs = true;
    return options;
}

HttpOptions Post(std::string body, std::vector<std::string> headers) {
    HttpOptions options;
    options.method = "POST";
    options.body = std::move(body);
    options.headers = std::move(headers);
    return options;
}

// status stays 0 when the transfer fails, so a test can tell "no answer" from any HTTP status. The
// header list and the body are not copied by these options, so both must outlive
// curl_easy_perform, which they do within this function.
HttpResult Http(const std::string& url, const HttpOptions& options) {
    HttpResult result;
    platform::CurlEasy curl = platform::NewCurlEasy();
    platform::CurlHeaderList headers;
    for (const auto& header : options.headers) headers.Add(header);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // An empty proxy string makes libcurl use no proxy, even when the environment names one.
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &result.headers);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    if (options.pathAsIs) curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
    // HEAD is sent as libcurl's no-body request, so no body is waited for.
    if (options.method == "HEAD") curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    if (options.method == "POST") {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, options.body.data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(options.body.size()));
    }
    if (curl_easy_perform(curl.get()) == CURLE_OK) {
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
    }
    return result;
}

// Binding to from with port 0 lets the kernel pick the source port while the connection still
// comes from that loopback address.
RawClient::RawClient(int port, const std::string& from) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    const sockaddr_in peer = Loopback(port);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        throw std::runtime_error("cannot connect from " + from + " to port " +
                                 std::to_string(port));
    }
}

RawClient::~RawClient() {
    if (fd_ >= 0) close(fd_);
}

bool RawClient::Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes, so the loop continues from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// One deadline covers all the reads. Running out of time gives nullopt even when some bytes
// already arrived, while recv returning 0 or an error gives what was received.
std::optional<std::string> RawClient::ReadUntilClosed(std::chrono::milliseconds patience) {
    std::string received;
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd ready{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return received;  // closed, or reset
        received.append(buffer, static_cast<size_t>(n));
    }
}

// Returns whatever arrived on every kind of stop: text found, deadline, close or error, so the
// caller must check for text itself. Bytes after text from the same recv are included.
std::string RawClient::ReadUntil(const std::string& text, std::chrono::milliseconds patience) {
    std::string received;
    const auto until = std::chrono::steady_clock::now() + patience;
    while (received.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd ready{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

}  // namespace tresk::test
