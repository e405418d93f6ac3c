/*
 * Finds loopback ports and waits for them to accept connections. FreeLoopbackPort lets the system
 * pick a port by binding port 0. WaitUntilListening tries to connect every 10 ms until a deadline.
 */
#include "support/Loopback.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace tresk::test {

int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free loopback port");
    }
    // Closing the socket releases the port, so another process can take it before the caller binds
    // it.
    close(fd);
    return ntohs(address.sin_port);
}

bool WaitUntilListening(int port, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // A new socket is made for each attempt; a socket whose connect failed is not used again.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        const bool up =
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (up) return true;
        // Pause between attempts so a server that is still starting is not flooded with connection
        // attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace tresk::test
