// The Modbus RTU routines that only Zelcfg's link carries: the read and the write of several
// registers, on a pty with the simulated Zelmo.
#include "ModbusRtuFixture.h"

namespace {

using namespace modbus_rtu_test;

TEST_F(ModbusRtu, ReadsAndWritesOfEachShape) {
    Sim.SetRegisters(NetworkUnit, 7, {192, 168, 1, 10, 192, 168, 1, 1, 255, 255, 255, 0});
    Values values(12, Sentinel);
    // Values start as Sentinel, so any entry the read leaves alone shows up in the comparison.
    EXPECT_EQ(Read(NetworkUnit, 7, 12, values), 1);
    EXPECT_EQ(values, (Values{192, 168, 1, 10, 192, 168, 1, 1, 255, 255, 255, 0}));

    const Values g50{10, 0, 0, 5};
    EXPECT_EQ(ModbusRtuWriteRegisters(Comms, NetworkUnit, FnWriteMany, 19, 4, g50, Ticks), 1);
    EXPECT_EQ(Sim.Registers(NetworkUnit, 19, 4), g50);
    const Values mac{0x00, 0x50, 0xC2, 0x12, 0x34, 0x56};
    EXPECT_EQ(ModbusRtuWriteRegisters(Comms, DeviceUnit, FnWriteMac, 22, 6, mac, Ticks), 1);
    EXPECT_EQ(Sim.Registers(DeviceUnit, 22, 6), mac);
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, DeviceUnit, FnWriteOne, 32, 0x5AA5, Ticks), 1);
    EXPECT_EQ(Sim.Register(DeviceUnit, 32), 0x5AA5);
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, NetworkUnit, FnKeepAlive, 29, 0xFFFF, Ticks), 1);
    EXPECT_EQ(Sim.Register(NetworkUnit, 29), 0xFFFF);

    const auto requests = Sim.Requests();
    ASSERT_EQ(requests.size(), 5u);
    // The request is unit 0x14, function 0x6B, start register 7, count 12, and the two CRC bytes.
    EXPECT_EQ(requests[0].Raw, (Bytes{0x14, 0x6B, 0x00, 0x07, 0x00, 0x0C, 0x97, 0x02}));
    // After the unit, function, start 19 and count 4 comes the byte count 8, then each value high
    // byte first; AppendCrc adds the CRC.
    Bytes g50Frame{0x14, 0x6D, 0, 19, 0, 4, 8, 0, 10, 0, 0, 0, 0, 0, 5};
    AppendCrc(g50Frame);
    EXPECT_EQ(requests[1].Raw, g50Frame);
    Bytes lockFrame{0x13, 0x67, 0, 32, 0x5A, 0xA5};
    AppendCrc(lockFrame);
    EXPECT_EQ(requests[3].Raw, lockFrame);
    // Requests 2 and 4 are not compared byte by byte, but every request must have reached the unit
    // with a valid CRC.
    for (const auto& r : requests)
        EXPECT_TRUE(r.CrcOk);
}

TEST_F(ModbusRtu, LargestRequestsWithinTheLimits) {
    Values names(ModbusRtuMaxWriteCount);
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = static_cast<std::uint16_t>(0x4100 + i);
    // ModbusRtuMaxWriteCount registers from 980 (20 here, as the check of 20 registers shows) are
    // accepted and stored.
    EXPECT_EQ(ModbusRtuWriteRegisters(Comms, NameUnit, FnWriteMany, 980, ModbusRtuMaxWriteCount,
                                      names, Ticks),
              1);
    EXPECT_EQ(Sim.Registers(NameUnit, 980, 20), names);
    // 97 registers: a 199-byte reply, all that a 200-byte receive buffer keeps.
    Sim.SetRegister(NameUnit, 96, 0x1234);
    Values values(ModbusRtuMaxReadCount, Sentinel);
    EXPECT_EQ(Read(NameUnit, 0, ModbusRtuMaxReadCount, values), 1);
    // Register 0 was never set, so it reads 0. Index 96, the last of the 97, carries the value set
    // above.
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[96], 0x1234);
}

TEST_F(ModbusRtu, ExceptionReplyGivesTwoAndLeavesValuesUnchanged) {
    Sim.SetRegisters(RuntimeUnit, 0, {1, 2, 3, 4});
    Values values(4, Sentinel);
    // With exception code 4 the read gives 2, not -1, and stores nothing.
    Sim.AddFault({.Kind = FaultKind::Exception, .ExceptionCode = 4});
    EXPECT_EQ(Read(RuntimeUnit, 0, 4, values), 2);
    EXPECT_EQ(values, Values(4, Sentinel));
    // The unit's own refusals: a register outside the table, a function it does not take.
    Values many(10, Sentinel);
    EXPECT_EQ(Read(BacnetObjectUnit, 10, 10, many), 2);
    EXPECT_EQ(many, Values(10, Sentinel));
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, NetworkUnit, FnWriteOne, 7, 1, Ticks), 2);
    EXPECT_EQ(ModbusRtuWriteRegisters(Comms, DeviceUnit, FnWriteMany, 20, 1, values, Ticks), 2);
}

TEST_F(ModbusRtu, NoReplyTimesOutWithZero) {
    // All three requests below go unanswered: three requests are recorded and each result is 0.
    Sim.AddFault({.Kind = FaultKind::NoReply, .Times = 0});
    Values values(2, Sentinel);
    const auto start = Clock::now();
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values, 1), 0);
    EXPECT_GE(MsSince(start), 150); // the tick after the send does not count
    EXPECT_EQ(values, Values(2, Sentinel));
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, DeviceUnit, FnWriteOne, 29, 1, 1), 0);
    EXPECT_EQ(ModbusRtuWriteRegisters(Comms, NetworkUnit, FnWriteMany, 19, 2, values, 1), 0);
    EXPECT_EQ(Sim.Requests().size(), 3u);
}

TEST_F(ModbusRtu, ReplyFailingTheCrcIsAFailure) {
    Sim.SetRegisters(DeviceUnit, 20, {5102, 130});
    // The fault spoils only the next reply: the retried read gets the values.
    Sim.AddFault({.Kind = FaultKind::WrongCrc});
    Values values(2, Sentinel);
    // A CRC failure gives -1, unlike 0 for a time-out and 2 for an exception.
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values), -1);
    EXPECT_EQ(values, Values(2, Sentinel));
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values), 1);
    EXPECT_EQ(values, (Values{5102, 130}));
}

TEST_F(ModbusRtu, BytesAfterTheCrcMakeTheReadFail) {
    Sim.SetRegisters(DeviceUnit, 20, {5102, 130});
    // Sent with the reply, so they come in the chunk that completes it. (Zero bytes would not
    // do: a frame followed by 00 or 00 00 passes the CRC test, with the right values.)
    for (const Bytes& extra : {Bytes{0x01}, Bytes{0x11, 0x22}, Bytes{0xFF, 0xFF, 0xFF}}) {
        Sim.AddFault({.Kind = FaultKind::TrailingBytes, .Bytes = extra});
        Values values(2, Sentinel);
        EXPECT_EQ(Read(DeviceUnit, 20, 2, values), -1) << extra.size();
        EXPECT_EQ(values, Values(2, Sentinel));
    }
}

TEST_F(ModbusRtu, BytesBetweenAddressAndFunctionMeetTheConditionButFailTheCrc) {
    Sim.SetRegisters(DeviceUnit, 20, {5102, 130});
    // Two bytes go in after the address byte. The reply is still recognised, so the read ends
    // quickly, but the CRC no longer matches and nothing is stored.
    EditReply([](Bytes& F) { F.insert(F.begin() + 1, {0x55, 0xAA}); });
    Values values(2, Sentinel);
    const auto start = Clock::now();
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values, 50), -1);
    EXPECT_LT(MsSince(start), 2500); // recognised, not timed out
    EXPECT_EQ(values, Values(2, Sentinel));
}

TEST_F(ModbusRtu, StrayBytesBeforeTheReplyAndSplitRepliesAreRecognised) {
    Sim.SetRegisters(DeviceUnit, 20, {5102, 130});
    Values values(2, Sentinel);
    // These stray bytes arrive before the reply and are passed over.
    Sim.AddFault({.Kind = FaultKind::StrayBytes, .Bytes = {0x00, 0xFF, 0x6B}});
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values), 1);
    EXPECT_EQ(values, (Values{5102, 130}));

    values.assign(2, Sentinel);
    // The reply comes in two-byte chunks 20 ms apart. The read gathers them until the reply is
    // complete.
    Sim.AddFault({.Kind = FaultKind::SplitReply, .ChunkSize = 2, .DelayMs = 20});
    EXPECT_EQ(Read(DeviceUnit, 20, 2, values), 1);
    EXPECT_EQ(values, (Values{5102, 130}));
}

TEST_F(ModbusRtu, ByteCountDecidesHowManyValuesAreStored) {
    Sim.SetRegisters(RuntimeUnit, 0, {1, 2, 3});
    // Overwrites the byte count in F[2], drops the old CRC and appends a new one, so the reply
    // passes the CRC test.
    auto withByteCount = [](std::uint8_t Count) {
        return [Count](Bytes& F) {
            F[2] = Count;
            F.resize(F.size() - 2);
            AppendCrc(F);
        };
    };
    // A count of 0 or 1 covers no whole register, so nothing is stored, yet the read still gives
    // 1.
    for (std::uint8_t count : {0, 1}) {
        EditReply(withByteCount(count));
        Values values(3, Sentinel);
        EXPECT_EQ(Read(RuntimeUnit, 0, 3, values), 1) << int(count);
        EXPECT_EQ(values, Values(3, Sentinel)) << int(count);
    }
    // A count of 3 covers one whole register (3 div 2 = 1), so only values[0] is set.
    EditReply(withByteCount(3));
    Values one(4, Sentinel);
    EXPECT_EQ(Read(RuntimeUnit, 0, 3, one), 1);
    EXPECT_EQ(one, (Values{1, Sentinel, Sentinel, Sentinel}));
    // Counts of 8 and 255 exceed the three registers asked for. Only three values are stored, and
    // values[3] keeps Sentinel.
    for (std::uint8_t count : {8, 255}) {
        EditReply(withByteCount(count));
        Values more(4, Sentinel);
        EXPECT_EQ(Read(RuntimeUnit, 0, 3, more), 1) << int(count);
        EXPECT_EQ(more, (Values{1, 2, 3, Sentinel})) << int(count);
    }
}

TEST_F(ModbusRtu, WriteRepliesAreNotExamined) {
    // Only the condition counts: another echo and a spoiled CRC still give 1.
    EditReply([](Bytes& F) { F[3] ^= 0xFF, F[7] ^= 0xFF; });
    EXPECT_EQ(ModbusRtuWriteRegister(Comms, DeviceUnit, FnWriteOne, 32, 0, Ticks), 1);
    Sim.AddFault({.Kind = FaultKind::WrongCrc});
    const Values v{1, 2};
    EXPECT_EQ(ModbusRtuWriteRegisters(Comms, NetworkUnit, FnWriteMany, 19, 2, v, Ticks), 1);
}

TEST_F(ModbusRtu, RequestsBeyondTheLimitsAreRefusedWithoutSending) {
    // Each request breaks a limit: one register too many, or fewer values than the count. Each
    // gives -1, and the check at the end shows nothing reached the unit.
    Values values(200, Sentinel);
    EXPECT_EQ(Read(NameUnit, 0, ModbusRtuMaxReadCount + 1, values), -1);
    EXPECT_EQ(ModbusRtuWriteRegisters(Comms, NameUnit, FnWriteMany, 0, ModbusRtuMaxWriteCount + 1,
                                      values, Ticks),
              -1);
    Values shortValues(3, Sentinel);
    EXPECT_EQ(Read(NameUnit, 0, 4, shortValues), -1);
    EXPECT_EQ(ModbusRtuWriteRegisters(Comms, NameUnit, FnWriteMany, 0, 4, shortValues, Ticks), -1);
    EXPECT_EQ(shortValues, Values(3, Sentinel));
    EXPECT_FALSE(Sim.WaitForRequests(1, 200));
}

TEST(ModbusRtuFrame, LargestWriteFitsItsBuffer) {
    // Twenty values make 7 header bytes, 40 data bytes and 2 CRC bytes, 49 in all, which fits the
    // 50-byte buffer.
    std::uint8_t frame[50];
    std::uint16_t values[ModbusRtuMaxWriteCount];
    for (int i = 0; i < ModbusRtuMaxWriteCount; ++i)
        values[i] = static_cast<std::uint16_t>(0x0101 * i);
    const auto len = ModbusRtuWriteRegistersFrame(frame, 26, 109, 990, 20, values);
    ASSERT_EQ(len, 49);
    EXPECT_EQ(frame[6], 40);
    // Value 19 is 0x0101*19 = 0x1313, at bytes 7+2*19 = 45 and 46.
    EXPECT_EQ(frame[45], 0x13);
    EXPECT_EQ(frame[46], 0x13);
    // Run over the frame together with its CRC, the CRC comes to 0.
    EXPECT_EQ(ModbusRtuCrc(frame, 0, 48), 0);
}

} // namespace
