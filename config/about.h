// The about box: the program's description, version and build, and legal notice from its own
// version block; a BETA watermark for a pre-release build.
#pragma once

#include "platform/Widgets.h"

#include <QDialog>
#include <QString>
#include <array>
#include <memory>

class QLabel;
class QPushButton;
namespace Ui {
class TAboutBox;
}

class TAboutBox : public TDialogForm {
    Q_OBJECT
public:
    // The two programs' forms differ only in the logo and its frame.
    enum class TAboutForm { Zelcfg, Zelflash };

    explicit TAboutBox(QWidget* Owner = nullptr, TAboutForm form = TAboutForm::Zelcfg);
    ~TAboutBox() override;

    QPushButton* OKButton;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    TBevel* Bevel1;
    QLabel* Image2;
    TBevel* Bevel2;
    QLabel* Image1;

    void FormCreate();
    void ReadVersionInfo();

    // Entries 1..10 (index 0 unused): CompanyName, FileDescription, FileVersion, InternalName,
    // LegalCopyright, LegalTradeMarks, OriginalFilename, ProductName, ProductVersion, Comments.
    std::array<QString, 11> FVersionStrings;

private:
    std::unique_ptr<Ui::TAboutBox> ui;
};

extern TAboutBox* AboutBox;
