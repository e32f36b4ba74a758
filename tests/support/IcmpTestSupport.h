// ICMP helpers for tests: a private network namespace, raw ICMP packets, another pinging program
// and a scripted answerer that stands in for the network.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace icmptest {

using Bytes = std::vector<std::uint8_t>;

inline std::uint16_t checksum(const Bytes& b) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        sum += std::uint32_t(b[i] << 8 | b[i + 1]);
    if (b.size() % 2) sum += std::uint32_t(b.back()) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}

inline std::uint16_t get16(const Bytes& b, std::size_t at) {
    return std::uint16_t(b[at] << 8 | b[at + 1]);
}

// An ICMP message with its checksum filled in.
inline Bytes icmpMessage(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq,
                         const Bytes& body) {
    Bytes m(8 + body.size());
    m[0] = type;
    m[1] = code;
    put16(m, 4, id);
    put16(m, 6, seq);
    std::copy(body.begin(), body.end(), m.begin() + 8);
    put16(m, 2, checksum(m));
    return m;
}

// The IPv4 header of a packet from 127.0.0.1 to `to` carrying `payload` bytes of ICMP.
inline Bytes ipHeader(in_addr to, std::size_t payload) {
    Bytes h(20);
    h[0] = 0x45;
    put16(h, 2, std::uint16_t(20 + payload));
    h[8] = 64;
    h[9] = IPPROTO_ICMP;
    h[12] = 127;
    h[15] = 1;
    std::memcpy(h.data() + 16, &to, 4);
    put16(h, 10, checksum(h));
    return h;
}

// An ICMP error of `type` about an echo request (id, seq) sent to `to`: the embedded original
// IP header and the request's first 8 bytes.
inline Bytes errorAbout(std::uint8_t type, std::uint8_t code, in_addr to, std::uint16_t id,
                        std::uint16_t seq) {
    const Bytes request = icmpMessage(8, 0, id, seq, Bytes(32, 'a'));
    const Bytes header = ipHeader(to, request.size());
    Bytes body(header.size() + 8);
    std::copy(header.begin(), header.end(), body.begin());
    std::copy(request.begin(), request.begin() + 8, body.begin() + header.size());
    return icmpMessage(type, code, 0, 0, body);
}

inline in_addr address(const char* text) {
    in_addr a{};
    ::inet_pton(AF_INET, text, &a);
    return a;
}

inline bool sendIcmp(int fd, const Bytes& m, const char* to = "127.0.0.1") {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address(to);
    return ::sendto(fd, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) ==
           ssize_t(m.size());
}

inline int openRaw() {
    return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

inline bool rawSocketsAllowed() {
    const int fd = openRaw();
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The calling thread in a network namespace of its own, with only the loopback interface, up;
// its sysctls can be set without touching the machine's. Back in the original one at the end.
class ScopedNetNamespace {
public:
    ScopedNetNamespace() {
        FOriginal = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (FOriginal < 0 || ::unshare(CLONE_NEWNET) != 0) {
            FError = std::strerror(errno);
            return;
        }
        FActive = true;
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq ifr{};
        std::strcpy(ifr.ifr_name, "lo");
        if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) FError = "loopback not found";
        ifr.ifr_flags |= IFF_UP;
        if (s >= 0 && ::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) FError = "loopback not brought up";
        if (s >= 0) ::close(s);
    }
    ~ScopedNetNamespace() {
        if (FActive) ::setns(FOriginal, CLONE_NEWNET);
        if (FOriginal >= 0) ::close(FOriginal);
    }
    ScopedNetNamespace(const ScopedNetNamespace&) = delete;
    ScopedNetNamespace& operator=(const ScopedNetNamespace&) = delete;

    bool Ok() const { return FActive && FError.empty(); }
    const std::string& Error() const { return FError; }

    // Writes /proc/sys/net/ipv4/<name> of this namespace.
    bool SetIpv4Sysctl(const std::string& name, const std::string& value) {
        const int fd = ::open(("/proc/sys/net/ipv4/" + name).c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::write(fd, value.data(), value.size()) == ssize_t(value.size());
        ::close(fd);
        return ok;
    }
    // Datagram ICMP sockets allowed to every group.
    bool AllowDatagramSockets() { return SetIpv4Sysctl("ping_group_range", "0 2147483647"); }
    // The kernel stops answering echo requests, so 127.0.0.1 does not answer.
    bool IgnoreEchoRequests() { return SetIpv4Sysctl("icmp_echo_ignore_all", "1"); }

private:
    int FOriginal = -1;
    bool FActive = false;
    std::string FError;
};

// Another program pinging 127.0.0.1 over and over, with its own identifier, until destroyed.
class BackgroundPinger {
public:
    static constexpr std::uint16_t Id = 0xBEEF;
    static constexpr std::uint8_t PayloadByte = 'z';
    BackgroundPinger() : FFd(openRaw()) {
        if (FFd < 0) return;
        FThread = std::thread([this] {
            std::uint16_t seq = 0;
            while (!FStop) {
                sendIcmp(FFd, icmpMessage(8, 0, Id, ++seq, Bytes(32, PayloadByte)));
                Bytes in(2048);
                while (::recv(FFd, in.data(), in.size(), MSG_DONTWAIT) > 0) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~BackgroundPinger() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        if (FFd >= 0) ::close(FFd);
    }
    bool Running() const { return FFd >= 0; }

private:
    int FFd;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Stands in for the network: waits for one echo request to `to` (not its own), sends every
// message that `answer` builds for it (id and seq of the request, its ICMP bytes), and stops.
class ScriptedAnswerer {
public:
    using Script = std::function<std::vector<Bytes>(std::uint16_t id, std::uint16_t seq,
                                                    const Bytes& request)>;
    ScriptedAnswerer(Script answer, const char* to = "127.0.0.1") : FFd(openRaw()) {
        if (FFd < 0) return;
        const in_addr target = address(to);
        FThread = std::thread([this, answer, target] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!FStop && std::chrono::steady_clock::now() < end) {
                pollfd p{FFd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                Bytes in(2048);
                const ssize_t n = ::recv(FFd, in.data(), in.size(), 0);
                if (n < 28) continue;
                in.resize(std::size_t(n));
                const std::size_t ihl = std::size_t(in[0] & 0x0F) * 4;
                if (in[ihl] != 8 || std::memcmp(in.data() + 16, &target, 4) != 0) continue;
                const Bytes request(in.begin() + long(ihl), in.end());
                // Told apart by payload: an identifier of the client's own choosing (or the
                // kernel's) may be any value.
                if (request.size() > 8 &&
                    (request[8] == BackgroundPinger::PayloadByte || request[8] == NoisePayloadByte))
                    continue;
                const std::uint16_t id = get16(request, 4);
                for (const Bytes& m : answer(id, get16(request, 6), request))
                    sendIcmp(FFd, m);
                FAnswered = true;
                return;
            }
        });
    }
    ~ScriptedAnswerer() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        if (FFd >= 0) ::close(FFd);
    }
    bool Running() const { return FFd >= 0; }
    // Waits until the answerer has sent its script (or given up).
    bool Answered() {
        if (FThread.joinable()) FThread.join();
        return FAnswered;
    }

    static constexpr std::uint8_t NoisePayloadByte = 'n';

    // Traffic that answers nothing of ours: another program's request, replies to others, our
    // identifier with another sequence, an error about someone else's request, a corrupted copy
    // of the right reply, a message of an unrelated type.
    static std::vector<Bytes> Noise(std::uint16_t id, std::uint16_t seq, const Bytes& request) {
        const Bytes body(request.begin() + 8, request.end());
        const Bytes otherBody(body.size(), NoisePayloadByte);
        const std::uint16_t other = id ^ 0x8000; // never the client's own
        Bytes corrupted = icmpMessage(0, 0, id, seq, body);
        corrupted[2] ^= 0x55;
        return {icmpMessage(8, 0, other, seq, otherBody),
                icmpMessage(0, 0, other, seq, body),
                icmpMessage(0, 0, id, std::uint16_t(seq + 1000), body),
                errorAbout(3, 1, address("127.0.0.1"), other, seq),
                errorAbout(3, 1, address("127.0.0.1"), id, std::uint16_t(seq + 1)),
                corrupted,
                icmpMessage(17, 0, id, seq, Bytes(4))};
    }

private:
    int FFd;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FAnswered{false};
    std::thread FThread;
};

} // namespace icmptest
