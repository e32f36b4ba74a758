// The settings file (the last port and unit address) and the port list.
#include "config/Main1.h"

#include "core/NumberText.h"
#include "link/ModbusTcp.h"
#include "platform/ComNames.h"
#include "platform/IniFiles.h"

#include <QFileInfo>

namespace zelcfg {

namespace {
const QString IniName = QStringLiteral("Zelcfg.Ini");
const QString Section = QStringLiteral("Options");
const QString CommsPortKey = QStringLiteral("Comms_Port");
const QString IpAddressKey = QStringLiteral("IP_Address");
const QString DefaultAddress = QStringLiteral("192.168.1.1");
constexpr unsigned HighestSearchedPort = 32;
} // namespace

void TMainForm::LoadSettings() {
    TIniFile ini(FIniDir + IniName);
    // A directory of that name is no settings file: creating the file then fails and says so.
    if (QFileInfo(ini.FileName()).isFile()) {
        FCommPortNo = ini.ReadInteger(Section, CommsPortKey, 1);
        FHostAddress = ini.ReadString(Section, IpAddressKey, DefaultAddress);
        // An unusable address is replaced for this run only; the file keeps its text.
        if (!ParseIpAddress(FHostAddress, FHostOctets)) {
            FHostAddress = DefaultAddress;
            ParseIpAddress(FHostAddress, FHostOctets);
        }
    } else {
        FCommPortNo = 1;
        FHostAddress = DefaultAddress;
        ParseIpAddress(FHostAddress, FHostOctets);
        ini.WriteInteger(Section, CommsPortKey, 1);
        ini.WriteString(Section, IpAddressKey, DefaultAddress);
    }
}

void TMainForm::SaveSettings() {
    TIniFile ini(FIniDir + IniName);
    ini.WriteInteger(Section, CommsPortKey, FCommPortNo);
    ini.WriteString(Section, IpAddressKey, FHostAddress);
}

void TMainForm::ComboBox1Select(QObject*) {
    FCommPortNo = StrToIntDef(ComboBox1->currentText().mid(3), 1);
    SaveSettings();
    BitBtn1->setEnabled(true);
}

void TMainForm::BitBtn4Click(QObject*) {
    BitBtn4->setEnabled(false);
    ComboBox1->clear();
    for (unsigned i = 1; i <= HighestSearchedPort; ++i) {
        const QString name = QStringLiteral("COM%1").arg(i);
        if (IsSerialTerminal(ComDevicePath(name.toStdString()))) ComboBox1->addItem(name);
    }
    // Adding to an empty list selects its first item here; the found ports come unselected.
    ComboBox1->setCurrentIndex(-1);
    BitBtn4->setEnabled(true);
    BitBtn1->setEnabled(false);
    FCommPortNo = 0;
}

} // namespace zelcfg
