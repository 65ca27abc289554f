// Socket helpers of the relay to the USB-sharing service.
#pragma once

#include <cstdint>

inline constexpr int kInvalidSocket = -1;

// One record, sent whole; true when it went out.
bool SendSocketMsg(int socket, const void* data, int length, bool towardServer, bool verbose);
// One receive of at most `size` bytes: the count, 0 when the peer closed, -1 on an error or
// bad arguments.
int ReadSocketMsg(int socket, void* buffer, int size, bool verbose);
// Sends `size` bytes in packets of at most 8192: the bytes sent, 0 when the peer dropped the
// connection, -1 on an error or bad arguments.
int SendSocketMsgPackets(int socket, const void* data, uint32_t size, bool towardServer, bool verbose);
// Receives exactly `expected` bytes, 8192 at most per receive: the bytes received, 0 when the
// peer closed, -1 on an error (a receive time-out included) or bad arguments.
int ReadSocketMsgPackets(int socket, void* buffer, uint32_t expected, bool fromClient, bool verbose);
// Shuts the socket down (for sending only when graceful, then reads what still arrives until
// the peer closes) and closes it; true when both went well.
bool ShutdownConnection(int socket, bool graceful);
// "<prefix>: <message> (<code>)", the prefix part only with a non-empty prefix; code 0 means
// the thread's last socket error. The text stays valid until the thread's next call.
const char* GetSocketErrorText(const char* prefix, int code);
