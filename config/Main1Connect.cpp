// Connecting over either link and checking that the unit is a Zelmo; closing the connection,
// disconnecting and restarting the unit.
#include "config/Main1.h"

#include "config/MsgDisp.h"
#include "core/NumberText.h"
#include "core/RegisterMap.h"
#include "dialogs/BeepMessageDlg.h"
#include "link/ModbusTcp.h"
#include "platform/PaintNow.h"

#include <QLabel>
#include <QScopedValueRollback>

namespace zelcfg {

namespace {

int Ask(const QString& text) {
    return BeepMessageDlg(text, mtWarning, TMsgDlgButtons{mbYes, mbNo}, 0);
}

void ShowError(const QString& text) {
    BeepMessageDlg(text, mtError, TMsgDlgButtons{mbOK}, 0);
}

} // namespace

void TMainForm::ConnectConnectionHandlers() {
    connect(BitBtn1, &QAbstractButton::clicked, this, [this] { BitBtn1Click(BitBtn1); });
    connect(BitBtn2, &QAbstractButton::clicked, this, [this] { BitBtn2Click(BitBtn2); });
    connect(CloseConnection1, &QAction::triggered, this,
            [this] { CloseConnection1Click(CloseConnection1); });
    connect(Button7, &QAbstractButton::clicked, this, [this] { Button7Click(Button7); });
    Timer1->OnTimer = [this] { Timer1Timer(Timer1); };
    Timer2->OnTimer = [this] { Timer2Timer(Timer2); };
}

void TMainForm::BitBtn1Click(QObject*) {
    const QScopedValueRollback connecting(FConnecting, true);
    FPollFailures = 0;
    // A port that fails to open keeps its component until the next attempt; the window owns it.
    FComms = new TVntrComms(this);
    FComms->BaudRate = 9600;
    FComms->Parity = TParity::None;
    FComms->DataBits = 8;
    FComms->StopBits = TStopBits::sb1;
    FComms->CommPort = static_cast<TComport>(static_cast<std::uint8_t>(FCommPortNo - 1));
    FComms->RxBufferSize = 200;

    // ECommsError passes to the default error report; nothing has been locked yet.
    if (!FComms->Open()) {
        BeepMessageDlg(QStringLiteral("Unable To Open Comms Port [COM%1].\rPlease Select Another.")
                           .arg(FCommPortNo),
                       mtWarning, TMsgDlgButtons{mbOK}, 0);
    } else {
        StatusBar1Panels[0]->setText(QStringLiteral(" Port: COM%1").arg(FCommPortNo));
        DisableControls();
        FViaSerial = true;
        // The first check's result is not used; the second decides.
        InterrogateUnit();
        FinishUnitCheck(InterrogateUnit());
    }
    EnableControls();
}

void TMainForm::BitBtn2Click(QObject*) {
    const QScopedValueRollback connecting(FConnecting, true);
    FPollFailures = 0;
    QLineEdit* const edits[] = {Edit23, Edit24, Edit25, Edit26};
    std::array<std::int32_t, 4> octets{};
    for (int i = 0; i < 4; ++i) {
        octets[i] = StrToIntDef(edits[i]->text(), -1);
        if (octets[i] < 0 || octets[i] > 255) {
            ShowError(QStringLiteral("Invalid IP Address Selected."));
            return;
        }
    }

    // The connect blocks without dispatching messages, so the wait window is painted first.
    ShowWaitWindow(QStringLiteral("Attempting To Connect To Corvia Unit...."));
    FHostAddress = QString::asprintf("%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
    MBTcpClient.SetRemotePort(QStringLiteral("502"));
    MBTcpClient.SetRemoteHost(FHostAddress);
    MBTcpClient.Open();

    if (!MBTcpClient.Active()) {
        HideWaitWindow();
        ShowError(FHostAddress +
                  QStringLiteral(" is not responding. Please Select Another IP Address."));
    } else {
        HideWaitWindow();
        StatusBar1Panels[0]->setText(QStringLiteral(" IP Address: ") + FHostAddress);
        SaveSettings();
        FHostOctets = octets;
        DisableControls();
        FViaSerial = false;
        FinishUnitCheck(InterrogateUnit());
    }
    EnableControls();
}

std::int32_t TMainForm::InterrogateUnit() {
    // Both on screen before a TCP read blocks the GUI thread.
    PaintNow(this);
    Msg_Frm->Panel1->setText(QStringLiteral("Interrogating Unit. Please Wait....."));
    Msg_Frm->show();
    PaintNow(Msg_Frm);

    // Zeroed, so that a reply that stores no values reads as no unit.
    std::array<std::uint16_t, UnitCheckCount> values{};
    const std::int32_t r =
        ReadRegisters(DeviceTable, FnReadRegisters, ModelNumberRegister, UnitCheckCount, values);
    std::int32_t model = 0;
    if (r == 1) {
        ApplyVersionGates(values[1]);
        model = values[0];
    }

    Msg_Frm->hide();
    return model;
}

// Controls of other pages that depend on the firmware version (x 100).
void TMainForm::ApplyVersionGates(std::uint16_t Version) {
    Panel3->setVisible(Version < 121);
    Panel4->setVisible(Version < 130);
    G50_Poll_State_ProgBar->setVisible(Version >= 130);
    G50_Group_Poll_Lab->setVisible(Version >= 130);
    if (Version < 121) {
        CheckBox2->setChecked(false);
        CheckBox2->setEnabled(false);
    } else {
        CheckBox2->setEnabled(true);
    }
    CheckBox3->setVisible(Version > 133);
    UpgradeFirmware1->setEnabled(Version >= 999);
}

void TMainForm::FinishUnitCheck(std::int32_t Model) {
    if (Model == ZelmoModelNumber) {
        PageControl1->SetTabVisible(Conn_Tab, false);
        for (QWidget* page : {Net_Tab, G50_Tab, BAC_Tab, Name_Tab, Diag_Tab})
            PageControl1->SetTabVisible(page, true);
        PageControl1->setCurrentIndex(0);
        CloseConnection1->setEnabled(true);
        FClosing = false;
        Timer1->SetEnabled(true);
        Timer2->SetEnabled(true);
        if (FViaSerial) {
            Button16->setVisible(FFactoryMode);
        } else {
            ModbusTcpTransactionId = 1;
            Button16->setVisible(false);
            N2->setVisible(true);
            UpgradeFirmware1->setVisible(true);
        }
        return;
    }

    ShowError(Model == 0
                  ? QStringLiteral("No Reply From Unit. Terminating Connection...")
                  : QStringLiteral("This unit is not a BACnet I/F. Terminating Connection..."));
    BeginCloseConnection();
    Disconnect();
}

bool TMainForm::HasUnsentChanges() const {
    for (QWidget* page : {Net_Tab, G50_Tab, BAC_Tab, Name_Tab})
        if (PageControl1->Highlighted(page)) return true;
    return false;
}

void TMainForm::CloseConnection1Click(QObject*) {
    // Only No keeps the connection: a box closed another way goes on.
    if (HasUnsentChanges() &&
        Ask(QStringLiteral("There are changes that haven't been sent to the Zelmo.\rClosing the "
                           "connection will discard these changes.\rOK to continue?")) == mrNo)
        return;
    BeginCloseConnection();
}

// Timer2 is left running: its next tick takes FClosing before any other request.
void TMainForm::BeginCloseConnection() {
    FClosing = true;
    StatusBar1Panels[0]->setText(QStringLiteral(" Port:"));
    Timer1->SetEnabled(false);
    DisableControls();
    ShowWaitWindow(QStringLiteral("Closing Connection...."));
}

void TMainForm::Disconnect() {
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    // Nothing queued for this unit may reach the next one. FClosing stays until the next connect.
    for (bool* request :
         {&FGetNetworkReq, &FSendNetworkReq, &FGetG50Req, &FSendG50Req, &FGetBACnetReq,
          &FSendBACnetReq, &FGetNamesReq, &FSendNamesReq, &FPollReq, &FRestartReq, &FSetMACReq})
        *request = false;

    if (FViaSerial) {
        if (FComms) {
            FComms->Close();
            delete FComms;
            FComms = nullptr;
        }
    } else if (MBTcpClient.Active()) {
        MBTcpClient.Close();
    }

    N2->setVisible(false);
    UpgradeFirmware1->setVisible(false);
    PageControl1->SetTabVisible(Conn_Tab, true);
    for (QWidget* page : {Net_Tab, G50_Tab, BAC_Tab, Name_Tab, Diag_Tab})
        PageControl1->SetTabVisible(page, false);
    CloseConnection1->setEnabled(false);
    PageControl1->setCurrentIndex(3);
    HideWaitWindow();
    EnableControls();
    ResetDisplay();
}

void TMainForm::Button7Click(QObject*) {
    if (HasUnsentChanges() &&
        Ask(QStringLiteral("There are changes that haven't been sent to the Zelmo\rRestarting the "
                           "unit will discard these changes.\rOK to continue?")) == mrNo)
        return;
    if (Ask(QStringLiteral("Restarting The Unit Will Close This Connection.\rAre You Sure You "
                           "Want To Continue?")) != mrYes)
        return;
    // The main window stays enabled: more requests may be queued behind this one.
    ShowWaitWindow(QStringLiteral("Transmitting Restart Command...."));
    FRestartReq = true;
}

void TMainForm::SendRestartCommand() {
    const std::int32_t r =
        WriteRegister(DeviceTable, FnWriteRegister, CommandRegister, RestartCommandValue);
    CloseOperation();
    if (r == 1)
        BeginCloseConnection();
    else
        ShowError(QStringLiteral("Error Transmitting Restart Command."));
}

} // namespace zelcfg
