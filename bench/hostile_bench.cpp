// tresk-service under hostile load while an installation calls it:
// - 1,000 connections that send the head of a request a byte at a time, and 900 that
//   announce a body of 1 MiB and send all of it but the last byte; each one the service
//   closes comes back a second later, so the load lasts the whole phase;
// - meanwhile a normal client on another address calls TestMe and getAppEx four times a
//   second.
// Phase 1 sends the load from one address, phase 2 spreads it over 16. Prints the slowest
// normal call, the failed ones and the service's resident memory (most during the phase,
// and 3 s after it); exits 1 when a normal call failed or took over 1 s, or the memory rose
// above 200 MB.
//   bench_hostile [TRESK_SERVICE]   (default: the one built beside it)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/service/u_TreskInterface.h"
#include "platform/Program.h"
#include "store/Publisher.h"
#include "store/ReleaseCatalog.h"

// The service is spawned with this environment unchanged.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Counts of slow-head and pending-body connections, and the body size announced: 1,048,576 bytes.
constexpr int kSlow = 1000;
constexpr int kBodies = 900;
constexpr size_t kBody = size_t{1} << 20;
// The length of the timed normal calls, not counting the 2 s build-up before them.
constexpr auto kPhase = 30s;

class Service {
public:
    Service(const std::string& program, const std::string& store, const std::string& work) {
        const std::string out = work + "/service.out";
        std::vector<std::string> argv = {program, "--store", store, "--listen", "127.0.0.1:0"};
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard output goes to a file, and the port is found by rereading that file.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, (work + "/service.err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        const std::string marker = "listening on http://127.0.0.1:";
        // Up to 500 tries 10 ms apart, about 5 s; port_ stays 0 when the spawn failed or no marker
        // appeared, which main checks.
        for (int i = 0; i < 500 && port_ == 0 && pid_ > 0; ++i) {
            std::ifstream in(out);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            // stoi stops at the first non-digit, so whatever follows the port number is ignored.
            if (const size_t at = text.find(marker); at != std::string::npos)
                port_ = std::stoi(text.substr(at + marker.size()));
            std::this_thread::sleep_for(10ms);
        }
    }
    // SIGTERM, then a wait, so the service ends before the next phase starts another one.
    ~Service() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    int Port() const { return port_; }
    // Resident memory in MB, 0 when the process is gone.
    double ResidentMb() const {
        // VmRSS is given in kB: "VmRSS:   51200 kB" gives 50 MB; stod skips the spaces and stops
        // at " kB".
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
        }
        return 0;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// The hostile connections of one phase, driven by one thread with poll.
class Attack {
public:
    Attack(int port, std::vector<std::string> addresses)
        : port_(port), addresses_(std::move(addresses)) {
        // The first kSlow peers send slow heads, the remaining kBodies send bodies.
        for (int i = 0; i < kSlow + kBodies; ++i) peers_.push_back({i < kSlow});
        // The head stops after the Host line with no blank line, so the service never sees the end
        // of the headers.
        const std::string head = "POST /soap/ITreskWebservice HTTP/1.1\r\nHost: service\r\n";
        slowHead_ = head;
        // The body holds kBody - 1 spaces against a Content-Length of kBody, so the service keeps
        // waiting for the last byte.
        bodyRequest_ = head + "Content-Type: text/xml\r\nContent-Length: " + std::to_string(kBody) +
                       "\r\n\r\n" + std::string(kBody - 1, ' ');
    }

    // The poll set is rebuilt on every pass, and any closed peer whose back time has passed is
    // reopened first.
    void Run(const std::atomic<bool>& stop) {
        while (!stop) {
            const auto now = Clock::now();
            std::vector<pollfd> polled;
            std::vector<Peer*> owners;
            for (size_t i = 0; i < peers_.size(); ++i) {
                Peer& peer = peers_[i];
                // A new peer's back is the clock's epoch, so every peer opens on the first pass.
                if (peer.fd < 0 && now >= peer.back) Open(peer, i);
                if (peer.fd < 0) continue;
                // The trickle starts only once the whole head has gone out, and then sends one
                // byte per second per connection.
                if (peer.slow && now >= peer.nextByte && peer.sent >= slowHead_.size()) {
                    // One more byte of a header line that never ends.
                    if (send(peer.fd, "a", 1, MSG_NOSIGNAL) != 1) Close(peer, now);
                    peer.nextByte = now + 1s;
                }
                if (peer.fd < 0) continue;
                const std::string& bytes = peer.slow ? slowHead_ : bodyRequest_;
                polled.push_back(
                    {peer.fd, static_cast<short>(POLLIN | (peer.sent < bytes.size() ? POLLOUT : 0)),
                     0});
                owners.push_back(&peer);
            }
            // The 100 ms timeout keeps the loop coming back to send slow bytes and to check stop.
            poll(polled.data(), polled.size(), 100);
            for (size_t i = 0; i < polled.size(); ++i) {
                Peer& peer = *owners[i];
                if (polled[i].revents & (POLLIN | POLLERR | POLLHUP)) {
                    char sink[4096];
                    // Data from the service is read and dropped; end of stream, an error, or
                    // POLLERR or POLLHUP closes the peer, which comes back a second later.
                    if (recv(peer.fd, sink, sizeof sink, 0) <= 0 ||
                        (polled[i].revents & (POLLERR | POLLHUP))) {
                        Close(peer, Clock::now());
                        // Skips the POLLOUT step for the peer just closed, whose fd is now -1.
                        continue;
                    }
                }
                if (polled[i].revents & POLLOUT) {
                    const std::string& bytes = peer.slow ? slowHead_ : bodyRequest_;
                    const ssize_t n = send(peer.fd, bytes.data() + peer.sent,
                                           bytes.size() - peer.sent, MSG_NOSIGNAL);
                    if (n > 0) peer.sent += static_cast<size_t>(n);
                    // EAGAIN means the socket buffer is full; the rest goes out at a later
                    // POLLOUT.
                    if (n < 0 && errno != EAGAIN) Close(peer, Clock::now());
                }
            }
        }
        // Once stop is set, all hostile connections close together.
        for (Peer& peer : peers_) {
            if (peer.fd >= 0) close(peer.fd);
        }
    }

    long Closed() const { return closed_; }

private:
    struct Peer {
        bool slow;
        int fd = -1;
        size_t sent = 0;
        // Set by Close and by a failed connect; Run reopens the peer once this time has passed.
        Clock::time_point back{};  // when a closed one comes back
        Clock::time_point nextByte{};
    };

    void Open(Peer& peer, size_t i) {
        peer.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{}, remote{};
        local.sin_family = remote.sin_family = AF_INET;
        inet_pton(AF_INET, addresses_[i % addresses_.size()].c_str(), &local.sin_addr);
        remote.sin_port = htons(static_cast<uint16_t>(port_));
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(peer.fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        const int rc = connect(peer.fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
        // A non-blocking connect normally returns EINPROGRESS; any other error retries in a second
        // without counting as a close.
        if (rc != 0 && errno != EINPROGRESS) {
            close(peer.fd);
            peer.fd = -1;
            peer.back = Clock::now() + 1s;
            return;
        }
        // A reopened peer sends its request again from the start.
        peer.sent = 0;
        peer.nextByte = Clock::now() + 1s;
    }

    // Only closes noticed here are counted; failed connects are not.
    void Close(Peer& peer, Clock::time_point now) {
        close(peer.fd);
        peer.fd = -1;
        peer.back = now + 1s;
        ++closed_;
    }

    int port_;
    std::vector<std::string> addresses_;
    std::vector<Peer> peers_;
    std::string slowHead_, bodyRequest_;
    long closed_ = 0;
};

struct Result {
    double slowestCall = 0;
    int calls = 0;
    int failed = 0;
    double mostMb = 0;
    double afterMb = 0;
    long attackerClosed = 0;
};

Result Phase(const Service& service, const std::vector<std::string>& addresses) {
    Result result;
    std::atomic<bool> stop{false};
    Attack attack(service.Port(), addresses);
    // Three threads run together: the attacker, the memory sampler, and this one making the normal
    // calls.
    std::thread attacker([&] { attack.Run(stop); });
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            // Only this thread writes mostMb; the caller reads it after the join below.
            result.mostMb = std::max(result.mostMb, service.ResidentMb());
            std::this_thread::sleep_for(100ms);
        }
    });
    auto client = tresk::GetITreskWebservice("http://127.0.0.1:" + std::to_string(service.Port()) +
                                             "/soap/ITreskWebservice");
    // Two seconds before the first call, so that the hostile connections are in place when timing
    // starts.
    std::this_thread::sleep_for(2s);  // the load builds up
    const auto end = Clock::now() + kPhase;
    // Even calls are TestMe, odd ones getAppEx, each started 250 ms after the one before; a call
    // that takes longer is followed at once by the next.
    for (int i = 0; Clock::now() < end; ++i) {
        const auto start = Clock::now();
        try {
            if (i % 2 == 0) {
                client->TestMe();
            } else {
                client->getAppEx("ZRT-1", "ZRT", 0);
            }
        } catch (const std::exception& e) {
            ++result.failed;
            std::fprintf(stderr, "  call failed: %s\n", e.what());
        }
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        result.slowestCall = std::max(result.slowestCall, took);
        ++result.calls;
        std::this_thread::sleep_until(start + 250ms);
    }
    stop = true;
    attacker.join();
    // The attacker stops first, then 3 s pass before afterMb is read; the sampler keeps running
    // through them, so mostMb covers that time too.
    std::this_thread::sleep_for(3s);
    result.afterMb = service.ResidentMb();
    sampling = false;
    sampler.join();
    result.attackerClosed = attack.Closed();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : TRESK_SERVICE_PATH;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit on open files to the hard one, so the 1,900 hostile sockets fit in
    // this one process.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // A write to a socket the service closed then returns an error instead of ending the
    // benchmark.
    signal(SIGPIPE, SIG_IGN);

    const std::string work = (fs::temp_directory_path() / "tresk-hostile-bench").string();
    fs::remove_all(work);
    fs::create_directories(work + "/source/program");
    std::ofstream(work + "/source/program/app.exe") << "versie 1";
    tresk::platform::SetProgramPathOverride(work + "/tresk");  // no ProxySetting.ini
    tresk::store::TPublishRequest publish;
    publish.source = work + "/source";
    publish.store = work + "/store";
    publish.activate = "20000101";
    publish.now = tresk::store::LocalStampNow();
    tresk::store::Publish(publish);

    bool ok = true;
    struct Load {
        const char* name;
        std::vector<std::string> addresses;
    };
    std::vector<std::string> many;
    for (int i = 0; i < 16; ++i) many.push_back("127.0.1." + std::to_string(i + 1));
    const Load loads[] = {{"from one address", {"127.0.0.2"}}, {"from 16 addresses", many}};
    for (const Load& load : loads) {
        // Each phase gets a fresh service, so connections and memory left from the first phase do
        // not count in the second.
        Service service(program, work + "/store", work);
        if (service.Port() == 0) {
            std::fprintf(stderr, "tresk-service did not start\n");
            return 1;
        }
        // Printed only; the limit is judged on the most during the phase.
        const double idleMb = service.ResidentMb();
        const Result r = Phase(service, load.addresses);
        std::printf(
            "%d slow heads and %d pending 1 MiB bodies %s, %lld s: normal calls %d, failed %d, "
            "slowest %.3f s (limit 1 s); resident memory idle %.0f MB, most %.0f MB (limit 200), "
            "3 s after %.0f MB; hostile connections closed by the service %ld\n",
            kSlow, kBodies, load.name, static_cast<long long>(kPhase.count()), r.calls, r.failed,
            r.slowestCall, idleMb, r.mostMb, r.afterMb, r.attackerClosed);
        // afterMb and the closed count are printed only and do not affect the exit status.
        ok = ok && r.failed == 0 && r.slowestCall <= 1.0 && r.mostMb <= 200;
    }
    fs::remove_all(work);
    return ok ? 0 : 1;
}
