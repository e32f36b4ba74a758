#include "platform/IniFiles.h"

#include "core/NumberText.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <optional>

namespace {

struct IniText {
    QStringList lines;
    QString lineEnd = QStringLiteral("\n");
};

IniText Load(const QString& fileName) {
    IniText text;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return text;
    QString all = QString::fromUtf8(file.readAll());
    if (all.contains(QLatin1String("\r\n"))) text.lineEnd = QStringLiteral("\r\n");
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.lines = all.split(QLatin1Char('\n'));
    if (!text.lines.isEmpty() && text.lines.back().isEmpty()) text.lines.removeLast();
    return text;
}

// The name of a section header line, or nothing.
std::optional<QString> SectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

std::optional<QString> KeyName(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.trimmed().startsWith(QLatin1Char(';'))) return std::nullopt;
    return line.left(eq).trimmed();
}

bool Same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Line range of a section's body: [first, end) where end is the next header or the end of file.
struct Range {
    qsizetype header = -1, first = 0, end = 0;
};

Range FindSection(const QStringList& lines, const QString& section) {
    Range r;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name) continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (Same(*name, section)) {
            r.header = i;
            r.first = i + 1;
        }
    }
    if (r.header >= 0) r.end = lines.size();
    return r;
}

qsizetype FindKey(const QStringList& lines, const Range& r, const QString& ident) {
    for (qsizetype i = r.first; i < r.end; ++i) {
        const auto key = KeyName(lines[i]);
        if (key && Same(*key, ident)) return i;
    }
    return -1;
}

std::optional<QString> Lookup(const QString& fileName, const QString& section,
                              const QString& ident) {
    const IniText text = Load(fileName);
    const Range r = FindSection(text.lines, section);
    if (r.header < 0) return std::nullopt;
    const qsizetype i = FindKey(text.lines, r, ident);
    if (i < 0) return std::nullopt;
    QString value = text.lines[i].mid(text.lines[i].indexOf(QLatin1Char('=')) + 1).trimmed();
    // A value in matching quotes reads without them.
    if (value.size() >= 2 &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString TIniFile::ReadString(const QString& Section, const QString& Ident,
                             const QString& Default) const {
    return Lookup(FFileName, Section, Ident).value_or(Default);
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
    const auto text = Lookup(FFileName, Section, Ident);
    if (!text) return Default;
    return StrToIntDef(*text, Default);
}

bool TIniFile::SectionExists(const QString& Section) const {
    return FindSection(Load(FFileName).lines, Section).header >= 0;
}

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const {
    return Lookup(FFileName, Section, Ident).has_value();
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
    IniText text = Load(FFileName);
    const QString line = Ident + QLatin1Char('=') + Value;
    const Range r = FindSection(text.lines, Section);
    if (r.header < 0) {
        text.lines << QLatin1Char('[') + Section + QLatin1Char(']') << line;
    } else if (const qsizetype i = FindKey(text.lines, r, Ident); i >= 0) {
        text.lines[i] = line;
    } else {
        // After the section's last non-blank line.
        qsizetype at = r.end;
        while (at > r.first && text.lines[at - 1].trimmed().isEmpty())
            --at;
        text.lines.insert(at, line);
    }

    // Written beside the file and renamed over it, so a failed write leaves the old settings whole.
    QSaveFile file(FFileName);
    file.setDirectWriteFallback(true);
    const QByteArray data = (text.lines.join(text.lineEnd) + text.lineEnd).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EIniFileException("Unable to write to " + FFileName.toStdString());
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
    WriteString(Section, Ident, QString::number(Value));
}
