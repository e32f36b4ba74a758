// The port dialog: COM1 to COM8 in a list, Ok (result 1) and Cancel (result 2, Enter's default).
// Callers preset ComboBox1's ItemIndex and read it back after Ok.
#pragma once

#include "platform/Widgets.h"
#include "ui_commsel.h"

class TCommSelFrm : public TDialogForm, public Ui::TCommSelFrm {
    Q_OBJECT
public:
    explicit TCommSelFrm(QWidget* Owner = nullptr);
};

extern TCommSelFrm* CommSelFrm;
