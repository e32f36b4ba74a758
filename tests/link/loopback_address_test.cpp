// The loopback address allocator: what one process holds, no other process gets, and an address
// that a server outside the scheme listens on is passed over.
#include "support/LoopbackAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr int Held = 8;

// Listens on Address:502 for as long as it lives; Ok() when it could.
class PlainServer {
public:
    explicit PlainServer(const std::string& Address) {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(502);
        ::inet_pton(AF_INET, Address.c_str(), &sa.sin_addr);
        FOk =
            ::bind(FFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(FFd, 1) == 0;
    }
    ~PlainServer() { ::close(FFd); }
    bool Ok() const { return FOk; }

private:
    int FFd = -1;
    bool FOk = false;
};

// Another process takes Held addresses trying from Start on, while this one holds its own.
std::set<std::string> TakenByAnotherProcess(std::uint32_t Start) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::vector<LoopbackAddress> mine;
        std::string out;
        for (int i = 0; i < Held; ++i) {
            mine.emplace_back(502, Start);
            out += mine.back().Text() + "\n";
        }
        [[maybe_unused]] auto n = ::write(pipeFds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::set<std::string> taken;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        taken.insert(text.substr(at, end - at));
    return taken;
}

TEST(LoopbackAddress, TwoProcessesTryingTheSameAddressesNeverShareOne) {
    std::vector<LoopbackAddress> mine;
    mine.emplace_back();
    ASSERT_TRUE(mine.front().Ok());
    const std::uint32_t start = mine.front().Index();
    std::set<std::string> held{mine.front().Text()};
    for (int i = 1; i < Held; ++i) {
        mine.emplace_back(502, start);
        ASSERT_TRUE(mine.back().Ok());
        EXPECT_TRUE(held.insert(mine.back().Text()).second) << mine.back().Text();
    }

    const std::set<std::string> theirs = TakenByAnotherProcess(start);
    ASSERT_EQ(theirs.size(), std::size_t(Held));
    for (const std::string& a : theirs) {
        EXPECT_EQ(a.rfind("127.0.", 0), 0u) << a;
        EXPECT_EQ(held.count(a), 0u) << a << " is held here";
    }

    // Given back, an address can be had again.
    const std::string first = mine.front().Text();
    mine.clear();
    EXPECT_EQ(LoopbackAddress(502, start).Text(), first);
}

TEST(LoopbackAddress, AnAddressAServerListensOnIsPassedOver) {
    std::uint32_t index;
    std::string address;
    {
        LoopbackAddress probe;
        ASSERT_TRUE(probe.Ok());
        index = probe.Index();
        address = probe.Text();
    }
    PlainServer server(address);
    ASSERT_TRUE(server.Ok());
    const LoopbackAddress next(502, index);
    ASSERT_TRUE(next.Ok());
    EXPECT_NE(next.Text(), address);
    // Only the port asked for counts: the address is free for another one.
    EXPECT_EQ(LoopbackAddress(503, index).Text(), address);
}

} // namespace
