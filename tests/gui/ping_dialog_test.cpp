// The ping dialog on the offscreen platform, pinging 127.0.0.1 with the real ICMP client.
#include "config/PingDisp.h"
#include "gui/MainFormFixture.h"
#include "platform/Cursor.h"
#include "platform/DialogSeam.h"
#include "support/IcmpTestSupport.h"

#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace zelcfg;

namespace {

class PingDialogTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        Main = Create();
        MainForm = Main;
        Ping = new TPingForm(Main);
        PingForm = Ping;
        SetAddress("127", "000", "000", "001");
        Screen->SetCursor(crDefault);
        Seam.Clear();
    }
    void TearDown() override {
        PingForm = nullptr;
        MainFormTest::TearDown();
        MainForm = nullptr;
        Screen->SetCursor(crDefault);
    }

    void SetAddress(const char* a, const char* b, const char* c, const char* d) {
        Main->Edit23->setText(a);
        Main->Edit24->setText(b);
        Main->Edit25->setText(c);
        Main->Edit26->setText(d);
    }

    QStringList Lines() const {
        QStringList l;
        for (int i = 0; i < Ping->ListBox1->count(); ++i)
            l << Ping->ListBox1->item(i)->text();
        return l;
    }

    // Shows the dialog modally; `step` runs every 10 ms while it shows and returns true once the
    // test is done with it. Gives up (result 99) after `limitMs`.
    int Run(const std::function<bool()>& step, int limitMs = 10000) {
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, Ping, [&] {
            if (Ping->isVisible() && step()) poll.stop();
        });
        poll.start();
        QTimer::singleShot(limitMs, Ping, [this] {
            ADD_FAILURE() << "the dialog did not finish in time";
            Ping->done(99);
        });
        return Ping->exec();
    }

    // Runs a whole sequence; records whether Close was ever enabled before the fourth line and
    // whether the hourglass showed meanwhile; presses Close at the end.
    int RunSequence(bool& closeEarly, bool& hourglass) {
        closeEarly = false;
        hourglass = false;
        return Run([&] {
            if (Screen->Cursor() == crHourGlass) hourglass = true;
            if (Ping->ListBox1->count() < 4) {
                if (Ping->Button1->isEnabled()) closeEarly = true;
                return false;
            }
            if (!Ping->Button1->isEnabled()) return false;
            Ping->Button1->click();
            return true;
        });
    }

    TMainForm* Main = nullptr;
    TPingForm* Ping = nullptr;
};

bool IcmpAvailable() {
    if (icmptest::rawSocketsAllowed()) return true;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace

TEST(PingElapsedTime, IsTheMillisecondsPlusOneAcrossMidnight) {
    struct Case {
        TTimeStamp from, to;
        int expected;
    } cases[] = {
        {{5000, 738000}, {5000, 738000}, 1},                // same millisecond
        {{5000, 738000}, {5012, 738000}, 13},               //
        {{86399990, 738000}, {5, 738001}, 16},              // across midnight
        {{86399999, 738000}, {0, 738001}, 2},               //
        {{43200000, 738000}, {43200000, 738001}, 86400001}, // a whole day
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedMsPlusOne(c.from, c.to), c.expected) << c.from.Time << " " << c.to.Time;
}

// 127.0.0.1 answers four times while another program pings it too; a second showing starts
// again from attempt 1 with an empty list.
TEST_F(PingDialogTest, LoopbackAnswersFourTimesAndCloseComesLast) {
    if (!IcmpAvailable()) GTEST_SKIP() << "no ICMP socket allowed";
    icmptest::BackgroundPinger other;
    const QRegularExpression line("^Attempt (\\d): Reply From 127\\.0\\.0\\.1 in (\\d+)ms$");
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        bool closeEarly = false, hourglass = false;
        EXPECT_EQ(RunSequence(closeEarly, hourglass), 2);
        const QStringList l = Lines();
        ASSERT_EQ(l.size(), 4) << l.join("|").toStdString();
        for (int i = 0; i < 4; ++i) {
            const auto m = line.match(l[i]);
            ASSERT_TRUE(m.hasMatch()) << l[i].toStdString();
            EXPECT_EQ(m.captured(1).toInt(), i + 1);
            EXPECT_GE(m.captured(2).toInt(), 1);
        }
        EXPECT_FALSE(closeEarly);
        EXPECT_TRUE(hourglass);
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_EQ(Ping->Label2->text(), "127.0.0.1");
        EXPECT_EQ(Ping->IdIcmpClient1->ReceiveTimeout, 3000);
    }
    EXPECT_TRUE(Seam.Boxes().empty());
}

// The dialog's own clock: a reply in the same millisecond reads 1 ms, one across midnight the
// true interval.
TEST_F(PingDialogTest, ElapsedTimeIsMeasuredByTheDialog) {
    if (!IcmpAvailable()) GTEST_SKIP() << "no ICMP socket allowed";
    const std::vector<TTimeStamp> stamps = {{1000, 738000}, {1000, 738000}, {86399990, 738000},
                                            {5, 738001},    {2000, 738001}, {2041, 738001},
                                            {3000, 738001}, {3000, 738001}};
    std::size_t next = 0;
    Ping->Clock = [&] { return stamps[next++ % stamps.size()]; };
    bool closeEarly = false, hourglass = false;
    RunSequence(closeEarly, hourglass);
    EXPECT_EQ(Lines(), QStringList({"Attempt 1: Reply From 127.0.0.1 in 1ms",
                                    "Attempt 2: Reply From 127.0.0.1 in 16ms",
                                    "Attempt 3: Reply From 127.0.0.1 in 42ms",
                                    "Attempt 4: Reply From 127.0.0.1 in 1ms"}));
}

// The 500 ms pause after attempts 1 to 3 blocks the thread: a timer due every 10 ms is not
// served meanwhile, so three gaps of about half a second open between its ticks.
TEST_F(PingDialogTest, PauseBetweenAttemptsDispatchesNothing) {
    if (!IcmpAvailable()) GTEST_SKIP() << "no ICMP socket allowed";
    std::vector<std::chrono::steady_clock::time_point> ticks;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { ticks.push_back(std::chrono::steady_clock::now()); });
    ticker.start(10);
    // The first pause can come before the first tick, so the gap from here counts too.
    ticks.push_back(std::chrono::steady_clock::now());
    bool closeEarly = false, hourglass = false;
    EXPECT_EQ(RunSequence(closeEarly, hourglass), 2);
    ticker.stop();
    ASSERT_EQ(Lines().size(), 4);
    // Two pauses may fall into one gap when the next attempt runs before a tick gets its turn, so
    // the time spent in long gaps is what counts: at least the three pauses.
    std::chrono::steady_clock::duration blocked{};
    for (std::size_t i = 1; i < ticks.size(); ++i)
        if (ticks[i] - ticks[i - 1] >= std::chrono::milliseconds(450))
            blocked += ticks[i] - ticks[i - 1];
    EXPECT_GE(blocked, std::chrono::milliseconds(3 * 450));
}

// Every attempt reads the address again: made invalid between attempts, the next attempt shows
// "Invalid IP Address Selected." and the sequence ends there, Close disabled.
TEST_F(PingDialogTest, AddressMadeInvalidStopsTheSequence) {
    if (!IcmpAvailable()) GTEST_SKIP() << "no ICMP socket allowed";
    int linesAtBox = -1;
    bool closeAfterBox = true;
    auto boxSeen = std::chrono::steady_clock::time_point{};
    const int result = Run([&] {
        if (Ping->ListBox1->count() >= 1) Main->Edit24->setText("abc");
        if (Seam.Boxes().empty()) return false;
        if (linesAtBox < 0) {
            linesAtBox = Ping->ListBox1->count();
            boxSeen = std::chrono::steady_clock::now();
        }
        // Long enough for a further attempt (500 ms pause) to have shown up.
        if (std::chrono::steady_clock::now() - boxSeen < std::chrono::milliseconds(800))
            return false;
        closeAfterBox = Ping->Button1->isEnabled();
        Ping->close();
        return true;
    });
    EXPECT_EQ(result, 2);
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].text, "Invalid IP Address Selected.");
    EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
    EXPECT_GE(linesAtBox, 1);
    EXPECT_LT(linesAtBox, 4);
    EXPECT_EQ(Lines().size(), linesAtBox);
    EXPECT_FALSE(closeAfterBox);
}

// A host that does not answer (here the kernel of a private namespace ignores echo requests):
// four "No Reply" lines, then Close.
TEST_F(PingDialogTest, SilentHostGivesNoReplyLines) {
    icmptest::ScopedNetNamespace ns;
    if (!ns.Ok() || !ns.IgnoreEchoRequests() || !icmptest::rawSocketsAllowed())
        GTEST_SKIP() << "no private network namespace with raw sockets";
    Ping->IdIcmpClient1->ReceiveTimeout = 100; // the dialog's 3000 would make this 13.5 s
    SetAddress("127", "0", "0", "1");
    bool closeEarly = false, hourglass = false;
    EXPECT_EQ(RunSequence(closeEarly, hourglass), 2);
    EXPECT_EQ(
        Lines(),
        QStringList({"Attempt 1: No Reply From 127.0.0.1", "Attempt 2: No Reply From 127.0.0.1",
                     "Attempt 3: No Reply From 127.0.0.1", "Attempt 4: No Reply From 127.0.0.1"}));
    EXPECT_FALSE(closeEarly);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

// No ICMP socket can be opened: the default error report names the cause, no line is added,
// the sequence stops with Close disabled and the hourglass kept; the title bar's close box still
// closes the dialog and brings the cursor back.
TEST_F(PingDialogTest, ClientErrorStopsTheSequence) {
    Ping->IdIcmpClient1->OpenSocket = [](int, int, int) {
        errno = EPERM;
        return -1;
    };
    bool sawError = false;
    auto errorSeen = std::chrono::steady_clock::time_point{};
    TCursor cursorAfterError = crDefault;
    bool closeAfterError = true;
    const int result = Run([&] {
        if (!sawError) {
            if (Seam.Boxes().empty()) return false;
            sawError = true;
            errorSeen = std::chrono::steady_clock::now();
            return false;
        }
        // Long enough for a further attempt (500 ms pause) to have shown up.
        if (std::chrono::steady_clock::now() - errorSeen < std::chrono::milliseconds(800))
            return false;
        cursorAfterError = Screen->Cursor();
        closeAfterError = Ping->Button1->isEnabled();
        Ping->close();
        return true;
    });
    EXPECT_EQ(result, 2);
    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].source, TDialogRecord::Source::ErrorReport);
    EXPECT_TRUE(Seam.Boxes()[0].text.contains("Unable to open an ICMP socket"))
        << Seam.Boxes()[0].text.toStdString();
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(Ping->FAttempt, 1);
    EXPECT_EQ(cursorAfterError, crHourGlass);
    EXPECT_FALSE(closeAfterError);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

// Closed from the title bar after the first line: the cursor comes back at once and no further
// attempt runs.
TEST_F(PingDialogTest, ClosingStopsTheRemainingAttempts) {
    if (!IcmpAvailable()) GTEST_SKIP() << "no ICMP socket allowed";
    TCursor cursorAtClose = crHourGlass;
    Run([&] {
        if (Ping->ListBox1->count() < 1) return false;
        Ping->close();
        cursorAtClose = Screen->Cursor();
        return true;
    });
    EXPECT_EQ(cursorAtClose, crDefault);
    // Anything still on its way would run now.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Lines().size(), 1);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

// The address check shared by the Ping button and every attempt.
TEST_F(PingDialogTest, InvalidOctetsAreRefused) {
    const char* bad[] = {"256", "-1", "abc", ""};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Seam.Clear();
        SetAddress("192", "168", text, "1");
        std::array<int, 4> octets{};
        EXPECT_FALSE(ReadPingAddress(octets));
        ASSERT_EQ(Seam.Boxes().size(), 1u);
        EXPECT_EQ(Seam.Boxes()[0].text, "Invalid IP Address Selected.");
        EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
        EXPECT_EQ(Seam.Boxes()[0].sound, "dialog-error");
    }
    Seam.Clear();
    SetAddress("192", "168", "001", "$FF");
    std::array<int, 4> octets{};
    EXPECT_TRUE(ReadPingAddress(octets));
    EXPECT_EQ(octets, (std::array<int, 4>{192, 168, 1, 255}));
    EXPECT_TRUE(Seam.Boxes().empty());
}

// The Ping button: an invalid octet gives the error box and no dialog; a valid address opens the
// dialog, which pings it.
TEST_F(PingDialogTest, PingButtonChecksTheOctetsFirst) {
    QTimer safety; // a dialog shown by mistake must not block the test
    safety.setInterval(50);
    bool shown = false;
    QObject::connect(&safety, &QTimer::timeout, [&] {
        if (Ping->isVisible()) {
            shown = true;
            Ping->done(99);
        }
    });
    safety.start();
    for (const char* text : {"256", "-1", "abc", ""}) {
        SCOPED_TRACE(text);
        Seam.Clear();
        SetAddress("127", text, "0", "1");
        Main->Button8Click(Main->Button8);
        ASSERT_EQ(Seam.Boxes().size(), 1u);
        EXPECT_EQ(Seam.Boxes()[0].text, "Invalid IP Address Selected.");
        EXPECT_EQ(Seam.Boxes()[0].kind, mtError);
        EXPECT_EQ(Seam.Boxes()[0].sound, "dialog-error");
    }
    EXPECT_FALSE(shown);
    safety.stop();

    if (!IcmpAvailable()) GTEST_SKIP() << "no ICMP socket allowed";
    Seam.Clear();
    SetAddress("127", "000", "000", "001");
    QTimer close;
    close.setInterval(10);
    QObject::connect(&close, &QTimer::timeout, [&] {
        if (Ping->isVisible() && Ping->Button1->isEnabled()) Ping->Button1->click();
    });
    close.start();
    QTimer::singleShot(10000, Ping, [this] { Ping->done(99); });
    Main->Button8Click(Main->Button8);
    EXPECT_EQ(Lines().size(), 4);
    EXPECT_TRUE(Seam.Boxes().empty());
}
