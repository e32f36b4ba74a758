// A fixture for Zelcfg's main window: each test runs in a temporary current directory of its own,
// with every message box answered by the dialog seam.
#pragma once

#include "config/Main1.h"
#include "platform/DialogSeam.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Each test runs with a fresh temporary directory as its current directory, so the form's ini file
// is IniPath.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here stops SetUp, and gtest then skips the test body.
        ASSERT_TRUE(FDir.isValid());
        FOldDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(FDir.path()));
    }
    void TearDown() override {
        // The form is destroyed first, while the temporary directory is still current.
        Form.reset();
        QDir::setCurrent(FOldDir);
    }

    zelcfg::TMainForm* Create(const QStringList& params = {}) {
        // The new form is built before the assignment destroys any previous one, so both exist
        // briefly.
        Form = std::make_unique<zelcfg::TMainForm>(params);
        return Form.get();
    }

    template <typename T> T* Find(const char* name) const {
        T* w = Form->findChild<T*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, so a missing child is recorded as a failure and the caller
        // receives nullptr.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QString IniPath() const { return FDir.filePath("Zelcfg.Ini"); }
    void WriteIni(const QByteArray& text) const {
        QFile f(IniPath());
        // A failed ASSERT returns only from WriteIni; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray IniText() const {
        QFile f(IniPath());
        // Empty when the file is missing or cannot be opened.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList IniLines() const {
        // Splits on LF or CRLF and drops blank lines.
        return QString::fromLatin1(IniText()).split(QRegularExpression("\r?\n"),
                                                    Qt::SkipEmptyParts);
    }

    QStringList PortList() {
        QStringList items;
        auto* combo = Find<QComboBox>("ComboBox1");
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    QStringList AddressBoxes() {
        return {Find<QLineEdit>("Edit23")->text(), Find<QLineEdit>("Edit24")->text(),
                Find<QLineEdit>("Edit25")->text(), Find<QLineEdit>("Edit26")->text()};
    }

    // Removed with the fixture, after TearDown has restored the old directory.
    QTemporaryDir FDir;
    QString FOldDir;
    TDialogSeam Seam;
    std::unique_ptr<zelcfg::TMainForm> Form;
};
