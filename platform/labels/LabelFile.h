#pragma once

// A label designed in gLabels (a ".glabels" document: XML, plain or gzip-compressed), read
// for what the label action needs of it: its variables and its page size. The variables are
// the merge fields the label's objects print; their values reach the label through a
// one-record merge file in the text format that the label's merge source names.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TLabelFile {
public:
    // Reads fileName; raises an Exception with the reason when it cannot be read or is no
    // gLabels document.
    explicit TLabelFile(const QString& fileName);
    // Reads a document already in memory (plain or gzip-compressed).
    static TLabelFile FromData(const QByteArray& data);

    const QString& FileName() const { return m_fileName; }
    // The merge fields the label prints, in the order they first appear; empty when the
    // label's merge source is not a text file (the values could not reach the label).
    const QStringList& Variables() const { return m_variables; }
    // The label's own spelling of a variable name given in any case; empty when it has none.
    QString FindVariable(const QString& name) const;

    // The printed page in hundredths of a millimetre; 0 when the document does not say.
    qint64 Width() const { return m_width; }
    qint64 Height() const { return m_height; }

    // The merge source's field separator (',', '\t', ':' or ';'), 0 when the label merges
    // nothing from a text file; whether its first line names the fields.
    char MergeDelimiter() const { return m_delimiter; }
    bool MergeKeys() const { return m_keys; }

    // The one-record merge file that gives the label's variables these values (name, value;
    // names as the label spells them, unknown names left out).
    QByteArray MergeFile(const QList<QPair<QString, QString>>& values) const;

private:
    TLabelFile() = default;
    void Parse(const QByteArray& data);

    QString m_fileName;
    QStringList m_variables;
    qint64 m_width = 0;
    qint64 m_height = 0;
    char m_delimiter = 0;
    bool m_keys = false;
};

// A length of a gLabels document ("100mm", "8.5in", "72pt", "2cm", "1pc"; no unit: points) in
// hundredths of a millimetre; -1 when it does not read as one.
qint64 LabelLengthToMM100(const QString& text);
