// Programs of the whole-program benchmarks: tresk on the console in a temporary installation,
// tresk-service on a free loopback port, and yardstick programs, timed from the spawn on.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Thrown, so that the programs stop and the temporary files go on the way out.
[[noreturn]] inline void Fail(const std::string& why) {
    throw std::runtime_error(why);
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) Fail("cannot write " + path);
}

// A file of mib MiB whose bytes differ from block to block, written a MiB at a time.
inline void WriteLargeFile(const std::string& path, int mib) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (int i = 0; i < mib; ++i) {
        for (size_t j = 0; j < block.size(); ++j) block[j] = static_cast<char>(j * 7 + i);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    if (!out.flush()) Fail("cannot write " + path);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The environment of the caller with some names left out and some set.
inline std::vector<std::string> Environment(const std::vector<std::string>& drop,
                                            const std::map<std::string, std::string>& set) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (std::find(drop.begin(), drop.end(), name) == drop.end() && !set.count(name)) {
            env.push_back(text);
        }
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    return env;
}

struct Exit {
    int status = -1;
    long maxRssKiB = 0;  // the child's peak resident set
};

// A started program; stdout goes to a pipe the caller reads, or to a file.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& cwd = "", bool pipeStdout = false,
          const std::string& stdoutFile = "/dev/null",
          const std::string& stderrFile = "/dev/null") {
        int fds[2] = {-1, -1};
        if (pipeStdout && pipe2(fds, O_CLOEXEC) != 0) Fail("pipe");
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (pipeStdout) {
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        start_ = Clock::now();
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (pipeStdout) {
            close(fds[1]);
            out_ = fds[0];
        }
        if (pid_ <= 0) Fail("cannot start " + argv[0]);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    Clock::time_point Started() const { return start_; }
    pid_t Pid() const { return pid_; }

    // Reads standard output until it holds text (or, with an empty text, until any byte
    // arrives); returns the seconds from the spawn, or nothing when it ended or timed out.
    std::optional<double> WaitForOutput(const std::string& text, double timeoutSeconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
        while (text.empty() ? output_.empty() : output_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || out_ < 0) return std::nullopt;
            pollfd ready{out_, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[65536];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) {
                close(out_);
                out_ = -1;
                return std::nullopt;
            }
            output_.append(buffer, static_cast<size_t>(n));
        }
        return SecondsSince(start_);
    }
    const std::string& Output() const { return output_; }

    // Waits for the exit, after SIGTERM when asked to.
    Exit Reap(bool terminate) {
        Exit result;
        if (pid_ <= 0) return result;
        if (terminate) kill(pid_, SIGTERM);
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) == pid_) {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            result.maxRssKiB = usage.ru_maxrss;
        }
        pid_ = -1;
        return result;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    Clock::time_point start_;
    std::string output_;
};

// tresk-service on a free loopback port; its first line on standard output names it. Its
// request log (a line per request: method, path, status, bytes, time) goes to requestLog.
class Service {
public:
    // extra: more of its options (a later --listen wins).
    explicit Service(const std::string& store, const std::string& requestLog = "/dev/null",
                     const std::vector<std::string>& extra = {})
        : child_(Arguments(store, extra), Environment({}, {}), "", true, "/dev/null", requestLog) {
        const std::string marker = "listening on http://127.0.0.1:";
        if (!child_.WaitForOutput("\n", 10)) Fail("tresk-service did not start");
        const size_t at = child_.Output().find(marker);
        if (at == std::string::npos) Fail("tresk-service said: " + child_.Output());
        port_ = std::stoi(child_.Output().substr(at + marker.size()));
    }
    ~Service() { child_.Reap(true); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string SoapUrl() const { return Url() + "/soap/ITreskWebservice"; }

private:
    static std::vector<std::string> Arguments(const std::string& store,
                                              const std::vector<std::string>& extra) {
        std::vector<std::string> args = {TRESK_SERVICE_PATH, "--store", store, "--listen",
                                         "127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    Child child_;
    int port_ = 0;
};

// treskctl publish SOURCE --store STORE --activate 20000101.
inline void Publish(const std::string& source, const std::string& store) {
    Child run({TRESKCTL_PATH, "publish", source, "--store", store, "--activate", "20000101"},
              Environment({}, {}));
    if (run.Reap(false).status != 0) Fail("treskctl publish failed for " + source);
}

// An installation of tresk below root: program/, data/, data/database/ at index 0, the
// registry store with a licence, WSDL.txt in root (the working folder of the run).
class Installation {
public:
    Installation(const std::string& root, const std::string& soapUrl,
                 const std::string& treskIni = "")
        : root_(root) {
        fs::remove_all(root_);
        fs::create_directories(root_ + "/program");
        fs::create_directories(root_ + "/data/database");
        fs::create_directories(root_ + "/tmp");
        fs::copy_file(TRESK_PATH, root_ + "/program/tresk");
        for (const char* folder : {"/program/", "/data/", "/data/database/"}) {
            WriteFile(root_ + folder + "updates.ini", "[Update]\r\nVersionIndex=0\r\n");
        }
        WriteFile(root_ + "/HKLM.reg",
                  "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane\\Omnar]\r\n"
                  "\"Licentie\"=\"KANTOOR-0042\"\r\n");
        WriteFile(root_ + "/WSDL.txt", soapUrl);
        if (!treskIni.empty()) WriteFile(root_ + "/program/tresk.ini", treskIni);
    }
    ~Installation() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::string& Root() const { return root_; }
    std::string Program() const { return root_ + "/program/"; }

    // tresk on the console: no display of any kind, so the console front-end runs.
    std::unique_ptr<Child> Start() const {
        return std::make_unique<Child>(
            std::vector<std::string>{root_ + "/program/tresk"},
            Environment({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
                        {{"TRESK_REGISTRY_DIR", root_ + "/"}, {"TMPDIR", root_ + "/tmp"}}),
            root_, true);
    }

private:
    std::string root_;
};

}  // namespace bench
