// The about box: the program's description, version and build, and legal notice from its own
// version block; a BETA watermark for a pre-release build.
#pragma once

#include "platform/Widgets.h"
#include "ui_about.h"

#include <QString>
#include <array>

class TAboutBox : public TDialogForm, public Ui::TAboutBox {
    Q_OBJECT
public:
    // The two programs' forms differ only in the logo and its frame.
    enum class TAboutForm { Zelcfg, Zelflash };

    explicit TAboutBox(QWidget* Owner = nullptr, TAboutForm form = TAboutForm::Zelcfg);

    void FormCreate();
    void ReadVersionInfo();

    // Entries 1..10 (index 0 unused): CompanyName, FileDescription, FileVersion, InternalName,
    // LegalCopyright, LegalTradeMarks, OriginalFilename, ProductName, ProductVersion, Comments.
    std::array<QString, 11> FVersionStrings;
};

extern TAboutBox* AboutBox;
