// The request server's socket helpers: the listening socket and the orderly close.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace requestserver {

// For its life the calling thread of the server waits on a socket, in real time, and takes no
// part in the installed clock: a virtual clock goes on without it.
class OffClock {
public:
    OffClock() { platform::GetClock().ThreadEnded(); }
    ~OffClock() { platform::GetClock().ThreadStarted(); }
    OffClock(const OffClock&) = delete;
    OffClock& operator=(const OffClock&) = delete;
};

// A TCP socket listening on the dotted IPv4 address and port with a backlog of 2; -1 on
// failure (an address that is not dotted IPv4 logs nothing).
int socket_set_up(const std::string& address, uint16_t port);
// Shuts the socket down for sending (drain: then reads until the peer closes, at most
// `drainMs`) or both ways, and closes it; true when it was closed cleanly.
bool CloseSocketGracefully(int socket, bool drain, int drainMs = 1000);
// The peer's address and port as "a.b.c.d" and number; false when it cannot be read.
bool PeerOf(int socket, std::string* address, uint16_t* port, bool* loopback);

}  // namespace requestserver
