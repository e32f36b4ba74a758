/*
 * Sets up the fixed-size port dialog from its generated form. The form's widgets are then exposed
 * as public members, so callers can preset and read ComboBox1.
 */
#include "config/commsel.h"

#include "platform/Widgets.h"
#include "ui_commsel.h"

TCommSelFrm* CommSelFrm = nullptr;

TCommSelFrm::TCommSelFrm(QWidget* Owner)
    : TDialogForm(Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TCommSelFrm>()) {
    ui->setupUi(this);
    setFixedSize(size());
    GroupBox1 = ui->GroupBox1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    ComboBox1 = ui->ComboBox1;
    Label1 = ui->Label1;

    // -1 leaves the list unselected until a caller sets an index.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setFocus();
    // Each button closes the modal dialog with its own result.
    SetModalResult(Button1, this, 1);
    SetModalResult(Button2, this, 2);
}

TCommSelFrm::~TCommSelFrm() = default;
