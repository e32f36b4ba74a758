#include "support/LoopbackAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>

namespace {

constexpr const char* LockDir = "/tmp/zel-loopback";
// Enough to pass over every address that other processes can plausibly hold at once.
constexpr std::uint32_t MaxTries = 4096;

// Nothing listens on Address:Port right now (a server of a test outside this scheme).
bool PortFree(const std::string& Address, std::uint16_t Port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A connection of an earlier holder may still be in TIME_WAIT; that does not stop a server.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(Port);
    ::inet_pton(AF_INET, Address.c_str(), &sa.sin_addr);
    const bool ok =
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return ok;
}

// The lock of one address, held; -1 when another process (or this one) holds it.
int LockAddress(const std::string& Address) {
    // Shared by every user's tests, like /tmp itself.
    if (::mkdir(LockDir, 01777) == 0) ::chmod(LockDir, 01777);
    const std::string path = std::string(LockDir) + "/" + Address;
    // Read-only is enough for flock, and works on a file another user created.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint32_t OwnStart() {
    // Per process, and per allocation within it, so that the tries seldom overlap.
    static std::atomic<std::uint32_t> next = [] {
        std::seed_seq seed{static_cast<std::uint32_t>(::getpid()),
                           static_cast<std::uint32_t>(
                               std::chrono::steady_clock::now().time_since_epoch().count())};
        std::mt19937 gen(seed);
        return static_cast<std::uint32_t>(gen() % LoopbackAddress::Count);
    }();
    return next.fetch_add(1) % LoopbackAddress::Count;
}

} // namespace

std::string LoopbackAddress::TextOf(std::uint32_t Index) {
    Index %= Count;
    // Below 128 are the literal addresses of tests outside this scheme.
    return "127.0." + std::to_string(128 + Index / 254) + "." + std::to_string(Index % 254 + 1);
}

LoopbackAddress::LoopbackAddress(std::uint16_t Port, std::optional<std::uint32_t> Start) {
    const std::uint32_t first = Start ? *Start % Count : OwnStart();
    for (std::uint32_t i = 0; i < MaxTries; ++i) {
        const std::uint32_t index = (first + i) % Count;
        const std::string text = TextOf(index);
        const int fd = LockAddress(text);
        if (fd < 0) continue;
        if (!PortFree(text, Port)) {
            ::close(fd);
            continue;
        }
        FLockFd = fd;
        FIndex = index;
        FText = text;
        return;
    }
}

LoopbackAddress::~LoopbackAddress() {
    Release();
}

LoopbackAddress::LoopbackAddress(LoopbackAddress&& other) noexcept
    : FLockFd(other.FLockFd), FIndex(other.FIndex), FText(std::move(other.FText)) {
    other.FLockFd = -1;
    other.FText.clear();
}

LoopbackAddress& LoopbackAddress::operator=(LoopbackAddress&& other) noexcept {
    if (this != &other) {
        Release();
        FLockFd = other.FLockFd;
        FIndex = other.FIndex;
        FText = std::move(other.FText);
        other.FLockFd = -1;
        other.FText.clear();
    }
    return *this;
}

void LoopbackAddress::Release() {
    if (FLockFd >= 0) ::close(FLockFd);
    FLockFd = -1;
}
