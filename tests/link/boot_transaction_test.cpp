// One boot-protocol transaction over a real serial component on a pty: the frame that goes out
// and what each kind of reply gives.
#include "link/VntrComms.h"
#include "support/PtyPair.h"
#include "updater/BootLoader.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <thread>

using zelflash::TBootLoader;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const char* hex) {
    const QByteArray raw = QByteArray::fromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

class BootTransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        qputenv("ZEL_COM1", QByteArray::fromStdString(pty.SlavePath()));
        comms.BaudRate = 115200;
        comms.RxBufferSize = 500;
        ASSERT_TRUE(comms.Open());
    }
    void TearDown() override {
        comms.Close();
        qunsetenv("ZEL_COM1");
    }

    // The device reads the request (expected length) and answers with the given chunks while
    // the transaction runs.
    template <class Transaction>
    auto Serve(std::size_t requestLen, const std::vector<Bytes>& chunks, Transaction transaction) {
        std::thread device([&] {
            request = pty.Read(requestLen, std::chrono::milliseconds(2000));
            for (const Bytes& c : chunks) {
                pty.Write(c);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto result = transaction();
        device.join();
        return result;
    }

    int Exchange(std::uint8_t cmd, std::uint8_t count, std::size_t requestLen,
                 const std::vector<Bytes>& chunks, std::uint8_t* reply,
                 std::uint16_t timeOut = 30) {
        return Serve(requestLen, chunks, [&] {
            return TBootLoader::BootTransaction(comms, cmd, count, 0, nullptr, timeOut, reply);
        });
    }

    PtyPair pty;
    TVntrComms comms;
    Bytes request;
};

} // namespace

TEST_F(BootTransactionTest, RepliesToTheModelRequest) {
    struct Case {
        const char* name;
        std::vector<const char*> chunks;
        int result;
        const char* reply; // Reply afterwards; it starts as AA AA
    };
    const Case cases[] = {
        {"model $1234", {"10 02 00 02 12 34 B8 10 03"}, 1, "1234"},
        {"checksum off by one", {"10 02 00 02 12 34 B9 10 03"}, -1, "AAAA"},
        {"empty frame passes, no data", {"10 02 10 03"}, 1, "0000"},
        {"one data byte: then zeros", {"10 02 00 02 12 EC 10 03"}, 1, "1200"},
        {"stuffed data byte, split reply", {"10 02 00", "02 10", "10 00 EE 10", "03"}, 1, "1000"},
        {"noise before the start", {"55 AA 10 02 00 02 12 34 B8 10 03"}, 1, "1234"},
        // A stuffed $10 before $03 is data, not the end; a DLE ETX after a stuffed $10 is.
        {"data $10 $03", {"10 02 00 02 10 10 03 EB 10 03"}, 1, "1003"},
        {"checksum $10", {"10 02 00 02 12 DC 10 10 10 03"}, 1, "12DC"},
        {"bytes after the end fail the checksum", {"10 02 00 02 12 34 B8 10 03 01"}, -1, "AAAA"},
    };
    for (const Case& c : cases) {
        std::vector<Bytes> chunks;
        for (const char* h : c.chunks)
            chunks.push_back(Hex(h));
        std::uint8_t reply[2] = {0xAA, 0xAA};
        EXPECT_EQ(Exchange(0, 2, 7, chunks, reply), c.result) << c.name;
        EXPECT_EQ(request, Hex("10 02 00 02 FE 10 03")) << c.name;
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(reply), 2).toHex().toUpper(),
                  QByteArray(c.reply))
            << c.name;
    }
}

TEST_F(BootTransactionTest, TheModelNumberEndsAtTheReplysEnd) {
    TBootLoader loader(comms);
    // The reply's checksum and ETX, then bytes that keep the sum at 0: no data, model 0.
    EXPECT_EQ(
        Serve(7, {Hex("10 02 00 02 FE 10 03 FD 00")}, [&] { return loader.ReadModelNumber(); }),
        0u);
    EXPECT_EQ(Serve(7, {Hex("10 02 00 02 12 34 B8 10 03 FD 00")},
                    [&] { return loader.ReadModelNumber(); }),
              0x1234u);
}

TEST_F(BootTransactionTest, StrayDleBeforeTheReplyEndsByTimeOut) {
    std::uint8_t reply[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // Time-out of 1 tick (about 0.2 s): the reply is there, but its start is never found.
    EXPECT_EQ(Exchange(8, 4, 7, {Hex("10 10 02 08 04 13 F5 00 69 83 10 03")}, reply, 1), 0);
    EXPECT_EQ(request, Hex("10 02 08 04 F4 10 03"));
    EXPECT_EQ(reply[0], 0xAA);
}

TEST_F(BootTransactionTest, NoReplyAndClosedPort) {
    std::uint8_t reply[2] = {0xAA, 0xAA};
    EXPECT_EQ(Exchange(0, 2, 7, {}, reply, 1), 0);
    comms.Close();
    EXPECT_EQ(TBootLoader::BootTransaction(comms, 0, 2, 0, nullptr, 1, reply), -1);
    EXPECT_EQ(reply[0], 0xAA);
}
