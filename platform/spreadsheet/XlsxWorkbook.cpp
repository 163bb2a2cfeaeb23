#include "XlsxWorkbook.h"

#include "core/qzFormat.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

constexpr qint64 MaxPartSize = 512LL * 1024 * 1024; // uncompressed, per part
constexpr int MaxParts = 100000;

[[noreturn]] void Bad(const QString& why) {
    throw EXlsxError(QStringLiteral("Not a readable Excel workbook: ") + why);
}

void Check(const QXmlStreamReader& xml, const QString& part) {
    if (xml.hasError())
        Bad(QStringLiteral("%1: %2").arg(part, xml.errorString()));
}

// ---------------------------------------------------------------- the zip

struct TPart {
    QString Name;
    QByteArray Data;
};

std::vector<TPart> ReadParts(const QByteArray& data) {
    std::unique_ptr<archive, int (*)(archive*)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    if (archive_read_open_memory(a.get(), data.constData(), size_t(data.size())) != ARCHIVE_OK)
        Bad(QString::fromLocal8Bit(archive_error_string(a.get())));
    std::vector<TPart> parts;
    archive_entry* entry = nullptr;
    int rc;
    while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        if (parts.size() >= size_t(MaxParts))
            Bad(QStringLiteral("it has too many parts"));
        TPart part;
        part.Name = QString::fromUtf8(archive_entry_pathname(entry));
        char buffer[65536];
        la_ssize_t n;
        while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) {
            if (part.Data.size() + n > MaxPartSize)
                Bad(QStringLiteral("the part %1 is too large").arg(part.Name));
            part.Data.append(buffer, qsizetype(n));
        }
        if (n < 0)
            Bad(QString::fromLocal8Bit(archive_error_string(a.get())));
        parts.push_back(std::move(part));
    }
    if (rc != ARCHIVE_EOF)
        Bad(QString::fromLocal8Bit(archive_error_string(a.get())));
    return parts;
}

la_ssize_t AppendToArray(archive*, void* client, const void* buffer, size_t length) {
    static_cast<QByteArray*>(client)->append(static_cast<const char*>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

QByteArray WriteParts(const std::vector<TPart>& parts) {
    QByteArray out;
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    auto fail = [&a]() {
        const QString reason = QString::fromLocal8Bit(archive_error_string(a.get()));
        // Freeing a writer in a fatal state skips closing it, which leaks its block buffer.
        archive_write_close(a.get());
        throw EXlsxError(QStringLiteral("Cannot write the workbook: ") + reason);
    };
    // A zip is not padded to tape blocks.
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
        archive_write_open(a.get(), &out, nullptr, AppendToArray, nullptr) != ARCHIVE_OK)
        fail();
    for (const TPart& part : parts) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                                   archive_entry_free);
        archive_entry_set_pathname_utf8(e.get(), part.Name.toUtf8().constData());
        archive_entry_set_size(e.get(), part.Data.size());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_mtime(e.get(), 315619200, 0); // 1980-01-02: the same bytes each time
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK)
            fail();
        if (!part.Data.isEmpty() &&
            archive_write_data(a.get(), part.Data.constData(), size_t(part.Data.size())) !=
                la_ssize_t(part.Data.size()))
            fail();
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        fail();
    return out;
}

// ---------------------------------------------------------------- XML text

// Parts are edited as text, so that everything not edited keeps its bytes.
struct TXmlText {
    QString Text;
    bool Bom = false;
};

TXmlText DecodePart(const QByteArray& data) {
    TXmlText t;
    t.Bom = data.startsWith("\xEF\xBB\xBF");
    t.Text = QString::fromUtf8(t.Bom ? data.mid(3) : data);
    return t;
}

QByteArray EncodePart(const TXmlText& t) {
    return (t.Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + t.Text.toUtf8();
}

// An element's place in a part's text. The reader reports where a token ends; a tag starts at
// the "<" before that (no "<" can stand inside a tag).
struct TSpan {
    qsizetype Start = -1;      // the "<" of the start tag
    qsizetype TagEnd = -1;     // after the start tag
    qsizetype CloseStart = -1; // the "<" of the end tag; -1 when the element closes itself
    qsizetype End = -1;        // after the element
    bool Found() const { return Start >= 0; }
    bool SelfClosing() const { return CloseStart < 0; }
};

qsizetype TagStart(const QString& text, qint64 tokenEnd) {
    return text.lastIndexOf(QLatin1Char('<'), qsizetype(tokenEnd) - 1);
}

// Notes where the element just started (the reader on its start tag) ends, reading on to its
// end tag.
void SpanToEnd(QXmlStreamReader& xml, const QString& text, TSpan& span) {
    span.Start = TagStart(text, xml.characterOffset());
    span.TagEnd = qsizetype(xml.characterOffset());
    xml.skipCurrentElement();
    span.End = qsizetype(xml.characterOffset());
    span.CloseStart = span.End == span.TagEnd ? -1 : TagStart(text, xml.characterOffset());
}

QString Prefix(const QXmlStreamReader& xml) {
    const QStringView q = xml.qualifiedName();
    const qsizetype colon = q.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : q.left(colon + 1).toString();
}

QString EscapeXml(const QString& text, bool attribute = false) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        case '\n':
            out += attribute ? QLatin1String("&#10;") : QLatin1String("\n");
            break;
        case '\t':
            out += attribute ? QLatin1String("&#9;") : QLatin1String("\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Cell texts keep what XML cannot hold as "_xHHHH_" (a "_" that would start such a run is
// itself written so).
const QRegularExpression& EscapeRun() {
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    return re;
}

QString DecodeCellText(const QString& text) {
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    qsizetype at = 0;
    auto it = EscapeRun().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        out += QChar(char16_t(m.capturedView(1).toUInt(nullptr, 16)));
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

QString EncodeCellText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool pairStart = QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                               QChar::isLowSurrogate(text[i + 1].unicode());
        const bool pairEnd =
            QChar::isLowSurrogate(u) && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode());
        const bool unfit = (u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF ||
                           (QChar::isSurrogate(u) && !pairStart && !pairEnd);
        const bool escapeStart =
            u == '_' && EscapeRun()
                            .match(text, i, QRegularExpression::NormalMatch,
                                   QRegularExpression::AnchorAtOffsetMatchOption)
                            .hasMatch();
        if (unfit || escapeStart)
            out += QStringLiteral("_x%1_").arg(
                QString::number(uint(u), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            out += QChar(u);
    }
    return out;
}

// A relationship target as a part name, from the folder of the part that names it.
QString ResolveTarget(const QString& folder, const QString& target) {
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : folder + target;
    QStringList out;
    for (const QString& piece : path.split(QLatin1Char('/'))) {
        if (piece == QLatin1String(".."))
            out.isEmpty() ? void() : out.removeLast();
        else if (piece != QLatin1String(".") && !piece.isEmpty())
            out << piece;
    }
    return out.join(QLatin1Char('/'));
}

QString RelsPartOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

QString FolderOf(const QString& part) {
    return part.left(part.lastIndexOf(QLatin1Char('/')) + 1);
}

struct TRelationship {
    QString Id;
    QString Type;
    QString Part; // resolved
    bool External = false;
};

std::vector<TRelationship> ReadRelationships(const QByteArray& data, const QString& folder,
                                             const QString& what) {
    std::vector<TRelationship> rels;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = xml.attributes();
            TRelationship r;
            r.Id = a.value(QLatin1String("Id")).toString();
            r.Type = a.value(QLatin1String("Type")).toString();
            r.External = a.value(QLatin1String("TargetMode")) == QLatin1String("External");
            r.Part = ResolveTarget(folder, a.value(QLatin1String("Target")).toString());
            rels.push_back(r);
        }
    }
    Check(xml, what);
    return rels;
}

// Removes every element of a local name whose attribute has the value; true when any went.
bool RemoveElements(TXmlText& part, QLatin1String name, QLatin1String attribute,
                    const QString& value) {
    QXmlStreamReader xml(part.Text);
    std::vector<TSpan> gone;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == name &&
            xml.attributes().value(attribute).compare(value, Qt::CaseInsensitive) == 0) {
            TSpan span;
            SpanToEnd(xml, part.Text, span);
            gone.push_back(span);
        }
    }
    if (xml.hasError())
        return false;
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        part.Text.remove(it->Start, it->End - it->Start);
    return !gone.empty();
}

// ---------------------------------------------------------------- values

double SerialToDate(double serial, bool date1904) {
    if (date1904)
        return serial + 1462;
    // Excel counts a 29 February 1900 that never was: before it the days differ by one.
    return serial < 60 ? serial + 1 : serial;
}

double DateToSerial(double date, bool date1904) {
    if (date1904)
        return date - 1462;
    return date < 61 ? date - 1 : date;
}

bool IsDateFormatCode(const QString& code) {
    bool quoted = false, bracket = false, escaped = false;
    for (const QChar c : code) {
        if (escaped) {
            escaped = false;
            continue;
        }
        const char16_t u = c.toLower().unicode();
        if (quoted) {
            quoted = u != '"';
            continue;
        }
        if (bracket) {
            // [h], [mm], [ss]: elapsed time; [Red], [$-409]: not a date part
            if (u == ']')
                bracket = false;
            else if (u == 'h' || u == 'm' || u == 's')
                return true;
            continue;
        }
        if (u == '"')
            quoted = true;
        else if (u == '[')
            bracket = true;
        else if (u == '\\' || u == '_' || u == '*')
            escaped = true;
        else if (u == 'd' || u == 'm' || u == 'y' || u == 'h' || u == 's')
            return true;
        else if (u == ';')
            break; // the first section decides
    }
    return false;
}

bool IsBuiltInDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

QString NumberText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The value of a cell's text as the file holds it, by the cell's type.
Variant CellValue(const QString& type, const QString& value, const QStringList& shared,
                  const QString& sheet) {
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        if (!ok || index < 0 || index >= shared.size())
            Bad(QStringLiteral("a shared text that does not exist in %1").arg(sheet));
        return Variant(shared[index]);
    }
    if (type == QLatin1String("b"))
        return Variant(value.trimmed() == QLatin1String("1") ||
                       value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    if (type == QLatin1String("str") || type == QLatin1String("inlineStr"))
        return Variant(DecodeCellText(value));
    if (type == QLatin1String("e"))
        return Variant(value);
    if (type == QLatin1String("d")) {
        const QDateTime when = QDateTime::fromString(value.trimmed(), Qt::ISODate);
        return when.isValid() ? Variant::FromDateTime(QDateTimeToDateTime(when)) : Variant(value);
    }
    if (value.trimmed().isEmpty())
        return Variant(); // a value left out (a formula never calculated)
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return Variant(value);
    if (number == double(qint64(number)) && qAbs(number) < 9e15)
        return Variant(qint64(number));
    return Variant(number);
}

// ---------------------------------------------------------------- the new workbook

const char* const NewContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>)";
const char* const NewRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const char* const NewWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029" fullCalcOnLoad="1"/></workbook>)";
const char* const NewWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
const char* const NewStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)";
const char* const NewSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><dimension ref="A1"/><sheetData/></worksheet>)";

} // namespace

// ---------------------------------------------------------------- references

int XlsxColumnOf(QStringView reference) {
    int column = 0, letters = 0;
    for (const QChar c : reference) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            column = column * 26 + (u - 'A' + 1);
        else if (u >= 'a' && u <= 'z')
            column = column * 26 + (u - 'a' + 1);
        else
            break;
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

namespace {

std::optional<TXlsxCellRef> ParseCellName(QStringView text) {
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const auto m = re.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    TXlsxCellRef ref;
    ref.Column = XlsxColumnOf(m.capturedView(1));
    ref.Row = m.capturedView(2).toInt() - 1;
    if (ref.Column < 0 || ref.Column >= XlsxMaxColumns || ref.Row < 0 || ref.Row >= XlsxMaxRows)
        return std::nullopt;
    return ref;
}

} // namespace

bool ParseXlsxArea(QStringView text, TXlsxArea& area) {
    text = text.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const auto first = ParseCellName(colon < 0 ? text : text.left(colon).trimmed());
    const auto last = colon < 0 ? first : ParseCellName(text.mid(colon + 1).trimmed());
    if (!first || !last)
        return false;
    area.First = {std::min(first->Row, last->Row), std::min(first->Column, last->Column)};
    area.Last = {std::max(first->Row, last->Row), std::max(first->Column, last->Column)};
    return true;
}

QString XlsxCellName(const TXlsxCellRef& cell) {
    QString letters;
    for (int c = cell.Column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(char16_t('A' + (c - 1) % 26)));
    return letters + QString::number(cell.Row + 1);
}

Variant XlsxValueOfText(const QString& text, bool* isFormula) {
    if (isFormula)
        *isFormula = false;
    if (text.isEmpty())
        return Variant();
    if (text.size() > 1 && text.startsWith(QLatin1Char('='))) {
        if (isFormula)
            *isFormula = true;
        return Variant(text.mid(1));
    }
    // A leading apostrophe keeps the rest a text.
    if (text.startsWith(QLatin1Char('\'')))
        return Variant(text.mid(1));
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return Variant(true);
    if (trimmed.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return Variant(false);
    const bool percent = trimmed.endsWith(QLatin1Char('%'));
    const QString digits = percent ? trimmed.chopped(1).trimmed() : trimmed;
    double number = 0;
    bool ok = !digits.isEmpty() &&
              (TryStrToFloat(digits, number) || TryStrToFloat(digits, number, QLatin1Char('.')));
    if (!ok || !std::isfinite(number))
        return Variant(text);
    if (percent)
        return Variant(number / 100);
    if (number == std::trunc(number) && std::fabs(number) < 9e15)
        return Variant(qint64(number));
    return Variant(number);
}

// ---------------------------------------------------------------- the workbook

namespace {

struct TCell {
    int Row = 0;
    int Column = 0;
    Variant Value; // as the file holds it (dates as serial numbers); Empty without a value
    int Style = -1;
    QString StyleText; // the "s" attribute as written
    bool HasValue = false;
    bool Formula = false;
    TSpan Span;
    // A shared formula: its group, and in the cell that holds the group's text that text.
    int SharedGroup = -1;
    bool SharedMaster = false;
    QString FormulaText;
    TSpan FormulaSpan;
};

struct TRow {
    int Index = 0;
    TSpan Span;
};

struct TPending {
    Variant Value;
    QString Formula;
    bool IsFormula = false;
};

struct TSheet {
    QString Name;
    QString Part; // empty when the workbook names a part it lacks
    bool Chart = false;

    bool Loaded = false;
    TXmlText Text;
    QString Prefix; // of the main namespace, with its ":", as the part writes it
    TSpan Dimension;
    TSpan SheetData;
    std::vector<TRow> Rows;   // by index
    std::vector<TCell> Cells; // by row, then column; one per cell
    int RowCount = 0;         // past the last row element or cell
    std::map<std::pair<int, int>, TPending> Pending;
};

} // namespace

struct TXlsxWorkbook::TData {
    std::vector<TPart> Parts;
    QHash<QString, size_t> PartIndex;
    QString WorkbookPart;
    QString WorkbookRels;
    std::vector<TRelationship> Rels;
    std::vector<TSheet> Sheets;
    QStringList Shared;
    bool Date1904 = false;

    bool StylesLoaded = false;
    std::vector<bool> DateStyles; // by cell format index

    bool Modified = false;

    const QByteArray* Part(const QString& name) const {
        const auto it = PartIndex.constFind(name);
        return it == PartIndex.constEnd() ? nullptr : &Parts[*it].Data;
    }
    void Index() {
        PartIndex.clear();
        for (size_t i = 0; i < Parts.size(); ++i)
            PartIndex.insert(Parts[i].Name, i);
    }
    QString RelPart(QLatin1String typeEnd) const {
        for (const TRelationship& r : Rels)
            if (!r.External && r.Type.endsWith(typeEnd))
                return r.Part;
        return QString();
    }

    void Open();
    void LoadShared();
    void LoadStyles();
    void LoadSheet(TSheet& sheet);
    TSheet& Sheet(int index);
    const TCell* FindCell(TSheet& sheet, int row, int column);
    QString SavedSheet(TSheet& sheet, bool& formulaGone);
    void RecalculateOnLoad(TXmlText& workbook);
    void DropCalcChain(std::vector<TPart>& parts);
};

void TXlsxWorkbook::TData::Open() {
    Index();
    // The workbook part: where the package's relationships point, else its usual name.
    WorkbookPart = QStringLiteral("xl/workbook.xml");
    if (const QByteArray* root = Part(QStringLiteral("_rels/.rels")))
        for (const TRelationship& r :
             ReadRelationships(*root, QString(), QStringLiteral("package relationships")))
            if (r.Type.endsWith(QLatin1String("/officeDocument")) && Part(r.Part))
                WorkbookPart = r.Part;
    const QByteArray* workbook = Part(WorkbookPart);
    if (!workbook)
        Bad(QStringLiteral("it has no workbook part"));
    WorkbookRels = RelsPartOf(WorkbookPart);
    if (const QByteArray* rels = Part(WorkbookRels))
        Rels = ReadRelationships(*rels, FolderOf(WorkbookPart),
                                 QStringLiteral("workbook relationships"));
    LoadShared();

    QXmlStreamReader xml(*workbook);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView v = xml.attributes().value(QLatin1String("date1904"));
            Date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        }
        if (xml.name() != QLatin1String("sheet"))
            continue;
        TSheet sheet;
        sheet.Name = xml.attributes().value(QLatin1String("name")).toString();
        QString id;
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.name() == QLatin1String("id")) // r:id, whatever its prefix
                id = a.value().toString();
        for (const TRelationship& r : Rels)
            if (r.Id == id && !r.External) {
                sheet.Part = r.Part;
                sheet.Chart = r.Type.endsWith(QLatin1String("chartsheet"));
            }
        if (sheet.Part.isEmpty() || !Part(sheet.Part))
            continue; // a missing part: no cells to give
        Sheets.push_back(std::move(sheet));
    }
    Check(xml, QStringLiteral("workbook"));
}

void TXlsxWorkbook::TData::LoadShared() {
    QString name = RelPart(QLatin1String("/sharedStrings"));
    if (name.isEmpty())
        name = QStringLiteral("xl/sharedStrings.xml");
    const QByteArray* data = Part(name);
    if (!data)
        return;
    QXmlStreamReader xml(*data);
    QString current;
    bool inItem = false, inPhonetic = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto tag = xml.name();
        if (xml.isStartElement()) {
            if (tag == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (tag == QLatin1String("rPh")) {
                inPhonetic = true; // reading aids, not part of the text
            } else if (tag == QLatin1String("t") && inItem && !inPhonetic) {
                current += xml.readElementText();
            }
        } else if (xml.isEndElement()) {
            if (tag == QLatin1String("si")) {
                Shared << DecodeCellText(current);
                inItem = false;
            } else if (tag == QLatin1String("rPh")) {
                inPhonetic = false;
            }
        }
    }
    Check(xml, QStringLiteral("sharedStrings"));
}

void TXlsxWorkbook::TData::LoadStyles() {
    if (StylesLoaded)
        return;
    StylesLoaded = true;
    QString name = RelPart(QLatin1String("/styles"));
    const QByteArray* data = Part(name.isEmpty() ? QStringLiteral("xl/styles.xml") : name);
    if (!data)
        return;
    QHash<int, bool> custom; // number format id -> shows a date
    QXmlStreamReader xml(*data);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                          IsDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            DateStyles.push_back(custom.contains(id) ? custom.value(id) : IsBuiltInDateFormat(id));
            xml.skipCurrentElement();
        }
    }
    // Formats that cannot be read show no dates: the values stay numbers.
    if (xml.hasError())
        DateStyles.clear();
}

void TXlsxWorkbook::TData::LoadSheet(TSheet& sheet) {
    if (sheet.Loaded)
        return;
    sheet.Text = DecodePart(*Part(sheet.Part));
    const QString& text = sheet.Text.Text;
    QXmlStreamReader xml(text);
    int depth = 0;
    int rowIndex = -1;
    bool inSheetData = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            --depth;
            if (depth == 1 && xml.name() == QLatin1String("sheetData") && inSheetData) {
                inSheetData = false;
                sheet.SheetData.End = qsizetype(xml.characterOffset());
                sheet.SheetData.CloseStart = sheet.SheetData.End == sheet.SheetData.TagEnd
                                                 ? -1
                                                 : TagStart(text, xml.characterOffset());
            } else if (depth == 2 && xml.name() == QLatin1String("row") && inSheetData &&
                       !sheet.Rows.empty()) {
                TSpan& span = sheet.Rows.back().Span;
                span.End = qsizetype(xml.characterOffset());
                span.CloseStart =
                    span.End == span.TagEnd ? -1 : TagStart(text, xml.characterOffset());
            }
            continue;
        }
        if (!xml.isStartElement())
            continue;
        ++depth;
        const auto tag = xml.name();
        if (depth == 2 && tag == QLatin1String("dimension") && !sheet.Dimension.Found()) {
            SpanToEnd(xml, text, sheet.Dimension);
            --depth;
        } else if (depth == 2 && tag == QLatin1String("sheetData") && !sheet.SheetData.Found()) {
            inSheetData = true;
            sheet.Prefix = Prefix(xml);
            sheet.SheetData.Start = TagStart(text, xml.characterOffset());
            sheet.SheetData.TagEnd = qsizetype(xml.characterOffset());
        } else if (inSheetData && depth == 3 && tag == QLatin1String("row")) {
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            rowIndex = r.isEmpty() ? rowIndex + 1 : r.toInt() - 1;
            if (rowIndex < 0 || rowIndex >= XlsxMaxRows)
                Bad(QStringLiteral("row number out of range in %1").arg(sheet.Name));
            TRow row;
            row.Index = rowIndex;
            row.Span.Start = TagStart(text, xml.characterOffset());
            row.Span.TagEnd = qsizetype(xml.characterOffset());
            sheet.Rows.push_back(row);
            sheet.RowCount = std::max(sheet.RowCount, rowIndex + 1);
        } else if (inSheetData && depth == 4 && tag == QLatin1String("c")) {
            TCell cell;
            cell.Row = rowIndex;
            const QXmlStreamAttributes attrs = xml.attributes();
            int column = 0;
            if (attrs.hasAttribute(QLatin1String("r")))
                column = XlsxColumnOf(attrs.value(QLatin1String("r")));
            else if (!sheet.Cells.empty() && sheet.Cells.back().Row == rowIndex)
                column = sheet.Cells.back().Column + 1;
            if (column < 0 || column >= XlsxMaxColumns)
                Bad(QStringLiteral("column out of range in %1").arg(sheet.Name));
            cell.Column = column;
            cell.StyleText = attrs.value(QLatin1String("s")).toString();
            bool styleOk = false;
            cell.Style = cell.StyleText.toInt(&styleOk);
            if (!styleOk)
                cell.Style = -1;
            const QString type = attrs.value(QLatin1String("t")).toString();
            cell.Span.Start = TagStart(text, xml.characterOffset());
            cell.Span.TagEnd = qsizetype(xml.characterOffset());
            QString value;
            // The cell's own children: the value, an inline text (in runs), a formula.
            int inner = 0;
            bool inPhonetic = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement()) {
                    if (inner == 0)
                        break;
                    --inner;
                    if (xml.name() == QLatin1String("rPh"))
                        inPhonetic = false;
                    continue;
                }
                if (!xml.isStartElement())
                    continue;
                const auto child = xml.name();
                if (child == QLatin1String("v")) {
                    value = xml.readElementText();
                    cell.HasValue = true;
                } else if (child == QLatin1String("t") && !inPhonetic) {
                    value += xml.readElementText();
                    cell.HasValue = true;
                } else if (child == QLatin1String("f")) {
                    cell.Formula = true;
                    const QXmlStreamAttributes fa = xml.attributes();
                    if (fa.value(QLatin1String("t")) == QLatin1String("shared")) {
                        bool ok = false;
                        cell.SharedGroup = fa.value(QLatin1String("si")).toInt(&ok);
                        if (!ok)
                            cell.SharedGroup = -1;
                        cell.SharedMaster = fa.hasAttribute(QLatin1String("ref"));
                    }
                    cell.FormulaSpan.Start = TagStart(text, xml.characterOffset());
                    cell.FormulaText = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    cell.FormulaSpan.End = qsizetype(xml.characterOffset());
                } else {
                    inPhonetic = inPhonetic || child == QLatin1String("rPh");
                    ++inner;
                }
            }
            Check(xml, sheet.Name);
            cell.Span.End = qsizetype(xml.characterOffset());
            cell.Span.CloseStart =
                cell.Span.End == cell.Span.TagEnd ? -1 : TagStart(text, xml.characterOffset());
            --depth;
            if (cell.HasValue)
                cell.Value = CellValue(type, value, Shared, sheet.Name);
            sheet.Cells.push_back(std::move(cell));
        }
    }
    Check(xml, sheet.Name);
    // Rows and cells in order; of two for the same place the later counts.
    std::stable_sort(sheet.Rows.begin(), sheet.Rows.end(),
                     [](const TRow& a, const TRow& b) { return a.Index < b.Index; });
    auto before = [](const TCell& a, const TCell& b) {
        return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
    };
    if (!std::is_sorted(sheet.Cells.begin(), sheet.Cells.end(), before))
        std::stable_sort(sheet.Cells.begin(), sheet.Cells.end(), before);
    std::vector<TCell> unique;
    unique.reserve(sheet.Cells.size());
    for (TCell& c : sheet.Cells) {
        if (!unique.empty() && unique.back().Row == c.Row && unique.back().Column == c.Column)
            unique.back() = std::move(c);
        else
            unique.push_back(std::move(c));
    }
    sheet.Cells = std::move(unique);
    sheet.Loaded = true;
}

TSheet& TXlsxWorkbook::TData::Sheet(int index) {
    if (index < 0 || size_t(index) >= Sheets.size())
        throw EXlsxError(QStringLiteral("There is no sheet %1 in the workbook.").arg(index));
    LoadSheet(Sheets[size_t(index)]);
    return Sheets[size_t(index)];
}

const TCell* TXlsxWorkbook::TData::FindCell(TSheet& sheet, int row, int column) {
    const auto it =
        std::lower_bound(sheet.Cells.begin(), sheet.Cells.end(), std::make_pair(row, column),
                         [](const TCell& c, const std::pair<int, int>& at) {
                             return std::make_pair(c.Row, c.Column) < at;
                         });
    return it != sheet.Cells.end() && it->Row == row && it->Column == column ? &*it : nullptr;
}

namespace {

// A cell as written by us: its value or formula, keeping the cell's format.
QString CellXml(const QString& p, const TXlsxCellRef& at, const QString& style,
                const TPending& pending, bool date1904) {
    QString open = QStringLiteral("<%1c r=\"%2\"").arg(p, XlsxCellName(at));
    if (!style.isEmpty())
        open += QStringLiteral(" s=\"%1\"").arg(EscapeXml(style, true));
    auto element = [&p](const char* name, const QString& inner) {
        return QStringLiteral("<%1%2>%3</%1%2>").arg(p, QLatin1String(name), inner);
    };
    if (pending.IsFormula)
        return open + QLatin1Char('>') + element("f", EscapeXml(EncodeCellText(pending.Formula))) +
               QStringLiteral("</%1c>").arg(p);
    const Variant& v = pending.Value;
    QString type, inner;
    switch (v.Type()) {
    case TVarType::Empty:
    case TVarType::Null:
        return open + QStringLiteral("/>");
    case TVarType::Boolean:
        type = QStringLiteral("b");
        inner = element("v", v.ToBool() ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case TVarType::Integer:
    case TVarType::Int64:
        inner = element("v", v.ToString());
        break;
    case TVarType::Date:
        inner = element("v", NumberText(DateToSerial(v.ToDouble(), date1904)));
        break;
    case TVarType::Double:
    case TVarType::Currency: {
        const double d = v.ToDouble();
        if (!std::isfinite(d)) {
            type = QStringLiteral("e");
            inner = element("v", QStringLiteral("#NUM!"));
        } else {
            inner = element("v", NumberText(d));
        }
        break;
    }
    case TVarType::Array:
        throw EXlsxError(QStringLiteral("A list of values cannot be written into one cell."));
    default: {
        const QString text = v.ToString();
        type = QStringLiteral("inlineStr");
        const bool keepSpace =
            !text.isEmpty() &&
            (text.front().isSpace() || text.back().isSpace() || text.contains(QLatin1Char('\n')));
        inner = QStringLiteral("<%1is><%1t%2>%3</%1t></%1is>")
                    .arg(p, keepSpace ? QStringLiteral(" xml:space=\"preserve\"") : QString(),
                         EscapeXml(EncodeCellText(text)));
    }
    }
    if (!type.isEmpty())
        open += QStringLiteral(" t=\"%1\"").arg(type);
    return open + QLatin1Char('>') + inner + QStringLiteral("</%1c>").arg(p);
}

// A formula as it stands in another cell: its relative references (those without "$")
// moved by rows and columns, as a shared formula's text is read for each of its cells.
// A reference moved off the sheet becomes #REF!.
QString ShiftFormula(const QString& f, int rows, int columns) {
    static const QRegularExpression cellRef(
        QStringLiteral("^(\\$?)([A-Za-z]{1,3})(\\$?)([0-9]{1,7})$"));
    static const QRegularExpression columnRef(QStringLiteral("^(\\$?)([A-Za-z]{1,3})$"));
    static const QRegularExpression rowRef(QStringLiteral("^(\\$?)([0-9]{1,7})$"));
    auto column = [columns](QStringView fixed, QStringView letters, bool& off) {
        int c = XlsxColumnOf(letters);
        if (fixed.isEmpty())
            c += columns;
        off = off || c < 0 || c >= XlsxMaxColumns;
        return fixed.toString() +
               XlsxCellName({0, std::clamp(c, 0, XlsxMaxColumns - 1)}).chopped(1);
    };
    auto row = [rows](QStringView fixed, QStringView digits, bool& off) {
        int r = digits.toInt();
        if (fixed.isEmpty())
            r += rows;
        off = off || r < 1 || r > XlsxMaxRows;
        return fixed.toString() + QString::number(r);
    };
    QString out;
    const qsizetype n = f.size();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = f[i];
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            // A text, or a quoted sheet name; a doubled quote stands for one.
            qsizetype j = i + 1;
            while (j < n && (f[j] != ch || (j + 1 < n && f[j + 1] == ch)))
                j += f[j] == ch ? 2 : 1;
            out += QStringView(f).mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (ch == QLatin1Char('[')) { // a table's columns, a linked workbook
            int depth = 0;
            qsizetype j = i;
            for (; j < n; ++j) {
                depth += f[j] == QLatin1Char('[') ? 1 : f[j] == QLatin1Char(']') ? -1 : 0;
                if (depth == 0)
                    break;
            }
            out += QStringView(f).mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (!ch.isLetterOrNumber() && ch != QLatin1Char('$') && ch != QLatin1Char('_')) {
            out += ch;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && (f[j].isLetterOrNumber() || f[j] == QLatin1Char('$') ||
                         f[j] == QLatin1Char('_') || f[j] == QLatin1Char('.')))
            ++j;
        const QString word = f.mid(i, j - i);
        const QChar next = j < n ? f[j] : QChar();
        const QChar before = i > 0 ? f[i - 1] : QChar();
        const bool inRange = next == QLatin1Char(':') || before == QLatin1Char(':');
        i = j;
        // Function names and sheet names stay as they are.
        if (next == QLatin1Char('(') || next == QLatin1Char('!') || before == QLatin1Char('#')) {
            out += word;
            continue;
        }
        bool off = false;
        QString moved = word;
        if (const auto m = cellRef.match(word); m.hasMatch())
            moved = column(m.capturedView(1), m.capturedView(2), off) +
                    row(m.capturedView(3), m.capturedView(4), off);
        else if (const auto c = columnRef.match(word); inRange && c.hasMatch())
            moved = column(c.capturedView(1), c.capturedView(2), off);
        else if (const auto r = rowRef.match(word); inRange && r.hasMatch())
            moved = row(r.capturedView(1), r.capturedView(2), off);
        out += off ? QStringLiteral("#REF!") : moved;
    }
    return out;
}

struct TEdit {
    qsizetype Pos;
    qsizetype Length;
    QString Text;
};

QString ApplyEdits(const QString& text, std::vector<TEdit> edits, const QString& what) {
    std::stable_sort(edits.begin(), edits.end(),
                     [](const TEdit& a, const TEdit& b) { return a.Pos < b.Pos; });
    QString out;
    out.reserve(text.size() + 64 * qsizetype(edits.size()));
    qsizetype at = 0;
    for (const TEdit& e : edits) {
        if (e.Pos < at || e.Pos + e.Length > text.size())
            throw EXlsxError(
                QStringLiteral("Cannot write the cells of %1: its cells overlap.").arg(what));
        out += QStringView(text).mid(at, e.Pos - at);
        out += e.Text;
        at = e.Pos + e.Length;
    }
    out += QStringView(text).mid(at);
    return out;
}

// An element's start tag as an opening tag (a self-closing one opened), without "spans":
// the row's cell range, which new cells may widen and which is only a hint.
QString OpenTag(const QString& text, const TSpan& span, bool dropSpans) {
    QString tag = text.mid(span.Start, span.TagEnd - span.Start);
    if (span.SelfClosing()) {
        tag.chop(1); // ">"
        while (tag.endsWith(QLatin1Char('/')) || tag.back().isSpace())
            tag.chop(1);
        tag += QLatin1Char('>');
    }
    if (dropSpans) {
        static const QRegularExpression spans(
            QStringLiteral("\\sspans\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
        tag.remove(spans);
    }
    return tag;
}

} // namespace

QString TXlsxWorkbook::TData::SavedSheet(TSheet& sheet, bool& formulaGone) {
    const QString& text = sheet.Text.Text;
    const QString& p = sheet.Prefix;
    if (!sheet.SheetData.Found() || sheet.SheetData.End < 0)
        throw EXlsxError(
            QStringLiteral("Cannot write into the sheet %1: it holds no cells.").arg(sheet.Name));
    std::vector<TEdit> edits;
    // A shared formula whose text goes with an overwritten cell: the other cells of its group
    // get the text as it stands for each of them.
    std::map<int, const TCell*> lostMasters;
    for (const TCell& c : sheet.Cells)
        if (c.SharedMaster && c.SharedGroup >= 0 && sheet.Pending.count({c.Row, c.Column}))
            lostMasters[c.SharedGroup] = &c;
    for (const TCell& c : sheet.Cells) {
        const auto lost = lostMasters.find(c.SharedGroup);
        if (c.SharedGroup < 0 || c.SharedMaster || lost == lostMasters.end() ||
            sheet.Pending.count({c.Row, c.Column}) || !c.FormulaSpan.Found())
            continue;
        const TCell* master = lost->second;
        const QString moved =
            ShiftFormula(master->FormulaText, c.Row - master->Row, c.Column - master->Column);
        edits.push_back({c.FormulaSpan.Start, c.FormulaSpan.End - c.FormulaSpan.Start,
                         QStringLiteral("<%1f>%2</%1f>").arg(p, EscapeXml(moved))});
    }
    QString newRows; // rows past the last one, or into an empty sheet
    auto row = sheet.Rows.begin();
    for (auto it = sheet.Pending.begin(); it != sheet.Pending.end();) {
        const int r = it->first.first;
        auto rowEnd = sheet.Pending.lower_bound({r + 1, 0});
        while (row != sheet.Rows.end() && row->Index < r)
            ++row;
        // Of two row elements for one row the later counts, as it does for reading.
        while (row != sheet.Rows.end() && row->Index == r && std::next(row) != sheet.Rows.end() &&
               std::next(row)->Index == r)
            ++row;
        if (row != sheet.Rows.end() && row->Index == r && row->Span.End >= 0) {
            const TSpan& rs = row->Span;
            QString cells; // new cells of a row that closes itself
            bool added = false;
            for (; it != rowEnd; ++it) {
                const TXlsxCellRef at{r, it->first.second};
                const TCell* old = FindCell(sheet, r, at.Column);
                if (old && old->Span.Start > rs.Start && old->Span.End <= rs.End) {
                    formulaGone = formulaGone || old->Formula;
                    edits.push_back({old->Span.Start, old->Span.End - old->Span.Start,
                                     CellXml(p, at, old->StyleText, it->second, Date1904)});
                    continue;
                }
                added = true;
                const QString xml = CellXml(p, at, QString(), it->second, Date1904);
                if (rs.SelfClosing()) {
                    cells += xml;
                    continue;
                }
                // Before the first cell of the row to its right, else at the row's end.
                qsizetype pos = rs.CloseStart;
                for (auto c = std::upper_bound(sheet.Cells.begin(), sheet.Cells.end(),
                                               std::make_pair(r, at.Column),
                                               [](const std::pair<int, int>&k, const TCell&c) {
                                                   return k < std::make_pair(c.Row, c.Column);
                                               });
                     c != sheet.Cells.end() && c->Row == r; ++c)
                    if (c->Span.Start > rs.Start && c->Span.End <= rs.End) {
                        pos = c->Span.Start;
                        break;
                    }
                edits.push_back({pos, 0, xml});
            }
            if (rs.SelfClosing()) {
                if (added)
                    edits.push_back(
                        {rs.Start, rs.End - rs.Start,
                         OpenTag(text, rs, true) + cells + QStringLiteral("</%1row>").arg(p)});
            } else if (added) {
                edits.push_back({rs.Start, rs.TagEnd - rs.Start, OpenTag(text, rs, true)});
            }
            continue;
        }
        // A new row, before the first row below it.
        QString xml = QStringLiteral("<%1row r=\"%2\">").arg(p).arg(r + 1);
        for (; it != rowEnd; ++it)
            xml += CellXml(p, {r, it->first.second}, QString(), it->second, Date1904);
        xml += QStringLiteral("</%1row>").arg(p);
        if (row != sheet.Rows.end() && row->Span.Start >= 0)
            edits.push_back({row->Span.Start, 0, xml});
        else
            newRows += xml;
    }
    if (!newRows.isEmpty()) {
        const TSpan& sd = sheet.SheetData;
        if (sd.SelfClosing())
            edits.push_back(
                {sd.Start, sd.End - sd.Start,
                 OpenTag(text, sd, false) + newRows + QStringLiteral("</%1sheetData>").arg(p)});
        else
            edits.push_back({sd.CloseStart, 0, newRows});
    }
    // The used area: every cell there was and every cell written.
    if (sheet.Dimension.Found() && sheet.Dimension.End >= 0) {
        TXlsxArea used{{XlsxMaxRows, XlsxMaxColumns}, {-1, -1}};
        auto widen = [&used](int r, int c) {
            used.First = {std::min(used.First.Row, r), std::min(used.First.Column, c)};
            used.Last = {std::max(used.Last.Row, r), std::max(used.Last.Column, c)};
        };
        for (const TCell& c : sheet.Cells)
            widen(c.Row, c.Column);
        for (const auto& [at, value] : sheet.Pending)
            widen(at.first, at.second);
        QString ref = XlsxCellName(used.First);
        if (used.Last.Row != used.First.Row || used.Last.Column != used.First.Column)
            ref += QLatin1Char(':') + XlsxCellName(used.Last);
        const TSpan& dim = sheet.Dimension;
        edits.push_back({dim.Start, dim.End - dim.Start,
                         QStringLiteral("<%1dimension ref=\"%2\"/>").arg(p, ref)});
    }
    return ApplyEdits(text, std::move(edits), sheet.Name);
}

// The spreadsheet program is asked to calculate every formula when it opens the file: the
// results the file holds were not calculated again after our changes.
void TXlsxWorkbook::TData::RecalculateOnLoad(TXmlText& workbook) {
    const QString& text = workbook.Text;
    QXmlStreamReader xml(text);
    int depth = 0;
    TSpan calcPr, root;
    qsizetype insertAt = -1;
    QString prefix;
    static const QStringList after{
        QStringLiteral("oleSize"),        QStringLiteral("customWorkbookViews"),
        QStringLiteral("pivotCaches"),    QStringLiteral("smartTagPr"),
        QStringLiteral("smartTagTypes"),  QStringLiteral("webPublishing"),
        QStringLiteral("fileRecoveryPr"), QStringLiteral("webPublishObjects"),
        QStringLiteral("extLst")};
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (--depth == 0) {
                root.End = qsizetype(xml.characterOffset());
                root.CloseStart =
                    root.End == root.TagEnd ? -1 : TagStart(text, xml.characterOffset());
            }
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (++depth == 1) {
            prefix = Prefix(xml);
            root.Start = TagStart(text, xml.characterOffset());
            root.TagEnd = qsizetype(xml.characterOffset());
            continue;
        }
        if (depth != 2)
            continue;
        if (xml.name() == QLatin1String("calcPr")) {
            SpanToEnd(xml, text, calcPr);
            --depth;
        } else if (insertAt < 0 && after.contains(xml.name().toString())) {
            insertAt = TagStart(text, xml.characterOffset());
        }
    }
    Check(xml, QStringLiteral("workbook"));
    if (calcPr.Found()) {
        QString tag = text.mid(calcPr.Start, calcPr.TagEnd - calcPr.Start);
        static const QRegularExpression old(
            QStringLiteral("\\sfullCalcOnLoad\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
        tag.remove(old);
        const qsizetype close = tag.endsWith(QLatin1String("/>")) ? tag.size() - 2 : tag.size() - 1;
        tag.insert(close, QStringLiteral(" fullCalcOnLoad=\"1\""));
        workbook.Text.replace(calcPr.Start, calcPr.TagEnd - calcPr.Start, tag);
        return;
    }
    const QString element = QStringLiteral("<%1calcPr fullCalcOnLoad=\"1\"/>").arg(prefix);
    if (insertAt < 0)
        insertAt = root.CloseStart;
    if (insertAt < 0)
        Bad(QStringLiteral("the workbook part is empty"));
    workbook.Text.insert(insertAt, element);
}

// The calculation chain lists the cells that hold formulas; once a formula is overwritten it
// is wrong, and the spreadsheet program builds a new one when there is none.
void TXlsxWorkbook::TData::DropCalcChain(std::vector<TPart>& parts) {
    const QString chain = RelPart(QLatin1String("/calcChain"));
    if (chain.isEmpty())
        return;
    for (TPart& part : parts) {
        if (part.Name == WorkbookRels) {
            TXmlText rels = DecodePart(part.Data);
            for (const TRelationship& r : Rels)
                if (r.Part == chain && r.Type.endsWith(QLatin1String("/calcChain")) &&
                    RemoveElements(rels, QLatin1String("Relationship"), QLatin1String("Id"), r.Id))
                    part.Data = EncodePart(rels);
        } else if (part.Name == QLatin1String("[Content_Types].xml")) {
            TXmlText types = DecodePart(part.Data);
            if (RemoveElements(types, QLatin1String("Override"), QLatin1String("PartName"),
                               QLatin1Char('/') + chain))
                part.Data = EncodePart(types);
        }
    }
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [&chain](const TPart& p) { return p.Name == chain; }),
                parts.end());
}

// ---------------------------------------------------------------- public

TXlsxWorkbook::TXlsxWorkbook() : d(std::make_unique<TData>()) {
    d->Parts = {{QStringLiteral("[Content_Types].xml"), NewContentTypes},
                {QStringLiteral("_rels/.rels"), NewRootRels},
                {QStringLiteral("xl/workbook.xml"), NewWorkbook},
                {QStringLiteral("xl/_rels/workbook.xml.rels"), NewWorkbookRels},
                {QStringLiteral("xl/styles.xml"), NewStyles},
                {QStringLiteral("xl/worksheets/sheet1.xml"), NewSheet}};
    d->Open();
}

TXlsxWorkbook::TXlsxWorkbook(const QByteArray& fileData) : d(std::make_unique<TData>()) {
    d->Parts = ReadParts(fileData);
    d->Open();
}

TXlsxWorkbook::~TXlsxWorkbook() = default;

int TXlsxWorkbook::SheetCount() const {
    return int(d->Sheets.size());
}

QString TXlsxWorkbook::SheetName(int sheet) const {
    return sheet >= 0 && size_t(sheet) < d->Sheets.size() ? d->Sheets[size_t(sheet)].Name
                                                          : QString();
}

int TXlsxWorkbook::FindWorksheet(const QString& name) const {
    for (size_t i = 0; i < d->Sheets.size(); ++i)
        if (!d->Sheets[i].Chart && d->Sheets[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList TXlsxWorkbook::WorksheetNames() const {
    QStringList names;
    for (const TSheet& s : d->Sheets)
        if (!s.Chart)
            names << s.Name;
    return names;
}

Variant TXlsxWorkbook::Cell(int sheet, const TXlsxCellRef& at) const {
    TSheet& s = d->Sheet(sheet);
    const TCell* cell = d->FindCell(s, at.Row, at.Column);
    // A written cell keeps its format, so a number written into a date cell is a date.
    Variant value;
    const auto pending = s.Pending.find({at.Row, at.Column});
    if (pending != s.Pending.end())
        value = pending->second.IsFormula ? Variant() : pending->second.Value;
    else if (cell && cell->HasValue)
        value = cell->Value;
    const TVarType type = value.Type();
    if (cell && cell->Style >= 0 && (type == TVarType::Int64 || type == TVarType::Double)) {
        d->LoadStyles();
        if (size_t(cell->Style) < d->DateStyles.size() && d->DateStyles[size_t(cell->Style)])
            return Variant::FromDateTime(SerialToDate(value.ToDouble(), d->Date1904));
    }
    return value;
}

std::vector<std::vector<Variant>> TXlsxWorkbook::Rows(int sheet) const {
    TSheet& s = d->Sheet(sheet);
    std::vector<std::vector<Variant>> rows(size_t(s.RowCount));
    auto put = [&rows](int r, int c, const Variant& v) {
        if (rows.size() <= size_t(r))
            rows.resize(size_t(r) + 1);
        auto& row = rows[size_t(r)];
        if (row.size() <= size_t(c))
            row.resize(size_t(c) + 1);
        row[size_t(c)] = v;
    };
    for (const TCell& c : s.Cells)
        if (c.HasValue)
            put(c.Row, c.Column, c.Value);
    for (const auto& [at, p] : s.Pending)
        put(at.first, at.second, p.IsFormula ? Variant() : p.Value);
    return rows;
}

void TXlsxWorkbook::SetCell(int sheet, const TXlsxCellRef& at, const Variant& value) {
    TSheet& s = d->Sheet(sheet);
    if (s.Chart)
        throw EXlsxError(QStringLiteral("The sheet %1 is a chart: it has no cells.").arg(s.Name));
    if (value.IsArray())
        throw EXlsxError(QStringLiteral("A list of values cannot be written into one cell."));
    s.Pending[{at.Row, at.Column}] = TPending{value, QString(), false};
    d->Modified = true;
}

void TXlsxWorkbook::SetFormula(int sheet, const TXlsxCellRef& at, const QString& formula) {
    TSheet& s = d->Sheet(sheet);
    if (s.Chart)
        throw EXlsxError(QStringLiteral("The sheet %1 is a chart: it has no cells.").arg(s.Name));
    s.Pending[{at.Row, at.Column}] = TPending{Variant(), formula, true};
    d->Modified = true;
}

bool TXlsxWorkbook::Modified() const {
    return d->Modified;
}

QByteArray TXlsxWorkbook::Save() const {
    std::vector<TPart> parts = d->Parts;
    bool formulaGone = false;
    for (TSheet& sheet : d->Sheets) {
        if (sheet.Pending.empty())
            continue;
        TXmlText saved = sheet.Text;
        saved.Text = d->SavedSheet(sheet, formulaGone);
        parts[d->PartIndex.value(sheet.Part)].Data = EncodePart(saved);
    }
    if (d->Modified) {
        TXmlText workbook = DecodePart(parts[d->PartIndex.value(d->WorkbookPart)].Data);
        d->RecalculateOnLoad(workbook);
        parts[d->PartIndex.value(d->WorkbookPart)].Data = EncodePart(workbook);
    }
    if (formulaGone)
        d->DropCalcChain(parts);
    return WriteParts(parts);
}

std::vector<TXlsxSheet> ReadXlsxWorkbook(const QByteArray& fileData) {
    const TXlsxWorkbook workbook(fileData);
    std::vector<TXlsxSheet> sheets;
    for (int i = 0; i < workbook.SheetCount(); ++i)
        sheets.push_back({workbook.SheetName(i), workbook.Rows(i)});
    return sheets;
}
