// The Network and G50 pages: their buttons, change marks, reads and writes.
#include "config/Main1.h"
#include "config/Main1Pages.h"
#include "core/RegisterMap.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace zelcfg {

// Each field's change marks only its own page: the twelve Network fields and CheckBox3 go to
// NetworkChange, the four G50 fields to G50Change.
void TMainForm::ConnectNetworkPageHandlers() {
    connect(Button1, &QAbstractButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QAbstractButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button5, &QAbstractButton::clicked, this, [this] { Button5Click(Button5); });
    connect(Button6, &QAbstractButton::clicked, this, [this] { Button6Click(Button6); });
    // These run for the program's own changes too; a read's flag makes the handlers ignore them.
    for (QLineEdit* edit :
         {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { NetworkChange(edit); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { NetworkChange(CheckBox3); });
    for (QLineEdit* edit : {Edit13, Edit14, Edit15, Edit16})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { G50Change(edit); });
}

// Only queues the read: OpenOperation locks the window, shows the wait text and sets the flag, and
// the dispatcher's next tick runs ReadNetworkSettings.
void TMainForm::Button1Click(QObject*) {
    OpenOperation(QStringLiteral("Retrieving Network Settings...."), FGetNetworkReq);
}

void TMainForm::Button2Click(QObject*) {
    OpenOperation(QStringLiteral("Transmitting New Network Settings...."), FSendNetworkReq);
}

void TMainForm::Button5Click(QObject*) {
    OpenOperation(QStringLiteral("Retrieving G50 Settings...."), FGetG50Req);
}

void TMainForm::Button6Click(QObject*) {
    OpenOperation(QStringLiteral("Transmitting New G50 Settings...."), FSendG50Req);
}

// The highlighted tab is also what lets EnableControls bring Button2 back after a later operation;
// a change made during another page's read still marks this page.
void TMainForm::NetworkChange(QObject*) {
    // The page's own read and the display reset fill the fields without marking them.
    if (FGetNetworkReq || FResetting) return;
    Button2->setEnabled(true);
    PageControl1->SetHighlighted(Net_Tab, true);
}

void TMainForm::G50Change(QObject*) {
    if (FGetG50Req || FResetting) return;
    Button6->setEnabled(true);
    PageControl1->SetHighlighted(G50_Tab, true);
}

// Three reads in turn, each only after the previous returned 1; the first failure skips the rest,
// and its result decides FinishRead's error box. Success shows no box.
void TMainForm::ReadNetworkSettings() {
    // Zeroed, so that a reply with fewer values than asked shows zeros, never stale values.
    std::array<std::uint16_t, NetworkAddressCount> addresses{};
    int result = ReadRegisters(NetworkTable, FnReadRegisters, NetworkAddressRegister,
                               NetworkAddressCount, addresses);
    if (result == 1) {
        ShowOctetFields(FFieldEdits, 1, addresses);

        std::array<std::uint16_t, DeviceInfoCount> info{};
        result =
            ReadRegisters(DeviceTable, FnReadRegisters, ModelNumberRegister, DeviceInfoCount, info);
        if (result == 1) {
            Label3->setText(VersionLabel(info[0], info[1]));
            std::array<std::uint16_t, MacAddressCount> mac{};
            // The MAC values sit inside the device-information block, MacAddressRegister -
            // ModelNumberRegister values after its start.
            std::copy_n(info.begin() + (MacAddressRegister - ModelNumberRegister), mac.size(),
                        mac.begin());
            Label2->setText(MacLabel(mac));
            for (std::size_t i = 0; i < mac.size(); ++i)
                FMacOctets[i + 1] = mac[i];

            std::array<std::uint16_t, 1> lock{};
            result = ReadRegisters(DeviceTable, FnReadRegisters, NetworkConfigLock, 1, lock);
            // Setting the box fires its toggled signal, but NetworkChange ignores it while
            // FGetNetworkReq is still set.
            if (result == 1) CheckBox3->setChecked(NetworkConfigAllowed(lock[0]));
        }
    }

    FinishRead(*this, result, QStringLiteral("Error Retrieving Network Settings."));
}

void TMainForm::WriteNetworkSettings() {
    std::array<std::uint16_t, NetworkAddressCount> addresses{};
    // Nothing is sent if any field fails: text such as "256" or "abc" (StrToIntDef gives -1)
    // returns that edit. The page stays highlighted, so Button2 stays usable.
    if (QLineEdit* bad = ReadOctetFields(FFieldEdits, 1, addresses)) {
        RefuseInvalidData(
            *this, QStringLiteral("Unable To Send New Network Settings Due To Invalid Data."), bad);
        return;
    }

    // A failed address write skips the lock write; either failure leaves the tab highlighted and
    // the send button enabled.
    int result = WriteRegisters(NetworkTable, FnWriteRegisters, NetworkAddressRegister,
                                NetworkAddressCount, addresses);
    // The lock goes whether or not the unit's firmware shows the box.
    if (result == 1)
        result = WriteRegister(DeviceTable, FnWriteRegister, NetworkConfigLock,
                               NetworkConfigLockValue(CheckBox3->isChecked()));

    FinishSend(*this, result, Net_Tab, Button2,
               QStringLiteral("Network Settings Transmitted OK.\rPlease restart the unit for "
                              "these changes to take effect."),
               QStringLiteral("Error Transmitting Network Settings."));
}

void TMainForm::ReadG50Settings() {
    std::array<std::uint16_t, G50AddressCount> address{};
    const int result =
        ReadRegisters(NetworkTable, FnReadRegisters, G50AddressRegister, G50AddressCount, address);
    // The G50 fields start at index 13 of FFieldEdits, after the Network page's twelve fields at 1
    // to 12.
    if (result == 1) ShowOctetFields(FFieldEdits, 13, address);

    FinishRead(*this, result, QStringLiteral("Error Retrieving G50 Settings."));
}

void TMainForm::WriteG50Settings() {
    std::array<std::uint16_t, G50AddressCount> address{};
    // The same check as the Network send, starting at field 13.
    if (QLineEdit* bad = ReadOctetFields(FFieldEdits, 13, address)) {
        RefuseInvalidData(
            *this, QStringLiteral("Unable To Send New G50 Settings Due To Invalid Data."), bad);
        return;
    }

    const int result = WriteRegisters(NetworkTable, FnWriteRegisters, G50AddressRegister,
                                      G50AddressCount, address);

    // On success the tab loses its highlight and Button6 is disabled until the next edit.
    FinishSend(*this, result, G50_Tab, Button6,
               QStringLiteral("G50 Settings Transmitted OK.\rPlease restart the unit for these "
                              "changes to take effect."),
               QStringLiteral("Error Transmitting G50 Settings."));
}

} // namespace zelcfg
