// The network firmware-upgrade window: created at start-up, never shown.
#pragma once

#include <QDialog>
#include <memory>

class QPushButton;

namespace zelcfg {
namespace Ui {
class TUpg_Form;
}

class TUpg_Form : public QDialog {
    Q_OBJECT
public:
    explicit TUpg_Form(QWidget* Owner = nullptr);
    ~TUpg_Form() override;

    QPushButton* Button1;

private:
    std::unique_ptr<Ui::TUpg_Form> ui;
};

extern TUpg_Form* Upg_Form;

} // namespace zelcfg
