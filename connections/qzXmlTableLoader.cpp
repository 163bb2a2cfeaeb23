#include "qzXmlTableLoader.h"

#include "ConnectionXML.h"
#include "core/qzDateUtils.h"
#include "core/qzFormat.h"
#include "core/qzSQLite.h"
#include "core/qzStringUtils.h"
#include "qzDataSet.h"

#include <QFile>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QXmlStreamReader>

#include <vector>

void CheckXmlToken(QXmlStreamReader& reader) {
    // The whole internal subset is read before the DTD token arrives and no entity is
    // expanded before it is used: refusing here stops any expansion bomb before it starts.
    if (reader.tokenType() == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty())
        throw EXmlError(QStringLiteral("Entity declarations are not allowed (line %1)")
                            .arg(reader.lineNumber()));
}

QString XmlReaderError(const QXmlStreamReader& reader) {
    if (!reader.hasError())
        return QString();
    return QStringLiteral("%1 (line %2, column %3)")
        .arg(reader.errorString())
        .arg(reader.lineNumber())
        .arg(reader.columnNumber());
}

QString QuoteSqlIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString XmlColumnType(const TXmlField& field) {
    // SQLite gives a column the affinity its type text implies: only types naming CHAR or
    // TEXT keep texts as they are ("007" stays "007").
    switch (field.DataType()) {
    case xdtString:
        return QStringLiteral(" VARCHAR(%1)").arg(field.Size());
    case xdtInteger:
    case xdtBool:
        return QStringLiteral(" INTEGER");
    case xdtFloat:
    case xdtCurrency:
        return QStringLiteral(" REAL");
    case xdtDate:
    case xdtTime:
    case xdtDateTime:
    case xdtMemo:
        // Dates are kept as ISO 8601 texts (SQLiteDateTimeText), the form in which date
        // parameters are bound.
        return QStringLiteral(" TEXT");
    }
    return QStringLiteral(" TEXT");
}

QString XmlCreateTableSQL(const TXmlTable& table) {
    QStringList lines{QStringLiteral("CREATE TABLE ") + QuoteSqlIdentifier(table.TableName()) +
                      QLatin1Char('(')};
    const TXmlFields& fields = *table.Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        const TXmlField& field = *fields.GetItem(i);
        lines << (i == 0 ? QString() : QStringLiteral(", ")) +
                     QuoteSqlIdentifier(field.FieldName()) + XmlColumnType(field);
    }
    lines << QStringLiteral(")");
    return lines.join(QLatin1Char('\n'));
}

namespace {

// How number texts of a table without both separators are read: the first one decides.
enum class TFloatMode { Undecided, Swap, AsIs };

class TXmlTableLoader {
public:
    TXmlTableLoader(QSqlDatabase& db, const TXmlTable& table, QIODevice& source,
                    const QString& sourceName)
        : m_db(db), m_table(table), m_reader(&source), m_sourceName(sourceName), m_insert(db) {}

    void Load();

private:
    [[noreturn]] void Fail(const QString& message) const {
        throw EDatabaseError(QStringLiteral("Table '%1': %2").arg(m_table.TableName(), message));
    }
    [[noreturn]] void FailDocument() const {
        throw EXmlError(QStringLiteral("Table '%1': %2 in %3")
                            .arg(m_table.TableName(), XmlReaderError(m_reader), m_sourceName));
    }
    QXmlStreamReader::TokenType Next() {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        CheckXmlToken(m_reader);
        return token;
    }
    bool FindRoot();
    void ReadRecords();
    void ReadRecord();
    void ReadAttributes();
    void SetValue(QStringView name, const QString& text);
    QVariant Convert(const TXmlField& field, const QString& text);
    QVariant FloatValue(const QString& text);
    void Post();
    void Exec(QSqlQuery& query, const QString& what);

    QSqlDatabase& m_db;
    const TXmlTable& m_table;
    QXmlStreamReader m_reader;
    QString m_sourceName;
    QSqlQuery m_insert;
    QHash<QString, int> m_columnOf; // element or attribute name as written -> column, -1 none
    std::vector<QVariant> m_row;
    TFloatMode m_floatMode = TFloatMode::Undecided;
    QString m_recordName;
};

void TXmlTableLoader::Exec(QSqlQuery& query, const QString& what) {
    if (!query.exec(what))
        Fail(query.lastError().text());
}

void TXmlTableLoader::Load() {
    const QString fileName = m_table.FileName();
    QSqlQuery create(m_db);
    Exec(create, XmlCreateTableSQL(m_table));

    const TXmlFields& fields = *m_table.Fields();
    QStringList marks;
    for (int i = 0; i < fields.Count(); ++i)
        marks << QStringLiteral("?");
    if (!m_insert.prepare(QStringLiteral("INSERT INTO ") + QuoteSqlIdentifier(m_table.TableName()) +
                          QStringLiteral(" VALUES (") + marks.join(QLatin1Char(',')) +
                          QLatin1Char(')')))
        Fail(m_insert.lastError().text());

    const QString recordNode = m_table.RecordNode();
    const int slash = BackPos(QStringLiteral("/"), recordNode);
    m_recordName = slash > 0 ? recordNode.mid(slash) : recordNode;

    if (FindRoot())
        ReadRecords();
    // The rest of the document is read too: a file that is not well-formed is refused whole.
    while (!m_reader.atEnd())
        Next();
    if (m_reader.hasError())
        FailDocument();
}

// Moves the reader to the start of the node that Root names: each part of the path matches
// the first node of that name (ignoring case) among the children of the node matched before.
bool TXmlTableLoader::FindRoot() {
    const QString root = m_table.Root();
    if (!root.startsWith(QLatin1Char('/')) || root.size() < 2)
        Fail(QStringLiteral("the root node '%1' is not a path").arg(root));
    const QStringList parts = root.mid(1).split(QLatin1Char('/'));
    qsizetype matched = 0;
    int depth = 0;
    while (!m_reader.atEnd()) {
        switch (Next()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == matched + 1 &&
                m_reader.qualifiedName().compare(parts[matched], Qt::CaseInsensitive) == 0) {
                if (++matched == parts.size())
                    return true;
            } else {
                m_reader.skipCurrentElement();
                CheckXmlToken(m_reader);
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            // The node matched last ends without the next part among its children.
            if (depth == matched && matched > 0)
                Fail(QStringLiteral("the root node '%1' was not found in %2")
                         .arg(root, m_sourceName));
            --depth;
            break;
        default:
            break;
        }
    }
    if (m_reader.hasError())
        FailDocument();
    Fail(QStringLiteral("the root node '%1' was not found in %2").arg(root, m_sourceName));
}

void TXmlTableLoader::ReadRecords() {
    while (!m_reader.atEnd()) {
        switch (Next()) {
        case QXmlStreamReader::StartElement:
            if (m_reader.qualifiedName().compare(m_recordName, Qt::CaseInsensitive) == 0) {
                ReadRecord();
            } else {
                m_reader.skipCurrentElement();
                CheckXmlToken(m_reader);
            }
            break;
        case QXmlStreamReader::EndElement:
            return; // the root node ends
        default:
            break;
        }
    }
}

void TXmlTableLoader::ReadAttributes() {
    const QXmlStreamAttributes attributes = m_reader.attributes();
    for (const QXmlStreamAttribute& attribute : attributes)
        SetValue(attribute.qualifiedName(), attribute.value().toString());
}

// One record: its attributes, then its element children in order. A child that holds only
// text is a value; the children of any other child are read the same way when nodes are
// expanded, to any depth (kept on a stack of our own, not the call stack).
void TXmlTableLoader::ReadRecord() {
    m_row.assign(size_t(m_table.Fields()->Count()), QVariant());
    const bool attributes = m_table.AttributesAsFields();
    const bool expand = m_table.ExpandNodeAsFields();
    if (attributes)
        ReadAttributes();
    struct TOpenChild {
        QString Name;
        QString Text;
        bool HasElements = false;
    };
    std::vector<TOpenChild> open;
    while (!m_reader.atEnd()) {
        switch (Next()) {
        case QXmlStreamReader::StartElement:
            if (!open.empty()) {
                open.back().HasElements = true;
                if (!expand) {
                    m_reader.skipCurrentElement();
                    CheckXmlToken(m_reader);
                    break;
                }
            }
            open.push_back({m_reader.qualifiedName().toString(), QString(), false});
            if (attributes)
                ReadAttributes();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back().Text += m_reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (open.empty()) {
                Post();
                return;
            }
            // Blank text between elements is layout, not a value.
            if (!open.back().HasElements && !open.back().Text.trimmed().isEmpty())
                SetValue(open.back().Name, open.back().Text);
            open.pop_back();
            break;
        default:
            break;
        }
    }
}

void TXmlTableLoader::SetValue(QStringView name, const QString& text) {
    auto it = m_columnOf.constFind(name.toString());
    if (it == m_columnOf.constEnd()) {
        const TXmlFields& fields = *m_table.Fields();
        int column = -1;
        for (int i = 0; i < fields.Count() && column < 0; ++i)
            if (fields.GetItem(i)->FieldName().compare(name, Qt::CaseInsensitive) == 0)
                column = i;
        it = m_columnOf.insert(name.toString(), column);
    }
    if (*it < 0)
        return; // no declared field: dropped
    m_row[size_t(*it)] = Convert(*m_table.Fields()->GetItem(*it), text);
}

QVariant TXmlTableLoader::FloatValue(const QString& text) {
    const TFormatSettings& settings = FormatSettings();
    QString number = text.trimmed();
    const QChar thousand = m_table.ThousandSeparator();
    const QChar decimal = m_table.DecimalSeparator();
    if (!thousand.isNull() && !decimal.isNull()) {
        // Thousands go whatever the decimal separator: "1,234.5" reads as 1234.5 also where
        // the table's decimal separator is the system's.
        number.remove(thousand);
        if (decimal != settings.DecimalSeparator)
            number.replace(decimal, settings.DecimalSeparator);
    } else {
        if (m_floatMode == TFloatMode::Undecided)
            m_floatMode = !number.contains(settings.DecimalSeparator) &&
                                  number.contains(settings.ThousandSeparator)
                              ? TFloatMode::Swap
                              : TFloatMode::AsIs;
        if (m_floatMode == TFloatMode::Swap) {
            const qsizetype at = number.indexOf(settings.ThousandSeparator);
            if (at >= 0)
                number[at] = settings.DecimalSeparator;
        }
    }
    return StrToFloat(number);
}

QVariant TXmlTableLoader::Convert(const TXmlField& field, const QString& text) {
    try {
        switch (field.DataType()) {
        case xdtString:
        case xdtMemo:
            return text;
        case xdtInteger:
            return StrToInt64(text.trimmed());
        case xdtBool: {
            const QString value = text.trimmed();
            qint64 number = 0;
            if (TryStrToInt64(value, number))
                return number;
            if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                return 1;
            if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return 0;
            throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
        }
        case xdtFloat:
        case xdtCurrency:
            return FloatValue(text);
        case xdtDate: {
            TDateTime value = 0;
            if (!m_table.DateFormat().isEmpty()) {
                value = ParseDateByMask(text, m_table.DateFormat());
            } else {
                const QDate iso = QDate::fromString(text.trimmed(), Qt::ISODate);
                value = iso.isValid() ? EncodeDate(iso.year(), iso.month(), iso.day())
                                      : StrToDate(text.trimmed());
            }
            return SQLiteDateTimeText(value);
        }
        case xdtTime: {
            TDateTime value = 0;
            if (!m_table.TimeFormat().isEmpty()) {
                value = ParseTimeByMask(text, m_table.TimeFormat());
            } else {
                const QTime iso = QTime::fromString(text.trimmed(), Qt::ISODate);
                value = iso.isValid()
                            ? EncodeTime(iso.hour(), iso.minute(), iso.second(), iso.msec())
                            : StrToTime(text.trimmed());
            }
            return SQLiteDateTimeText(value);
        }
        case xdtDateTime: {
            TDateTime value = 0;
            if (!m_table.DateTimeFormat().isEmpty()) {
                value = ParseDateByMask(text, m_table.DateTimeFormat()) +
                        ParseTimeByMask(text, m_table.DateTimeFormat());
            } else {
                const QDateTime iso = QDateTime::fromString(text.trimmed(), Qt::ISODate);
                value = iso.isValid() ? QDateTimeToDateTime(iso) : StrToDateTime(text.trimmed());
            }
            return SQLiteDateTimeText(value);
        }
        }
    } catch (const Exception& e) {
        Fail(QStringLiteral("field '%1': %2").arg(field.FieldName(), e.Message()));
    }
    return text;
}

void TXmlTableLoader::Post() {
    for (size_t i = 0; i < m_row.size(); ++i)
        m_insert.bindValue(int(i), m_row[i]);
    if (!m_insert.exec())
        Fail(m_insert.lastError().text());
}

} // namespace

void LoadXmlTable(QSqlDatabase& db, const TXmlTable& table, QIODevice& source,
                  const QString& sourceName) {
    if (!db.transaction())
        throw EDatabaseError(db.lastError().text());
    try {
        TXmlTableLoader(db, table, source, sourceName).Load();
    } catch (...) {
        // The table goes with its rows: a load that fails leaves no half-filled table.
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString message = db.lastError().text();
        db.rollback();
        throw EDatabaseError(message);
    }
}

bool XmlTableExists(QSqlDatabase& db, const QString& tableName) {
    QSqlQuery exists(db);
    exists.prepare(QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    exists.addBindValue(tableName);
    if (!exists.exec())
        throw EDatabaseError(exists.lastError().text());
    return exists.next();
}

bool LoadXmlTableOnce(QSqlDatabase& db, const QString& folder, const TXmlTable& table) {
    if (XmlTableExists(db, table.TableName()))
        return false;
    // The table's file lies in the folder: a name that reaches elsewhere is refused.
    const QString fileName = table.FileName();
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        fileName == QLatin1String("..") || fileName == QLatin1String("."))
        throw EDatabaseError(QStringLiteral("Table '%1': the file name '%2' must not name a folder")
                                 .arg(table.TableName(), fileName));
    QFile file(folder + fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Table '%1': cannot open file \"%2\". %3")
                              .arg(table.TableName(), file.fileName(), file.errorString()));
    LoadXmlTable(db, table, file, file.fileName());
    return true;
}
