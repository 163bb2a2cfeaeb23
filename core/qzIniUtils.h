#pragma once

// The two INI files of a program and single-value access to any INI file, with the rules
// of the Windows profile functions: section and key names match ignoring case, blanks
// around names and values are dropped, a value in a pair of single or double quotes is read
// without them, and a rewrite changes only the line it must, keeping every other line
// byte for byte.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Longest value the single-value readers hand back.
constexpr int IniValueMaxLength = 4096;

// One INI file in memory. Reading a missing or unreadable file gives an empty one.
class TqzIniFile {
public:
    explicit TqzIniFile(const QString& fileName);

    const QString& FileName() const { return m_fileName; }

    bool KeyExists(const QString& section, const QString& key) const;
    // The value of the first matching key of the first matching section, or def.
    QString ReadString(const QString& section, const QString& key, const QString& def,
                       int maxLength = IniValueMaxLength) const;
    // The leading whole number of the value; def when the key is missing or its value empty.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    QStringList Sections() const;
    QStringList SectionKeys(const QString& section) const;

    // Changes the value in memory, adding section and key as needed. False when a name or the
    // value cannot be written without changing the file's structure (line breaks, an "=" in
    // a key, a "]" in a section, an empty name).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    // Removes every section of that name with all its lines.
    void EraseSection(const QString& section);
    // Writes the file through a temporary file in the same folder renamed over the old one.
    bool Save();

private:
    struct TLine {
        QByteArray text; // without its line end
        QByteArray eol;  // "\n", "\r\n" or empty for a last line without one
    };
    enum class TKind { Other, Section, Key };
    struct TParsed {
        TKind kind = TKind::Other;
        QString name;
        QString value;
    };
    static TParsed Parse(const QByteArray& raw);
    QByteArray EncodeLine(const QString& text) const;
    int FindSection(const QString& section) const; // index of its header line or -1
    int SectionEnd(int header) const;              // index of the next header or line count
    int FindKey(int header, const QString& key) const;

    QString m_fileName;
    QByteArray m_bom;
    bool m_ansi = false; // a line is not UTF-8: the file is 8-bit
    QByteArray m_eol = "\n";
    QList<TLine> m_lines;
};

// The program INI: "<program>.ini" beside the program when it exists there or the program
// folder is writable, else the same name in the user's "OrvaneFlow" settings folder.
QString GetIniFileName();
// The user INI: the user's application-data folder, Name and the program's name with ".ini".
// The folder is not created here.
QString GetUserIniFileName(const QString& name);

QString ReadIniString(const QString& fileName, const QString& section, const QString& key,
                      const QString& def);
int ReadIniInteger(const QString& fileName, const QString& section, const QString& key, int def);
bool ReadIniBool(const QString& fileName, const QString& section, const QString& key, bool def);
// Creates the file (and its folder), the section or the key as needed; True on success.
bool WriteIniString(const QString& fileName, const QString& section, const QString& key,
                    const QString& value);
bool WriteIniInteger(const QString& fileName, const QString& section, const QString& key,
                     int value);
// Section names, or the key names of one section, in file order; nothing when the file does
// not exist.
void ReadIniSections(const QString& fileName, QStringList& list);
void ReadIniSectionKeys(const QString& fileName, const QString& section, QStringList& list);
