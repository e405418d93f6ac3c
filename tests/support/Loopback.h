// Loopback addresses and ports for the test servers and peers that listen on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace tresk::test {

inline sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A loopback port that was free a moment ago.
int FreeLoopbackPort();
// True once something accepts connections on the loopback port.
bool WaitUntilListening(int port, int timeoutMs);

}  // namespace tresk::test
