// The network firmware-upgrade window: created at start-up, never shown.
#pragma once

#include "ui_Upgrade.h"

#include <QDialog>

namespace zelcfg {

class TUpg_Form : public QDialog, public Ui::TUpg_Form {
    Q_OBJECT
public:
    explicit TUpg_Form(QWidget* Owner = nullptr);
    ~TUpg_Form() override;
};

extern TUpg_Form* Upg_Form;

} // namespace zelcfg
