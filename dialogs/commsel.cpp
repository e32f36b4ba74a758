/*
 * Builds the port dialog with no port selected; Button1 closes it with result 1, Button2 with
 * result 2.
 */
#include "dialogs/commsel.h"

#include "platform/FormPlacement.h"

TCommSelFrm* CommSelFrm = nullptr;

TCommSelFrm::TCommSelFrm(QWidget* Owner) : TDialogForm(Owner) {
    setupUi(this);
    SetFixedBorder(this, TBorderIcons::SystemMenu);

    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setFocus();
    SetModalResult(Button1, this, 1);
    SetModalResult(Button2, this, 2);
}
