/*
 * Implements TTcpClient over POSIX sockets. Open tries each resolved address with a non-blocking
 * connect under one shared deadline and keeps the first socket that connects, in blocking mode.
 * The send, wait and receive calls all use that descriptor and fail when none is open.
 */
#include "platform/TcpClient.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point Deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
    // Past the deadline this gives 0, which makes poll() return at once instead of waiting without
    // limit.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// poll() on one descriptor until an event or the deadline, restarted after signals.
int PollUntil(int Fd, short Events, Clock::time_point Deadline, short& REvents) {
    for (;;) {
        pollfd p{Fd, Events, 0};
        int r = ::poll(&p, 1, MsLeft(Deadline));
        if (r < 0 && errno == EINTR) continue;
        REvents = p.revents;
        return r;
    }
}

// Connects a non-blocking socket within the deadline and puts it back into blocking mode.
int ConnectOne(const addrinfo* Ai, Clock::time_point Deadline) {
    int fd =
        ::socket(Ai->ai_family, Ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, Ai->ai_protocol);
    if (fd < 0) return -1;
    int r = ::connect(fd, Ai->ai_addr, Ai->ai_addrlen);
    // EINTR leaves the connect going on, so it is waited for like EINPROGRESS; writability alone
    // is not success, and SO_ERROR tells whether the connect worked.
    if (r < 0 && (errno == EINPROGRESS || errno == EINTR)) {
        short revents = 0;
        if (PollUntil(fd, POLLOUT, Deadline, revents) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) r = 0;
        }
    }
    if (r == 0) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    }
    ::close(fd);
    return -1;
}

} // namespace

TTcpClient::~TTcpClient() {
    Close();
}

bool TTcpClient::Open() {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const QByteArray host = FRemoteHost.trimmed().toUtf8();
    const QByteArray port = FRemotePort.trimmed().toUtf8();
    if (host.isEmpty() || ::getaddrinfo(host.constData(), port.constData(), &hints, &list) != 0)
        return false;
    // One deadline covers all addresses: if the first takes 2500 ms to fail, the next has 500 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
    for (const addrinfo* ai = list; ai && FSocket < 0 && MsLeft(deadline) > 0; ai = ai->ai_next)
        FSocket = ConnectOne(ai, deadline);
    ::freeaddrinfo(list);
    return FSocket >= 0;
}

void TTcpClient::Close() {
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
}

int TTcpClient::SendBuf(const void* Buf, int BufSize, int Flags) {
    if (FSocket < 0 || BufSize < 0) return -1;
    const auto* p = static_cast<const char*>(Buf);
    int sent = 0;
    while (sent < BufSize) {
        // MSG_NOSIGNAL: a peer that has gone must give an error, not end the program.
        ssize_t r = ::send(FSocket, p + sent, BufSize - sent, Flags | MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        // A return of 0 counts as failure too, and any failure gives -1 even when part of the
        // buffer already went out.
        if (r <= 0) return -1;
        sent += static_cast<int>(r);
    }
    return sent;
}

bool TTcpClient::WaitForData(int TimeoutMs) {
    if (FSocket < 0) return false;
    // A TimeoutMs of 0 or less makes this a single check without waiting.
    const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs > 0 ? TimeoutMs : 0);
    short revents = 0;
    if (PollUntil(FSocket, POLLIN, deadline, revents) != 1) return false;
    if ((revents & (POLLERR | POLLNVAL)) || !(revents & POLLIN)) return false;
    char c;
    ssize_t r;
    do {
        // The peeked byte stays queued for ReceiveBuf; a peer that has closed gives 0 here, so the
        // result is false.
        r = ::recv(FSocket, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    return r == 1;
}

int TTcpClient::ReceiveBuf(void* Buf, int BufSize, int Flags) {
    if (FSocket < 0 || BufSize < 0) return -1;
    ssize_t r;
    do {
        // The socket is blocking, so with nothing arrived this waits for data, a close or an
        // error.
        r = ::recv(FSocket, Buf, BufSize, Flags);
    } while (r < 0 && errno == EINTR);
    return static_cast<int>(r);
}
