// The simulated Zelmo itself: what its register map takes and refuses, how faults pick their
// requests, and its serial framing, driven with hand-made frames.
#include "ZelmoSim.h"
#include "platform/TcpClient.h"
#include "support/LoopbackAddress.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace {

using namespace zelsim;
using Bytes = std::vector<std::uint8_t>;

// Sends one MBAP request with the PDU and gives the reply's PDU; empty when none came.
Bytes Exchange(TTcpClient& Client, std::uint8_t Unit, const Bytes& Pdu, int TimeoutMs = 500) {
    Bytes frame{0x00, 0x01, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(Pdu.size() + 1), Unit};
    frame.insert(frame.end(), Pdu.begin(), Pdu.end());
    Client.SendBuf(frame.data(), static_cast<int>(frame.size()));
    if (!Client.WaitForData(TimeoutMs)) return {};
    std::uint8_t reply[300];
    const int n = Client.ReceiveBuf(reply, sizeof reply);
    if (n < 8) return {};
    return Bytes(reply + 7, reply + n);
}

struct MapCase {
    std::uint8_t Unit;
    Bytes Pdu;
    int Exception; // 0: a normal reply
};

TEST(ZelmoSim, RegisterMapTakesAndRefuses) {
    const LoopbackAddress address;
    ASSERT_TRUE(address.Ok());
    ZelmoSim sim;
    ASSERT_TRUE(sim.ListenTcp(address.Text()));
    TTcpClient client;
    client.SetRemoteHost(address.c_str());
    client.SetRemotePort("502");
    ASSERT_TRUE(client.Open());

    const MapCase cases[] = {
        {19, {107, 0, 20, 0, 8}, 0},
        {19, {107, 0, 39, 0, 1}, 0},
        {19, {107, 0, 39, 0, 2}, 2}, // past the table
        {22, {107, 0, 3, 0, 11}, 0},
        {22, {107, 0, 14, 0, 1}, 2},
        {26, {107, 3, 0xE7, 0, 1}, 0}, // register 999
        {21, {107, 0, 0, 0, 0}, 3},    // count 0
        {26, {107, 0, 0, 0, 126}, 3},
        {20, {109, 0, 19, 0, 1, 2, 0, 7}, 0},
        {19, {109, 0, 20, 0, 1, 2, 0, 7}, 1}, // unit 19 takes no block write
        {20, {109, 0, 19, 0, 2, 2, 0, 7}, 3}, // byte count is not 2 x count
        {19, {103, 0, 29, 0xA5, 0x5A}, 0},    // command register
        {19, {103, 0, 32, 0, 0}, 0},          // network lock
        {19, {103, 0, 20, 0, 0}, 2},          // the model number is not written
        {20, {103, 0, 7, 0, 1}, 1},
        {19, {104, 0, 22, 0, 6, 12, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}, 0},
        {19, {104, 0, 21, 0, 6, 12, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}, 2},
        {19, {104, 0, 23, 0, 6, 12, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}, 2},
        {20, {104, 0, 22, 0, 1, 2, 0, 1}, 1},
        {20, {108, 0, 29, 0xFF, 0xFF}, 0},
        {20, {108, 0, 28, 0xFF, 0xFF}, 2},
        {19, {108, 0, 29, 0xFF, 0xFF}, 1},
        {20, {3, 0, 7, 0, 1}, 1}, // not one of the unit's function codes
    };
    for (const auto& c : cases) {
        const Bytes reply = Exchange(client, c.Unit, c.Pdu);
        ASSERT_GE(reply.size(), 2u) << int(c.Unit) << " fn " << int(c.Pdu[0]);
        if (c.Exception == 0) {
            EXPECT_EQ(reply[0], c.Pdu[0]) << int(c.Unit) << " fn " << int(c.Pdu[0]);
        } else {
            EXPECT_EQ(reply, (Bytes{static_cast<std::uint8_t>(c.Pdu[0] | 0x80),
                                    static_cast<std::uint8_t>(c.Exception)}))
                << int(c.Unit) << " fn " << int(c.Pdu[0]);
        }
    }
    EXPECT_EQ(sim.Registers(DeviceUnit, 22, 6), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(sim.Register(DeviceUnit, 29), 0xA55A);
    EXPECT_EQ(sim.Register(NetworkUnit, 19), 7);

    // A read reply: byte count and the values, model and version by default.
    EXPECT_EQ(Exchange(client, 19, {107, 0, 20, 0, 2}), (Bytes{107, 4, 0x13, 0xEE, 0, 130}));
    // Units the Zelmo does not have, and the broadcast address, get no reply.
    EXPECT_TRUE(Exchange(client, 23, {107, 0, 0, 0, 1}, 100).empty());
    EXPECT_TRUE(Exchange(client, 0, {103, 0, 32, 0, 0}, 100).empty());
    EXPECT_EQ(sim.Requests().size(), std::size(cases) + 3);
    EXPECT_EQ(sim.Requests()[15].Values, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6}));
}

TEST(ZelmoSim, FaultsPickTheirRequests) {
    const LoopbackAddress address;
    ASSERT_TRUE(address.Ok());
    ZelmoSim sim;
    ASSERT_TRUE(sim.ListenTcp(address.Text()));
    TTcpClient client;
    client.SetRemoteHost(address.c_str());
    client.SetRemotePort("502");
    ASSERT_TRUE(client.Open());
    sim.AddFault({.Kind = FaultKind::Exception, .Unit = 21, .Times = 2, .ExceptionCode = 6});
    sim.AddFault({.Kind = FaultKind::NoReply, .Function = 109, .Register = 3, .Times = 0});

    const Bytes read21{107, 0, 0, 0, 1};
    EXPECT_EQ(Exchange(client, 21, read21), (Bytes{0xEB, 6}));
    EXPECT_EQ(Exchange(client, 20, read21).at(0), 107); // another unit
    EXPECT_EQ(Exchange(client, 21, read21), (Bytes{0xEB, 6}));
    EXPECT_EQ(Exchange(client, 21, read21).at(0), 107); // its two hits are used up

    const Bytes write3{109, 0, 3, 0, 1, 2, 0, 9};
    const Bytes write0{109, 0, 0, 0, 1, 2, 0, 9};
    EXPECT_TRUE(Exchange(client, 22, write3, 100).empty());
    EXPECT_TRUE(Exchange(client, 22, write3, 100).empty()); // every time
    EXPECT_EQ(sim.Register(BacnetObjectUnit, 3), 0);        // not applied
    EXPECT_EQ(Exchange(client, 22, write0).at(0), 109);
    sim.ClearFaults();
    EXPECT_EQ(Exchange(client, 22, write3).at(0), 109);
    EXPECT_EQ(sim.Register(BacnetObjectUnit, 3), 9);
}

// A standard master reads with function 3; with the option the unit answers it as its own 107,
// refusals included, and over the serial line the frame is taken by its length.
TEST(ZelmoSim, StandardReadIsAnsweredAsTheUnitsRead) {
    const LoopbackAddress address;
    ASSERT_TRUE(address.Ok());
    ZelmoSim sim;
    sim.SetRegisters(NetworkUnit, 4, {0x1234, 0xBEEF, 7});
    ASSERT_TRUE(sim.ListenTcp(address.Text()));
    TTcpClient client;
    client.SetRemoteHost(address.c_str());
    client.SetRemotePort("502");
    ASSERT_TRUE(client.Open());

    const Bytes read3{3, 0, 4, 0, 3};
    EXPECT_EQ(Exchange(client, 20, read3), (Bytes{0x83, 1})); // off by default
    sim.AnswerStandardRead(true);
    struct Case {
        std::uint8_t Unit;
        Bytes Args; // register and count
    };
    const Case cases[] = {
        {20, {0, 4, 0, 3}},    {19, {0, 20, 0, 2}},
        {26, {3, 0xE7, 0, 1}}, {19, {0, 39, 0, 2}}, // past the table: 2
        {21, {0, 0, 0, 0}},                         // count 0: 3
        {26, {0, 0, 0, 126}},
    };
    for (const auto& c : cases) {
        Bytes pdu3{3}, pdu107{107};
        pdu3.insert(pdu3.end(), c.Args.begin(), c.Args.end());
        pdu107.insert(pdu107.end(), c.Args.begin(), c.Args.end());
        Bytes expected = Exchange(client, c.Unit, pdu107);
        ASSERT_GE(expected.size(), 2u);
        expected[0] = static_cast<std::uint8_t>((expected[0] & 0x80) | 3);
        EXPECT_EQ(Exchange(client, c.Unit, pdu3), expected) << int(c.Unit) << " " << int(c.Args[1]);
    }
    EXPECT_EQ(Exchange(client, 20, read3), (Bytes{3, 6, 0x12, 0x34, 0xBE, 0xEF, 0, 7}));
    EXPECT_TRUE(Exchange(client, 23, read3, 100).empty()); // still no such unit
    const Request last = sim.Requests().back();
    EXPECT_EQ(last.Function, 3);
    EXPECT_EQ(last.Register, 4);
    EXPECT_EQ(last.Count, 3);

    // Serial: answered without waiting for the line to go quiet, so a request straight after it
    // is a frame of its own.
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    ZelmoSim serial;
    serial.AnswerStandardRead(true);
    serial.SetRegisters(NetworkUnit, 4, {0x1234, 0xBEEF, 7});
    serial.ServeSerial(pty.MasterFd());
    const int port = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(port, 0);
    Bytes request{20, 3, 0, 4, 0, 3};
    AppendCrc(request);
    Bytes twice = request;
    twice.insert(twice.end(), request.begin(), request.end());
    ASSERT_EQ(::write(port, twice.data(), twice.size()), static_cast<ssize_t>(twice.size()));
    Bytes reply{20, 3, 6, 0x12, 0x34, 0xBE, 0xEF, 0, 7};
    AppendCrc(reply);
    Bytes expected = reply;
    expected.insert(expected.end(), reply.begin(), reply.end());
    Bytes got;
    pollfd p{port, POLLIN, 0};
    while (got.size() < expected.size() && ::poll(&p, 1, 500) > 0) {
        std::uint8_t buf[64];
        const ssize_t n = ::read(port, buf, sizeof buf);
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(got, expected);
    ASSERT_EQ(serial.Requests().size(), 2u);
    EXPECT_EQ(serial.Requests()[1].Raw, request);
    ::close(port);
}

TEST(ZelmoSim, SerialFramesAreRecordedAndAnswered) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const int port = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(port, 0);
    ZelmoSim sim;
    sim.SetModel(5109);
    sim.ServeSerial(pty.MasterFd());

    auto exchange = [&](Bytes Frame, int TimeoutMs = 500) {
        EXPECT_EQ(::write(port, Frame.data(), Frame.size()), static_cast<ssize_t>(Frame.size()));
        Bytes got;
        pollfd p{port, POLLIN, 0};
        while (::poll(&p, 1, got.empty() ? TimeoutMs : 50) > 0) {
            std::uint8_t buf[256];
            const ssize_t n = ::read(port, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    };

    Bytes bad{0x13, 0x6B, 0x00, 0x14, 0x00, 0x02, 0x00, 0x00};
    EXPECT_TRUE(exchange(bad, 150).empty()); // a wrong CRC gets no reply
    Bytes read{0x13, 0x6B, 0x00, 0x14, 0x00, 0x02};
    AppendCrc(read);
    Bytes expected{0x13, 0x6B, 0x04, 0x13, 0xF5, 0x00, 0x82};
    AppendCrc(expected);
    EXPECT_EQ(exchange(read), expected);
    // A function whose frame length the unit does not know ends with the pause after it.
    Bytes other{0x14, 0x03, 0x00, 0x07};
    AppendCrc(other);
    Bytes refused{0x14, 0x83, 0x01};
    AppendCrc(refused);
    EXPECT_EQ(exchange(other), refused);

    const auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].CrcOk);
    EXPECT_EQ(requests[0].Raw, bad);
    EXPECT_TRUE(requests[1].CrcOk);
    EXPECT_EQ(requests[1].Unit, 19);
    EXPECT_EQ(requests[1].Function, 107);
    EXPECT_EQ(requests[1].Register, 20);
    EXPECT_EQ(requests[1].Count, 2);
    EXPECT_FALSE(requests[1].ViaTcp);
    EXPECT_EQ(requests[2].Raw, other);
    ::close(port);
}

} // namespace
