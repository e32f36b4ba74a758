// TIniFile: the settings files' reader and writer.
#include "platform/IniFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary directory, which goes away with the fixture. Path names a file
// inside it, Zelcfg.Ini by default.
class IniFileTest : public testing::Test {
protected:
    QString Path(const QString& name = "Zelcfg.Ini") const { return FDir.filePath(name); }

    void WriteText(const QByteArray& text) {
        QFile f(Path());
        // ASSERT_TRUE in a void helper only returns from the helper, so the test itself carries
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray ReadText() const {
        QFile f(Path());
        // A missing or unreadable file reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
};

// A new file gets the section header, then each key in the order written, with LF line ends.
TEST_F(IniFileTest, NewFileHoldsExactlyTheLinesWritten) {
    TIniFile ini(Path());
    ini.WriteInteger("Options", "Comms_Port", 1);
    ini.WriteString("Options", "IP_Address", "192.168.1.1");
    EXPECT_EQ(ReadText(), "[Options]\nComms_Port=1\nIP_Address=192.168.1.1\n");

    // Rewriting keeps the order and the other lines.
    ini.WriteInteger("Options", "Comms_Port", 5);
    ini.WriteString("Options", "IP_Address", "10.1.2.3");
    EXPECT_EQ(ReadText(), "[Options]\nComms_Port=5\nIP_Address=10.1.2.3\n");
}

// The existing [options] header keeps its spelling, but the key line is rewritten as given, so
// "comms_port = 3" becomes "Comms_Port=7". A new key goes after the section's last key and before
// its blank line. A new section is appended at the end with no blank line, and new lines take the
// file's CR LF.
TEST_F(IniFileTest, WriteKeepsOtherSectionsCommentsAndLineEnds) {
    WriteText(
        "; kept\r\n[Other]\r\nA=1\r\n\r\n[options]\r\ncomms_port = 3\r\n\r\n[Last]\r\nB=2\r\n");
    TIniFile ini(Path());
    ini.WriteInteger("Options", "Comms_Port", 7);
    ini.WriteString("Options", "IP_Address", "1.2.3.4");
    ini.WriteString("New", "K", "v");
    EXPECT_EQ(ReadText(), "; kept\r\n[Other]\r\nA=1\r\n\r\n[options]\r\nComms_Port=7\r\n"
                          "IP_Address=1.2.3.4\r\n\r\n[Last]\r\nB=2\r\n[New]\r\nK=v\r\n");
}

// Bytes of other lines pass unchanged: 8-bit text, broken UTF-8, control characters and a
// byte-order mark. Each line keeps its own end. A new line after an unterminated last line first
// ends that line, and here it uses LF like the file's other lines. Rewriting an unterminated last
// line leaves it without an end.
TEST_F(IniFileTest, AWriteKeepsTheBytesOfEveryOtherLine) {
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"8-bit comment and section",
         "; Einstellungen f\xFCr "
         "B\xFCro\r\n[B\xFCro]\r\nRaum=Gr\xFCn\r\n[Options]\r\nComms_Port=3\r\n",
         "; Einstellungen f\xFCr "
         "B\xFCro\r\n[B\xFCro]\r\nRaum=Gr\xFCn\r\n[Options]\r\nComms_Port=9\r\n"},
        {"invalid UTF-8, a sequence cut at the line end",
         "[Options]\n\xC3\x28=\xFF\xFE\nComms_Port=3\n; \xE2\x82\n",
         "[Options]\n\xC3\x28=\xFF\xFE\nComms_Port=9\n; \xE2\x82\n"},
        {"control characters", "; a\tb \x01\x7F\r\n[Options]\r\nComms_Port=3\r\n",
         "; a\tb \x01\x7F\r\n[Options]\r\nComms_Port=9\r\n"},
        {"both line ends, each kept", "[Other]\nA=1\r\n[Options]\r\nComms_Port=3\nB=2\r\n",
         "[Other]\nA=1\r\n[Options]\r\nComms_Port=9\nB=2\r\n"},
        {"both line ends, a new line takes CR LF", "[Options]\nB=2\r\n[Other]\nA=1\n",
         "[Options]\nB=2\r\nComms_Port=9\r\n[Other]\nA=1\n"},
        {"no last line end, the line written", "; f\xFCr\r\n[Options]\r\nComms_Port=3",
         "; f\xFCr\r\n[Options]\r\nComms_Port=9"},
        {"no last line end, a line added after it", "; f\xFCr\n[Options]\nIP_Address=1.2.3.4",
         "; f\xFCr\n[Options]\nIP_Address=1.2.3.4\nComms_Port=9\n"},
        {"no last line end, a section added", "; f\xFCr", "; f\xFCr\n[Options]\nComms_Port=9\n"},
        {"a byte-order mark before the section",
         "\xEF\xBB\xBF[Options]\r\nComms_Port=3\r\n; f\xFCr\r\n",
         "\xEF\xBB\xBF[Options]\r\nComms_Port=9\r\n; f\xFCr\r\n"},
    };
    for (const auto& c : cases) {
        WriteText(c.before);
        TIniFile ini(Path());
        ini.WriteInteger("Options", "Comms_Port", 9);
        EXPECT_EQ(ReadText().toHex(' ').toStdString(), c.after.toHex(' ').toStdString()) << c.name;
        // The same object reads 9 back right after its write.
        EXPECT_EQ(ini.ReadInteger("Options", "Comms_Port", 1), 9) << c.name;
    }
}

// The cases show surrounding blanks ignored, a sign allowed, and $ or 0x marking hex, so "$1F"
// reads 31. Empty or trailing text, a value too big for an int such as "99999999999", or digits of
// other scripts all give the default.
TEST_F(IniFileTest, ReadsIntegersWithTheirDefault) {
    const struct {
        const char* value;
        int read;
    } cases[] = {
        {"12", 12},
        {"0", 0},
        {"-5", -5},
        {" 7 ", 7},
        {"abc", 1},
        {"", 1},
        {"12abc", 1},
        {"$1F", 31},
        {"0x1f", 31},
        {"+4", 4},
        {"99999999999", 1},
        // read as an edit box is: digits of other scripts give the default
        {"\u0663", 1},
        {"\uFF13", 1},
        {"$1\u0662", 1},
    };
    for (const auto& c : cases) {
        WriteText(QByteArray("[Options]\nComms_Port=") + c.value + "\n");
        EXPECT_EQ(TIniFile(Path()).ReadInteger("Options", "Comms_Port", 1), c.read) << c.value;
    }
    // A missing key and a missing section both give the default passed in.
    EXPECT_EQ(TIniFile(Path()).ReadInteger("Options", "Missing", 1), 1);
    EXPECT_EQ(TIniFile(Path()).ReadInteger("Nowhere", "Comms_Port", 9), 9);
}

// Blanks around a value are trimmed and one pair of double quotes is removed. [Options2] is a
// section of its own and does not answer for Options. A file that does not exist reads as all
// defaults.
TEST_F(IniFileTest, ReadsStringsByCaseInsensitiveSectionAndKey) {
    WriteText("[OPTIONS]\nip_address = 10.0.0 \nQuoted=\"a b\"\n[Options2]\nIP_Address=x\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("Options", "IP_Address", "192.168.1.1"), "10.0.0");
    EXPECT_EQ(ini.ReadString("Options", "Quoted", ""), "a b");
    EXPECT_EQ(ini.ReadString("Options", "Nope", "192.168.1.1"), "192.168.1.1");
    EXPECT_TRUE(ini.ValueExists("options", "ip_address"));
    EXPECT_TRUE(ini.SectionExists("Options2"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
    EXPECT_EQ(TIniFile(Path("absent.ini")).ReadString("Options", "IP_Address", "d"), "d");
}

TEST_F(IniFileTest, NameIsRelativeToTheCurrentDirectory) {
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FDir.path()));
    // The relative name is resolved while the current directory is FDir, so the file lands there.
    TIniFile("Zelflash.Ini").WriteInteger("Options", "Comms_Port", 2);
    // Restored before any check, so a failing expectation does not leave other tests in the
    // temporary directory.
    QDir::setCurrent(old);
    EXPECT_TRUE(QFile::exists(Path("Zelflash.Ini")));
}

// A write into a directory that does not exist throws EIniFileException. Its message is "Unable to
// write to " followed by the name exactly as given, and no file is left behind.
TEST_F(IniFileTest, FailedWriteRaisesAnErrorNamingTheFile) {
    const QString name = Path("no-such-dir/Zelcfg.Ini");
    TIniFile ini(name);
    try {
        ini.WriteInteger("Options", "Comms_Port", 1);
        // Reached only when no exception came, which marks the test failed.
        FAIL() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), "Unable to write to " + name);
    }
    EXPECT_FALSE(QFile::exists(name));
}

} // namespace
