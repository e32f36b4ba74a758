// Modbus TCP master against the simulated Zelmo on loopback addresses of its own.
#include "link/ModbusTcp.h"

#include "ZelmoSim.h"
#include "support/LoopbackAddress.h"
#include "support/ModbusFrames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace zelsim;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Prefilled into every value buffer, so a test can tell which entries a call wrote and which it
// left alone.
constexpr std::uint16_t Sentinel = 0xDEAD;

// Whole milliseconds on the steady clock since Start; the tests use it for lower and upper bounds
// on how long a call blocked.
long MsSince(Clock::time_point Start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count();
}

// Each test gets its own loopback address, simulated unit and client. Start must run before any
// transaction. Sim records every request frame it receives, in order, for the checks at the end of
// a test.
class ModbusTcp : public ::testing::Test {
protected:
    // The client is aimed and opened only after the simulator listens on the address, so the
    // connect finds a listener on port 502.
    void Start() {
        ASSERT_TRUE(Address.Ok()) << "no loopback address free";
        ASSERT_TRUE(Sim.ListenTcp(Address.Text())) << Address.Text();
        Client.SetRemoteHost(Address.c_str());
        Client.SetRemotePort("502");
        ASSERT_TRUE(Client.Open());
    }
    // Results seen across these tests: 1 for a reply, 2 for an exception reply, 0 for a time-out
    // or a dead connection, and -1 for a reply that does not match or a request refused before
    // sending. Values is written only on 1. With Ticks 1, the time-out tests expect at least about
    // 90 ms of waiting.
    std::int32_t Read(std::uint8_t Unit, std::uint16_t Reg, std::uint16_t Count,
                      std::vector<std::uint16_t>& Values, std::uint16_t Ticks = 10) {
        return ModbusTcpReadRegisters(Client, Unit, FnRead, Reg, Count, Ticks, Values);
    }
    // Edit receives the whole reply frame before it is sent: bytes 0–1 transaction identifier, 2–3
    // protocol identifier, 4–5 length, 6 unit, 7 function, 8 onward the data.
    void EditReply(std::function<void(Bytes&)> Edit) {
        Sim.AddFault({.Kind = FaultKind::Edit, .EditReply = std::move(Edit)});
    }

    LoopbackAddress Address;
    ZelmoSim Sim;
    TTcpClient Client;
};

TEST_F(ModbusTcp, ReadsAndWritesOfEachShape) {
    Start();
    // The five transactions below carry 0x1234 to 0x1238, and each one advances the counter by
    // one, leaving 0x1239.
    ModbusTcpTransactionId = 0x1234;
    Sim.SetRegisters(NetworkUnit, 7, {192, 168, 1, 10, 192, 168, 1, 1, 255, 255, 255, 0});
    std::vector<std::uint16_t> values(12, Sentinel);
    EXPECT_EQ(Read(NetworkUnit, 7, 12, values), 1);
    EXPECT_EQ(values,
              (std::vector<std::uint16_t>{192, 168, 1, 10, 192, 168, 1, 1, 255, 255, 255, 0}));

    const std::vector<std::uint16_t> g50{10, 0, 0, 5};
    EXPECT_EQ(ModbusTcpWriteRegisters(Client, NetworkUnit, FnWriteMany, 19, 4, g50, 10), 1);
    EXPECT_EQ(Sim.Registers(NetworkUnit, 19, 4), g50);
    const std::vector<std::uint16_t> mac{0x00, 0x50, 0xC2, 0x12, 0x34, 0x56};
    EXPECT_EQ(ModbusTcpWriteRegisters(Client, DeviceUnit, FnWriteMac, 22, 6, mac, 10), 1);
    EXPECT_EQ(Sim.Registers(DeviceUnit, 22, 6), mac);
    EXPECT_EQ(ModbusTcpWriteRegister(Client, DeviceUnit, FnWriteOne, 32, 0x5AA5, 10), 1);
    EXPECT_EQ(Sim.Register(DeviceUnit, 32), 0x5AA5);
    EXPECT_EQ(ModbusTcpWriteRegister(Client, NetworkUnit, FnKeepAlive, 29, 0xFFFF, 10), 1);
    EXPECT_EQ(Sim.Register(NetworkUnit, 29), 0xFFFF);

    // Request index 2 (the FnWriteMac write) is sent but its raw bytes are not compared here.
    const auto requests = Sim.Requests();
    ASSERT_EQ(requests.size(), 5u);
    // Worked frame: identifier 0x12 0x34, protocol 0 0, length 6 (unit, function and four bytes),
    // unit 20, function 107, start register 0 7, count 0 12, each word high byte first.
    EXPECT_EQ(requests[0].Raw, (Bytes{0x12, 0x34, 0, 0, 0, 6, 20, 107, 0, 7, 0, 12}));
    // Length 15 = unit 1 + function 1 + register 2 + count 2 + byte count 1 + data 8, and the byte
    // count 8 is 2 × 4 registers.
    EXPECT_EQ(requests[1].Raw,
              (Bytes{0x12, 0x35, 0, 0, 0, 15, 20, 109, 0, 19, 0, 4, 8, 0, 10, 0, 0, 0, 0, 0, 5}));
    // A single write: length 6, function 103, register 32, and the value 0x5AA5 sent high byte
    // first.
    EXPECT_EQ(requests[3].Raw, (Bytes{0x12, 0x37, 0, 0, 0, 6, 19, 103, 0, 32, 0x5A, 0xA5}));
    EXPECT_EQ(requests[4].TransactionId, 0x1238);
    EXPECT_EQ(ModbusTcpTransactionId, 0x1239);
}

// Each request of the frame table through its routine, as the unit receives it, the counter set
// to the row's transaction identifier.
TEST_F(ModbusTcp, FrameTableOnTheWire) {
    Start();
    using Kind = ModbusFrameRow::Kind;
    std::size_t sent = 0;
    for (const ModbusFrameRow& row : ModbusFrameRows()) {
        // The counter is set per row, so the frame sent carries the identifier the row's expected
        // bytes were written with.
        ModbusTcpTransactionId = row.TransactionId;
        // For a read row, Word serves as the register count, so the buffer is exactly as long as
        // the read asks.
        std::vector<std::uint16_t> values(row.Word);
        const auto count = static_cast<std::uint16_t>(row.Values.size());
        // WriteOne sends Word as the value, Read uses Word as the count, and any other row writes
        // Values with the count taken from its size.
        const std::int32_t r =
            row.Request == Kind::WriteOne
                ? ModbusTcpWriteRegister(Client, row.Unit, row.Func, row.Reg, row.Word, 10)
            : row.Request == Kind::Read
                ? ModbusTcpReadRegisters(Client, row.Unit, row.Func, row.Reg, row.Word, 10, values)
                : ModbusTcpWriteRegisters(Client, row.Unit, row.Func, row.Reg, count, row.Values,
                                          10);
        // A reply or the unit's refusal: either way the unit took the request as one.
        EXPECT_TRUE(r == 1 || r == 2) << row.What << ": " << r;
        // Waiting until the unit has logged this row's frame makes back() this row's request and
        // not a slower earlier one; sent counts the rows so far.
        ASSERT_TRUE(Sim.WaitForRequests(++sent, 1000)) << row.What;
        EXPECT_EQ(Sim.Requests().back().Raw, Hex(row.Tcp)) << row.What;
    }
}

// Writes the most registers one request allows, then reads the most one request allows over the
// same range.
TEST_F(ModbusTcp, LargestRequestsWithinTheLimits) {
    Start();
    std::vector<std::uint16_t> names(ModbusTcpMaxWriteCount);
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = static_cast<std::uint16_t>(0x4100 + i);
    EXPECT_EQ(ModbusTcpWriteRegisters(Client, NameUnit, FnWriteMany, 100, ModbusTcpMaxWriteCount,
                                      names, 10),
              1);
    std::vector<std::uint16_t> values(ModbusTcpMaxReadCount, Sentinel);
    EXPECT_EQ(Read(NameUnit, 100, ModbusTcpMaxReadCount, values), 1);
    EXPECT_TRUE(std::equal(names.begin(), names.end(), values.begin()));
    // Index 121 lies past the 121 written registers (the frame test below works out 2 × 121 + 7 =
    // 249). So the read limit is above the write limit, and registers that were never written read
    // back as 0.
    EXPECT_EQ(values[121], 0);
    EXPECT_EQ(values[122], 0);
}

TEST_F(ModbusTcp, ExceptionReplyGivesTwoAndLeavesValuesUnchanged) {
    Start();
    Sim.SetRegisters(RuntimeUnit, 0, {1, 2, 3, 4});
    std::vector<std::uint16_t> values(4, Sentinel);
    // The next reply becomes an exception reply with code 4.
    Sim.AddFault({.Kind = FaultKind::Exception, .ExceptionCode = 4});
    EXPECT_EQ(Read(RuntimeUnit, 0, 4, values), 2);
    EXPECT_EQ(values, std::vector<std::uint16_t>(4, Sentinel));
    // The unit's own refusals: a register outside the table, a function it does not take.
    std::vector<std::uint16_t> many(10, Sentinel);
    EXPECT_EQ(Read(BacnetObjectUnit, 10, 10, many), 2);
    EXPECT_EQ(many, std::vector<std::uint16_t>(10, Sentinel));
    EXPECT_EQ(ModbusTcpWriteRegister(Client, NetworkUnit, FnWriteOne, 7, 1, 10), 2);
    // A count of 1 against the four-entry buffer is within bounds; the refusal comes from the
    // unit, and the buffer is not touched.
    EXPECT_EQ(ModbusTcpWriteRegisters(Client, DeviceUnit, FnWriteMany, 20, 1, values, 10), 2);
    EXPECT_EQ(values, std::vector<std::uint16_t>(4, Sentinel));

    // Its length field is not examined.
    for (std::uint8_t length : {0, 1, 2, 3, 6, 11, 255}) {
        // Cuts the read reply to nine bytes (header, function, code), sets the high bit of the
        // function byte that marks an exception, and writes code 2. Even a length byte of 0 or 255
        // still gives 2.
        EditReply([length](Bytes& F) { // the read reply made an exception reply
            F.resize(9);
            F[5] = length;
            F[7] |= 0x80;
            F[8] = 2;
        });
        EXPECT_EQ(Read(RuntimeUnit, 0, 4, values), 2) << int(length);
        EXPECT_EQ(values, std::vector<std::uint16_t>(4, Sentinel));
    }
}

TEST_F(ModbusTcp, NoReplyTimesOutWithZero) {
    Start();
    // All three transactions of this test go unanswered.
    Sim.AddFault({.Kind = FaultKind::NoReply, .Times = 0});
    std::vector<std::uint16_t> values(2, Sentinel);
    const auto start = Clock::now();
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values, 1), 0);
    // One tick still waits close to 100 ms before giving up.
    EXPECT_GE(MsSince(start), 90);
    EXPECT_EQ(values, std::vector<std::uint16_t>(2, Sentinel));
    EXPECT_EQ(ModbusTcpWriteRegister(Client, DeviceUnit, FnWriteOne, 29, 1, 1), 0);
    EXPECT_EQ(ModbusTcpWriteRegisters(Client, NetworkUnit, FnWriteMany, 19, 2, values, 1), 0);
    // Every request reached the unit; only the replies were withheld.
    EXPECT_EQ(Sim.Requests().size(), 3u);
}

// The counter advances on every outcome, including a refusal before sending, and wraps from 65535
// to 0.
TEST_F(ModbusTcp, CounterAdvancesOnEveryOutcomeAndWraps) {
    Start();
    std::vector<std::uint16_t> values(2);
    // Trace: reply 65532→65533, exception 65533→65534, time-out 65534→65535, mismatched reply
    // 65535→0, refused read 0→1 (never sent), write 1→2. So the log holds every identifier except
    // 0.
    ModbusTcpTransactionId = 65532;
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values), 1); // reply
    Sim.AddFault({.Kind = FaultKind::Exception});
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values), 2); // exception reply
    Sim.AddFault({.Kind = FaultKind::NoReply});
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values, 1), 0); // time-out
    EXPECT_EQ(ModbusTcpTransactionId, 65535);
    // Flipping the low bit of the echoed identifier is enough for the reply to be rejected.
    EditReply([](Bytes& F) { F[1] ^= 1; });
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values), -1); // another identifier
    EXPECT_EQ(ModbusTcpTransactionId, 0);
    // 300 registers exceed the read limit: nothing is sent, yet the counter still moves on.
    EXPECT_EQ(Read(DeviceUnit, 20, 300, values), -1); // refused without sending
    EXPECT_EQ(ModbusTcpWriteRegister(Client, DeviceUnit, FnWriteOne, 32, 0, 10), 1);
    EXPECT_EQ(ModbusTcpTransactionId, 2);

    std::vector<std::uint16_t> ids;
    for (const auto& r : Sim.Requests())
        ids.push_back(r.TransactionId);
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{65532, 65533, 65534, 65535, 1}));
}

TEST_F(ModbusTcp, LateReplyFailsTheNextTransaction) {
    Start();
    Sim.SetRegisters(DeviceUnit, 20, {5102, 130});
    // Late by far more than the 100 ms waited, so that a slow machine still sees it late.
    Sim.AddFault({.Kind = FaultKind::LateReply, .DelayMs = 1000});
    std::vector<std::uint16_t> values(2, Sentinel);
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values, 1), 0);
    // The late reply arrives in the next transaction and carries the earlier identifier. Nothing
    // is discarded, so each later transaction receives the reply of the one before it.
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values, 30), -1);
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values, 30), -1);
    EXPECT_EQ(values, std::vector<std::uint16_t>(2, Sentinel));
    // A new connection starts clean.
    ASSERT_TRUE(Client.Open());
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values, 30), 1);
    EXPECT_EQ(values, (std::vector<std::uint16_t>{5102, 130}));
}

// The receive takes the exact length its request expects and leaves any extra bytes on the socket.
TEST_F(ModbusTcp, ReceiveTakesOneReplyAndLeavesTheRest) {
    Start();
    Sim.SetRegisters(RuntimeUnit, 0, {7, 8, 9});
    const Bytes junk(20, 0xAA);
    std::vector<std::uint16_t> values(3, Sentinel);
    // A write takes 12 bytes, a read 2 x Count + 9; what follows stays for the next transaction.
    Sim.AddFault({.Kind = FaultKind::TrailingBytes, .Bytes = junk});
    EXPECT_EQ(ModbusTcpWriteRegister(Client, DeviceUnit, FnWriteOne, 32, 0, 10), 1);
    // This read takes 2 × 3 + 9 = 15 bytes, all of them 0xAA from the junk, so the transaction
    // identifier cannot match.
    EXPECT_EQ(Read(RuntimeUnit, 0, 3, values), -1);
    EXPECT_EQ(values, std::vector<std::uint16_t>(3, Sentinel));

    // Leave the rest behind, once the unit has taken that read (so the next fault is not its).
    ASSERT_TRUE(Sim.WaitForRequests(2, 2000));
    ASSERT_TRUE(Client.Open());

    // Now the junk follows the read reply. The read takes exactly its 15 bytes and succeeds, and
    // the write that comes next receives 12 junk bytes and fails.
    Sim.AddFault({.Kind = FaultKind::TrailingBytes, .Bytes = junk});
    EXPECT_EQ(Read(RuntimeUnit, 0, 3, values), 1);
    EXPECT_EQ(values, (std::vector<std::uint16_t>{7, 8, 9}));
    EXPECT_EQ(ModbusTcpWriteRegister(Client, DeviceUnit, FnWriteOne, 32, 0, 10), -1);
}

TEST_F(ModbusTcp, PeerThatClosesGivesZeroAtOnce) {
    Start();
    // The unit drops the connection on the next request.
    Sim.AddFault({.Kind = FaultKind::CloseConnection});
    std::vector<std::uint16_t> values(2, Sentinel);
    ModbusTcpTransactionId = 10;
    auto start = Clock::now();
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values, 50), 0);
    // A closed peer ends the wait at once, well before the 50 ticks would run out.
    EXPECT_LT(MsSince(start), 2500);
    start = Clock::now();
    EXPECT_EQ(ModbusTcpWriteRegister(Client, DeviceUnit, FnWriteOne, 32, 0, 50), 0);
    EXPECT_LT(MsSince(start), 2500);
    // Both failed transactions still advanced the counter, from 10 to 12.
    EXPECT_EQ(ModbusTcpTransactionId, 12);
    EXPECT_EQ(values, std::vector<std::uint16_t>(2, Sentinel));
}

TEST_F(ModbusTcp, ReplyHeaderThatDoesNotMatchGivesMinusOne) {
    Start();
    Sim.SetRegisters(RuntimeUnit, 0, {1, 2});
    struct Case {
        const char* What;
        std::function<void(Bytes&)> Edit;
    };
    // A good reply to a two-register read has length 7 (unit, function, byte count and four data
    // bytes), so 6, 8 and a nonzero high byte are all rejected. A reply cut to seven bytes lacks
    // the function byte.
    const Case cases[] = {
        {"transaction identifier", [](Bytes& F) { F[0] ^= 0x80; }},
        {"protocol identifier", [](Bytes& F) { F[3] = 1; }},
        {"unit", [](Bytes& F) { F[6] = 22; }},
        {"function", [](Bytes& F) { F[7] = 108; }},
        {"length field short", [](Bytes& F) { F[5] = 6; }},
        {"length field long", [](Bytes& F) { F[5] = 8; }},
        {"length field high byte", [](Bytes& F) { F[4] = 1; }},
        {"fewer than 8 bytes", [](Bytes& F) { F.resize(7); }},
    };
    for (const auto& c : cases) {
        EditReply(c.Edit);
        std::vector<std::uint16_t> values(2, Sentinel);
        EXPECT_EQ(Read(RuntimeUnit, 0, 2, values), -1) << c.What;
        EXPECT_EQ(values, std::vector<std::uint16_t>(2, Sentinel)) << c.What;
    }
    // A write reply is tested on its header and function, and on the length 6.
    const Case writeCases[] = {
        {"length 5", [](Bytes& F) { F[5] = 5; }},
        {"length 7", [](Bytes& F) { F[5] = 7; }},
        {"function", [](Bytes& F) { F[7] = 107; }},
    };
    for (const auto& c : writeCases) {
        EditReply(c.Edit);
        EXPECT_EQ(ModbusTcpWriteRegister(Client, DeviceUnit, FnWriteOne, 32, 0, 10), -1) << c.What;
    }
    // The echoed register and value are not examined.
    EditReply([](Bytes& F) { F[9] ^= 0xFF, F[11] ^= 0xFF; });
    EXPECT_EQ(ModbusTcpWriteRegister(Client, DeviceUnit, FnWriteOne, 32, 0, 10), 1);
}

// The reply's byte count, halved and rounded down and then capped at Count, sets how many values
// are stored.
TEST_F(ModbusTcp, ByteCountDecidesHowManyValuesAreStored) {
    Start();
    Sim.SetRegisters(RuntimeUnit, 0, {1, 2, 3});
    // 0 or 1: nothing stored, and still a reply.
    for (std::uint8_t count : {0, 1}) {
        // A count of 0 or 1 gives no whole word: the call still returns 1, but nothing is stored.
        EditReply([count](Bytes& F) { F[8] = count; });
        std::vector<std::uint16_t> values(3, Sentinel);
        EXPECT_EQ(Read(RuntimeUnit, 0, 3, values), 1);
        EXPECT_EQ(values, std::vector<std::uint16_t>(3, Sentinel)) << int(count);
    }
    // 3: one value.
    EditReply([](Bytes& F) { F[8] = 3; });
    std::vector<std::uint16_t> values(4, Sentinel);
    EXPECT_EQ(Read(RuntimeUnit, 0, 3, values), 1);
    EXPECT_EQ(values, (std::vector<std::uint16_t>{1, Sentinel, Sentinel, Sentinel}));
    // More than Count announced: Count values, nothing beyond.
    for (std::uint8_t count : {8, 255}) {
        EditReply([count](Bytes& F) { F[8] = count; });
        std::vector<std::uint16_t> more(4, Sentinel);
        EXPECT_EQ(Read(RuntimeUnit, 0, 3, more), 1);
        EXPECT_EQ(more, (std::vector<std::uint16_t>{1, 2, 3, Sentinel})) << int(count);
    }
}

TEST_F(ModbusTcp, ReplyThatArrivesInPiecesIsAFailure) {
    Start();
    Sim.SetRegisters(RuntimeUnit, 0, {1, 2, 3, 4});
    // Header, function and byte count first; the data a second later.
    Sim.AddFault({.Kind = FaultKind::SplitReply, .ChunkSize = 9, .DelayMs = 1000});
    std::vector<std::uint16_t> values(4, Sentinel);
    // The read does not wait for the rest of the reply; it fails on what arrived first.
    EXPECT_EQ(Read(RuntimeUnit, 0, 4, values), -1);
    EXPECT_EQ(values, std::vector<std::uint16_t>(4, Sentinel));
}

TEST_F(ModbusTcp, RequestsBeyondTheLimitsAreRefusedWithoutSending) {
    Start();
    // Each of the four refusals below advances the counter, from 100 to 104.
    ModbusTcpTransactionId = 100;
    std::vector<std::uint16_t> values(200, Sentinel);
    EXPECT_EQ(Read(NameUnit, 0, ModbusTcpMaxReadCount + 1, values), -1);
    EXPECT_EQ(ModbusTcpWriteRegisters(Client, NameUnit, FnWriteMany, 0, ModbusTcpMaxWriteCount + 1,
                                      values, 10),
              -1);
    std::vector<std::uint16_t> shortValues(3, Sentinel);
    // A buffer shorter than Count is refused for reads and writes alike, and it stays untouched.
    EXPECT_EQ(Read(NameUnit, 0, 4, shortValues), -1);
    EXPECT_EQ(ModbusTcpWriteRegisters(Client, NameUnit, FnWriteMany, 0, 4, shortValues, 10), -1);
    EXPECT_EQ(shortValues, std::vector<std::uint16_t>(3, Sentinel));
    EXPECT_EQ(ModbusTcpTransactionId, 104);

    // Nothing was sent: the next transaction gets its own reply.
    EXPECT_EQ(Read(NameUnit, 0, 4, values), 1);
    ASSERT_EQ(Sim.Requests().size(), 1u);
    EXPECT_EQ(Sim.Requests()[0].TransactionId, 104);
}

TEST_F(ModbusTcp, UnconnectedClientGivesZero) {
    // Never opened: both calls give 0, and the counter still advances from 7 to 9.
    TTcpClient idle;
    std::vector<std::uint16_t> values(2, Sentinel);
    ModbusTcpTransactionId = 7;
    EXPECT_EQ(ModbusTcpReadRegisters(idle, DeviceUnit, FnRead, 20, 2, 1, values), 0);
    EXPECT_EQ(ModbusTcpWriteRegister(idle, DeviceUnit, FnWriteOne, 32, 0, 1), 0);
    EXPECT_EQ(ModbusTcpTransactionId, 9);
    EXPECT_EQ(values, std::vector<std::uint16_t>(2, Sentinel));
}

TEST(ModbusTcpFrame, LengthOfTheLargestWrite) {
    std::uint8_t frame[256];
    std::vector<std::uint16_t> values(ModbusTcpMaxWriteCount, 0xBEEF);
    const auto len =
        ModbusTcpWriteRegistersFrame(frame, 3, 26, 109, 0, ModbusTcpMaxWriteCount, values.data());
    // 255 bytes = 6 bytes up to and including the length field + 249 that follow it.
    EXPECT_EQ(len, 255);
    // 2 x 121 + 7 = 249 bytes follow the length field; its high byte stays 0.
    EXPECT_EQ(frame[4], 0);
    EXPECT_EQ(frame[5], 249);
    // The byte count at offset 12 is 2 × 121 = 242.
    EXPECT_EQ(frame[12], 242);
    // The last value occupies offsets 253 and 254, high byte first.
    EXPECT_EQ(frame[253], 0xBE);
    EXPECT_EQ(frame[254], 0xEF);
}

} // namespace
