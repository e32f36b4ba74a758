#include "platform/IniFiles.h"

#include "core/NumberText.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

// One line of the file: its bytes are written back untouched unless the line itself is written.
struct IniLine {
    QByteArray bytes; // without the line end
    QByteArray end;   // "\r\n", "\n", or empty for a last line without one
    QString text;     // decoded, for matching and reading
};

struct IniText {
    std::vector<IniLine> lines;
    QByteArray lineEnd = "\n"; // for lines the program adds
};

// Decoded as the whole file would be: a byte-order mark is skipped only at the start of the file.
QString Decode(const QByteArray& bytes, bool startOfFile) {
    QStringConverter::Flags flags = QStringConverter::Flag::Stateless;
    if (!startOfFile) flags |= QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringConverter::Utf8, flags);
    return decoder(bytes);
}

IniLine MakeLine(const QByteArray& bytes, const QByteArray& end, bool startOfFile = false) {
    return IniLine{bytes, end, Decode(bytes, startOfFile)};
}

IniText Load(const QString& fileName) {
    IniText text;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return text;
    const QByteArray all = file.readAll();
    if (all.contains("\r\n")) text.lineEnd = "\r\n";
    for (qsizetype from = 0; from < all.size();) {
        qsizetype newline = all.indexOf('\n', from);
        if (newline < 0) newline = all.size();
        qsizetype contentEnd = newline;
        if (newline < all.size() && newline > from && all[newline - 1] == '\r') --contentEnd;
        const qsizetype next = std::min(newline + 1, all.size());
        text.lines.push_back(MakeLine(all.sliced(from, contentEnd - from),
                                      all.sliced(contentEnd, next - contentEnd), from == 0));
        from = next;
    }
    return text;
}

QByteArray Join(const IniText& text) {
    QByteArray data;
    for (const IniLine& line : text.lines)
        data += line.bytes + line.end;
    return data;
}

// Adds a line before index at; a last line without a line end gets the file's one first.
void Insert(IniText& text, std::size_t at, const QByteArray& bytes) {
    if (at > 0 && text.lines[at - 1].end.isEmpty()) text.lines[at - 1].end = text.lineEnd;
    text.lines.insert(text.lines.begin() + qsizetype(at), MakeLine(bytes, text.lineEnd));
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
    std::ptrdiff_t header = -1;
    std::size_t first = 0, end = 0;
};

Range FindSection(const std::vector<IniLine>& lines, const QString& section) {
    Range r;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].text);
        if (!name) continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (Same(*name, section)) {
            r.header = std::ptrdiff_t(i);
            r.first = i + 1;
        }
    }
    if (r.header >= 0) r.end = lines.size();
    return r;
}

std::optional<std::size_t> FindKey(const std::vector<IniLine>& lines, const Range& r,
                                   const QString& ident) {
    for (std::size_t i = r.first; i < r.end; ++i) {
        const auto key = KeyName(lines[i].text);
        if (key && Same(*key, ident)) return i;
    }
    return std::nullopt;
}

std::optional<QString> Lookup(const QString& fileName, const QString& section,
                              const QString& ident) {
    const IniText text = Load(fileName);
    const Range r = FindSection(text.lines, section);
    if (r.header < 0) return std::nullopt;
    const auto i = FindKey(text.lines, r, ident);
    if (!i) return std::nullopt;
    const QString& line = text.lines[*i].text;
    QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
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
    const QByteArray line = (Ident + QLatin1Char('=') + Value).toUtf8();
    const Range r = FindSection(text.lines, Section);
    if (r.header < 0) {
        Insert(text, text.lines.size(), (QLatin1Char('[') + Section + QLatin1Char(']')).toUtf8());
        Insert(text, text.lines.size(), line);
    } else if (const auto i = FindKey(text.lines, r, Ident)) {
        text.lines[*i] = MakeLine(line, text.lines[*i].end);
    } else {
        // After the section's last non-blank line.
        std::size_t at = r.end;
        while (at > r.first && text.lines[at - 1].text.trimmed().isEmpty())
            --at;
        Insert(text, at, line);
    }

    // Written beside the file and renamed over it, so a failed write leaves the old settings whole.
    QSaveFile file(FFileName);
    file.setDirectWriteFallback(true);
    const QByteArray data = Join(text);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EIniFileException("Unable to write to " + FFileName.toStdString());
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
    WriteString(Section, Ident, QString::number(Value));
}
