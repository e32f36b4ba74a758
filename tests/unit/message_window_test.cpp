// Hidden message windows: post order, posts from other threads, posts after release.
#include "platform/MessageWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t WM_TEST = WM_USER + 50;

void ProcessUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents();
}

TEST(MessageWindow, HandlesMessagesInPostOrderInTheGuiThread) {
    std::vector<std::uintptr_t> seen;
    std::vector<std::thread::id> threads;
    HWND wnd = AllocateHWnd([&](TMessage& m) {
        if (m.Msg == WM_TEST) {
            seen.push_back(m.WParam);
            threads.push_back(std::this_thread::get_id());
        }
    });
    std::thread poster([wnd] {
        for (std::uintptr_t i = 0; i < 500; ++i)
            ASSERT_TRUE(PostMessage(wnd, WM_TEST, i, 0));
    });
    poster.join();
    ProcessUntil([&] { return seen.size() == 500; });
    ASSERT_EQ(seen.size(), 500u);
    for (std::uintptr_t i = 0; i < 500; ++i)
        ASSERT_EQ(seen[i], i);
    for (auto id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    DeallocateHWnd(wnd);
}

// Messages taken from the queue under a hold wait unhandled, while another thread goes on
// posting; after the release all are handled in post order, also when a handler runs a loop of
// its own (as a reply wait does) that meets the later ones.
TEST(MessageWindow, AHoldKeepsMessagesUnhandledAndInPostOrder) {
    std::vector<std::uintptr_t> seen;
    bool nested = false;
    HWND wnd = AllocateHWnd([&](TMessage& m) {
        seen.push_back(m.WParam);
        if (!nested) {
            nested = true;
            QCoreApplication::processEvents();
        }
    });
    HoldPostedMessages();
    std::atomic<int> posted = 0;
    std::thread poster([&] {
        for (std::uintptr_t i = 0; i < 200; ++i) {
            PostMessage(wnd, WM_TEST, i, 0);
            ++posted;
            if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The loop runs while the thread posts: what it takes from the queue stays unhandled.
    ProcessUntil([&] { return posted == 200; });
    poster.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
    ReleasePostedMessages();
    EXPECT_TRUE(seen.empty()) << "handled from the event loop, not by the release";
    ProcessUntil([&] { return seen.size() == 200; });
    std::vector<std::uintptr_t> expected(200);
    for (std::uintptr_t i = 0; i < 200; ++i)
        expected[i] = i;
    EXPECT_EQ(seen, expected);
    DeallocateHWnd(wnd);
}

TEST(MessageWindow, ReleaseHandlesWhatWasPostedThenRefusesPosts) {
    std::vector<std::uintptr_t> seen;
    HWND wnd = AllocateHWnd([&](TMessage& m) { seen.push_back(m.WParam); });
    ASSERT_NE(wnd, 0u);
    ASSERT_TRUE(PostMessage(wnd, WM_TEST, 1, 0));
    ASSERT_TRUE(PostMessage(wnd, WM_TEST, 2, 0));
    DeallocateHWnd(wnd);
    EXPECT_EQ(seen, (std::vector<std::uintptr_t>{1, 2}));
    EXPECT_FALSE(PostMessage(wnd, WM_TEST, 3, 0));
    EXPECT_FALSE(PostMessage(0, WM_TEST, 3, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
    DeallocateHWnd(wnd); // a second release does nothing
}

TEST(MessageWindow, ReleaseWhileAnotherThreadKeepsPosting) {
    std::atomic<int> handled{0};
    HWND wnd = AllocateHWnd([&](TMessage&) { ++handled; });
    std::atomic<bool> refused{false};
    std::atomic<int> accepted{0};
    // The poster keeps going until it is refused, however slowly the GUI thread gets to run; it
    // waits while too many are queued, and gives up after 20 s so that the test cannot hang.
    std::thread poster([&] {
        QElapsedTimer t;
        t.start();
        while (!refused && t.elapsed() < 20000) {
            if (accepted - handled > 10000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (PostMessage(wnd, WM_TEST, 0, 0))
                ++accepted;
            else
                refused = true;
        }
    });
    ProcessUntil([&] { return handled > 100; });
    DeallocateHWnd(wnd);
    poster.join();
    EXPECT_TRUE(refused);
    QCoreApplication::processEvents();
    EXPECT_EQ(handled.load(), accepted.load()); // every accepted post was handled, none after
}

TEST(MessageWindow, SendMessageAndDefaultAnswers) {
    HWND wnd = AllocateHWnd([&](TMessage& m) {
        m.Result = m.Msg == WM_TEST ? 42 : DefWindowProc(wnd, m.Msg, m.WParam, m.LParam);
    });
    EXPECT_EQ(SendMessage(wnd, WM_TEST, 0, 0), 42);
    // A window without its own handler lets the session end.
    EXPECT_EQ(SendMessage(wnd, WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_EQ(SendMessage(wnd, WM_USER + 99, 0, 0), 0);
    DeallocateHWnd(wnd);
    EXPECT_EQ(SendMessage(wnd, WM_TEST, 0, 0), 0);
}

} // namespace
