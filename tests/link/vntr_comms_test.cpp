// TVntrComms over a pty pair, with the test playing the device on the master end. Built against
// both programs' link; ThisLinkForm tells where the updater's form differs.
#include "link/LinkForm.h"
#include "link/VntrComms.h"
#include "platform/Events.h"
#include "platform/SerialDevice.h"
#include "platform/Timer.h"
#include "support/PtyPair.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Opens the component's inner state to the tests.
class Probe : public TVntrComms {
public:
    using TVntrComms::FCommHandle;
    using TVntrComms::FMatchedItem;
    using TVntrComms::FReplyEvent;
    using TVntrComms::FRxBuffer;
    using TVntrComms::FRxHead;
    using TVntrComms::FRxThread;
    using TVntrComms::FStatus;
    using TVntrComms::FTimeoutEvent;
    using TVntrComms::FTimeoutTicks;
    using TVntrComms::FTimer;
    using TVntrComms::FWindow;
    using TVntrComms::ProcessReceived;
    using TVntrComms::TimerTick;

    // Open state is judged by FCommHandle alone; a failed Open and every Close leave it null, as
    // the tests below check.
    bool IsOpen() const { return FCommHandle != nullptr; }
    // Dereferences the handle, so it may only be called while the port is open.
    std::uint32_t ReadInterval() const { return FCommHandle->ReadIntervalTimeout(); }
    // Copies FRxBuffer from index 0 up to FRxHead, which is the bytes stored since the last Send
    // reset the head.
    Bytes Stored() const { return Bytes(FRxBuffer.get(), FRxBuffer.get() + FRxHead); }
};

// The Modbus read of 2 registers from unit 19, function 107, and its two replies.
const Bytes ReadRequest = {0x13, 0x6B, 0x00, 0x14, 0x00, 0x02, 0x81, 0x7A};
// Reply has 8 bytes after its unit byte and ExceptionReply has 4, which are the minimums 8 and 4
// that ModbusConditions gives its two items.
const Bytes Reply = {0x13, 0x6B, 0x04, 0x00, 0x0A, 0x00, 0x0B, 0xC1, 0xC2};
// The function byte is 0x6B with its high bit set, and 0x02 is the exception code.
const Bytes ExceptionReply = {0x13, 0xEB, 0x02, 0xC1, 0xC2};
const Bytes BootFrame = {0x10, 0x02, 0x08, 0x04, 0x12, 0x10, 0x10, 0x03, 0x78, 0x57, 0x10, 0x03};

// Builds item 1 for unit then function 0x6B and item 2 for unit then 0xEB. WaitReply returns these
// item numbers: 1 for a normal reply and 2 for an exception. minAfter sets item 1's minimum only;
// item 2 always needs 4.
std::unique_ptr<TRxCondition> ModbusConditions(std::uint16_t minAfter = 8) {
    // Static storage keeps the marker bytes alive after this returns, however long the set holds
    // on to them. Each array carries a 0 past its stated length.
    static const std::uint8_t unit[] = {0x13, 0}, fn[] = {0x6B, 0}, exc[] = {0xEB, 0};
    auto set = std::make_unique<TRxCondition>();
    set->Clear();
    set->Add(1, unit, false, 1, fn, false, 0, 1, minAfter);
    set->Add(1, unit, false, 1, exc, false, 0, 1, 4);
    return set;
}

// A single item whose start and end markers are two bytes each, with a minimum of 0.
std::unique_ptr<TRxCondition> BootConditions() {
    static const std::uint8_t stx[] = {0x10, 0x02, 0}, etx[] = {0x10, 0x03, 0};
    auto set = std::make_unique<TRxCondition>();
    set->Clear();
    set->Add(2, stx, true, 2, etx, true, 0, 1, 0);
    return set;
}

// Pumps the Qt event loop until done() holds or timeoutMs passes, and does not report which.
// Callers check the outcome themselves afterwards.
void ProcessUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents();
}

// The device side: answers the request with chunks, a pause between them.
class Peer {
public:
    // The thread starts during construction. It captures pty by reference, so a Peer must not
    // outlive its PtyPair.
    Peer(PtyPair& pty, std::size_t requestLen, std::vector<Bytes> chunks,
         std::chrono::milliseconds gap = 0ms)
        : FThread([&pty, requestLen, chunks = std::move(chunks), gap, this] {
              // The 3000 ms limit is passed to Read. A test that sends fewer bytes than requestLen
              // makes the peer wait for it.
              FRequest = pty.Read(requestLen, 3000ms);
              for (const Bytes& c : chunks) {
                  // The gap comes before every chunk, the first included. A 15 ms gap gives the
                  // receive thread time to hand each chunk over on its own.
                  if (gap.count() > 0) std::this_thread::sleep_for(gap);
                  pty.Write(c);
              }
          }) {}
    // Joining here keeps the thread from touching FRequest or the pty after either is gone.
    ~Peer() {
        if (FThread.joinable()) FThread.join();
    }
    // Joins first, so FRequest has its final value and is not read while the thread still writes
    // it.
    const Bytes& Request() {
        if (FThread.joinable()) FThread.join();
        return FRequest;
    }

private:
    Bytes FRequest;
    // Declared after FRequest, so FRequest is constructed before the thread that fills it starts.
    std::thread FThread;
};

class VntrCommsTest : public testing::Test {
protected:
    // Open finds COM3's device through ZEL_COM3, so pointing that variable at the pty slave makes
    // the test the device on the master end.
    void SetUp() override {
        ASSERT_TRUE(Pty.Ok());
        setenv("ZEL_COM3", Pty.SlavePath().c_str(), 1);
        Comms.CommPort = TComport::COM3;
    }
    // Unset so later tests do not inherit this fixture's pty path.
    void TearDown() override { unsetenv("ZEL_COM3"); }

    // wait is WaitReply's value: an item number, 0 on time-out, or -1 when the port was closed or
    // never open. reply is filled only when wait is 1. ms runs from just before Send to
    // WaitReply's return.
    struct Result {
        std::int32_t wait;
        Bytes reply;
        qint64 ms;
    };
    // One transaction as the Modbus and boot routines run it.
    // Makes Set the component's active set, as a transaction routine does before it sends.
    TRxCondition* Arm(std::unique_ptr<TRxCondition> Set) {
        Owned = std::move(Set);
        Active = Owned.get();
        Comms.SetConditions(Active);
        Comms.ResetConditions();
        return Active;
    }

    // Runs one request and reply: arm the set, send, block in WaitReply, fetch item 1's bytes,
    // then clear. Clearing at the end lets the next Transact start from an empty set.
    Result Transact(std::unique_ptr<TRxCondition> owned, const Bytes& request,
                    std::uint16_t timeoutTicks, std::int32_t before = 0) {
        Arm(std::move(owned));
        QElapsedTimer t;
        t.start();
        Comms.Send(request.data(), static_cast<std::uint16_t>(request.size()), timeoutTicks);
        Result r{Comms.WaitReply(), {}, 0};
        r.ms = t.elapsed();
        if (r.wait == 1) {
            // One byte more than the 200 passed as MaxLen, because GetReply writes a NUL after the
            // bytes it returns.
            std::uint8_t dest[201];
            // With Middle and After both -1, GetReply returns the whole matched reply, cut at
            // MaxLen. Before comes from the caller.
            std::uint16_t n = Comms.GetReply(1, dest, 200, before, -1, -1);
            r.reply.assign(dest, dest + n);
        }
        Comms.ClearConditions();
        return r;
    }

    PtyPair Pty;
    std::unique_ptr<TRxCondition> Owned;
    TRxCondition* Active = nullptr; // the variable the component refers to
    // Declared last so it is destroyed first. That closes the port before the set it refers to
    // (Owned) and the pty it is open on (Pty) go away.
    Probe Comms;
};

TEST(VntrComms, NewComponentHasTheDefaults) {
    Probe c;
    EXPECT_EQ(c.CommPort, TComport::COM1);
    EXPECT_EQ(c.BaudRate, 9600u);
    EXPECT_EQ(c.DataBits, 8);
    EXPECT_EQ(c.StopBits, TStopBits::sb1);
    EXPECT_EQ(c.Parity, TParity::None);
    EXPECT_EQ(c.RxBufferSize, 256);
    EXPECT_FALSE(c.OnReceiveData || c.OnReceiveMsg || c.OnTimeOut);
    EXPECT_FALSE(c.IsOpen());
    // A component holds no receive thread, buffer or reply event until Open creates them.
    EXPECT_FALSE(c.FRxThread || c.FRxBuffer || c.FReplyEvent);
    EXPECT_EQ(c.FStatus, 0);
    EXPECT_EQ(c.FMatchedItem, 0);
    EXPECT_FALSE(c.FTimer->Enabled());
    EXPECT_EQ(c.FTimer->Interval(), 100);
    // Close works on a component that was never opened and sets FStatus to -1. Repeating it
    // changes nothing.
    c.Close(); // closing a component never opened
    EXPECT_EQ(c.FStatus, -1);
    c.Close();
    EXPECT_EQ(c.FStatus, -1);
}

// Close releases the thread, buffer and reply event and sets FStatus to -1. Open then builds them
// again with the current BaudRate, here 115200, where both forms use an interval of 1.
TEST_F(VntrCommsTest, OpenCloseAndReopenAtAnotherRate) {
    ASSERT_TRUE(Comms.Open());
    EXPECT_EQ(Pty.SlaveBaudRate(), 9600u);
    EXPECT_EQ(Comms.ReadInterval(), ThisLinkForm.IntervalFollowsBaudRate ? 4u : 1u);
    EXPECT_TRUE(Comms.FRxThread->isRunning());
    Comms.Close();
    EXPECT_FALSE(Comms.IsOpen());
    EXPECT_FALSE(Comms.FRxThread || Comms.FRxBuffer || Comms.FReplyEvent);
    EXPECT_EQ(Comms.FStatus, -1);

    Comms.BaudRate = 115200;
    ASSERT_TRUE(Comms.Open());
    EXPECT_EQ(Pty.SlaveBaudRate(), 115200u);
    EXPECT_EQ(Comms.ReadInterval(), 1u);
    Peer peer(Pty, ReadRequest.size(), {Reply});
    // With ticks 20 the time-out would come only after about 2.1 s, so a wait of 1 shows the reply
    // ended it.
    EXPECT_EQ(Transact(ModbusConditions(), ReadRequest, 20).wait, 1);
    EXPECT_EQ(peer.Request(), ReadRequest);

    Comms.Close();
    Comms.BaudRate = 92160;
    ASSERT_TRUE(Comms.Open());
    EXPECT_EQ(Pty.SlaveBaudRate(), 92160u);
}

// The updater's interval follows the baud rate; Zelcfg's is 1 ms at every rate.
TEST(VntrCommsInterval, FollowsTheBaudRateInTheUpdatersForm) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    setenv("ZEL_COM5", pty.SlavePath().c_str(), 1);
    struct Case {
        std::uint32_t Rate, Zelcfg, Zelflash;
    };
    // Only the updater's column varies; rate 0 still opens and gets 1. Each case's Probe closes in
    // its destructor, so the next case can open the same slave.
    const Case cases[] = {{9600, 1, 4},  {19200, 1, 2},  {4800, 1, 7}, {28800, 1, 2},
                          {38400, 1, 1}, {230400, 1, 1}, {0, 1, 1}};
    for (const Case& k : cases) {
        Probe c;
        c.CommPort = TComport::COM5;
        c.BaudRate = k.Rate;
        ASSERT_TRUE(c.Open());
        EXPECT_EQ(c.ReadInterval(), ThisLinkForm.IntervalFollowsBaudRate ? k.Zelflash : k.Zelcfg)
            << k.Rate;
    }
    unsetenv("ZEL_COM5");
}

// A second Open throws ECommsError instead of returning false. The first handle stays in use, as
// the transaction that follows shows.
TEST_F(VntrCommsTest, SecondOpenRaisesAndKeepsTheFirstPort) {
    ASSERT_TRUE(Comms.Open());
    try {
        Comms.Open();
        FAIL() << "no exception";
    } catch (const ECommsError& e) {
        EXPECT_STREQ(e.what(), "Already have a Comm File Open");
    }
    ASSERT_TRUE(Comms.IsOpen());
    Peer peer(Pty, ReadRequest.size(), {Reply});
    EXPECT_EQ(Transact(ModbusConditions(), ReadRequest, 20).wait, 1);
}

// A path that cannot be opened makes Open return false. A path that opens but is not a terminal
// makes it throw. Either way Open allocates nothing, so the last Open starts from scratch.
TEST_F(VntrCommsTest, MissingDeviceAndNonTerminal) {
    setenv("ZEL_COM3", "/nonexistent/ttyZ9", 1);
    EXPECT_FALSE(Comms.Open());
    EXPECT_FALSE(Comms.IsOpen());
    EXPECT_FALSE(Comms.FRxThread || Comms.FRxBuffer || Comms.FReplyEvent);

    setenv("ZEL_COM3", "/dev/null", 1);
    try {
        Comms.Open();
        FAIL() << "no exception";
    } catch (const ECommsError& e) {
        EXPECT_STREQ(e.what(), "File Handle is not a Comm Handle.");
    }
    EXPECT_FALSE(Comms.IsOpen());
    EXPECT_FALSE(Comms.FRxThread || Comms.FRxBuffer || Comms.FReplyEvent);

    // A failed open leaves nothing behind: another port opens.
    setenv("ZEL_COM3", Pty.SlavePath().c_str(), 1);
    EXPECT_TRUE(Comms.Open());
}

TEST_F(VntrCommsTest, Com10OpensThroughItsVariable) {
    setenv("ZEL_COM10", Pty.SlavePath().c_str(), 1);
    // The port given as 9 is opened through ZEL_COM10, set just above to the same pty slave.
    Comms.CommPort = static_cast<TComport>(9);
    ASSERT_TRUE(Comms.Open());
    Peer peer(Pty, ReadRequest.size(), {Reply});
    EXPECT_EQ(Transact(ModbusConditions(), ReadRequest, 20).wait, 1);
    unsetenv("ZEL_COM10");
}

// Matching skips the stray 0x00 because it looks for the unit byte first. Split chunks complete
// the same item as a whole one. Exception replies give wait 2 and no bytes, since Transact fetches
// only for item 1.
TEST_F(VntrCommsTest, RepliesWholeSplitAndException) {
    ASSERT_TRUE(Comms.Open());
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        std::int32_t wait;
        Bytes reply;
    };
    const Case cases[] = {
        {"one chunk", {Reply}, 1, Reply},
        {"stray byte, then byte by byte",
         {{0x00}, {0x13}, {0x6B}, {0x04}, {0x00, 0x0A}, {0x00}, {0x0B, 0xC1}, {0xC2}},
         1,
         Reply},
        {"three chunks", {{0x13, 0x6B, 0x04}, {0x00, 0x0A, 0x00, 0x0B}, {0xC1, 0xC2}}, 1, Reply},
        {"exception reply", {ExceptionReply}, 2, {}},
        {"exception reply split", {{0x13}, {0xEB, 0x02, 0xC1}, {0xC2}}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(Pty, ReadRequest.size(), c.chunks, 15ms);
        Result r = Transact(ModbusConditions(), ReadRequest, 20);
        EXPECT_EQ(r.wait, c.wait);
        EXPECT_EQ(r.reply, c.reply);
        EXPECT_EQ(peer.Request(), ReadRequest);
    }
}

// A time-out of T ticks fires on tick T+1 of the 100 ms timer: T=0 gives about 100 ms and T=2
// about 300 ms. OnTimeOut runs before WaitReply sets FStatus to 0.
TEST_F(VntrCommsTest, TimeOutsAreCountedInTicksAfterTheFirst) {
    ASSERT_TRUE(Comms.Open());
    int timeOuts = 0;
    Comms.OnTimeOut = [&] {
        ++timeOuts;
        EXPECT_EQ(Comms.FStatus, -1); // the wait sets 0 when it sees the event
    };
    Result zero = Transact(ModbusConditions(), ReadRequest, 0);
    Result two = Transact(ModbusConditions(), ReadRequest, 2);
    EXPECT_EQ(zero.wait, 0);
    EXPECT_EQ(two.wait, 0);
    EXPECT_EQ(timeOuts, 2);
    EXPECT_EQ(Comms.FStatus, 0);
    // About 0.1 s and 0.3 s.
    EXPECT_GE(zero.ms, 70);
    EXPECT_LT(zero.ms, 1500);
    EXPECT_GE(two.ms, 250);
    EXPECT_LT(two.ms, 2500);
    // A reply that never meets its minimums also ends by time-out.
    Pty.Drain();
    // Three bytes leave only 2 bytes after the unit byte, short of the 8 required. The wait ends
    // by time-out at tick 2, about 200 ms.
    Peer peer(Pty, ReadRequest.size(), {{0x13, 0x6B, 0x04}});
    EXPECT_EQ(Transact(ModbusConditions(), ReadRequest, 1).wait, 0);
}

// The wait sleeps until something happens: on a silent line it wakes for the timer's ticks and
// little else, never in slices of its own.
TEST_F(VntrCommsTest, TheWaitSleepsUntilAnEventOrInput) {
    // Each return of the event dispatcher from sleep emits awake. Counting those measures how
    // often WaitReply's loop wakes.
    ASSERT_TRUE(Comms.Open());
    int wakeUps = 0;
    // Used as the connection's context object, so the connection is dropped when counting goes out
    // of scope and the lambda never touches wakeUps after this.
    QObject counting; // the count ends with the test
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                     &counting, [&] { ++wakeUps; });
    EXPECT_EQ(Transact(ModbusConditions(), ReadRequest, 2).wait, 0);
    // Three ticks of 100 ms; a 3 ms slice would wake about a hundred times.
    EXPECT_LT(wakeUps, 30);

    // A reply is seen as soon as its chunk arrives, not at the next slice.
    Peer peer(Pty, ReadRequest.size(), {Reply});
    // Reset after Transact so only the second transaction's wake-ups are counted.
    wakeUps = 0;
    EXPECT_EQ(Transact(ModbusConditions(), ReadRequest, 20).wait, 1);
    EXPECT_LT(wakeUps, 10);
}

// TimerTick is called by hand, so the tick count does not depend on the real 100 ms timer. For
// example, Send with 50 ticks fires on the 51st call.
TEST_F(VntrCommsTest, TickTable) {
    ASSERT_TRUE(Comms.Open());
    // Ticks driven by hand: the time-out fires on tick T + 1; 0xFFFF never fires.
    const std::pair<std::uint16_t, int> cases[] = {{0, 1}, {1, 2}, {2, 3}, {50, 51}, {0xFFFF, -1}};
    for (auto [ticks, firesOn] : cases) {
        SCOPED_TRACE(ticks);
        Comms.Send(ReadRequest.data(), 8, ticks);
        int fired = -1;
        for (int tick = 1; tick <= 200 && fired == -1; ++tick) {
            Comms.TimerTick();
            if (Comms.FTimeoutEvent->IsSet()) fired = tick;
        }
        EXPECT_EQ(fired, firesOn);
        if (ticks == 0xFFFF) {
            EXPECT_EQ(Comms.FTimeoutTicks, 0xFFFF);
            EXPECT_TRUE(Comms.FTimer->Enabled());
        } else {
            EXPECT_FALSE(Comms.FTimer->Enabled());
        }
        // The 0xFFFF case leaves the timer running; it is stopped here so real ticks cannot reach
        // the next case.
        Comms.FTimer->SetEnabled(false);
    }
}

// Both the time-out and the reply event are set before WaitReply runs. It returns the matched
// item, so the reply is checked ahead of the time-out.
TEST_F(VntrCommsTest, AReplyBeatsATimeOutHandledInTheSamePass) {
    ASSERT_TRUE(Comms.Open());
    Arm(ModbusConditions());
    Comms.Send(ReadRequest.data(), 8, 0);
    Comms.TimerTick(); // the time-out fires first ...
    ASSERT_TRUE(Comms.FTimeoutEvent->IsSet());
    Comms.ProcessReceived(Reply.data(),
                          static_cast<std::int32_t>(Reply.size())); // ... the reply too
    EXPECT_EQ(Comms.WaitReply(), 1);
    Comms.ClearConditions();
}

// Hands Bytes to the hidden window as the receive thread would, and handles it at once.
void DeliverChunk(HWND Window, const Bytes& Chunk) {
    auto* block = new std::uint8_t[Chunk.size() + 1];
    std::memcpy(block, Chunk.data(), Chunk.size());
    block[Chunk.size()] = 0;
    SendMessage(Window, WM_COMMS_DATA, Chunk.size(), reinterpret_cast<std::intptr_t>(block));
}

// The first chunk of 5 bytes cannot satisfy item 1. The second chunk of 4 reply bytes plus 2 extra
// bytes completes the match part-way through, yet all 6 bytes are stored, so the head reaches 11.
TEST_F(VntrCommsTest, TheStatusIsDecidedOncePerChunk) {
    ASSERT_TRUE(Comms.Open());
    TRxCondition* set = Arm(ModbusConditions());
    Comms.Send(ReadRequest.data(), 8, 20);
    struct Seen {
        std::int32_t status;
        std::uint16_t head, len;
    };
    std::vector<Seen> seen;
    Comms.OnReceiveData = [&](const std::uint8_t*, std::uint16_t len) {
        seen.push_back({Comms.FStatus, Comms.FRxHead, len});
    };
    DeliverChunk(Comms.FWindow, Bytes(Reply.begin(), Reply.begin() + 5));
    // Five bytes give only 4 after the unit byte, short of 8, so the reply event is not yet set.
    EXPECT_FALSE(Comms.FReplyEvent->IsSet());
    // The reply completes inside this chunk; the bytes behind it are still stored and counted.
    Bytes rest(Reply.begin() + 5, Reply.end());
    rest.insert(rest.end(), {0xAB, 0xCD});
    DeliverChunk(Comms.FWindow, rest);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].status, -1);
    EXPECT_EQ(seen[0].head, 5);
    EXPECT_EQ(seen[0].len, 5);
    // Each chunk reaches OnReceiveData once it has been stored and matched.
    EXPECT_EQ(seen[1].status, 1);
    EXPECT_EQ(seen[1].head, Reply.size() + 2);
    EXPECT_EQ(seen[1].len, rest.size());
    // 8 bytes after the unit byte in Reply plus the 2 extra bytes make 10. Counting goes on past
    // the point where the match completed.
    EXPECT_EQ(set->GetItem(1)->FAfterCount, 10);
    EXPECT_TRUE(Comms.FReplyEvent->IsSet());
    // A match stops the time-out timer.
    EXPECT_FALSE(Comms.FTimer->Enabled());
    EXPECT_EQ(Comms.WaitReply(), 1);
    std::uint8_t dest[201];
    Bytes expected = Reply;
    expected.insert(expected.end(), {0xAB, 0xCD});
    EXPECT_EQ(Bytes(dest, dest + Comms.GetReply(1, dest, 200, 0, -1, -1)), expected);
    Comms.ClearConditions();
}

// Once WaitReply has returned 0, a complete reply that arrives later neither sets FStatus to 1 nor
// signals the reply event.
TEST_F(VntrCommsTest, AReplyAfterTheTimeOutChangesNothing) {
    ASSERT_TRUE(Comms.Open());
    Arm(ModbusConditions());
    Comms.Send(ReadRequest.data(), 8, 0);
    Comms.TimerTick();
    ASSERT_EQ(Comms.WaitReply(), 0);
    DeliverChunk(Comms.FWindow, Reply);
    EXPECT_EQ(Comms.FStatus, 0);
    EXPECT_FALSE(Comms.FReplyEvent->IsSet());
    EXPECT_EQ(Comms.WaitReply(), 0);
    Comms.ClearConditions();
}

TEST_F(VntrCommsTest, CloseFromAHandlerDuringTheWait) {
    ASSERT_TRUE(Comms.Open());
    // Comms is the context object, so the timer fires inside WaitReply's own event processing
    // after about 100 ms.
    QTimer::singleShot(100, &Comms, [this] { Comms.Close(); });
    Result r = Transact(ModbusConditions(), ReadRequest, 50);
    EXPECT_EQ(r.wait, -1);
    // Ticks 50 would time out after about 5.1 s, so finishing under 3 s shows the Close ended the
    // wait.
    EXPECT_LT(r.ms, 3000);
    EXPECT_FALSE(Comms.IsOpen());
    // Closing refuses nothing afterwards: the component can open again and work.
    ASSERT_TRUE(Comms.Open());
    Peer peer(Pty, ReadRequest.size(), {Reply});
    EXPECT_EQ(Transact(ModbusConditions(), ReadRequest, 20).wait, 1);
}

// With no port open, Send returns false and writes nothing. WaitReply returns -1 at once instead
// of waiting out the 20 ticks.
TEST_F(VntrCommsTest, SendWithoutAPort) {
    Arm(ModbusConditions());
    EXPECT_FALSE(Comms.Send(ReadRequest.data(), 8, 20));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Comms.WaitReply(), -1);
    EXPECT_LT(t.elapsed(), 1000);
    Comms.ClearConditions();
    // Nothing reaches the pty master within 50 ms.
    EXPECT_TRUE(Pty.ReadAvailable(50ms).empty());
}

TEST_F(VntrCommsTest, SendReportsWhetherTheWriteFinishedAtOnce) {
    ASSERT_TRUE(Comms.Open());
    EXPECT_TRUE(Comms.Send(ReadRequest.data(), 8, 0));
    EXPECT_EQ(Pty.Read(8, 2000ms), ReadRequest);
    // The pty cannot take 65,535 bytes while nobody reads them: the write goes on behind.
    Bytes big(65535, 0x5A);
    // false means the write was not finished when Send returned. The remaining bytes go out while
    // events are processed, which is why the reading loop runs inside ProcessUntil.
    EXPECT_FALSE(Comms.Send(big.data(), static_cast<std::uint16_t>(big.size()), 0));
    Bytes got;
    ProcessUntil([&] {
        auto part = Pty.Read(big.size() - got.size(), 2ms);
        got.insert(got.end(), part.begin(), part.end());
        return got.size() == big.size();
    });
    EXPECT_EQ(got, big);
}

// A buffer of RxBufferSize 16 stores at most 15 bytes. Matching still counts every byte, so item 1
// completes even though most of the reply is never stored.
TEST_F(VntrCommsTest, BufferKeepsRxBufferSizeMinusOneBytes) {
    Comms.RxBufferSize = 16;
    ASSERT_TRUE(Comms.Open());
    Bytes longReply = {0x13, 0x6B};
    for (int i = 0; i < 25; ++i)
        longReply.push_back(static_cast<std::uint8_t>(0x20 + i));
    Peer peer(Pty, ReadRequest.size(),
              {Bytes(longReply.begin(), longReply.begin() + 10),
               Bytes(longReply.begin() + 10, longReply.end())});
    // longReply is 27 bytes: the unit byte is followed by 26, which meets the minimum of 25.
    Result r = Transact(ModbusConditions(25), ReadRequest, 20);
    EXPECT_EQ(r.wait, 1);
    EXPECT_EQ(Comms.FRxHead, 15);
    EXPECT_EQ(r.reply, Bytes(longReply.begin(), longReply.begin() + 15));
    // A property changed while open does not reach the buffer in use.
    Comms.RxBufferSize = 4000;
    // Two 27-byte replies still stop at 15 stored bytes, because the buffer was sized when Open
    // ran.
    Peer again(Pty, ReadRequest.size(), {longReply, longReply});
    EXPECT_EQ(Transact(ModbusConditions(25), ReadRequest, 20).wait, 1);
    EXPECT_EQ(Comms.FRxHead, 15);
}

TEST_F(VntrCommsTest, GetReplyWorkedExamples) {
    ASSERT_TRUE(Comms.Open());
    Bytes stray = {0x00};
    stray.insert(stray.end(), Reply.begin(), Reply.end());
    struct Case {
        const char* name;
        bool boot;
        Bytes received;
        std::uint16_t maxLen;
        std::int32_t before, middle, after;
        Bytes expected;
    };
    const Case cases[] = {
        {"Modbus reply after a stray byte", false, stray, 200, 0, -1, -1, Reply},
        {"cut at MaxLen", false, stray, 4, 0, -1, -1, {0x13, 0x6B, 0x04, 0x00}},
        {"boot frame", true, BootFrame, 200, 1, -1, -1, BootFrame},
        {"Before 5 with one byte before", false, stray, 200, 5, -1, 2, {0x00, 0x13, 0x6B, 0x04}},
        {"all before bytes", false, stray, 200, -1, 1, 0, {0x00, 0x13}},
        {"Middle 0 skips the between region", true, BootFrame, 200, 1, 0, -1, {0x10, 0x03}},
        {"Middle 3 then the after part", true, BootFrame, 200, 0, 3, 1, {0x02, 0x08, 0x04, 0x03}},
        {"After 2", false, stray, 200, 0, -1, 2, {0x13, 0x6B, 0x04}},
        {"After beyond what is stored", false, stray, 200, 0, -1, 50, Reply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arm(c.boot ? BootConditions() : ModbusConditions());
        // Reads 2 bytes because each Send below writes only the first two request bytes.
        Peer peer(Pty, 2, {c.received});
        Comms.Send(ReadRequest.data(), 2, 20);
        ASSERT_EQ(Comms.WaitReply(), 1);
        std::uint8_t dest[202];
        // Filled with 0xEE so any byte GetReply writes past the NUL shows up.
        std::memset(dest, 0xEE, sizeof dest);
        std::uint16_t n = Comms.GetReply(1, dest, c.maxLen, c.before, c.middle, c.after);
        EXPECT_EQ(Bytes(dest, dest + n), c.expected);
        EXPECT_EQ(dest[n], 0);
        EXPECT_EQ(dest[n + 1], 0xEE); // nothing written behind the NUL
        Comms.ClearConditions();
        // Set to nonzero to show that GetReply on a cleared set still writes a NUL there.
        dest[0] = 0x77;
        EXPECT_EQ(Comms.GetReply(1, dest, 200, 0, -1, -1), 0);
        EXPECT_EQ(dest[0], 0);
    }
}

// Every fifth byte is 0, so a NUL in the data cannot cut a chunk short. Each chunk is 1 to
// ReadBufferSize bytes and carries a NUL at buffer[len].
TEST_F(VntrCommsTest, BurstAndNulBytesAreDeliveredWhole) {
    ASSERT_TRUE(Comms.Open());
    Bytes burst(16384);
    for (std::size_t i = 0; i < burst.size(); ++i)
        burst[i] = (i % 5 == 0) ? 0 : static_cast<std::uint8_t>(i * 13);
    Bytes got;
    bool terminated = true;
    Comms.OnReceiveData = [&](const std::uint8_t* buffer, std::uint16_t len) {
        EXPECT_GE(len, 1);
        EXPECT_LE(len, TRxThread::ReadBufferSize);
        terminated = terminated && buffer[len] == 0;
        got.insert(got.end(), buffer, buffer + len);
    };
    std::thread writer([&] { Pty.Write(burst); });
    ProcessUntil([&] { return got.size() >= burst.size(); });
    writer.join();
    EXPECT_EQ(got, burst);
    EXPECT_TRUE(terminated);
    // Outside a transaction the bytes are stored from where the head stood, up to the limit.
    EXPECT_EQ(Comms.FRxHead, 255);
}

// The filler never leaves a quiet gap on the line. The reply must therefore complete on its last
// byte's count alone, well within the 2 s limit.
TEST_F(VntrCommsTest, TheLastByteCountsWithoutAQuietLine) {
    Comms.BaudRate = 9600;
    ASSERT_TRUE(Comms.Open());
    std::atomic<bool> done{false};
    std::thread peer([&] {
        Pty.Read(ReadRequest.size(), 3000ms);
        Pty.Write(Reply);
        // The line never goes quiet: filler keeps coming every millisecond.
        for (int i = 0; i < 3000 && !done; ++i) {
            Pty.Write({0x55});
            std::this_thread::sleep_for(1ms);
        }
    });
    Arm(ModbusConditions());
    QElapsedTimer t;
    t.start();
    Comms.Send(ReadRequest.data(), 8, 20);
    EXPECT_EQ(Comms.WaitReply(), 1);
    EXPECT_LT(t.elapsed(), 2000);
    // Stops the filler loop so peer.join() does not wait out all 3000 iterations.
    done = true;
    std::uint8_t dest[10];
    // MaxLen 9 returns exactly the reply, even though filler bytes follow it in the buffer.
    EXPECT_EQ(Comms.GetReply(1, dest, 9, 0, -1, -1), 9);
    EXPECT_EQ(Bytes(dest, dest + 9), Reply);
    Comms.ClearConditions();
    peer.join();
}

TEST_F(VntrCommsTest, BytesAfterAReplyAreAppendedUntilTheNextSend) {
    ASSERT_TRUE(Comms.Open());
    Peer peer(Pty, ReadRequest.size(), {Reply});
    ASSERT_EQ(Transact(ModbusConditions(), ReadRequest, 20).wait, 1);
    Pty.Write({0xAB, 0xCD});
    // Bytes that arrive after a completed reply are still appended behind it.
    ProcessUntil([&] { return Comms.FRxHead == Reply.size() + 2; });
    Bytes expected = Reply;
    expected.insert(expected.end(), {0xAB, 0xCD});
    EXPECT_EQ(Comms.Stored(), expected);
    // Send resets the head to 0. With ticks 0 and no peer answering, the wait then times out.
    Comms.Send(ReadRequest.data(), 8, 0);
    EXPECT_EQ(Comms.FRxHead, 0);
    EXPECT_EQ(Comms.WaitReply(), 0);
}

TEST_F(VntrCommsTest, LateChunksOfAnEarlierOpenAreNotStored) {
    ASSERT_TRUE(Comms.Open());
    int chunks = 0;
    Comms.OnReceiveData = [&](const std::uint8_t*, std::uint16_t) { ++chunks; };
    // A whole reply arrives but is not dispatched before the port closes.
    Pty.Write(Reply);
    // Gives the receive thread time to post the chunk before Close, so the chunk is still queued
    // when the port reopens.
    std::this_thread::sleep_for(150ms); // the receive thread has posted it by now
    Comms.Close();
    ASSERT_TRUE(Comms.Open());
    Arm(ModbusConditions());
    // One tick lets the wait end by time-out, about 200 ms.
    Comms.Send(ReadRequest.data(), 8, 1);
    EXPECT_EQ(Comms.WaitReply(), 0);
    EXPECT_EQ(Comms.FRxHead, 0);
    EXPECT_EQ(chunks, 0);
    Comms.ClearConditions();
}

TEST_F(VntrCommsTest, CheckMessageSetsTheStatusButDoesNotWakeTheWait) {
    ASSERT_TRUE(Comms.Open());
    TRxCondition* set = Arm(ModbusConditions());
    Comms.Send(ReadRequest.data(), 8, 20);
    // A synchronous WM_COMMS_CHECK returns 0. With item 1 unsatisfied it leaves FStatus at -1 and
    // the timer running.
    EXPECT_EQ(SendMessage(Comms.FWindow, WM_COMMS_CHECK, 0, 0), 0);
    EXPECT_EQ(Comms.FStatus, -1); // nothing satisfied yet: nothing changes
    EXPECT_TRUE(Comms.FTimer->Enabled());
    // Feeds the set directly: the two marker bytes and then 8 counted bytes meet item 1's minimum
    // without any data passing through the component.
    set->MatchByte(0x13); // satisfy condition 1 behind the component's back
    set->MatchByte(0x6B);
    for (int i = 0; i < 8; ++i)
        set->CountByte();
    ASSERT_TRUE(PostMessage(Comms.FWindow, WM_COMMS_CHECK, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(Comms.FStatus, 1);
    EXPECT_FALSE(Comms.FTimer->Enabled());
    // The check set FStatus to 1 and stopped the timer, but it did not signal the reply event that
    // WaitReply waits on.
    EXPECT_FALSE(Comms.FReplyEvent->IsSet());
    // Only a close ends this wait now.
    QTimer::singleShot(300, &Comms, [this] { Comms.Close(); });
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Comms.WaitReply(), -1);
    // The Close comes after 300 ms, so WaitReply stays blocked until then.
    EXPECT_GE(t.elapsed(), 250);
    Comms.ClearConditions();
    // Other messages get the default answer.
    EXPECT_EQ(SendMessage(Comms.FWindow, WM_QUERYENDSESSION, 0, 0), 1);
}

// When OnReceiveMsg is set, each match is handed to it. The buffer and the matched item are then
// reset, so the next reply in the same chunk is matched as item 2.
TEST_F(VntrCommsTest, OnReceiveMsgConsumesTheMatch) {
    ASSERT_TRUE(Comms.Open());
    std::vector<std::int32_t> conds;
    Comms.OnReceiveMsg = [&](std::int32_t n) { conds.push_back(n); };
    Arm(ModbusConditions());
    // 0xFFFF ticks never time out, so only the handler calls end the matching.
    Comms.Send(ReadRequest.data(), 8, 0xFFFF);
    Bytes twice = Reply;
    twice.insert(twice.end(), ExceptionReply.begin(), ExceptionReply.end());
    Pty.Write(twice);
    ProcessUntil([&] { return conds.size() >= 2; }, 3000);
    EXPECT_EQ(conds, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(Comms.FStatus, -1); // never ends a pending wait
    EXPECT_EQ(Comms.FRxHead, 0);
    EXPECT_EQ(Comms.FMatchedItem, -1);
    EXPECT_FALSE(Comms.FTimer->Enabled());
    Comms.ClearConditions();
}

// The handler closes and reopens the port after the first match. The exception reply left in the
// same chunk must not be matched or stored on the new port.
TEST_F(VntrCommsTest, ARestOfAChunkNeverReachesAPortReopenedByTheHandler) {
    ASSERT_TRUE(Comms.Open());
    std::vector<std::int32_t> conds;
    Comms.OnReceiveMsg = [&](std::int32_t n) {
        conds.push_back(n);
        Comms.Close();
        ASSERT_TRUE(Comms.Open());
    };
    Arm(ModbusConditions());
    Comms.Send(ReadRequest.data(), 8, 0xFFFF);
    Bytes twice = Reply;
    twice.insert(twice.end(), ExceptionReply.begin(), ExceptionReply.end());
    DeliverChunk(Comms.FWindow, twice);
    EXPECT_EQ(conds, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(Comms.FRxHead, 0);
    Comms.ClearConditions();
}

// Closing the master makes the receive thread's reads fail and the thread end. The port stays
// open, and a transaction simply times out after 1 tick.
TEST_F(VntrCommsTest, AFailedReceiveThreadLeavesTransactionsToTimeOut) {
    ASSERT_TRUE(Comms.Open());
    Pty.CloseMaster(); // reads fail: the thread ends silently
    ProcessUntil([&] { return Comms.FRxThread->isFinished(); }, 3000);
    EXPECT_TRUE(Comms.FRxThread->isFinished());
    EXPECT_TRUE(Comms.IsOpen());
    EXPECT_EQ(Transact(ModbusConditions(), ReadRequest, 1).wait, 0);
    Comms.Close();
    EXPECT_FALSE(Comms.IsOpen());
}

// Destroying an open component closes it and destroys its window, so posting to the old handle
// fails. A component owned by a QObject is freed with its owner. Comms reopening the same slave
// afterwards shows both released the port.
TEST_F(VntrCommsTest, DestroyClosesAnOpenPort) {
    HWND window;
    {
        Probe c;
        c.CommPort = TComport::COM3;
        ASSERT_TRUE(c.Open());
        window = c.FWindow;
        Pty.Write(Reply); // a chunk may still be queued at destruction; it is released too
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(PostMessage(window, WM_COMMS_CHECK, 0, 0));
    auto* owner = new QObject;
    auto* owned = new TVntrComms(owner);
    owned->CommPort = TComport::COM3;
    ASSERT_TRUE(owned->Open());
    delete owner; // the owner frees a component the program did not free
    ASSERT_TRUE(Comms.Open());
    Peer peer(Pty, ReadRequest.size(), {Reply});
    EXPECT_EQ(Transact(ModbusConditions(), ReadRequest, 20).wait, 1);
}

} // namespace
