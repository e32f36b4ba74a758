// Zelcfg's start-up: the application object, the windows in their fixed order, the message loop.
#include "config/Main1.h"
#include "config/MsgDisp.h"
#include "config/PingDisp.h"
#include "config/SetMAC.h"
#include "config/Upgrade.h"
#include "dialogs/about.h"
#include "dialogs/commsel.h"
#include "platform/Application.h"

#include <memory>

int main(int argc, char** argv) {
    TZelApplication app(argc, argv);
    Application->SetTitle(QStringLiteral("Zelcfg"));

    // The main window comes first: its FormCreate runs before any other window exists.
    auto mainForm = std::make_unique<zelcfg::TMainForm>(QCoreApplication::arguments().mid(1));
    zelcfg::MainForm = mainForm.get();
    Application->SetMainForm(mainForm.get());
    AboutBox = new TAboutBox(mainForm.get());
    CommSelFrm = new TCommSelFrm(mainForm.get());
    zelcfg::MACFrm = new zelcfg::TMACFrm(mainForm.get());
    Msg_Frm = new TMsg_Frm(mainForm.get());
    zelcfg::PingForm = new zelcfg::TPingForm(mainForm.get());
    zelcfg::Upg_Form = new zelcfg::TUpg_Form(mainForm.get());

    // The main window owns the others; the program ends when it closes.
    mainForm->show();
    const int result = app.exec();
    mainForm.reset();
    return result;
}
