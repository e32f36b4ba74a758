// The receive thread on its own: a pty as the port, a hidden window of the test's as receiver.
#include "link/VntrComms.h"
#include "platform/Events.h"
#include "platform/SerialDevice.h"
#include "support/PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The pty's slave end serves as the serial port at 115200, and the test writes the port's input
// through the master end. The hidden window records each block the thread posts.
class RxThreadTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Pty.Ok());
        ASSERT_EQ(SerialDevice::Open(Pty.SlavePath(), Port), SerialDevice::OpenResult::Opened);
        ASSERT_TRUE(Port->SetState(TCommState{115200, 8, 0, 0}));
        Stop = ManualResetEvent::Create();
        // Each WM_COMMS_DATA carries a new[] block in LParam and its length in WParam. The byte
        // just past the data is expected to be 0, and the handler takes ownership of the block and
        // frees it.
        Window = AllocateHWnd([this](TMessage& m) {
            ASSERT_EQ(m.Msg, WM_COMMS_DATA);
            auto* block = reinterpret_cast<std::uint8_t*>(m.LParam);
            Chunks.emplace_back(block, block + m.WParam);
            Terminated.push_back(block[m.WParam] == 0);
            delete[] block;
        });
    }
    // Stop is set and the thread joined before the window is freed, so no post can arrive at a
    // destroyed window.
    void TearDown() override {
        if (Thread) {
            Stop->Set();
            Thread->wait();
        }
        DeallocateHWnd(Window);
    }
    void Start() {
        Thread = std::make_unique<TRxThread>(Window, Port.get(), Stop.get());
        Thread->start();
    }
    Bytes Received() const {
        Bytes all;
        for (const Bytes& c : Chunks)
            all.insert(all.end(), c.begin(), c.end());
        return all;
    }
    // The window's handler runs only when Qt events are pumped, so the test spins here until done
    // or the timeout.
    void ProcessUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents();
    }

    PtyPair Pty;
    std::unique_ptr<SerialDevice> Port;
    std::unique_ptr<ManualResetEvent> Stop;
    HWND Window = 0;
    std::unique_ptr<TRxThread> Thread;
    std::vector<Bytes> Chunks;
    std::vector<bool> Terminated;
};

// Twenty writes of growing size, with zero bytes mixed into the data, show that a block's length
// comes from WParam and not from a terminator. The sleeps let the writes arrive as separate
// chunks.
TEST_F(RxThreadTest, EveryChunkInOrderAsATerminatedBlock) {
    Start();
    Bytes sent;
    for (int round = 0; round < 20; ++round) {
        Bytes part(1 + round * 37);
        for (std::size_t i = 0; i < part.size(); ++i)
            part[i] = static_cast<std::uint8_t>((round * 31 + i) % 7 == 0 ? 0 : i + round);
        Pty.Write(part);
        sent.insert(sent.end(), part.begin(), part.end());
        std::this_thread::sleep_for(2ms);
    }
    ProcessUntil([&] { return Received().size() >= sent.size(); });
    EXPECT_EQ(Received(), sent);
    for (bool t : Terminated)
        EXPECT_TRUE(t);
    for (const Bytes& c : Chunks)
        EXPECT_FALSE(c.empty());
}

// No chunk may exceed the read buffer, however the burst is split.
TEST_F(RxThreadTest, ABurstOfTheReadBufferSize) {
    Bytes burst(TRxThread::ReadBufferSize);
    for (std::size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<std::uint8_t>(i % 251);
    Start();
    std::thread writer([&] { Pty.Write(burst); });
    ProcessUntil([&] { return Received().size() >= burst.size(); });
    writer.join();
    EXPECT_EQ(Received(), burst);
    for (const Bytes& c : Chunks)
        EXPECT_LE(c.size(), std::size_t(TRxThread::ReadBufferSize));
}

// Bytes written after the stop must never be posted.
TEST_F(RxThreadTest, StopWhileWaitingEndsWithoutAnotherPost) {
    Start();
    Pty.Write({1, 2, 3});
    ProcessUntil([&] { return Received().size() == 3; });
    Stop->Set();
    EXPECT_TRUE(Thread->wait(QDeadlineTimer(3000)));
    Pty.Write({4, 5});
    std::this_thread::sleep_for(50ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(Received(), (Bytes{1, 2, 3}));
}

// Stop is already set when the thread starts: it ends without posting, and the bytes already
// waiting are discarded, so Read finds nothing.
TEST_F(RxThreadTest, StopBeforeStartEndsWithoutReadingAndPurges) {
    Pty.Write({7, 8, 9});
    std::this_thread::sleep_for(30ms);
    Stop->Set();
    Start();
    EXPECT_TRUE(Thread->wait(QDeadlineTimer(3000)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Chunks.empty());
    std::uint8_t buf[8];
    EXPECT_EQ(Port->Read(buf, sizeof buf), 0); // the unread bytes were discarded
}

// The window is freed before the thread starts, so the first post is refused, and reception then
// ends.
TEST_F(RxThreadTest, ARefusedPostFreesTheBlockAndEndsTheThread) {
    HWND gone = AllocateHWnd([](TMessage&) {});
    DeallocateHWnd(gone);
    Thread = std::make_unique<TRxThread>(gone, Port.get(), Stop.get());
    Thread->start();
    Pty.Write({1, 2, 3});
    EXPECT_TRUE(Thread->wait(QDeadlineTimer(3000)));
    // Reception has stopped; the block of the refused post did not leak (the sanitizer build
    // reports it if it did).
    Pty.Write({4});
    std::this_thread::sleep_for(30ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Chunks.empty());
}

// Closing the master end makes the port fail, which ends the thread.
TEST_F(RxThreadTest, AVanishedDeviceEndsTheThread) {
    Start();
    Pty.CloseMaster();
    EXPECT_TRUE(Thread->wait(QDeadlineTimer(3000)));
}

} // namespace
