/*
 * Sends one ICMP echo request per Ping and waits for the matching answer. openIcmpSocket tries the
 * kinds in SocketKinds in order, either a datagram ICMP socket with IP_RECVERR or a raw one, and
 * records the kind it used. Ping builds the packet with its identifier, sequence and checksum,
 * sends it, then polls until ReceiveTimeout ms after the send. Errors go through readErrorQueue
 * and data through readMessage, which classifies each message and turns a verdict into a status
 * through takeVerdict. The final status and the identifier actually used are stored and passed to
 * OnReply.
 */
#include "platform/IdIcmpClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t IcmpEchoReply = 0;
constexpr std::uint8_t IcmpUnreachable = 3;
constexpr std::uint8_t IcmpRedirect = 5;
constexpr std::uint8_t IcmpEchoRequest = 8;
constexpr std::uint8_t IcmpTimeExceeded = 11;
// Type, code, checksum, identifier and sequence. The identifier sits at offset 4 and the sequence
// at offset 6, both big-endian.
constexpr std::size_t IcmpHeaderSize = 8;
// An IPv4 header without options. The real length comes from the IHL nibble, counted in 32-bit
// words.
constexpr std::size_t MinIpHeaderSize = 20;

// Owns one descriptor and closes it on destruction, so an exception thrown while Ping waits still
// closes the socket. close leaves -1, so a second close, explicit or from the destructor, does
// nothing.
class SocketFd {
public:
    explicit SocketFd(int fd) : FFd(fd) {}
    ~SocketFd() { close(); }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    int get() const { return FFd; }
    void close() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

private:
    int FFd;
};

std::string errnoText(int e) {
    return std::strerror(e);
}

// Reads network byte order: bytes 0x12, 0x34 give 0x1234. put16 writes the same order back.
std::uint16_t get16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

// The Internet checksum (RFC 1071); 0 over a message that carries a correct one.
std::uint16_t internetChecksum(const std::uint8_t* p, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        sum += get16(p + i);
    if (n % 2) sum += std::uint32_t(p[n - 1]) << 8;
    // Carries are folded back into the low 16 bits. Example: words 0xFFFF and 0x0002 sum to
    // 0x10001, which folds to 0x0002 and is returned complemented as 0xFFFD.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

// Raw sockets carry our own identifier; distinct per client so that two clients of one process
// (or of two processes) do not take each other's replies.
std::uint16_t newRawIdentifier() {
    static std::atomic<unsigned> counter{0};
    // The identifier mixes the process id with a per-process counter and is truncated to 16 bits.
    // On a datagram socket the kernel replaces it, as Ping reads back after sending.
    return std::uint16_t((unsigned(::getpid()) * 40503u + counter++ * 7919u) & 0xFFFF);
}

// What an answer must match: destination, identifier, sequence, and the length an echo reply must
// reach to count as whole.
struct Request {
    in_addr destination{};
    std::uint16_t id = 0;
    std::uint16_t sequence = 0;
    std::size_t length = 0; // ICMP header and payload
};

enum class Verdict { Ignore, Echo, Unreachable, TtlExceeded, NonEcho, TooShort };

// Whether an ICMP error message embeds our echo request (its IP header and first 8 bytes).
bool embedsRequest(const std::uint8_t* icmp, std::size_t n, const Request& r) {
    // The error header and a minimal IP header must be present before IHL is read. Then the
    // embedded header must be IPv4, carry ICMP, be addressed to our destination (bytes 16 to 19),
    // and be followed by our echo request. Example: ihl 20 requires n of at least 8 + 20 + 8 = 36.
    if (n < IcmpHeaderSize + MinIpHeaderSize) return false;
    const std::uint8_t* ip = icmp + IcmpHeaderSize;
    const std::size_t ihl = std::size_t(ip[0] & 0x0F) * 4;
    if ((ip[0] >> 4) != 4 || ihl < MinIpHeaderSize || n < IcmpHeaderSize + ihl + IcmpHeaderSize)
        return false;
    if (ip[9] != IPPROTO_ICMP || std::memcmp(ip + 16, &r.destination, 4) != 0) return false;
    const std::uint8_t* inner = ip + ihl;
    return inner[0] == IcmpEchoRequest && get16(inner + 4) == r.id &&
           get16(inner + 6) == r.sequence;
}

// One ICMP message seen on a raw socket, which sees all of the host's ICMP traffic.
Verdict classifyRaw(const std::uint8_t* icmp, std::size_t n, const Request& r) {
    if (n < IcmpHeaderSize || internetChecksum(icmp, n) != 0) return Verdict::Ignore;
    switch (icmp[0]) {
    case IcmpEchoReply:
        // A raw socket sees every process's echo replies, so both identifier and sequence must
        // match.
        if (get16(icmp + 4) != r.id || get16(icmp + 6) != r.sequence) return Verdict::Ignore;
        // A matching reply shorter than the request becomes TooShort, which takeVerdict raises as
        // EIdIcmpError.
        return n < r.length ? Verdict::TooShort : Verdict::Echo;
    case IcmpEchoRequest: // our own request looped back, or someone else's
        return Verdict::Ignore;
    default:
        if (!embedsRequest(icmp, n, r)) return Verdict::Ignore;
        if (icmp[0] == IcmpUnreachable) return Verdict::Unreachable;
        if (icmp[0] == IcmpTimeExceeded) return Verdict::TtlExceeded;
        // A redirect is advice to the sender; the request is forwarded all the same.
        if (icmp[0] == IcmpRedirect) return Verdict::Ignore;
        // Any other error type about our request ends the wait with an exception through
        // takeVerdict.
        return Verdict::NonEcho;
    }
}

QString addressText(const in_addr& a) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromLatin1(text);
}

// Fills the status for a message that answers our request; false when it is to be ignored.
bool takeVerdict(Verdict v, TReplyStatus& status) {
    // Echo, Unreachable and TtlExceeded set only ReplyStatusType, so callers fill the other fields
    // first. NonEcho and TooShort throw, so Ping's wait ends with EIdIcmpError instead of a
    // status.
    switch (v) {
    case Verdict::Ignore:
        return false;
    case Verdict::Echo:
        status.ReplyStatusType = rsEcho;
        return true;
    case Verdict::Unreachable:
        status.ReplyStatusType = rsErrorUnreachable;
        return true;
    case Verdict::TtlExceeded:
        status.ReplyStatusType = rsErrorTTLExceeded;
        return true;
    case Verdict::NonEcho:
        throw EIdIcmpError("Non-echo type response received");
    case Verdict::TooShort:
        throw EIdIcmpError("Not enough bytes received");
    }
    return false;
}

// The pending error of a datagram socket (IP_RECVERR): an ICMP error about one of our requests,
// or a local error.
bool readErrorQueue(int fd, const Request& r, TReplyStatus& status) {
    std::uint8_t data[576];
    alignas(cmsghdr) char control[512];
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // Non-blocking, because this runs after poll reported POLLERR or after recvfrom failed, and
    // the queue may be empty.
    const ssize_t n = ::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) {
        // Nothing queued: clear a pending error so that poll does not report it again.
        int pending = 0;
        socklen_t len = sizeof pending;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len);
        return false;
    }
    // Only the IP_RECVERR control message is used. Its extended error is copied into an aligned
    // local before its fields are read.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
        sock_extended_err ee;
        std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
        // Any origin other than ICMP is raised as a socket error with its errno text.
        if (ee.ee_origin != SO_EE_ORIGIN_ICMP)
            throw EIdIcmpError("Socket error: " + errnoText(int(ee.ee_errno)));
        // The queued data is the request the error is about.
        if (std::size_t(n) < IcmpHeaderSize || get16(data + 6) != r.sequence) return false;
        sockaddr_in offender;
        // The offender address lies just after the extended error inside the control data, so it
        // is reached from the original pointer and not from the local copy.
        std::memcpy(&offender, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))),
                    sizeof offender);
        status.FromIpAddress = addressText(offender.sin_addr);
        status.MsgType = ee.ee_type;
        status.MsgCode = ee.ee_code;
        status.SequenceId = r.sequence;
        // ICMP error types other than unreachable and time exceeded become NonEcho, which throws.
        Verdict v = Verdict::NonEcho;
        if (ee.ee_type == IcmpUnreachable) v = Verdict::Unreachable;
        if (ee.ee_type == IcmpTimeExceeded) v = Verdict::TtlExceeded;
        return takeVerdict(v, status);
    }
    return false;
}

// One readable message; true when it answers our request.
bool readMessage(int fd, TIcmpSocketKind kind, const Request& r, TReplyStatus& status) {
    // Large enough for the largest IPv4 datagram, so the buffer never cuts a message short.
    std::uint8_t buffer[65536];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (got < 0) {
        // Each of these returns false, so Ping's loop polls again until its deadline.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
        // A datagram socket reports a queued ICMP error here too; the queue tells whose it is.
        if (kind == TIcmpSocketKind::Datagram) return readErrorQueue(fd, r, status);
        throw EIdIcmpError("Socket error: " + errnoText(errno));
    }
    const std::uint8_t* icmp = buffer;
    std::size_t n = std::size_t(got);
    Verdict v;
    if (kind == TIcmpSocketKind::Raw) {
        // A raw IPv4 socket delivers the IP header too, and IHL gives its length: a first byte of
        // 0x45 means 5 × 4 = 20 bytes to skip. An empty read gives ihl 0 and is dropped.
        const std::size_t ihl = n ? std::size_t(buffer[0] & 0x0F) * 4 : 0;
        if (ihl < MinIpHeaderSize || n < ihl) return false;
        icmp += ihl;
        n -= ihl;
        v = classifyRaw(icmp, n, r);
    } else {
        // The kernel delivers only echo replies that carry this socket's identifier.
        if (n < IcmpHeaderSize)
            v = Verdict::TooShort;
        else if (icmp[0] != IcmpEchoReply || get16(icmp + 6) != r.sequence)
            v = Verdict::Ignore; // a late reply to an earlier request
        else
            v = n < r.length ? Verdict::TooShort : Verdict::Echo;
    }
    if (v == Verdict::Ignore) return false;
    // BytesReceived is what recvfrom returned, which includes the IP header on a raw socket.
    // MsgType and MsgCode come from the ICMP header.
    status.BytesReceived = int(got);
    status.FromIpAddress = addressText(from.sin_addr);
    status.MsgType = n ? icmp[0] : 0;
    status.MsgCode = n > 1 ? icmp[1] : 0;
    status.SequenceId = r.sequence;
    return takeVerdict(v, status);
}

} // namespace

TIdIcmpClient::TIdIcmpClient(QObject* owner) : QObject(owner), FIdentifier(newRawIdentifier()) {}

// Returns the first socket that opens and, for a datagram one, also accepts IP_RECVERR. Each
// failure appends its errno text to causes, so the exception names why every kind failed. An empty
// SocketKinds throws with "no socket kind allowed".
int TIdIcmpClient::openIcmpSocket() {
    std::string causes;
    for (TIcmpSocketKind kind : SocketKinds) {
        const bool datagram = kind == TIcmpSocketKind::Datagram;
        const int type = (datagram ? SOCK_DGRAM : SOCK_RAW) | SOCK_CLOEXEC;
        const int fd = OpenSocket ? OpenSocket(AF_INET, type, IPPROTO_ICMP)
                                  : ::socket(AF_INET, type, IPPROTO_ICMP);
        // errno is saved at once, before setsockopt or close can change it.
        int e = errno;
        if (fd >= 0 && datagram) {
            // Without IP_RECVERR a datagram socket never hears of unreachable destinations.
            const int on = 1;
            if (::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on) == 0) {
                FUsedKind = kind;
                return fd;
            }
            e = errno;
            ::close(fd);
        } else if (fd >= 0) {
            FUsedKind = kind;
            return fd;
        }
        if (!causes.empty()) causes += "; ";
        if (datagram) {
            causes += "datagram ICMP socket: " + errnoText(e);
            if (e == EACCES) causes += " (this user's group is outside net.ipv4.ping_group_range)";
        } else {
            causes += "raw ICMP socket: " + errnoText(e);
            if (e == EPERM || e == EACCES) causes += " (it needs the CAP_NET_RAW capability)";
        }
    }
    if (causes.empty()) causes = "no socket kind allowed";
    throw EIdIcmpError("Unable to open an ICMP socket: " + causes);
}

void TIdIcmpClient::Ping(const QByteArray& ABuffer, std::uint16_t SequenceID) {
    Request r;
    // Host must be a dotted IPv4 address. Names are not resolved.
    if (::inet_pton(AF_INET, Host.toLatin1().constData(), &r.destination) != 1)
        throw EIdIcmpError("Invalid host address: " + Host.toStdString());

    SocketFd sock(openIcmpSocket());
    // Auto-numbering skips 0, so sequences run 1 to 65535 and then wrap to 1. An explicit
    // SequenceID is used as given and does not advance FSequence.
    if (SequenceID == 0) {
        if (++FSequence == 0) FSequence = 1;
        SequenceID = FSequence;
    }
    r.sequence = SequenceID;
    r.id = FIdentifier;

    // An empty buffer sends the 32-byte default payload.
    const QByteArray payload =
        ABuffer.isEmpty() ? QByteArray("abcdefghijklmnopqrstuvwabcdefghi") : ABuffer;
    std::vector<std::uint8_t> packet(IcmpHeaderSize + std::size_t(payload.size()));
    packet[0] = IcmpEchoRequest;
    put16(packet.data() + 4, r.id);
    put16(packet.data() + 6, r.sequence);
    std::memcpy(packet.data() + IcmpHeaderSize, payload.constData(), std::size_t(payload.size()));
    // The checksum field at bytes 2 to 3 is still zero from the vector's initialisation when the
    // sum is taken.
    put16(packet.data() + 2, internetChecksum(packet.data(), packet.size()));
    // This is the whole ICMP message, so a matching echo reply must reach it: 8 + 32 = 40 bytes
    // with the default payload.
    r.length = packet.size();

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = r.destination;
    // The clock starts before sendto, so both the deadline and the round-trip time include the
    // send.
    const auto start = std::chrono::steady_clock::now();
    if (::sendto(sock.get(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) < 0)
        throw EIdIcmpError("Socket error sending to " + Host.toStdString() + ": " +
                           errnoText(errno));
    if (FUsedKind == TIcmpSocketKind::Datagram) {
        // The kernel puts the socket's own identifier into the request.
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&local), &len) == 0)
            r.id = ntohs(local.sin_port);
    }

    TReplyStatus status;
    status.ReplyStatusType = rsTimeOut;
    // A negative ReceiveTimeout counts as 0, so the loop ends at once with rsTimeOut.
    const auto deadline = start + std::chrono::milliseconds(std::max(ReceiveTimeout, 0));
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        // Rounded up, so a remaining 0.4 ms polls for 1 ms instead of returning at once.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd p{sock.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw EIdIcmpError("Socket error: " + errnoText(errno));
        if (ready == 0) break;
        bool answered = false;
        // POLLERR is read first, from the error queue. A message that answers nothing leaves the
        // loop waiting for the next one until the deadline.
        if (p.revents & POLLERR) answered = readErrorQueue(sock.get(), r, status);
        if (!answered && (p.revents & POLLIN))
            answered = readMessage(sock.get(), FUsedKind, r, status);
        if (answered) {
            status.MsRoundTripTime = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
            break;
        }
    }
    // A timeout leaves every other field at its default but records the sequence.
    if (status.ReplyStatusType == rsTimeOut) status.SequenceId = r.sequence;
    sock.close();
    // These updates and OnReply happen only when nothing was thrown. An exception keeps the
    // previous Ping's identifier and status.
    FIdentifier = r.id;
    FReplyStatus = status;
    if (OnReply) OnReply(this, status);
}
