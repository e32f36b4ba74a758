// The two things the whole program shares through the application object: its title and its main
// form. Kept below the dialogs and widgets that read them, so that they need not include the
// application object, which itself shows dialogs.
#pragma once

#include <QString>

class QWidget;

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The form that dialogs centre on and that owns the message boxes; null before start-up.
QWidget* ApplicationMainForm();
void SetApplicationMainForm(QWidget* form);
