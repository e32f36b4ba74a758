// TIdIcmpClient against the loopback interface: real replies, a scripted network in a private
// namespace (the filtering of everything that is not the answer), and the errors.
#include "platform/IdIcmpClient.h"
#include "support/IcmpTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>

using namespace icmptest;

namespace {

struct Replies {
    std::vector<TReplyStatus> list;
    int calls = 0;
    void attach(TIdIcmpClient& c) {
        c.OnReply = [this, &c](QObject* sender, const TReplyStatus& s) {
            EXPECT_EQ(sender, &c);
            ++calls;
            list.push_back(s);
        };
    }
};

// A client for 127.0.0.1 whose reply events are recorded.
struct LoopbackPing {
    explicit LoopbackPing(int timeoutMs) {
        client.Host = "127.0.0.1";
        client.ReceiveTimeout = timeoutMs;
        r.attach(client);
    }
    TIdIcmpClient client;
    Replies r;
};

const char* kindName(TIcmpSocketKind k) {
    return k == TIcmpSocketKind::Raw ? "Raw" : "Datagram";
}

// A namespace of our own where datagram sockets are allowed and, when asked, the kernel itself
// does not answer echo requests; skips the test when the system does not let us make one.
#define ENTER_PRIVATE_NETWORK(ns, silent)                                                          \
    ScopedNetNamespace ns;                                                                         \
    if (!ns.Ok()) GTEST_SKIP() << "no private network namespace: " << ns.Error();                  \
    if (!ns.AllowDatagramSockets()) GTEST_SKIP() << "ping_group_range cannot be set";              \
    if ((silent) && !ns.IgnoreEchoRequests())                                                      \
        GTEST_SKIP() << "icmp_echo_ignore_all cannot be set";                                      \
    if (!rawSocketsAllowed()) GTEST_SKIP() << "raw ICMP sockets not allowed"

class IcmpKindTest : public testing::TestWithParam<TIcmpSocketKind> {};

} // namespace

// Four echoes to 127.0.0.1, one reply event each, while another program pings the same host.
TEST_P(IcmpKindTest, LoopbackAnswersEveryEchoDespiteOtherTraffic) {
    ENTER_PRIVATE_NETWORK(ns, false);
    BackgroundPinger other;
    ASSERT_TRUE(other.Running());

    TIdIcmpClient client;
    client.SocketKinds = {GetParam()};
    client.Host = "127.0.0.1";
    client.ReceiveTimeout = 3000;
    Replies r;
    r.attach(client);
    for (int i = 1; i <= 4; ++i) {
        client.Ping();
        ASSERT_EQ(r.calls, i);
        const TReplyStatus& s = r.list.back();
        EXPECT_EQ(s.ReplyStatusType, rsEcho) << "attempt " << i;
        EXPECT_EQ(s.MsgType, 0);
        EXPECT_EQ(s.FromIpAddress, "127.0.0.1");
        EXPECT_EQ(s.SequenceId, i);
        EXPECT_LT(s.MsRoundTripTime, 1000);
        EXPECT_EQ(client.UsedSocketKind(), GetParam());
    }
}

// The scripted network first sends everything that is not the answer, then the answer (if any).
struct ScriptCase {
    const char* name;
    std::optional<TReplyStatusTypes> status; // none: Ping raises `error`
    const char* error;
    std::function<std::vector<Bytes>(std::uint16_t, std::uint16_t, const Bytes&)> answer;
};

TEST_P(IcmpKindTest, TakesOnlyTheAnswerToItsOwnRequest) {
    const in_addr lo = address("127.0.0.1");
    const std::vector<ScriptCase> cases = {
        {"echo reply", rsEcho, "",
         [](auto id, auto seq, const Bytes& req) {
             return std::vector<Bytes>{
                 icmpMessage(0, 0, id, seq, Bytes(req.begin() + 8, req.end()))};
         }},
        {"host unreachable", rsErrorUnreachable, "",
         [lo](auto id, auto seq, const Bytes&) {
             return std::vector<Bytes>{errorAbout(3, 1, lo, id, seq)};
         }},
        {"time to live exceeded", rsErrorTTLExceeded, "",
         [lo](auto id, auto seq, const Bytes&) {
             return std::vector<Bytes>{errorAbout(11, 0, lo, id, seq)};
         }},
        {"nothing but noise", rsTimeOut, "",
         [](auto, auto, const Bytes&) { return std::vector<Bytes>{}; }},
        {"parameter problem", std::nullopt, "Non-echo type response received",
         [lo](auto id, auto seq, const Bytes&) {
             return std::vector<Bytes>{errorAbout(12, 0, lo, id, seq)};
         }},
        {"truncated echo reply", std::nullopt, "Not enough bytes received",
         [](auto id, auto seq, const Bytes&) {
             return std::vector<Bytes>{icmpMessage(0, 0, id, seq, Bytes(4, 'a'))};
         }},
    };

    ENTER_PRIVATE_NETWORK(ns, true);
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAnswerer network([&c](std::uint16_t id, std::uint16_t seq, const Bytes& req) {
            std::vector<Bytes> all = ScriptedAnswerer::Noise(id, seq, req);
            for (Bytes& m : c.answer(id, seq, req))
                all.push_back(std::move(m));
            return all;
        });
        ASSERT_TRUE(network.Running());

        TIdIcmpClient client;
        client.SocketKinds = {GetParam()};
        client.Host = "127.0.0.1";
        client.ReceiveTimeout = c.status == rsTimeOut ? 300 : 3000;
        Replies r;
        r.attach(client);
        const auto start = std::chrono::steady_clock::now();
        if (c.status) {
            client.Ping();
            ASSERT_EQ(r.calls, 1);
            EXPECT_EQ(r.list[0].ReplyStatusType, *c.status);
        } else {
            try {
                client.Ping();
                ADD_FAILURE() << "no error raised";
            } catch (const EIdIcmpError& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            EXPECT_EQ(r.calls, 0);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(network.Answered());
        if (c.status == rsTimeOut)
            EXPECT_GE(took, std::chrono::milliseconds(290)); // waited the time-out out
        else
            EXPECT_LT(took, std::chrono::milliseconds(2500)); // did not wait for the time-out
    }
}

INSTANTIATE_TEST_SUITE_P(Sockets, IcmpKindTest,
                         testing::Values(TIcmpSocketKind::Raw, TIcmpSocketKind::Datagram),
                         [](const auto& info) { return kindName(info.param); });

// The machine's own settings: whichever socket is allowed, 127.0.0.1 answers.
TEST(IcmpClient, DefaultSocketChoiceAnswersOnLoopback) {
    if (!rawSocketsAllowed()) GTEST_SKIP() << "raw ICMP sockets not allowed";
    LoopbackPing p(3000);
    auto& [client, r] = p;
    client.Ping();
    ASSERT_EQ(r.calls, 1);
    EXPECT_EQ(r.list[0].ReplyStatusType, rsEcho);
}

// With datagram sockets refused (ping_group_range) the client falls back to a raw socket.
TEST(IcmpClient, FallsBackToRawWhenDatagramSocketsAreRefused) {
    ENTER_PRIVATE_NETWORK(ns, false);
    ASSERT_TRUE(ns.SetIpv4Sysctl("ping_group_range", "1 0"));
    LoopbackPing p(3000);
    auto& [client, r] = p;
    client.Ping();
    ASSERT_EQ(r.calls, 1);
    EXPECT_EQ(r.list[0].ReplyStatusType, rsEcho);
    EXPECT_EQ(client.UsedSocketKind(), TIcmpSocketKind::Raw);
}

// A host that does not answer: the reply event reports the time-out after ReceiveTimeout.
TEST(IcmpClient, SilentHostTimesOut) {
    ENTER_PRIVATE_NETWORK(ns, true);
    LoopbackPing p(200);
    auto& [client, r] = p;
    const auto start = std::chrono::steady_clock::now();
    client.Ping();
    ASSERT_EQ(r.calls, 1);
    EXPECT_EQ(r.list[0].ReplyStatusType, rsTimeOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
}

// No ICMP socket at all: the error names why each kind was refused; no reply event.
TEST(IcmpClient, NoSocketRaisesAnErrorNamingTheCause) {
    TIdIcmpClient client;
    client.Host = "127.0.0.1";
    client.OpenSocket = [](int, int type, int) {
        errno = (type & SOCK_RAW) == SOCK_RAW ? EPERM : EACCES;
        return -1;
    };
    Replies r;
    r.attach(client);
    try {
        client.Ping();
        FAIL() << "no error raised";
    } catch (const EIdIcmpError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Unable to open an ICMP socket"), std::string::npos) << m;
        EXPECT_NE(m.find("ping_group_range"), std::string::npos) << m;
        EXPECT_NE(m.find("CAP_NET_RAW"), std::string::npos) << m;
    }
    EXPECT_EQ(r.calls, 0);
}

// A socket error (no route to the host) and a host that is not an address raise errors.
TEST(IcmpClient, SendFailuresRaiseErrors) {
    ENTER_PRIVATE_NETWORK(ns, false);
    for (const char* host : {"10.9.8.7", "not-an-address"}) {
        SCOPED_TRACE(host);
        TIdIcmpClient client;
        client.Host = host;
        Replies r;
        r.attach(client);
        EXPECT_THROW(client.Ping(), EIdIcmpError);
        EXPECT_EQ(r.calls, 0);
    }
}
