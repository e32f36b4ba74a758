#include "config/Upgrade.h"

#include "platform/Dialogs.h"
#include "ui_Upgrade.h"

#include <QLayout>

namespace zelcfg {

TUpg_Form* Upg_Form = nullptr;

TUpg_Form::TUpg_Form(QWidget* Owner) : QDialog(Owner), ui(std::make_unique<Ui::TUpg_Form>()) {
    ui->setupUi(this);
    Button1 = ui->Button1;
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(541, 312);
    connect(Button1, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TUpg_Form::~TUpg_Form() {
    if (Upg_Form == this) Upg_Form = nullptr;
}

} // namespace zelcfg
