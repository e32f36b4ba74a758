#include "config/commsel.h"

#include "platform/Widgets.h"
#include "ui_commsel.h"

#include <QKeyEvent>

TCommSelFrm* CommSelFrm = nullptr;

TCommSelFrm::TCommSelFrm(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TCommSelFrm>()) {
    ui->setupUi(this);
    setFixedSize(size());
    GroupBox1 = ui->GroupBox1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    ComboBox1 = ui->ComboBox1;
    Label1 = ui->Label1;

    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setFocus();
    SetModalResult(Button1, this, 1);
    SetModalResult(Button2, this, 2);
}

TCommSelFrm::~TCommSelFrm() = default;

void TCommSelFrm::keyPressEvent(QKeyEvent* event) {
    // No button is the cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Centred on the main window also when created without an owner.
void TCommSelFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!parentWidget()) CentreOnMainForm(this);
}

// The title bar's close box gives Cancel.
void TCommSelFrm::reject() {
    done(2);
}
