// INI files read and written key by key; every call reads the file afresh and a write rewrites it
// keeping every other line byte for byte, its line end included.
#pragma once

#include <QString>
#include <stdexcept>

class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    // The name is used as given (a relative name is relative to the current directory).
    explicit TIniFile(const QString& fileName) : FFileName(fileName) {}

    QString FileName() const { return FFileName; }

    // Sections and keys are matched without regard to case.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // The value as an edit box's text is taken (StrToIntDef): blanks around it, an optional "+" or
    // "-", then decimal digits 0 to 9, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
    // Anything else, or a value outside an int, gives Default.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;

    // Raise EIniFileException ("Unable to write to <file>") when the file cannot be written.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);

private:
    QString FFileName;
};
