// Zelflash: the firmware updater. The main window shows itself while it is created.
#include "dialogs/about.h"
#include "dialogs/commsel.h"
#include "platform/Application.h"
#include "updater/Main1.h"

int main(int argc, char** argv) {
    TZelApplication app(argc, argv);
    Application->SetTitle("");
    MainForm = new zelflash::TMainForm;
    Application->SetMainForm(MainForm);
    AboutBox = new TAboutBox(nullptr, TAboutBox::TAboutForm::Zelflash);
    // Centred on the main window, and freed with it.
    CommSelFrm = new TCommSelFrm(MainForm);
    const int result = app.exec();
    // File, Exit ends the loop with the window still there: freeing it closes the port.
    delete MainForm;
    delete AboutBox;
    return result;
}
