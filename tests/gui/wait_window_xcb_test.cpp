// The wait window under a real X server (Xvfb): a window shown just before a call that blocks
// the GUI thread must be on screen, its text drawn, while the call blocks. Another thread reads
// the window's pixels from the server meanwhile. The offscreen platform cannot show this: it has
// no asynchronous map and expose.
#include "gui/ZelmoFormFixture.h"

#include <QImage>
#include <QLabel>
#include <QWindow>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

bool HaveDisplay = false;

using Clock = std::chrono::steady_clock;

// Reads window Wnd from the X server every 20 ms until stopped, and notes the last moment its
// pixels showed Expected: at least 90 % of the pixels where Expected is not its background.
class PixelWatch {
public:
    PixelWatch(std::uint32_t Wnd, QImage Expected) : FExpected(std::move(Expected)) {
        FThread = std::thread([this, Wnd] { Run(Wnd); });
    }
    ~PixelWatch() { Stop(); }
    void Stop() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
    }
    // Milliseconds from Start to the last match; -1 when none.
    std::int64_t LastMatchAfter(Clock::time_point Start) const {
        const auto last = FLastMatch.load();
        if (last == Clock::time_point{}) return -1;
        return std::chrono::duration_cast<std::chrono::milliseconds>(last - Start).count();
    }

private:
    void Run(std::uint32_t Wnd) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const int w = FExpected.width(), h = FExpected.height();
        while (!FStop && !xcb_connection_has_error(c)) {
            xcb_get_image_reply_t* r = xcb_get_image_reply(
                c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, Wnd, 0, 0, w, h, ~0u), nullptr);
            if (r && r->depth == 24 && xcb_get_image_data_length(r) == w * h * 4 &&
                Matches(reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r))))
                FLastMatch = Clock::now();
            std::free(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        xcb_disconnect(c);
    }
    bool Matches(const std::uint32_t* Pixels) const {
        const QRgb background = FExpected.pixel(FExpected.width() / 2, 4);
        int drawn = 0, same = 0;
        for (int y = 0; y < FExpected.height(); ++y)
            for (int x = 0; x < FExpected.width(); ++x) {
                const QRgb want = FExpected.pixel(x, y) & 0xFFFFFF;
                if (want == (background & 0xFFFFFF)) continue;
                ++drawn;
                same += (Pixels[y * FExpected.width() + x] & 0xFFFFFF) == want;
            }
        return drawn > 0 && same * 10 >= drawn * 9;
    }

    QImage FExpected;
    std::atomic<bool> FStop{false};
    std::atomic<Clock::time_point> FLastMatch{Clock::time_point{}};
    std::thread FThread;
};

class WaitWindowXcbTest : public ZelmoFormTest {
protected:
    void SetUp() override {
        if (!HaveDisplay) GTEST_SKIP() << "no X display";
        ZelmoFormTest::SetUp();
        CreateForm();
        Form->show();
        ASSERT_TRUE(WaitUntil([this] { return Form->windowHandle()->isExposed(); }, 5000));
    }

    // The wait window as it should look with Text, and its X window.
    QImage Expected(const QString& Text) {
        Msg_Frm->Panel1->setText(Text);
        return Msg_Frm->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    std::uint32_t WaitWindowId() { return static_cast<std::uint32_t>(Msg_Frm->winId()); }
};

// An address whose connect hangs: a listening socket that never accepts, its one-place queue
// already taken, so that further connects get no answer until the program's 3 s time-out.
TEST_F(WaitWindowXcbTest, TheConnectWaitIsOnScreenWhileTheConnectBlocks) {
    const QString address = NewAddress();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(502);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &addr.sin_addr);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    PixelWatch watch(WaitWindowId(), Expected("Attempting To Connect To Corvia Unit...."));
    EnterAddress(address);
    const auto start = Clock::now();
    Form->BitBtn2Click(Form->BitBtn2);
    const auto blocked =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    watch.Stop();
    ::close(filler);
    ::close(listener);

    ASSERT_EQ(Seam.Boxes().size(), 1u);
    EXPECT_EQ(Seam.Boxes()[0].text,
              address + " is not responding. Please Select Another IP Address.");
    ASSERT_GE(blocked.count(), 2000) << "the connect did not hang";
    // Seen drawn late in the hang, when the GUI thread had long been blocked.
    EXPECT_GE(watch.LastMatchAfter(start), 1500) << "the wait window was not on screen";
}

// A unit whose first reply comes late: the unit check's wait shows while the read blocks.
TEST_F(WaitWindowXcbTest, TheUnitCheckWaitIsOnScreenWhileATcpReadBlocks) {
    Sim.AddFault({.Kind = zelsim::FaultKind::LateReply, .Unit = 19, .DelayMs = 1500});
    PixelWatch watch(WaitWindowId(), Expected("Interrogating Unit. Please Wait....."));
    const auto start = Clock::now();
    ConnectTcp(NewAddress());
    watch.Stop();

    EXPECT_TRUE(Connected());
    EXPECT_GE(watch.LastMatchAfter(start), 1000) << "the wait window was not on screen";
}

} // namespace

// A display of its own when there is one (the test runs under xvfb-run); else every test skips.
// The xcb platform's D-Bus connection leaves a block of libdbus's unfreed at exit; the leak
// checker of a sanitizer build would report it, though nothing of ours is leaked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        HaveDisplay = !xcb_connection_has_error(c);
        xcb_disconnect(c);
    }
    qputenv("QT_QPA_PLATFORM", HaveDisplay ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
