// Zelcfg's main window connected to the simulated Zelmo, over a pty (serial) or over TCP on a
// loopback address of the test's own. The dispatcher's timers are stopped once connected; a test
// runs the dispatcher tick by tick, so that what each tick does is seen on its own.
#pragma once

#include "ZelmoSim.h"
#include "config/MsgDisp.h"
#include "gui/MainFormFixture.h"
#include "platform/Cursor.h"
#include "support/PtyPair.h"

#include <QCoreApplication>
#include <QHash>
#include <QLineEdit>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

enum class Link { Serial, Tcp };

inline std::string LinkName(const ::testing::TestParamInfo<Link>& info) {
    return info.param == Link::Serial ? "Serial" : "Tcp";
}

// (unit, function, first register, count) of a request.
using RequestKey = std::tuple<int, int, int, int>;

class ConnectedFormTest : public MainFormTest {
protected:
    void TearDown() override {
        Msg_Frm = nullptr;
        zelcfg::MainForm = nullptr;
        MainFormTest::TearDown();
        Screen->SetCursor(crDefault);
        ::unsetenv("ZEL_COM5");
    }

    // Creates the main window (anew, when there is one) and connects it through the Choose
    // Connection page; the unit reports model 5102 and the given firmware version. The timers
    // are stopped unless keepTimers.
    void Connect(Link link, std::uint16_t firmware = 130, bool keepTimers = false) {
        if (Form) {
            Msg_Frm = nullptr;
            Form.reset();
        }
        Seam.Clear();
        Sim.ClearRequests();
        Sim.SetModel(5102);
        Sim.SetFirmwareVersion(firmware);
        if (link == Link::Serial) {
            ASSERT_TRUE(Pty.Ok());
            if (!FServing) Sim.ServeSerial(Pty.MasterFd());
            ::setenv("ZEL_COM5", Pty.SlavePath().c_str(), 1);
            WriteIni("[Options]\nComms_Port=5\nIP_Address=192.168.1.1\n");
        } else {
            const QString address = OwnAddress();
            if (!FServing) {
                ASSERT_TRUE(Sim.ListenTcp(address.toStdString())) << address.toStdString();
            }
            WriteIni("[Options]\nComms_Port=1\nIP_Address=" + address.toLatin1() + "\n");
        }
        FServing = true;
        Create();
        zelcfg::MainForm = Form.get();
        Msg_Frm = new TMsg_Frm(Form.get());
        Form->show();
        if (link == Link::Serial)
            Form->BitBtn1->click();
        else
            Form->BitBtn2->click();
        ASSERT_TRUE(Form->CloseConnection1->isEnabled()) << "not connected";
        ASSERT_TRUE(Seam.Boxes().empty());
        if (!keepTimers) {
            Form->Timer1->SetEnabled(false);
            Form->Timer2->SetEnabled(false);
        }
        Sim.ClearRequests();
        Seam.Clear();
    }

    // One dispatcher tick, as Timer2 gives it; then the events it left (a deferred focus).
    void Tick() {
        Form->Timer2->SetEnabled(true);
        Form->Timer2Timer(Form->Timer2);
        Form->Timer2->SetEnabled(false);
        Form->Timer1->SetEnabled(false);
        QCoreApplication::processEvents();
    }

    // The poll timer's tick, then the dispatcher's.
    void Poll() {
        Form->Timer1->SetEnabled(true);
        Form->Timer1Timer(Form->Timer1);
        Tick();
    }

    std::vector<RequestKey> RequestKeys() const {
        std::vector<RequestKey> keys;
        for (const zelsim::Request& r : Sim.Requests())
            keys.emplace_back(r.Unit, r.Function, r.Register, r.Count);
        return keys;
    }

    // The texts of FFieldEdits[first .. first + count - 1].
    QStringList Fields(int first, int count) const {
        QStringList texts;
        for (int i = first; i < first + count; ++i)
            texts << Form->FFieldEdits[i]->text();
        return texts;
    }
    void SetFields(int first, const QStringList& texts) {
        for (int i = 0; i < texts.size(); ++i)
            Form->FFieldEdits[first + i]->setText(texts[i]);
    }

    QStringList BoxTexts() const {
        QStringList texts;
        for (const TDialogRecord& box : Seam.Boxes())
            texts << box.text;
        return texts;
    }

    // A loopback address of this test's own, so that tests can run side by side on port 502.
    static QString OwnAddress() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const uint h = qHash(QString::fromLatin1(info->test_suite_name()) + '.' + info->name());
        return QStringLiteral("127.57.%1.%2").arg(h % 250 + 1).arg(h / 250 % 250 + 1);
    }

    zelsim::ZelmoSim Sim;
    PtyPair Pty;
    bool FServing = false;
};
