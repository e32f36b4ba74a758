// The port dialog: COM1 to COM8 in a list, Ok (result 1) and Cancel (result 2, Enter's default).
// Callers preset ComboBox1's ItemIndex and read it back after Ok.
#pragma once

#include "platform/Widgets.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
namespace Ui {
class TCommSelFrm;
}

class TCommSelFrm : public TDialogForm {
    Q_OBJECT
public:
    explicit TCommSelFrm(QWidget* Owner = nullptr);
    ~TCommSelFrm() override;

    QGroupBox* GroupBox1;
    QPushButton* Button1;
    QPushButton* Button2;
    QComboBox* ComboBox1;
    QLabel* Label1;

private:
    std::unique_ptr<Ui::TCommSelFrm> ui;
};

extern TCommSelFrm* CommSelFrm;
