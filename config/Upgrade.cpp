/*
 * Builds the fixed-border dialog, whose one button closes it with mrCancel.
 */
#include "config/Upgrade.h"

#include "platform/Dialogs.h"
#include "platform/FormPlacement.h"

namespace zelcfg {

TUpg_Form* Upg_Form = nullptr;

TUpg_Form::TUpg_Form(QWidget* Owner) : QDialog(Owner) {
    setupUi(this);
    SetFixedBorder(this, TBorderIcons::SystemMenu);
    connect(Button1, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TUpg_Form::~TUpg_Form() {
    // Clears the global only if it still names this window, so Upg_Form never points at a
    // destroyed dialog.
    if (Upg_Form == this) Upg_Form = nullptr;
}

} // namespace zelcfg
