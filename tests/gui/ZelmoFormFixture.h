// The main window against a simulated Zelmo: on a pty (serial, COM7) or on TCP port 502 of a
// loopback address of the test's own. Message boxes are answered by the dialog seam.
#pragma once

#include "ZelmoSim.h"
#include "config/MsgDisp.h"
#include "gui/MainFormFixture.h"
#include "link/ModbusTcp.h"
#include "platform/Application.h"
#include "platform/Cursor.h"
#include "support/PtyPair.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>

enum class Link { Serial, Tcp };

inline const char* LinkName(Link link) {
    return link == Link::Serial ? "serial" : "TCP";
}

class ZelmoFormTest : public MainFormTest {
protected:
    static constexpr int SerialPortNo = 7;

    void SetUp() override {
        MainFormTest::SetUp();
        ASSERT_TRUE(Pty.Ok());
        setenv("ZEL_COM7", Pty.SlavePath().c_str(), 1);
        Sim.SetModel(5102);
        Sim.SetFirmwareVersion(130);
        Screen->SetCursor(crDefault);
    }
    void TearDown() override {
        Form.reset(); // Msg_Frm goes with it
        Msg_Frm = nullptr;
        Application->SetMainForm(nullptr);
        Screen->SetCursor(crDefault);
        MainFormTest::TearDown();
    }

    zelcfg::TMainForm* CreateForm(const QStringList& params = {}) {
        zelcfg::TMainForm* form = Create(params);
        Application->SetMainForm(form);
        zelcfg::MainForm = form;
        Msg_Frm = new TMsg_Frm(form);
        form->FCommPortNo = SerialPortNo;
        return form;
    }

    // The simulator starts serving on the first connect of a link.
    void ConnectSerial() {
        if (!FServingSerial) {
            Sim.ServeSerial(Pty.MasterFd());
            FServingSerial = true;
        }
        Form->BitBtn1Click(Form->BitBtn1);
    }
    // Address: 127.0.x.y of the test's own.
    void ConnectTcp(const QString& address) {
        if (!FListening.contains(address)) {
            ASSERT_TRUE(Listen(address)) << address.toStdString();
            FListening << address;
        }
        EnterAddress(address);
        Form->BitBtn2Click(Form->BitBtn2);
    }
    void Connect(Link link, const QString& address) {
        if (link == Link::Serial)
            ConnectSerial();
        else
            ConnectTcp(address);
    }
    // The same test run from another build directory may hold the address for a while.
    bool Listen(const QString& address) {
        QElapsedTimer t;
        t.start();
        while (!Sim.ListenTcp(address.toStdString())) {
            if (t.elapsed() > 10000) return false;
            QThread::msleep(100);
        }
        return true;
    }

    // A window connected on the link, with what the connect sent and showed cleared.
    zelcfg::TMainForm* OpenConnected(Link link, const QString& address) {
        zelcfg::TMainForm* form = CreateForm();
        Connect(link, address);
        EXPECT_TRUE(Connected());
        Sim.ClearRequests();
        Seam.Clear();
        return form;
    }
    void EnterAddress(const QString& address) {
        const QStringList parts = address.split('.');
        QLineEdit* const edits[] = {Form->Edit23, Form->Edit24, Form->Edit25, Form->Edit26};
        for (int i = 0; i < 4; ++i)
            edits[i]->setText(parts.value(i));
    }

    bool Connected() const {
        return Form->CloseConnection1->isEnabled() &&
               !Form->PageControl1->TabVisible(Form->Conn_Tab);
    }
    bool ShowsChooseConnection() const {
        return Form->PageControl1->TabVisible(Form->Conn_Tab) &&
               Form->PageControl1->currentWidget() == Form->Conn_Tab &&
               !Form->PageControl1->TabVisible(Form->Net_Tab) &&
               !Form->CloseConnection1->isEnabled();
    }

    // One dispatcher tick, as Timer2 delivers it.
    void Tick() { Form->Timer2Timer(Form->Timer2); }

    // Runs fn once the current call has started waiting (inside a serial wait, which dispatches).
    void During(int ms, std::function<void()> fn) { QTimer::singleShot(ms, Form.get(), fn); }

    std::vector<zelsim::Request> RequestsOf(std::uint8_t unit, std::uint8_t function) const {
        std::vector<zelsim::Request> out;
        for (const auto& r : Sim.Requests())
            if (r.Unit == unit && r.Function == function) out.push_back(r);
        return out;
    }

    // Pumps events until pred holds; false after timeoutMs.
    static bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
        return testsupport::WaitUntil(pred, timeoutMs);
    }

    // Declared before Sim: the simulator serves the pty's master and must stop first.
    PtyPair Pty;
    zelsim::ZelmoSim Sim;

private:
    bool FServingSerial = false;
    QStringList FListening;
};
