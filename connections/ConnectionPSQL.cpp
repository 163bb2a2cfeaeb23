#include "ConnectionPSQL.h"

#include "BTRVDatabase.h"
#include "BTRVTables.h"

#include "core/qzIniUtils.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

TConnectionPSQL::TConnectionPSQL(QObject* owner)
    : TSqlConnection(QStringLiteral("QODBC"), owner), m_btrieve(std::make_unique<TBTRVDatabase>()) {
}

TConnectionPSQL::~TConnectionPSQL() = default;

QStringList TConnectionPSQL::DatabaseNames() {
    const QString user = qEnvironmentVariable("ODBCINI", QDir::homePath() + "/.odbc.ini");
    const QString systemFolder = qEnvironmentVariable("ODBCSYSINI", QStringLiteral("/etc"));
    QStringList names;
    for (const QString& file : {user, systemFolder + QStringLiteral("/odbc.ini")}) {
        QStringList sections;
        ReadIniSections(file, sections);
        for (const QString& section : sections) {
            // The list of sources and the settings of the manager are no sources themselves.
            if (section.compare(QLatin1String("ODBC Data Sources"), Qt::CaseInsensitive) == 0 ||
                section.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
                continue;
            if (!names.contains(section, Qt::CaseInsensitive))
                names << section;
        }
    }
    return names;
}

void TConnectionPSQL::Open() {
    if (GetActive())
        return;
    m_btrieve->SetDatabaseName(ModifyString(m_ddfPath));
    TSqlConnection::Open();
    if (!ModifyString(m_ddfPath).isEmpty())
        m_btrieve->Connect();
}

void TConnectionPSQL::ConfigureDatabase(QSqlDatabase& db) {
    // The odbc driver takes either a data source name or a whole connection string.
    db.setDatabaseName(ModifyString(m_databaseName));
}

void TConnectionPSQL::GetFields(const QString& table, QStringList& list) {
    GetFieldsOfEmptySelect(table, list);
}

QString TConnectionPSQL::GetSelectSQL(const QString& table) {
    return QStringLiteral("SELECT TOP 100 * FROM \"") + table + QLatin1Char('"');
}

QString PSQLTypeName(int dataType, int size) {
    switch (dataType) {
    case 0:
        return QStringLiteral("CHAR");
    case 1:
        return size == 1   ? QStringLiteral("TINYINT")
               : size == 2 ? QStringLiteral("SMALLINT")
               : size == 4 ? QStringLiteral("INTEGER")
                           : QStringLiteral("BIGINT");
    case 2:
        return size == 4 ? QStringLiteral("REAL") : QStringLiteral("DOUBLE");
    case 3:
        return QStringLiteral("DATE");
    case 4:
        return QStringLiteral("TIME");
    case 5:
        return QStringLiteral("DECIMAL");
    case 7:
        return QStringLiteral("BIT");
    case 8:
        return QStringLiteral("NUMERIC");
    case 9:
        return size == 4 ? QStringLiteral("BFLOAT4") : QStringLiteral("BFLOAT8");
    case 11:
        return QStringLiteral("VARCHAR(%1)").arg(size);
    case 14:
        return size == 1   ? QStringLiteral("UTINYINT")
               : size == 2 ? QStringLiteral("USMALLINT")
               : size == 4 ? QStringLiteral("UINTEGER")
                           : QStringLiteral("UBIGINT");
    case 15:
        return size == 2 ? QStringLiteral("SMALLIDENTITY") : QStringLiteral("IDENTITY");
    case 16:
        return QStringLiteral("BIT");
    case 17:
        return QStringLiteral("NUMERICSTS");
    case 18:
        return QStringLiteral("NUMERICSA");
    case 19:
        return QStringLiteral("CURRENCY");
    case 20:
        return QStringLiteral("TIMESTAMP");
    case 21:
        return QStringLiteral("LONGVARBINARY");
    case 27:
        return QStringLiteral("UNIQUEIDENTIFIER");
    case 30:
        return QStringLiteral("DATETIME");
    default:
        return QString();
    }
}

QString PSQLCreateTableText(const QString& table,
                            const QList<std::tuple<QString, int, int>>& columns) {
    if (columns.isEmpty())
        return QStringLiteral("Unable to retrieve struct");
    QString text = QStringLiteral("CREATE TABLE ") + table + QLatin1Char('(');
    for (const auto& [name, type, size] : columns)
        text += QStringLiteral("\r\n ") + name + QLatin1Char(' ') + PSQLTypeName(type, size) +
                QLatin1Char(',');
    text.chop(1);
    return text + QStringLiteral("\r\n)");
}

QString TConnectionPSQL::GetCreateTable(const QString& table) {
    QSqlQuery query(TSqlConnection::Database());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT Xe$Name, Xe$DataType, Xe$Size\n"
                                      "FROM X$File\n"
                                      "INNER JOIN X$Field ON X$Field.Xe$file = X$File.Xf$id\n"
                                      "WHERE X$File.Xf$Name = ?")))
        throw EDatabaseError(query.lastError().text());
    query.addBindValue(table);
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    QList<std::tuple<QString, int, int>> columns;
    while (query.next())
        columns.append(
            {query.value(0).toString().trimmed(), query.value(1).toInt(), query.value(2).toInt()});
    return PSQLCreateTableText(table, columns);
}

TDataSet* TConnectionPSQL::OpenTable(QObject* owner, const QString& table) {
    auto* t = new TBTRVTable(owner);
    t->SetDatabase(m_btrieve.get());
    t->SetTableName(table);
    // With a dictionary the table takes its fields from it: a table without fields has
    // nothing an import could fill.
    t->SetStructFromDDF(m_btrieve->DictionaryOpen());
    return t;
}

int TConnectionPSQL::Import(TDataSet& source, const QString& table, const QString& fields,
                            const QString& keyFields, const QString& mode) {
    if (!m_btrieve->Connected())
        throw EDatabaseError(QStringLiteral("Importing not supported."));
    std::unique_ptr<TDataSet> dest(OpenTable(nullptr, table));
    dest->Open();
    return ImportDataset(source, *dest, fields, keyFields, mode);
}

bool TConnectionPSQL::SupportsTable() const {
    return m_btrieve->Connected();
}

void TConnectionPSQL::GetInfo(QStringList& list) const {
    list << QStringLiteral("Database name: ") + m_databaseName;
}

QString TConnectionPSQL::GetParameters() const {
    return m_databaseName;
}
