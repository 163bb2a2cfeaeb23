/*
 * Checks reading and writing of INI files down to the exact bytes. Most tests put a file with
 * known content into the scratch folder, call the read or write functions by path, and compare the
 * returned values or the raw file. Each test uses its own file names, so tests do not depend on
 * each other's results. Reading has to be tolerant of odd lines and fall back to defaults, while
 * writing may change only the line concerned and must leave the file as it was when it fails.
 */
#include "core/qzIniUtils.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The file is opened without text translation, so CRLF and eight-bit bytes reach the disk as
// given. The QFile is closed when the function returns, so the data is flushed before the caller
// uses the path.
QString WriteFile(const QString& name, const QByteArray& data) {
    const QString path = TestScratchDir() + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
    return path;
}

// Returns the raw bytes, with no decoding or line-end conversion, so comparisons also notice
// changed line ends and encodings.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Shared by the reading tests, which expect exact values and order from it. "Main" appears twice
// in different case, "dup" twice in one section, and several lines are deliberately malformed, so
// a line added here also changes the expected section and key lists.
const QByteArray Sample = "; comment line kept\n"
                          "[Main]\n"
                          "Name = Value With Spaces  \n"
                          "quoted=\"  padded  \"\n"
                          "single='abc'\n"
                          "mismatch=\"abc'\n"
                          "lonequote=\"\n"
                          "Empty=\n"
                          "Number=  42abc\n"
                          "Negative=-17\n"
                          "NotNumber=abc\n"
                          "Bool2=2\n"
                          "BoolTrue=True\n"
                          "dup=first\n"
                          "dup=second\n"
                          "noequalsline\n"
                          "=novalue\n"
                          "  [ Spaced ]  trailing\n"
                          "k=v=w\n"
                          "[main]\n"
                          "Name=second section\n"
                          "[Broken\n"
                          "x=in broken\n"
                          "[Enc]\n"
                          "latin1=caf\xE9\n"
                          "utf8=caf\xC3\xA9\n";

struct TReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

} // namespace

TEST(IniRead, ReadString_Table) {
    const QString file = WriteFile("read.ini", Sample);
    // Quotes are removed only as a matching pair around the value. "mismatch" begins and ends with
    // different quotes and keeps both, and the single character in "lonequote" is not a pair with
    // itself.
    const TReadCase cases[] = {
        {"main", "name", "Value With Spaces"}, // names ignore case, blanks trimmed
        {"MAIN", "QUOTED", "  padded  "},      // quotes stripped, inner blanks kept
        {"Main", "single", "abc"},
        {"Main", "mismatch", "\"abc'"},
        {"Main", "lonequote", "\""},
        {"Main", "Empty", ""},        // present but empty is not the default
        {"Main", "missing", "<def>"}, // missing key
        {"Nowhere", "Name", "<def>"}, // missing section
        {"Main", "dup", "first"},     // first of duplicate keys
        {"Main", "noequalsline", "<def>"},
        {"Spaced", "K", "v=w"},       // only the first "=" separates
        {"Broken", "x", "in broken"}, // a header without "]"
    };
    // No sample value is "<def>", so a fallback to the default cannot be confused with a value
    // found in the file, not even an empty one.
    for (const TReadCase& c : cases)
        EXPECT_EQ(ReadIniString(file, c.section, c.key, "<def>"), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
}

TEST(IniRead, MissingFile_GivesDefaults) {
    const QString file = TestScratchDir() + "/does-not-exist.ini";
    EXPECT_EQ(ReadIniString(file, "A", "B", "d"), "d");
    EXPECT_EQ(ReadIniInteger(file, "A", "B", 7), 7);
    EXPECT_TRUE(ReadIniBool(file, "A", "B", true));
    QStringList list;
    ReadIniSections(file, list);
    EXPECT_TRUE(list.isEmpty());
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(IniRead, IntegersAndBooleans_Table) {
    const QString file = WriteFile("int.ini", Sample);
    // Leading digits count and the rest is ignored: "42abc" gives 42. Text without leading digits
    // gives 0 although a default was passed, while an empty value gives the default, unlike
    // ReadIniString, which returns the empty text.
    struct TCase {
        const char* key;
        int def;
        int expected;
    } cases[] = {
        {"Number", 5, 42}, {"Negative", 5, -17}, {"NotNumber", 5, 0},
        {"Empty", 5, 5},   {"missing", 5, 5},    {"Bool2", 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadIniInteger(file, "Main", c.key, c.def), c.expected) << c.key;
    // Booleans go through the integer rules: anything but 0 is true, and the default counts only
    // when there is no number to take, as with a missing key.
    EXPECT_TRUE(ReadIniBool(file, "Main", "Bool2", false));
    EXPECT_FALSE(ReadIniBool(file, "Main", "BoolTrue", true)); // "True" is no number: 0
    EXPECT_TRUE(ReadIniBool(file, "Main", "missing", true));
    EXPECT_FALSE(ReadIniBool(file, "Main", "missing", false));
    EXPECT_FALSE(ReadIniBool(file, "Main", "NotNumber", true));
}

TEST(IniRead, LongValue_CutAt4096) {
    const QByteArray value(5000, 'x');
    const QString file = WriteFile("long.ini", "[S]\nk=" + value + "\n");
    const QString read = ReadIniString(file, "S", "k", "");
    EXPECT_EQ(read.size(), 4096);
    // The size alone would not show that the kept part is the undamaged start of the value.
    EXPECT_EQ(read, QString(4096, QLatin1Char('x')));
}

TEST(IniRead, SectionsAndKeys_InFileOrder) {
    const QString file = WriteFile("list.ini", Sample);
    QStringList sections;
    ReadIniSections(file, sections);
    // Listing does not merge names that differ only in case, so both "Main" and "main" appear.
    // Blanks inside the brackets are trimmed, and a header without its closing bracket still
    // counts.
    EXPECT_EQ(sections, QStringList({"Main", "Spaced", "main", "Broken", "Enc"}));
    QStringList keys;
    ReadIniSectionKeys(file, "MAIN", keys);
    // Only the first matching section is listed, so the "Name" of the later "[main]" is absent.
    // Duplicate keys stay, while the lines without "=" or without a name are left out.
    EXPECT_EQ(keys,
              QStringList({"Name", "quoted", "single", "mismatch", "lonequote", "Empty", "Number",
                           "Negative", "NotNumber", "Bool2", "BoolTrue", "dup", "dup"}));
}

TEST(IniWrite, ReplaceValue_KeepsEveryOtherLineByteForByte) {
    // CRLF endings, a Latin-1 comment that is not UTF-8, odd spacing and foreign lines.
    const QByteArray before = "\xEF\xBB\xBF; caf\xE9 comment\r\n"
                              "garbage line without equals\r\n"
                              "[Settings]\r\n"
                              "  Language  =  German  \r\n"
                              "# hash comment\r\n"
                              "Mode=1\r\n"
                              "\r\n"
                              "; trailing comment of the section\r\n"
                              "[Other]\r\n"
                              "Language=keep\r\n";
    const QString file = WriteFile("rewrite.ini", before);
    ASSERT_TRUE(WriteIniString(file, "settings", "LANGUAGE", "French"));
    // The expected bytes follow each write step by step, so every comparison covers the whole file
    // and not just the edited line.
    QByteArray expected = before;
    // The replaced line takes the plain "key=value" form but keeps the file's spelling of the key,
    // not the caller's "LANGUAGE". The search text with its odd blanks occurs once, so the same
    // key under "[Other]" is not touched.
    expected.replace("  Language  =  German  \r\n", "Language=French\r\n");
    EXPECT_EQ(ReadFile(file), expected);

    // A new key goes after the section's last key, before the blank and comment lines.
    ASSERT_TRUE(WriteIniInteger(file, "Settings", "Width", -5));
    expected.replace("Mode=1\r\n", "Mode=1\r\nWidth=-5\r\n");
    EXPECT_EQ(ReadFile(file), expected);

    // A new section is appended after a blank line, in the file's line-end style.
    ASSERT_TRUE(WriteIniString(file, "New", "k", "v"));
    expected += "\r\n[New]\r\nk=v\r\n";
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(ReadIniString(file, "Other", "Language", ""), "keep");
    EXPECT_EQ(ReadIniInteger(file, "Settings", "Width", 0), -5);
}

// Files of the Windows builds are in the ANSI code page: read as Windows-1252, and a value
// written into such a file goes in that page wherever it can, else as UTF-8 on its own line.
TEST(IniWrite, EightBitFile_ReadsAsWindows1252AndKeepsItsEncoding) {
    // Bytes 0x80 to 0x9F are control codes in Latin-1 but printable in Windows-1252, so the
    // quotes, euro sign and dash tell the two apart.
    const QByteArray before = "[Texts]\r\n"
                              "Quote=\x93quoted\x94 \x80 5 \x96 caf\xE9\r\n";
    const QString file = WriteFile("ansi.ini", before);
    EXPECT_EQ(ReadIniString(file, "Texts", "Quote", ""),
              QString::fromUtf8("\u201Cquoted\u201D \u20AC 5 \u2013 caf\u00E9"));

    // Each of these characters has a code in Windows-1252, so the value can be stored with one
    // byte per character: the euro sign becomes 0x80.
    const QString euro = QString::fromUtf8("\u20AC 10 \u2018x\u2019 \u00FC");
    ASSERT_TRUE(WriteIniString(file, "Texts", "Price", euro));
    QByteArray expected = before + "Price=\x80 10 \x91x\x92 \xFC\r\n";
    EXPECT_EQ(ReadFile(file), expected);
    // No code for it in the page: that line alone is UTF-8 and reads back all the same.
    const QString romanian = QString::fromUtf8("\u0218i \u20AC");
    ASSERT_TRUE(WriteIniString(file, "Texts", "Name", romanian));
    expected += "Name=" + romanian.toUtf8() + "\r\n";
    EXPECT_EQ(ReadFile(file), expected);
    // The file now holds both encodings. Reading "Price" again shows that the UTF-8 line did not
    // change how the older lines are decoded.
    EXPECT_EQ(ReadIniString(file, "Texts", "Price", ""), euro);
    EXPECT_EQ(ReadIniString(file, "Texts", "Name", ""), romanian);

    // A UTF-8 file stays UTF-8.
    const QString utf8 = WriteFile("utf8.ini", "[Texts]\nA=caf\xC3\xA9\n");
    // All of this value would fit Windows-1252, so it is the existing UTF-8 text that decides the
    // encoding here.
    ASSERT_TRUE(WriteIniString(utf8, "Texts", "B", euro));
    EXPECT_EQ(ReadFile(utf8), "[Texts]\nA=caf\xC3\xA9\nB=" + euro.toUtf8() + "\n");
}

TEST(IniWrite, LastLineWithoutLineEnd_GetsOneBeforeNewLines) {
    const QString file = WriteFile("noeol.ini", "[A]\nx=1");
    // Without the added line end the new key would be glued to the old value as "x=1y=2".
    ASSERT_TRUE(WriteIniString(file, "A", "y", "2"));
    EXPECT_EQ(ReadFile(file), QByteArray("[A]\nx=1\ny=2\n"));
}

TEST(IniWrite, CreatesFolderFileSectionAndKey) {
    const QString file = TestScratchDir() + "/new/sub/created.ini";
    ASSERT_TRUE(WriteIniString(file, "Log", "Enabled", "1"));
    // The first section of a new file gets no blank line before it, unlike one appended to
    // existing content.
    EXPECT_EQ(ReadFile(file), QByteArray("[Log]\nEnabled=1\n"));
    EXPECT_EQ(ReadIniString(file, "log", "enabled", ""), "1");
}

TEST(IniWrite, TextsThatWouldChangeTheStructure_AreRefused) {
    const QByteArray before = "[A]\nx=1\n";
    const QString file = WriteFile("refuse.ini", before);
    // Written as is, the line breaks in this value would start a new section. A "=" in a key would
    // read back as key "a" with value "b=v", a "]" would end the header early, and a blank key
    // would be trimmed to nothing.
    EXPECT_FALSE(WriteIniString(file, "A", "x", "1\n[Injected]\ny=2"));
    EXPECT_FALSE(WriteIniString(file, "A", "a=b", "v"));
    EXPECT_FALSE(WriteIniString(file, "A]x", "k", "v"));
    EXPECT_FALSE(WriteIniString(file, "", "k", "v"));
    EXPECT_FALSE(WriteIniString(file, "A", " ", "v"));
    EXPECT_EQ(ReadFile(file), before);
}

TEST(IniWrite, ValueWithQuotesAndBlanks_ReadsBackAsProfileRulesSay) {
    const QString file = WriteFile("roundtrip.ini", "");
    // The caller supplies the quotes that protect the outer blanks. Reading removes that pair, so
    // the result is not the text passed in; without quotes, as in the second write, the blanks are
    // lost.
    ASSERT_TRUE(WriteIniString(file, "S", "k", "\"  spaced  \""));
    EXPECT_EQ(ReadIniString(file, "S", "k", ""), "  spaced  ");
    ASSERT_TRUE(WriteIniString(file, "S", "k", "  plain  "));
    EXPECT_EQ(ReadIniString(file, "S", "k", ""), "plain");
}

// U+FEFF at the start of a key is part of its name, not a byte-order mark to drop.
TEST(IniWrite, KeyStartingWithZeroWidthNoBreakSpace_ReadsBack) {
    const QString file = WriteFile("feff-key.ini", "");
    const QString marked = QChar(0xFEFF) + QStringLiteral("Key");
    ASSERT_TRUE(WriteIniString(file, "S", marked, "marked"));
    // If the mark were dropped when keys are compared, this write would replace the value of the
    // first key instead of adding a second one.
    ASSERT_TRUE(WriteIniString(file, "S", "Key", "plain"));
    EXPECT_EQ(ReadIniString(file, "S", marked, ""), "marked");
    EXPECT_EQ(ReadIniString(file, "S", "Key", ""), "plain");
    QStringList keys;
    ReadIniSectionKeys(file, "S", keys);
    EXPECT_EQ(keys, QStringList({marked, "Key"}));
}

TEST(IniFiles, UserIniName_IsBelowTheUserFolder) {
    // The user file takes its base name from the program's own INI file, so the expected path is
    // built from that and holds for any name of the test program.
    const QString exeBase = QFileInfo(GetIniFileName()).completeBaseName();
    EXPECT_EQ(GetUserIniFileName("OrvaneFlow"),
              qEnvironmentVariable("ORVANEFLOW_USER_APPDATA") + "/OrvaneFlow/" + exeBase + ".ini");
    EXPECT_TRUE(GetIniFileName().endsWith("/test_core_ini.ini"));
}

TEST(IniWrite, FullDisk_FalseAndTheFileKeptWhole) {
    const QByteArray before = "[A]\nx=" + QByteArray(3000, 'a') + "\n";
    const QString file = WriteFile("full.ini", before);
    // The limit is the old size, 3007 bytes. The old content would just fit, but the new line
    // "y=one more key" needs 15 more, so the write fails near its end, when most of the data is
    // already out.
    const int result = RunWithFileSizeLimit(
        before.size(), [&]() { return WriteIniString(file, "A", "y", "one more key") ? 1 : 0; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(file), before);
    // The pattern also matches names that merely begin with "full.ini", so a leftover temporary
    // copy named after the file would show up in the list.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList({"full.ini*"}, QDir::Files),
              QStringList{"full.ini"});
}
