// The programs' application object end to end: an exception escaping an event handler is shown in
// an error box and the message loop goes on. Runs under TZelApplication (own main below).
#include "platform/Application.h"
#include "platform/DialogSeam.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(ErrorReportLoopTest, ExceptionFromATimerHandlerIsShownAndTheLoopGoesOn) {
    Application->SetTitle("Zelcfg");
    TDialogSeam seam;
    QEventLoop loop;
    bool wentOn = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("Unable to write to /ro/Zelcfg.Ini"); });
    QTimer::singleShot(10, [&] {
        wentOn = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();

    EXPECT_TRUE(wentOn);
    ASSERT_EQ(seam.Boxes().size(), 1u);
    EXPECT_EQ(seam.Boxes()[0].source, TDialogRecord::Source::ErrorReport);
    EXPECT_EQ(seam.Boxes()[0].caption, "Zelcfg");
    EXPECT_EQ(seam.Boxes()[0].text, "Unable to write to /ro/Zelcfg.Ini.");
}

TEST(ErrorReportLoopTest, ExceptionFromAKeyHandlerOfAWindow) {
    TDialogSeam seam;
    QPushButton button("Go");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        if (++clicks == 1) throw std::runtime_error("first press fails");
    });
    button.show();
    for (int i = 0; i < 2; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &press);
        QCoreApplication::sendEvent(&button, &release);
    }
    EXPECT_EQ(clicks, 2) << "the window still works after the error";
    ASSERT_EQ(seam.Boxes().size(), 1u);
    EXPECT_EQ(seam.Boxes()[0].text, "first press fails.");
}

} // namespace

// An exception unwinding through Qt's event delivery leaks Qt's own bookkeeping of that event;
// the leak checker of a sanitizer build would report it, though nothing of ours is leaked.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TZelApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
