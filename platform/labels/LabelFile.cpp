/*
 * Reads a gLabels document, plain or gzipped, for its page size and merge fields, and writes the
 * merge file that fills those fields. Both the file constructor and FromData go through Parse,
 * which walks the XML once and sets the size, m_variables, m_delimiter and m_keys. MergeFile
 * depends on these: they decide the columns, the separator and whether a line of names comes
 * first. Text that cannot be taken as a label raises an exception, so a finished object comes from
 * a document that was read to its end.
 */
#include "LabelFile.h"

#include "core/qzExceptions.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cmath>

namespace {

// No label comes near this; a larger file (or one that inflates past it) is no label.
constexpr qint64 MaxLabelBytes = 64 * 1024 * 1024;

QByteArray Gunzip(const QByteArray& data) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and check the gzip trailer.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw Exception(QStringLiteral("the compressed document cannot be read"));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[65536];
    int rc = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        // Checked after each 64 KB piece, so a small file that inflates enormously is stopped
        // early. The error code set here leads to the same exception as damaged data.
        if (out.size() > MaxLabelBytes) {
            rc = Z_MEM_ERROR;
            break;
        }
    } while (rc != Z_STREAM_END && stream.avail_in > 0);
    // Frees zlib's state before any exception. Input that ends too soon leaves rc at Z_OK, so a
    // file cut short is reported as damaged as well.
    inflateEnd(&stream);
    if (rc != Z_STREAM_END)
        throw Exception(QStringLiteral("the compressed document is damaged"));
    return out;
}

// Paper sizes a template names instead of giving its width and height, in mm/100.
bool PaperSize(const QString& id, qint64& width, qint64& height) {
    static const QHash<QString, QPair<qint64, qint64>> sizes{
        {QStringLiteral("A3"), {29700, 42000}},        {QStringLiteral("A4"), {21000, 29700}},
        {QStringLiteral("A5"), {14800, 21000}},        {QStringLiteral("A6"), {10500, 14800}},
        {QStringLiteral("US-Letter"), {21590, 27940}}, {QStringLiteral("US-Legal"), {21590, 35560}},
    };
    const auto it = sizes.constFind(id);
    // For an unknown name width and height keep the values they had.
    if (it == sizes.constEnd())
        return false;
    width = it->first;
    height = it->second;
    return true;
}

// A merge field is quoted whole: a quote doubled, a backslash escaped, a line break written
// as "\n" (the merge reader's own escapes), so that no value can add a field or a record.
QByteArray MergeField(const QString& value) {
    QString text = value;
    // Done first so that a Windows line break becomes one "\n" and not two. As a whole, a"b turns
    // into "a""b" with its outer quotes.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString out(QLatin1Char('"'));
    for (const QChar c : std::as_const(text)) {
        if (c == QLatin1Char('"'))
            out += QStringLiteral("\"\"");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out.toUtf8();
}

} // namespace

// Converts a length to hundredths of a millimetre; a number without a unit is in points. "72"
// gives 72 * 25.4 / 72 = 25.4 mm, so 2540, and "2.5cm" gives 2500. Text that does not match,
// including empty text and negative numbers, gives -1, while 0 is a valid result.
qint64 LabelLengthToMM100(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\\s*(pt|in|mm|cm|pc)?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return -1;
    const double value = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    double mm = value * 25.4 / 72.0; // points
    if (unit == QLatin1String("in"))
        mm = value * 25.4;
    else if (unit == QLatin1String("mm"))
        mm = value;
    else if (unit == QLatin1String("cm"))
        mm = value * 10.0;
    else if (unit == QLatin1String("pc"))
        mm = value * 25.4 / 6.0;
    const double mm100 = std::round(mm * 100.0);
    // An exponent such as "1e400" can exceed what a double or qint64 holds, and converting such a
    // value to an integer is undefined.
    if (!std::isfinite(mm100) || mm100 > 1e12)
        return -1;
    return qint64(mm100);
}

TLabelFile::TLabelFile(const QString& fileName) : m_fileName(fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    // Tested before reading, so an oversized file is never loaded into memory.
    if (file.size() > MaxLabelBytes)
        throw Exception(QStringLiteral("the file is too large for a label"));
    Parse(file.readAll());
}

TLabelFile TLabelFile::FromData(const QByteArray& data) {
    TLabelFile label;
    label.Parse(data);
    return label;
}

void TLabelFile::Parse(const QByteArray& raw) {
    // The two bytes that open each gzip stream decide, not the file's extension.
    const bool gzip = raw.size() >= 2 && uchar(raw[0]) == 0x1f && uchar(raw[1]) == 0x8b;
    const QByteArray data = gzip ? Gunzip(raw) : raw;

    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement())
        throw Exception(xml.hasError() ? xml.errorString()
                                       : QStringLiteral("the file holds no document"));
    if (xml.name() != QLatin1String("Glabels-document"))
        throw Exception(QStringLiteral("the file is no gLabels document"));

    bool hasTemplate = false;
    bool inObjects = false;
    // The root element has already been read and counts as 1, so its direct children are at depth
    // 2. Elements of the same names deeper down are not taken for the document's own sections.
    int depth = 1;
    const auto addVariable = [this](const QString& name) {
        if (!name.isEmpty() && !m_variables.contains(name))
            m_variables << name;
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Back at depth 1 a section has closed: fields are collected between the start and the
            // end of Objects, at whatever depth they are nested.
            if (--depth == 1)
                inObjects = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QXmlStreamAttributes attrs = xml.attributes();
        const QStringView name = xml.name();
        if (depth == 2 && name == QLatin1String("Template")) {
            // The label program refuses a template it cannot name, and then prints blank pages.
            hasTemplate = true;
            if (!attrs.hasAttribute(QLatin1String("name")) &&
                !(attrs.hasAttribute(QLatin1String("brand")) &&
                  attrs.hasAttribute(QLatin1String("part"))))
                throw Exception(QStringLiteral("the label's template has no name"));
            const qint64 w = LabelLengthToMM100(attrs.value(QLatin1String("width")).toString());
            const qint64 h = LabelLengthToMM100(attrs.value(QLatin1String("height")).toString());
            // A missing or unreadable length came back as -1, and one bad side is enough to fall
            // back to the named paper size.
            if (w > 0 && h > 0) {
                m_width = w;
                m_height = h;
            } else {
                PaperSize(attrs.value(QLatin1String("size")).toString(), m_width, m_height);
            }
        } else if (depth == 2 && name == QLatin1String("Objects")) {
            inObjects = true;
        } else if (depth == 2 && name == QLatin1String("Merge")) {
            const QString type = attrs.value(QLatin1String("type")).toString();
            const QStringList parts = type.split(QLatin1Char('/'));
            if (parts.size() >= 2 && parts[0] == QLatin1String("Text")) {
                static const QHash<QString, char> delimiters{{QStringLiteral("Comma"), ','},
                                                             {QStringLiteral("Tab"), '\t'},
                                                             {QStringLiteral("Colon"), ':'},
                                                             {QStringLiteral("Semicolon"), ';'}};
                // "Text/Comma/Line1Keys" gives ',' here and true for m_keys below. A separator not
                // in the table gives 0, which means no merge file can be written and clears the
                // variables at the end.
                m_delimiter = delimiters.value(parts[1], 0);
                m_keys = parts.size() >= 3 && parts[2] == QLatin1String("Line1Keys");
            }
        } else if (inObjects) {
            // Fields stand in text as <Field name=.../>, and in the attributes that name a
            // field in place of a value (an image's or bar code's "field", a colour's
            // "..._field").
            if (name == QLatin1String("Field"))
                addVariable(attrs.value(QLatin1String("name")).toString());
            for (const QXmlStreamAttribute& a : attrs)
                if (a.name() == QLatin1String("field") ||
                    a.name().endsWith(QLatin1String("_field")))
                    addVariable(a.value().toString());
        }
    }
    // The loop also ends at malformed XML, so the error has to be asked for afterwards.
    if (xml.hasError())
        throw Exception(
            QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber()));
    if (!hasTemplate)
        throw Exception(QStringLiteral("the document has no label template"));
    // Waits until the whole document is read, because Merge and Objects may come in either order.
    if (m_delimiter == 0)
        m_variables.clear();
    else if (!m_keys)
        // Without a line of names the fields are the merge file's column numbers.
        m_variables.removeIf([](const QString& v) {
            bool ok = false;
            const int column = v.toInt(&ok);
            // Comparing with the number written back rejects spellings such as "01" or "+1". The
            // limit of 1000 also bounds the columns MergeFile writes for one high number.
            return !ok || column < 1 || column > 1000 || v != QString::number(column);
        });
}

// Returns the label's own spelling, which MergeFile needs because it looks values up by exact
// name. Of names that differ by case alone, the first in the document wins.
QString TLabelFile::FindVariable(const QString& name) const {
    for (const QString& v : m_variables)
        if (v.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return QString();
}

QByteArray TLabelFile::MergeFile(const QList<QPair<QString, QString>>& values) const {
    QStringList columns;
    if (m_keys) {
        columns = m_variables;
    } else {
        // Columns are found by position, so gaps must be filled: with variables 2 and 4, columns 1
        // to 4 are written.
        int last = 0;
        for (const QString& v : m_variables)
            last = qMax(last, v.toInt());
        for (int i = 1; i <= last; ++i)
            columns << QString::number(i);
    }
    QHash<QString, QString> byName;
    // A name given twice keeps its last value.
    for (const auto& [name, value] : values)
        byName.insert(name, value);
    const QByteArray delimiter(1, m_delimiter ? m_delimiter : ',');
    // A byte-order mark tells the merge reader the file is UTF-8 whatever the locale.
    QByteArray out("\xEF\xBB\xBF");
    if (m_keys) {
        QList<QByteArray> keys;
        for (const QString& c : columns)
            keys << MergeField(c);
        // This line must list the names in the same order as the record below, since position ties
        // a value to its name.
        out += keys.join(delimiter) + '\n';
    }
    QList<QByteArray> record;
    // A column without a value becomes an empty quoted field, which keeps the later ones in place.
    // Values whose name is no column are dropped.
    for (const QString& c : columns)
        record << MergeField(byName.value(c));
    out += record.join(delimiter) + '\n';
    return out;
}
