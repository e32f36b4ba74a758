// The main window against a simulated Zelmo: on a pty (serial, COM7) or on TCP port 502 of a
// loopback address that no other test process holds (support/LoopbackAddress.h). Message boxes
// are answered by the dialog seam.
//
// ZelmoFormTest connects as the user does and leaves the window's timers running;
// ConnectedFormTest connects through the settings file, stops the dispatcher's timers, and runs
// the dispatcher tick by tick, so that what each tick does is seen on its own.
#pragma once

#include "ZelmoSim.h"
#include "config/MsgDisp.h"
#include "gui/MainFormFixture.h"
#include "link/ModbusTcp.h"
#include "platform/Application.h"
#include "platform/Cursor.h"
#include "support/LoopbackAddress.h"
#include "support/PtyPair.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

enum class Link { Serial, Tcp };

// A link's name in messages, and the name of a test instantiated for each link.
inline constexpr struct {
    const char* operator()(Link link) const { return link == Link::Serial ? "serial" : "TCP"; }
    std::string operator()(const ::testing::TestParamInfo<Link>& info) const {
        return info.param == Link::Serial ? "Serial" : "Tcp";
    }
} LinkName;

// (unit, function, first register, count) of a request.
using RequestKey = std::tuple<int, int, int, int>;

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
        zelcfg::MainForm = nullptr;
        Application->SetMainForm(nullptr);
        Screen->SetCursor(crDefault);
        MainFormTest::TearDown();
        unsetenv("ZEL_COM7");
    }

    zelcfg::TMainForm* CreateForm(const QStringList& params = {}) {
        zelcfg::TMainForm* form = Create(params);
        Application->SetMainForm(form);
        zelcfg::MainForm = form;
        Msg_Frm = new TMsg_Frm(form);
        form->FCommPortNo = SerialPortNo;
        return form;
    }

    // The test's own address, the same at every call; NewAddress gives one more.
    QString TestAddress() {
        if (FAddresses.empty()) return NewAddress();
        return QString::fromStdString(FAddresses.front().Text());
    }
    // Start: where the allocator begins to look (LoopbackAddress), when it matters.
    QString NewAddress(std::optional<std::uint32_t> start = {}) {
        FAddresses.emplace_back(502, start);
        EXPECT_TRUE(FAddresses.back().Ok()) << "no loopback address free";
        return QString::fromStdString(FAddresses.back().Text());
    }

    // The simulator starts serving the pty on the first call.
    void ServeSerial() {
        if (FServingSerial) return;
        Sim.ServeSerial(Pty.MasterFd());
        FServingSerial = true;
    }
    // The simulator listens on the address from the first call on; false when it cannot.
    bool ServeTcp(const QString& address) {
        if (FListening.contains(address)) return true;
        if (!Listen(address)) return false;
        FListening << address;
        return true;
    }

    void ConnectSerial() {
        ServeSerial();
        Form->BitBtn1Click(Form->BitBtn1);
    }
    void ConnectTcp(const QString& address) {
        ASSERT_TRUE(ServeTcp(address)) << address.toStdString();
        EnterAddress(address);
        Form->BitBtn2Click(Form->BitBtn2);
    }
    // Address: for TCP only.
    void Connect(Link link, const QString& address) {
        if (link == Link::Serial)
            ConnectSerial();
        else
            ConnectTcp(address);
    }
    bool Listen(const QString& address) { return Sim.ListenTcp(address.toStdString()); }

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
    std::vector<RequestKey> RequestKeys() const {
        std::vector<RequestKey> keys;
        for (const zelsim::Request& r : Sim.Requests())
            keys.emplace_back(r.Unit, r.Function, r.Register, r.Count);
        return keys;
    }
    QStringList BoxTexts() const {
        QStringList texts;
        for (const TDialogRecord& box : Seam.Boxes())
            texts << box.text;
        return texts;
    }

    // Pumps events until pred holds; false after timeoutMs.
    static bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
        return testsupport::WaitUntil(pred, timeoutMs);
    }

    // In this order, so that they go in the reverse one: the simulator's threads are joined
    // before the pty's master, which its serial thread reads and writes, is closed (a closed
    // descriptor could be reused by the next test under a thread still running), and the
    // addresses are given back only when nothing of this test listens on them.
    std::deque<LoopbackAddress> FAddresses;
    PtyPair Pty;
    zelsim::ZelmoSim Sim;

private:
    bool FServingSerial = false;
    QStringList FListening;
};

class ConnectedFormTest : public ZelmoFormTest {
protected:
    // Creates the main window (anew, when there is one) and connects it through the Choose
    // Connection page, with the port or the address taken from the settings file; the unit
    // reports model 5102 and the given firmware version. The timers are stopped unless
    // keepTimers.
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
            ServeSerial();
            WriteIni("[Options]\nComms_Port=" + QByteArray::number(SerialPortNo) +
                     "\nIP_Address=192.168.1.1\n");
        } else {
            const QString address = TestAddress();
            ASSERT_TRUE(ServeTcp(address)) << address.toStdString();
            WriteIni("[Options]\nComms_Port=1\nIP_Address=" + address.toLatin1() + "\n");
        }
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
};
