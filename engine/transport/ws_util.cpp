// Socket helpers of the relay to the USB-sharing service.
#include "transport/ws_util.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "common/EventLogger.h"

namespace {

constexpr uint32_t kPacketBytes = 8192;
constexpr int kShutdownChunk = 2048;

struct CodeText {
    int code;
    const char* text;
};

// The socket error texts, by their socket error codes.
constexpr CodeText kTexts[] = {
    {0, "No error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open sockets"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Net connection reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references, can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network system is unavailable"},
    {10092, "Winsock version out of range"},
    {10093, "WSAStartup not yet called"},
    {10101, "Graceful shutdown in progress"},
    {11001, "Host not found"},
    {11004, "No host data of that type was found"},
};

// System error numbers and the socket error codes they stand for.
struct ErrorCode {
    int system;
    int code;
};

constexpr ErrorCode kSystemErrors[] = {
    {EINTR, 10004},         {EBADF, 10009},        {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},        {EMFILE, 10024},       {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},
    {EALREADY, 10037},      {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {ENOBUFS, 10055},         {EISCONN, 10056},
    {ENOTCONN, 10057},      {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},  {ELOOP, 10062},        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},  {ENOTEMPTY, 10066},    {EUSERS, 10068},          {EDQUOT, 10069},
    {ESTALE, 10070},        {EREMOTE, 10071},      {EPIPE, 10058},
};

// The socket error code of a system error number, in the numbering of the texts.
int SocketErrorCode(int systemError) {
    if (systemError == 0) return 0;
    for (const ErrorCode& entry : kSystemErrors)
        if (entry.system == systemError) return entry.code;
    return systemError;
}

}  // namespace

const char* GetSocketErrorText(const char* prefix, int code) {
    thread_local char text[256];
    const int error = code != 0 ? code : SocketErrorCode(errno);
    const char* message = "unknown error";
    for (const CodeText& entry : kTexts)
        if (entry.code == error) message = entry.text;
    if (prefix && prefix[0]) std::snprintf(text, sizeof text, "%s: %s (%d)", prefix, message, error);
    else std::snprintf(text, sizeof text, "%s (%d)", message, error);
    return text;
}

// A record goes out whole: a send that took only part of it is followed by the rest, so
// that the stream never carries half a record.
bool SendSocketMsg(int socket, const void* data, int length, bool towardServer, bool verbose) {
    if (socket == kInvalidSocket || !data || length < 1) {
        LOG_LINE(0, LOG_ERROR, " SendSocketMsg: Error in parameters");
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (towardServer && verbose)
        LOG_LINE(0, LOG_MESS, " SendSocketMsg: Sending %u bytes to server (cmd #%d)", length, bytes[0]);
    int sent = 0;
    while (sent < length) {
        const ssize_t n = send(socket, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            LOG_LINE(0, LOG_ERROR, " %s on socket #%d", GetSocketErrorText("send", 0), socket);
            return false;
        }
        if (n == 0) {
            LOG_LINE(0, LOG_WARN, " SendSocketMsg: Peer unexpectedly dropped connection on socket #%d", socket);
            return false;
        }
        sent += static_cast<int>(n);
    }
    return true;
}

int ReadSocketMsg(int socket, void* buffer, int size, bool verbose) {
    if (socket == kInvalidSocket || !buffer || size < 1) {
        LOG_LINE(0, LOG_ERROR, " ReadSocketMsg: Error in parameters");
        return -1;
    }
    ssize_t n;
    do n = recv(socket, buffer, static_cast<size_t>(size), 0);
    while (n < 0 && errno == EINTR);
    if (n > 0 && verbose)
        LOG_LINE(0, LOG_MESS, " ReadSocketMsg: Received %u bytes from server (msg #%d)", static_cast<unsigned>(n),
                 static_cast<const uint8_t*>(buffer)[0]);
    if (n == 0) LOG_LINE(0, LOG_ERROR, "ReadSocketMsg: Connection closed by peer");
    if (n < 0) {
        LOG_LINE(0, LOG_ERROR, " %s on socket #%d", GetSocketErrorText("recv", 0), socket);
        return -1;
    }
    return static_cast<int>(n);
}

int SendSocketMsgPackets(int socket, const void* data, uint32_t size, bool towardServer, bool verbose) {
    if (socket == kInvalidSocket || !data || size == 0 || size > INT32_MAX) {
        LOG_LINE(0, LOG_ERROR, " SendSocketMsgPackets: Error in parameters");
        return -1;
    }
    if (towardServer && verbose) LOG_LINE(0, LOG_MESS, " SendSocketMsgPackets: Sending %u bytes to server", size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t sent = 0;
    for (uint32_t packet = 1; sent < size; ++packet) {
        const uint32_t piece = std::min(kPacketBytes, size - sent);
        if (verbose) LOG_LINE(0, LOG_MESS, " SendSocketMsgPackets: Sending %u bytes to server (pkt %u)", piece, packet);
        const ssize_t n = send(socket, bytes + sent, piece, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            LOG_LINE(0, LOG_WARN, " SendSocketMsgPackets: Peer unexpectedly dropped connection!");
            return 0;
        }
        if (n < 0) {
            LOG_LINE(0, LOG_ERROR, " %s on socket #%d", GetSocketErrorText("send", 0), socket);
            return -1;
        }
        sent += static_cast<uint32_t>(n);
    }
    if (verbose) LOG_LINE(0, LOG_MESS, " SendSocketMsgPackets: Sent %u bytes", sent);
    return static_cast<int>(sent);
}

int ReadSocketMsgPackets(int socket, void* buffer, uint32_t expected, bool /*fromClient*/, bool verbose) {
    if (socket == kInvalidSocket || !buffer || expected == 0 || expected > INT32_MAX) {
        LOG_LINE(0, LOG_ERROR, " ReadSocketMsgPackets: Error in parameters");
        return -1;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t got = 0;
    while (got < expected) {
        const uint32_t piece = std::min(kPacketBytes, expected - got);
        const ssize_t n = recv(socket, bytes + got, piece, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            LOG_LINE(0, LOG_ERROR, "ReadSocketMsgPackets: Connection closed by peer");
            return 0;
        }
        if (n < 0) {
            LOG_LINE(0, LOG_ERROR, " %s on socket #%d", GetSocketErrorText("recv", 0), socket);
            return -1;
        }
        if (verbose) LOG_LINE(0, LOG_MESS, " ReadSocketMsgPackets: Received %u bytes", static_cast<unsigned>(n));
        got += static_cast<uint32_t>(n);
    }
    return static_cast<int>(got);
}

bool ShutdownConnection(int socket, bool graceful) {
    if (shutdown(socket, graceful ? SHUT_WR : SHUT_RDWR) != 0) {
        LOG_LINE(0, LOG_ERROR, " %s", GetSocketErrorText("shutdown", 0));
        close(socket);
        return false;
    }
    bool ok = true;
    if (graceful) {
        char scratch[kShutdownChunk];
        for (;;) {
            const ssize_t n = recv(socket, scratch, sizeof scratch, 0);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            LOG_LINE(0, LOG_ERROR, "ShutdownConnection, received %d unexpected bytes during shutdown",
                     static_cast<int>(n));
        }
    }
    if (close(socket) != 0) {
        LOG_LINE(0, LOG_ERROR, " %s", GetSocketErrorText("closesocket", 0));
        return false;
    }
    return ok;
}
