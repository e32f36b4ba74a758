/*
 * Holds the program-wide title and main form in two file-level variables with plain getters and
 * setters; nothing is owned or locked.
 */
#include "platform/ApplicationState.h"

namespace {
QString title;
QWidget* mainForm = nullptr;
} // namespace

QString ApplicationTitle() {
    return title;
}

void SetApplicationTitle(const QString& newTitle) {
    title = newTitle;
}

QWidget* ApplicationMainForm() {
    return mainForm;
}

void SetApplicationMainForm(QWidget* form) {
    mainForm = form;
}
