// The factory MAC dialog's ways in: the Set button and the gesture on the MAC label, both taken
// by the dispatcher, which stays stopped while the dialog shows.
#include "BuildSettings.h"
#include "config/SetMAC.h"
#include "gui/ZelmoFormFixture.h"

#include <QMouseEvent>
#include <QPushButton>

using namespace zelcfg;

namespace {

constexpr TShiftState Gesture = ssDouble | ssLeft | ssRight | ssShift | ssCtrl | ssAlt;

QString FactoryCode() {
    return QString::fromUtf8(buildsettings::FactoryAccessCode);
}

// The build's code with its last character changed: one character short of factory mode.
QString NearlyTheFactoryCode() {
    QString code = FactoryCode();
    code.back() = code.back() == u'0' ? u'1' : u'0';
    return code;
}

class MacGestureTest : public ZelmoFormTest {
protected:
    void SetUp() override {
        if (FactoryCode().isEmpty()) GTEST_SKIP() << "a build without the code has no factory mode";
        ZelmoFormTest::SetUp();
    }
    TMainForm* CreateWithDialog(const QStringList& params) {
        TMainForm* form = CreateForm(params);
        MACFrm = new TMACFrm(form);
        return form;
    }
    void TearDown() override {
        MACFrm = nullptr;
        ZelmoFormTest::TearDown();
    }

    // Runs a dispatcher tick; a dialog that opens is closed with Cancel after `openMs`, and what
    // the link carried meanwhile is counted.
    bool TickOpensDialog(int openMs = 0, std::size_t* requestsWhileOpen = nullptr) {
        bool opened = false;
        QTimer watch;
        watch.setInterval(10);
        QElapsedTimer since;
        std::size_t atOpen = 0;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!MACFrm->isVisible()) return;
            if (!opened) {
                opened = true;
                since.start();
                atOpen = Sim.Requests().size();
            }
            if (since.elapsed() < openMs) return;
            if (requestsWhileOpen) *requestsWhileOpen = Sim.Requests().size() - atOpen;
            MACFrm->Button2->click();
        });
        watch.start();
        QTimer::singleShot(openMs + 5000, MACFrm, [] { MACFrm->done(99); });
        Form->Timer2->SetEnabled(true);
        Tick();
        return opened;
    }

    void DoubleClickLabel(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, Form->Label2->mapToGlobal(at),
                          Qt::LeftButton, buttons, modifiers);
        QCoreApplication::sendEvent(Form->Label2, &press);
        QMouseEvent second(QEvent::MouseButtonDblClick, at, Form->Label2->mapToGlobal(at),
                           Qt::LeftButton, buttons, modifiers);
        QCoreApplication::sendEvent(Form->Label2, &second);
    }
};

} // namespace

TEST_F(MacGestureTest, OnlyTheWholeGestureInFactoryModeOverSerialQueuesTheDialog) {
    CreateWithDialog({FactoryCode().toLower()});
    ConnectSerial();
    ASSERT_TRUE(Connected());
    EXPECT_FALSE(Form->Button16->isHidden()); // factory mode over serial
    Form->Timer1->SetEnabled(false);
    Form->Timer2->SetEnabled(false);

    struct Case {
        const char* name;
        TMouseButton button;
        TShiftState shift;
    } refused[] = {
        {"single press", mbLeft, Gesture & ~ssDouble},
        {"right button not held", mbLeft, Gesture & ~ssRight},
        {"no Shift", mbLeft, Gesture & ~ssShift},
        {"no Ctrl", mbLeft, Gesture & ~ssCtrl},
        {"no Alt", mbLeft, Gesture & ~ssAlt},
        {"the right button's press", mbRight, Gesture},
        {"a plain double click", mbLeft, ssLeft | ssDouble},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        Form->Label2MouseDown(Form->Label2, c.button, c.shift, 5, 5);
        EXPECT_FALSE(Form->FSetMACReq);
    }
    Form->Label2MouseDown(Form->Label2, mbLeft, Gesture, 5, 5);
    EXPECT_TRUE(Form->FSetMACReq);
    EXPECT_FALSE(MACFrm->isVisible()); // not at once: at the dispatcher's next tick
    EXPECT_TRUE(TickOpensDialog());
    EXPECT_FALSE(Form->FSetMACReq);

    // The real mouse events on the label.
    DoubleClickLabel(Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(Form->FSetMACReq);
    DoubleClickLabel(Qt::LeftButton | Qt::RightButton,
                     Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(Form->FSetMACReq);
    EXPECT_TRUE(TickOpensDialog());

    // The Set button takes the same way.
    Form->Button16->click();
    EXPECT_TRUE(Form->FSetMACReq);
    EXPECT_TRUE(TickOpensDialog());
    EXPECT_TRUE(Seam.Boxes().empty());
}

TEST_F(MacGestureTest, GestureOutsideFactoryModeOrOverTcpOpensNothing) {
    struct Case {
        const char* name;
        QStringList params;
        Link link;
    } cases[] = {
        {"no access code, serial", {}, Link::Serial},
        {"wrong access code, serial", {NearlyTheFactoryCode()}, Link::Serial},
        {"factory mode over TCP", {FactoryCode()}, Link::Tcp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateWithDialog(c.params);
        Connect(c.link, NewAddress());
        ASSERT_TRUE(Connected());
        Form->Timer1->SetEnabled(false);
        Form->Timer2->SetEnabled(false);
        EXPECT_TRUE(Form->Button16->isHidden());
        Form->Label2MouseDown(Form->Label2, mbLeft, Gesture, 5, 5);
        DoubleClickLabel(Qt::LeftButton | Qt::RightButton,
                         Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        EXPECT_FALSE(Form->FSetMACReq);
        EXPECT_FALSE(TickOpensDialog());
        MACFrm = nullptr;
        Form.reset();
    }
}

// While the dialog is open the dispatcher is stopped: the poll falls due (Timer1 runs on) but
// nothing goes on the link; the poll runs once the dialog has closed.
TEST_F(MacGestureTest, NoPollWhileTheDialogIsOpen) {
    CreateWithDialog({FactoryCode()});
    ConnectSerial();
    ASSERT_TRUE(Connected());
    Form->Timer2->SetEnabled(false); // the test gives the tick that opens the dialog
    Form->Timer1->SetEnabled(false);
    Form->Timer1->SetEnabled(true); // a full 2000 ms from now
    Form->Label2MouseDown(Form->Label2, mbLeft, Gesture, 5, 5);
    std::size_t whileOpen = 99;
    EXPECT_TRUE(TickOpensDialog(2600, &whileOpen));
    EXPECT_EQ(whileOpen, 0u);
    EXPECT_TRUE(Form->FPollReq); // due meanwhile, still waiting
    Sim.ClearRequests();
    EXPECT_TRUE(WaitUntil([&] { return !RequestsOf(21, 107).empty(); }, 3000));
}
