// The serial device over a pty: open results, settings read back, writes and reads.
#include "platform/Events.h"
#include "platform/SerialDevice.h"
#include "support/PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A device opened on the slave of a fresh pty, set to Rate.
class SerialDeviceTest : public testing::Test {
protected:
    void Open(std::uint32_t Rate) {
        ASSERT_TRUE(Pty.Ok());
        ASSERT_EQ(SerialDevice::Open(Pty.SlavePath(), Dev), SerialDevice::OpenResult::Opened);
        ASSERT_TRUE(Dev->SetState(TCommState{Rate, 8, 0, 0}));
    }
    PtyPair Pty;
    std::unique_ptr<SerialDevice> Dev;
};

TEST(SerialDevice, OpenResults) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    std::unique_ptr<SerialDevice> dev;
    EXPECT_EQ(SerialDevice::Open("/nonexistent/ttyS0", dev), SerialDevice::OpenResult::Failed);
    EXPECT_EQ(SerialDevice::Open("", dev), SerialDevice::OpenResult::Failed);
    EXPECT_EQ(SerialDevice::Open("/dev/null", dev), SerialDevice::OpenResult::NotATerminal);
    EXPECT_FALSE(dev);
    EXPECT_EQ(SerialDevice::Open(pty.SlavePath(), dev), SerialDevice::OpenResult::Opened);
    EXPECT_TRUE(dev);
}

TEST_F(SerialDeviceTest, AnyBaudRateAndTheLineSettingsReadBack) {
    ASSERT_NO_FATAL_FAILURE(Open(9600));
    // 92160 is no standard rate: it needs the arbitrary-rate path.
    for (std::uint32_t rate : {9600u, 115200u, 230400u, 92160u}) {
        SCOPED_TRACE(rate);
        TCommState s;
        s.BaudRate = rate;
        ASSERT_TRUE(Dev->SetState(s));
        EXPECT_EQ(Pty.SlaveBaudRate(), rate);
        TCommState back;
        ASSERT_TRUE(Dev->GetState(back));
        EXPECT_EQ(back.BaudRate, rate);
    }
    // A pty forces 8 data bits and no parity; the stop bits and the rate stay as set.
    for (std::uint8_t stop : {2, 0, 1}) {
        TCommState s;
        s.BaudRate = 0; // keeps the rate
        s.StopBits = stop;
        ASSERT_TRUE(Dev->SetState(s));
        TCommState back;
        ASSERT_TRUE(Dev->GetState(back));
        EXPECT_EQ(back.StopBits, stop == 0 ? 0 : 2);
        EXPECT_EQ(back.BaudRate, 92160u);
    }
}

TEST_F(SerialDeviceTest, RawBytesBothWaysAndPurge) {
    ASSERT_NO_FATAL_FAILURE(Open(9600));
    Dev->SetReadIntervalTimeout(4);
    EXPECT_EQ(Dev->ReadIntervalTimeout(), 4u);

    // CR, LF, XON, XOFF, NUL and DEL pass unchanged and are not echoed.
    const std::vector<std::uint8_t> raw = {0x0D, 0x0A, 0x11, 0x13, 0x00, 0x7F, 0x03, 0x1A};
    EXPECT_EQ(Dev->Write(raw.data(), raw.size()), SerialDevice::WriteResult::Complete);
    EXPECT_EQ(Pty.Read(raw.size(), 2000ms), raw);
    EXPECT_TRUE(Pty.Write(raw));
    std::vector<std::uint8_t> got;
    QElapsedTimer t;
    t.start();
    while (got.size() < raw.size() && t.elapsed() < 2000) {
        std::uint8_t buf[64];
        long n = Dev->Read(buf, sizeof buf);
        ASSERT_GE(n, 0);
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(got, raw);
    EXPECT_TRUE(Pty.ReadAvailable(50ms).empty()); // no echo

    std::uint8_t buf[16];
    EXPECT_EQ(Dev->Read(buf, sizeof buf), 0); // nothing there: no wait
    Pty.Write({1, 2, 3});
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(Dev->Purge(SerialDevice::PurgeRxClear | SerialDevice::PurgeRxAbort));
    EXPECT_EQ(Dev->Read(buf, sizeof buf), 0);
    EXPECT_TRUE(Dev->ClearErrors());
    EXPECT_FALSE(Dev->LineErrorPending());
}

TEST_F(SerialDeviceTest, WaitForInputSeesStopFirstThenBytes) {
    ASSERT_NO_FATAL_FAILURE(Open(9600));
    auto stop = ManualResetEvent::Create();
    Pty.Write({0x55});
    EXPECT_EQ(Dev->WaitForInput(*stop), SerialDevice::WaitResult::Readable);
    stop->Set();
    EXPECT_EQ(Dev->WaitForInput(*stop), SerialDevice::WaitResult::Stop);
    std::uint8_t buf[4];
    EXPECT_EQ(Dev->Read(buf, sizeof buf), 1);
    Pty.CloseMaster();
    stop->Reset();
    EXPECT_EQ(Dev->WaitForInput(*stop), SerialDevice::WaitResult::Failed); // the device has gone
}

TEST_F(SerialDeviceTest, AWriteTheLineCannotTakeAtOnceGoesOnInTheBackground) {
    ASSERT_NO_FATAL_FAILURE(Open(115200));
    std::vector<std::uint8_t> data(65535);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    QElapsedTimer t;
    t.start();
    // Nobody reads the master yet, so the pty cannot take it all.
    EXPECT_EQ(Dev->Write(data.data(), data.size()), SerialDevice::WriteResult::Pending);
    EXPECT_EQ(Dev->Write(data.data(), 10), SerialDevice::WriteResult::Pending); // queued behind
    EXPECT_LT(t.elapsed(), 1000);
    std::vector<std::uint8_t> got;
    while (got.size() < data.size() + 10 && t.elapsed() < 10000) {
        QCoreApplication::processEvents();
        auto part = Pty.Read(data.size() + 10 - got.size(), 5ms);
        got.insert(got.end(), part.begin(), part.end());
    }
    ASSERT_EQ(got.size(), data.size() + 10);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 10, got.begin() + data.size()));
}

TEST_F(SerialDeviceTest, AWriteThatFailsInTheBackgroundIsDropped) {
    ASSERT_NO_FATAL_FAILURE(Open(115200));
    std::vector<std::uint8_t> data(65535, 0x5A);
    ASSERT_EQ(Dev->Write(data.data(), data.size()), SerialDevice::WriteResult::Pending);
    Pty.CloseMaster(); // the device goes away with the write unfinished
    // Once the event loop has seen the failure nothing is left queued, so the next write fails at
    // once instead of queueing behind bytes that can never go out.
    SerialDevice::WriteResult r = SerialDevice::WriteResult::Pending;
    QElapsedTimer t;
    t.start();
    while (r == SerialDevice::WriteResult::Pending && t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        r = Dev->Write(data.data(), 1);
    }
    EXPECT_EQ(r, SerialDevice::WriteResult::Failed);
}

} // namespace
