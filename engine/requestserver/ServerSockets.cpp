// Socket helpers of the request server.
#include "requestserver/ServerSockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/EventLogger.h"
#include "platform/clock.h"

namespace requestserver {

// Opens the listening socket, closes connections in order and reports who is at the other end.
// Setup closes its descriptor on each failing path after creation, so the caller owns one only
// when it is returned. Errors are logged before that close, which could overwrite errno. The
// functions share no state.
int socket_set_up(const std::string& address, uint16_t port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOG_LINE(0, LOG_ERROR, "ARH - Failed creating socket in socket_set_up with error %d", errno);
        return -1;
    }
    // Lets the server bind again soon after a restart, while old connections on the port are still
    // in TIME_WAIT.
    const int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        LOG_LINE(0, LOG_ERROR, "ARH - Failed binding socket in socket_set_up with error %d", errno);
        close(fd);
        return -1;
    }
    if (listen(fd, 2) != 0) {
        LOG_LINE(0, LOG_ERROR, "ARH - Failed listening to socket in socket_set_up with error %d", errno);
        close(fd);
        return -1;
    }
    LOG_LINE(0, LOG_MESS, "ARH - Listening to socket #%d", fd);
    return fd;
}

// Takes over the descriptor: close is called whatever happened before, so the caller must not use
// it again even when the result is false. Draining shuts down only the sending side, which shows
// the peer the end of the stream while its last bytes can still be read and discarded. A failed
// shutdown skips the drain.
bool CloseSocketGracefully(int socket, bool drain, int drainMs) {
    bool clean = true;
    if (shutdown(socket, drain ? SHUT_WR : SHUT_RDWR) != 0) {
        LOG_LINE(0, LOG_ERROR, "ARH - Failed socket shutdown with error %d", errno);
        clean = false;
    }
    if (clean && drain) {
        // A peer that never closes is not waited for beyond the drain time.
        const uint64_t until = platform::RealClock().NowMs() + static_cast<uint64_t>(drainMs);
        char buffer[1024];
        for (;;) {
            // Recomputed each round, so a peer that keeps sending cannot extend the wait: 300 ms
            // into a 1000 ms drain, poll gets 700. Past the deadline the unsigned difference wraps
            // and the cast makes it negative.
            const int64_t left = static_cast<int64_t>(until - platform::RealClock().NowMs());
            pollfd wait{socket, POLLIN, 0};
            // Running out of time ends the drain but does not count as unclean; a failed recv
            // does.
            if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) break;
            const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
            if (n == 0) break;
            if (n < 0) {
                clean = false;
                break;
            }
            LOG_LINE(0, LOG_MESS, "ARH - Received %d bytes during shutdown of socket", static_cast<int>(n));
        }
    }
    if (close(socket) != 0) {
        LOG_LINE(0, LOG_ERROR, "ARH - Failed closing socket during shutdown with error %d", errno);
        return false;
    }
    return clean;
}

bool PeerOf(int socket, std::string* address, uint16_t* port, bool* loopback) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    *address = text;
    *port = ntohs(peer.sin_port);
    *loopback = (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
    return true;
}

}  // namespace requestserver
