#pragma once

// A listening TCP socket on a free loopback port, for peers that serve in a thread of their
// own with plain socket calls (no event loop of the test's thread involved).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The socket's descriptor; port gets the port, 0 when no socket could listen.
inline int ListenOnLoopback(int& port) {
    port = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fd;
    port = ntohs(address.sin_port);
    return fd;
}
