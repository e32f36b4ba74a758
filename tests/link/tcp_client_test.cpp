// The blocking TCP client against plain sockets on loopback addresses held for the test.
#include "platform/TcpClient.h"
#include "support/LoopbackAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point Start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count();
}

// A listening socket on Address:Port, closed with the object.
class Listener {
public:
    // SO_REUSEADDR lets successive tests bind port 502 on the same address again. Backlog 0 is
    // used to make an accept queue that fills at once.
    Listener(const char* Address, std::uint16_t Port, int Backlog = 4) {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(Port);
        ::inet_pton(AF_INET, Address, &sa.sin_addr);
        // Ok() is true only if both bind and listen succeeded.
        FOk = ::bind(FFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
              ::listen(FFd, Backlog) == 0;
    }
    ~Listener() { ::close(FFd); }
    bool Ok() const { return FOk; }
    // Returns the new descriptor, or -1 on failure.
    int Accept() { return ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int FFd = -1;
    bool FOk = false;
};

void Aim(TTcpClient& C, const char* Host, const char* Port) {
    C.SetRemoteHost(Host);
    C.SetRemotePort(Port);
}

TEST(TcpClient, ConnectSendWaitReceiveClose) {
    const LoopbackAddress address;
    ASSERT_TRUE(address.Ok());
    Listener server(address.c_str(), 502);
    ASSERT_TRUE(server.Ok());
    TTcpClient client;
    client.SetRemoteHost(address.c_str());
    client.SetRemotePort("502");
    ASSERT_TRUE(client.Open());
    EXPECT_TRUE(client.Active());
    EXPECT_TRUE(client.Connected());
    // The connection already completed through the backlog, so this accept does not block.
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);

    EXPECT_EQ(client.SendBuf("\x01\x02\x03", 3), 3);
    char got[8] = {};
    EXPECT_EQ(::recv(peer, got, sizeof got, 0), 3);
    EXPECT_EQ(std::memcmp(got, "\x01\x02\x03", 3), 0);

    ASSERT_EQ(::send(peer, "abcdef", 6, 0), 6);
    // The one-byte peek leaves the data where it is.
    EXPECT_TRUE(client.WaitForData(1000));
    EXPECT_TRUE(client.WaitForData(1000));
    char buf[16] = {};
    // Asking for 4 of the 6 bytes leaves 2 for the next receive.
    EXPECT_EQ(client.ReceiveBuf(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(client.ReceiveBuf(buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");

    client.Close();
    EXPECT_FALSE(client.Active());
    // recv returning 0 means the peer saw an orderly end of stream.
    EXPECT_EQ(::recv(peer, got, sizeof got, 0), 0); // the peer sees the close
    ::close(peer);
}

TEST(TcpClient, WaitForDataTimesOutWithoutData) {
    const LoopbackAddress address;
    ASSERT_TRUE(address.Ok());
    Listener server(address.c_str(), 502);
    ASSERT_TRUE(server.Ok());
    TTcpClient client;
    Aim(client, address.c_str(), "502");
    ASSERT_TRUE(client.Open());
    const int peer = server.Accept();
    const auto start = Clock::now();
    // A 150 ms wait must take at least 100 ms.
    EXPECT_FALSE(client.WaitForData(150));
    EXPECT_GE(MsSince(start), 100);
    EXPECT_TRUE(client.Active()); // a time-out is no failure of the connection
    ::close(peer);
}

TEST(TcpClient, PeerThatClosesEndsTheWaitAtOnce) {
    const LoopbackAddress address;
    ASSERT_TRUE(address.Ok());
    Listener server(address.c_str(), 502);
    ASSERT_TRUE(server.Ok());
    TTcpClient client;
    Aim(client, address.c_str(), "502");
    ASSERT_TRUE(client.Open());
    ::close(server.Accept());
    const auto start = Clock::now();
    // A 10 s wait must return well before 5 s once the peer has closed.
    EXPECT_FALSE(client.WaitForData(10000));
    EXPECT_LT(MsSince(start), 5000);
    // Writing to the closed connection gives errors, not a signal that ends the program.
    for (int i = 0; i < 3; ++i)
        client.SendBuf("xx", 2);
    // After the peer's close, a few sends later, SendBuf returns -1.
    EXPECT_EQ(client.SendBuf("xx", 2), -1);
}

TEST(TcpClient, DataSentBeforeTheCloseIsStillDelivered) {
    const LoopbackAddress address;
    ASSERT_TRUE(address.Ok());
    Listener server(address.c_str(), 502);
    ASSERT_TRUE(server.Ok());
    TTcpClient client;
    Aim(client, address.c_str(), "502");
    ASSERT_TRUE(client.Open());
    const int peer = server.Accept();
    ASSERT_EQ(::send(peer, "ok", 2, 0), 2);
    ::close(peer);
    // Data the peer sent before closing is still readable.
    EXPECT_TRUE(client.WaitForData(1000));
    char buf[4];
    EXPECT_EQ(client.ReceiveBuf(buf, sizeof buf), 2);
    EXPECT_FALSE(client.WaitForData(1000));
    // At the end of the stream, ReceiveBuf gives 0, unlike the -1 of a client that never
    // connected.
    EXPECT_EQ(client.ReceiveBuf(buf, sizeof buf), 0);
}

TEST(TcpClient, FailedOpenLeavesItUnconnected) {
    const LoopbackAddress address;
    ASSERT_TRUE(address.Ok());
    struct Target {
        const char* Host;
        const char* Port;
    };
    const Target targets[] = {
        {address.c_str(), "502"},   // nothing listens: refused
        {address.c_str(), "x502"},  // no port number
        {"", "502"},                // no host
        {"1.2.3.4.5", "502"},       // no address
        {address.c_str(), "70000"}, // port out of range
    };
    for (const auto& t : targets) {
        TTcpClient client;
        Aim(client, t.Host, t.Port);
        // Each target fails to open, and every later call then reports failure without blocking.
        EXPECT_FALSE(client.Open()) << t.Host << ":" << t.Port;
        EXPECT_FALSE(client.Active());
        char buf[4];
        EXPECT_EQ(client.SendBuf("x", 1), -1);
        EXPECT_FALSE(client.WaitForData(10));
        EXPECT_EQ(client.ReceiveBuf(buf, sizeof buf), -1);
    }
}

TEST(TcpClient, OpenAgainReplacesTheConnection) {
    const LoopbackAddress address;
    ASSERT_TRUE(address.Ok());
    const LoopbackAddress other;
    ASSERT_TRUE(other.Ok());
    Listener server(address.c_str(), 502);
    ASSERT_TRUE(server.Ok());
    TTcpClient client;
    Aim(client, address.c_str(), "502");
    ASSERT_TRUE(client.Open());
    const int first = server.Accept();
    ASSERT_TRUE(client.Open());
    const int second = server.Accept();
    char buf[4];
    // The second Open closed the first connection, so its peer reads end of stream.
    EXPECT_EQ(::recv(first, buf, sizeof buf, 0), 0); // the first connection was closed
    EXPECT_EQ(client.SendBuf("z", 1), 1);
    EXPECT_EQ(::recv(second, buf, sizeof buf, 0), 1);
    ::close(first);
    ::close(second);

    // A failed reopen leaves the client inactive rather than on its previous connection.
    client.SetRemoteHost(other.c_str()); // nothing there
    EXPECT_FALSE(client.Open());
    EXPECT_FALSE(client.Active());
}

TEST(TcpClient, ConnectThatIsNotAnsweredGivesUp) {
    const LoopbackAddress address;
    ASSERT_TRUE(address.Ok());
    // A listener whose accept queue is full drops new connection requests unanswered.
    Listener server(address.c_str(), 502, 0);
    ASSERT_TRUE(server.Ok());
    TTcpClient fill;
    Aim(fill, address.c_str(), "502");
    // This connection takes the only place in the accept queue, so the next connect gets no
    // answer.
    ASSERT_TRUE(fill.Open());
    TTcpClient client;
    Aim(client, address.c_str(), "502");
    const auto start = Clock::now();
    EXPECT_FALSE(client.Open());
    // The failed Open must last about ConnectTimeoutMs: no less than 500 ms short of it and less
    // than 3 s beyond it.
    EXPECT_GE(MsSince(start), TTcpClient::ConnectTimeoutMs - 500);
    EXPECT_LT(MsSince(start), TTcpClient::ConnectTimeoutMs + 3000);
    EXPECT_FALSE(client.Active());
}

} // namespace
