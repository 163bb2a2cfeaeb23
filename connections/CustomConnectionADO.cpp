/*
 * Turns an ADO connection string into either an ODBC string or the path of an Excel workbook, then
 * opens the matching Qt driver. The string helpers share one scanner, so splitting and password
 * masking agree on where an item ends. Open translates the string into m_target, picks the driver
 * from it and lets the base class connect, with ConfigureDatabase reading m_target. For a
 * workbook, Open then copies the sheets into SQLite tables and locks them against changes.
 * m_target must therefore be filled before the base Open runs.
 */
#include "CustomConnectionADO.h"

#include "platform/spreadsheet/XlsxWorkbook.h"
#include "qzConnectionCoder.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <functional>

namespace {

// In an ODBC string a value in braces may hold ";", and a "}" inside it has to be doubled: "a}b"
// becomes "{a}}b}".
QString Braced(const QString& value) {
    QString text = value;
    return QLatin1Char('{') + text.replace(QLatin1Char('}'), QStringLiteral("}}")) +
           QLatin1Char('}');
}

// Where the value that starts at j ends (at the ";" after it, or at the end): a value in
// quotes or in braces (with "}}" for "}") may hold ";".
int ValueEnd(const QString& text, int j) {
    const int n = int(text.size());
    int from = j;
    if (j < n && (text[j] == QLatin1Char('"') || text[j] == QLatin1Char('\''))) {
        const int close = int(text.indexOf(text[j], j + 1));
        // A quote that is never closed makes the value run to the end of the text.
        from = close < 0 ? n : close;
    } else if (j < n && text[j] == QLatin1Char('{')) {
        int k = j + 1;
        while (k < n) {
            if (text[k] == QLatin1Char('}')) {
                // A doubled "}" is a literal brace and is stepped over as a pair. In "{a}};b};"
                // the scan passes the pair at 2 and 3 and the ";" at 4, stops at the single "}" at
                // 6, and the value ends at the ";" at 7.
                if (k + 1 < n && text[k + 1] == QLatin1Char('}')) {
                    k += 2;
                    continue;
                }
                break;
            }
            ++k;
        }
        from = k;
    }
    const int semi = from >= n ? -1 : int(text.indexOf(QLatin1Char(';'), from));
    return semi < 0 ? n : semi;
}

// Calls fn for each item of a connection string: where it starts, where its "=" is (-1 when
// it has none) and where it ends (its ";" or the end of the text).
void ScanItems(const QString& text, const std::function<void(int, int, int)>& fn) {
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const int eq = int(text.indexOf(QLatin1Char('='), i));
        const int semi = int(text.indexOf(QLatin1Char(';'), i));
        // When a ";" comes before the next "=", that "=" belongs to a later item. "A=1;B;C=2"
        // gives (0, 1, 3), (4, -1, 5) and (6, 7, 9).
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            const int end = semi < 0 ? n : semi;
            fn(i, -1, end);
            i = end + 1;
            continue;
        }
        int j = eq + 1;
        // Blanks after "=" are passed over so that ValueEnd sees an opening quote or brace as the
        // first character; otherwise a ";" inside the quotes would end the item.
        while (j < n && text[j] == QLatin1Char(' '))
            ++j;
        const int end = ValueEnd(text, j);
        fn(i, eq, end);
        i = end + 1;
    }
}

bool IsPasswordName(const QString& name) {
    // The caller passes the raw text before the "=", so blanks around the name have to go before
    // comparing.
    const QString n = name.trimmed();
    return n.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
           n.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
           n.compare(QLatin1String("Jet OLEDB:Database Password"), Qt::CaseInsensitive) == 0;
}

// The column types of a sheet's data rows: INTEGER or REAL where every filled cell is such a
// number, else TEXT.
QString ColumnType(const std::vector<std::vector<Variant>>& rows, size_t first, size_t column) {
    bool integers = true, numbers = true, any = false;
    for (size_t r = first; r < rows.size(); ++r) {
        // A row shorter than the widest one counts as having an empty cell here, and empty cells
        // do not affect the type.
        if (column >= rows[r].size() || rows[r][column].IsEmptyOrNull())
            continue;
        any = true;
        const Variant& v = rows[r][column];
        // Booleans count as neither integers nor numbers, so a column holding one becomes TEXT.
        // Cells 1 and 2.5 give REAL, as 2.5 only rules out INTEGER; 1 and "x" give TEXT.
        if (!v.IsOrdinal() || v.IsBoolean())
            integers = false;
        if (!v.IsNumeric() || v.IsBoolean())
            numbers = false;
    }
    if (!any)
        return QStringLiteral("TEXT");
    return integers  ? QStringLiteral("INTEGER")
           : numbers ? QStringLiteral("REAL")
                     : QStringLiteral("TEXT");
}

} // namespace

// Items keep their order and repeated names are all kept. Quotes are dropped only after trimming,
// so blanks inside them survive; braces stay part of the value.
TConnectionStringItems SplitConnectionString(const QString& text) {
    TConnectionStringItems items;
    ScanItems(text, [&](int start, int eq, int end) {
        if (eq < 0)
            return; // an item without "=" is skipped
        const QString name = text.mid(start, eq - start).trimmed();
        QString value = text.mid(eq + 1, end - eq - 1).trimmed();
        // The size test keeps a lone quote character from being taken as both the opening and the
        // closing one.
        if (value.size() >= 2 &&
            (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (!name.isEmpty())
            items << qMakePair(name, value);
    });
    return items;
}

// The first item of the name wins when it is repeated. An absent item and one with an empty value
// look the same to the caller.
QString ConnectionStringValue(const TConnectionStringItems& items, const QString& name) {
    for (const auto& item : items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    return QString();
}

// Works on the raw slices instead of split items, so quotes, blanks and items without "=" are
// shown as they were written.
QString MaskConnectionStringPassword(const QString& text) {
    QStringList items;
    ScanItems(text, [&](int start, int eq, int end) {
        if (eq >= 0 && IsPasswordName(text.mid(start, eq - start)))
            items << text.mid(start, eq - start + 1) + QStringLiteral("***");
        else
            items << text.mid(start, end - start);
    });
    QString result = items.join(QLatin1Char(';'));
    // ScanItems reports no item after a final ";", so the join loses it and it is put back here:
    // "A=1;PWD=x;" becomes "A=1;PWD=***;".
    if (text.endsWith(QLatin1Char(';')))
        result += QLatin1Char(';');
    return result;
}

// The provider is matched by its lower-cased beginning, so a version suffix as in
// "Microsoft.ACE.OLEDB.12.0" does not matter. A workbook returns early with OdbcString empty; the
// other branches collect ODBC items that are joined at the end.
TAdoTarget TranslateAdoConnectionString(const QString& text, const QString* user,
                                        const QString* password) {
    const TConnectionStringItems items = SplitConnectionString(text);
    const QString provider = ConnectionStringValue(items, QStringLiteral("Provider")).toLower();
    const QString source = ConnectionStringValue(items, QStringLiteral("Data Source"));
    // Only a null pointer falls back to the string; an empty user or password that was passed in
    // still replaces the stored one.
    const QString userId = user ? *user : ConnectionStringValue(items, QStringLiteral("User ID"));
    const QString pass =
        password ? *password : ConnectionStringValue(items, QStringLiteral("Password"));
    const QString extended = ConnectionStringValue(items, QStringLiteral("Extended Properties"));
    TAdoTarget target;
    QStringList odbc;
    if (provider.startsWith(QLatin1String("microsoft.jet.oledb")) ||
        provider.startsWith(QLatin1String("microsoft.ace.oledb"))) {
        if (extended.contains(QLatin1String("Excel"), Qt::CaseInsensitive)) {
            target.Kind = TAdoTarget::Workbook;
            target.WorkbookFile = source;
            // Extended Properties is itself a list of items. In "Excel 8.0;HDR=No" the first part
            // has no "=" and is skipped, and HDR turns FirstRowNames off; without HDR, or with
            // another value, the first row gives the names.
            const TConnectionStringItems props = SplitConnectionString(extended);
            target.FirstRowNames = ConnectionStringValue(props, QStringLiteral("HDR"))
                                       .compare(QLatin1String("No"), Qt::CaseInsensitive) != 0;
            return target;
        }
        // The driver item must stay first and spelled this way, because Open recognises a
        // read-only Access target by this beginning.
        odbc << QStringLiteral("DRIVER={MDBTools}") << QStringLiteral("DBQ=") + Braced(source);
    } else if (provider.startsWith(QLatin1String("sqloledb")) ||
               provider.startsWith(QLatin1String("sqlncli")) ||
               provider.startsWith(QLatin1String("msoledbsql"))) {
        odbc << QStringLiteral("DRIVER={FreeTDS}") << QStringLiteral("SERVER=") + Braced(source);
        const QString catalog = ConnectionStringValue(items, QStringLiteral("Initial Catalog"));
        if (!catalog.isEmpty())
            odbc << QStringLiteral("DATABASE=") + Braced(catalog);
        const QString integrated =
            ConnectionStringValue(items, QStringLiteral("Integrated Security"));
        // With integrated security the login comes from the system account, so no user or password
        // is put in the string.
        if (integrated.compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0 ||
            integrated.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            odbc << QStringLiteral("Trusted_Connection=Yes");
        else
            odbc << QStringLiteral("UID=") + Braced(userId)
                 << QStringLiteral("PWD=") + Braced(pass);
        odbc << QStringLiteral("ClientCharset=UTF-8");
    } else if (provider.isEmpty() || provider.startsWith(QLatin1String("msdasql"))) {
        // ODBC already: a DSN (Data Source) or the ODBC string in Extended Properties.
        if (!source.isEmpty())
            odbc << QStringLiteral("DSN=") + Braced(source);
        // Already a list of ODBC items, so it goes in without braces, which would turn it into a
        // single value.
        if (!extended.isEmpty())
            odbc << extended;
        for (const auto& item : items) {
            // User ID and Password are left out here because they follow below as UID and PWD,
            // where an asked login may have replaced them.
            const QString name = item.first.toLower();
            if (name == QLatin1String("provider") || name == QLatin1String("data source") ||
                name == QLatin1String("extended properties") ||
                name == QLatin1String("persist security info") ||
                name == QLatin1String("user id") || name == QLatin1String("password"))
                continue;
            odbc << item.first + QLatin1Char('=') + Braced(item.second);
        }
        if (!userId.isEmpty())
            odbc << QStringLiteral("UID=") + Braced(userId);
        if (!pass.isEmpty())
            odbc << QStringLiteral("PWD=") + Braced(pass);
    } else {
        // Looks the provider up again because the local copy is lower-cased and the message should
        // show it as written.
        throw EDatabaseError(QStringLiteral("The provider %1 is not available on this system")
                                 .arg(ConnectionStringValue(items, QStringLiteral("Provider"))));
    }
    target.OdbcString = odbc.join(QLatin1Char(';'));
    return target;
}

TCustomConnectionADO::TCustomConnectionADO(QObject* owner)
    : TSqlConnection(QStringLiteral("QODBC"), owner) {}

QString TCustomConnectionADO::StoredConnectionString() const {
    return Coded() ? EncodeConnectionPassword(m_connectionString) : m_connectionString;
}

// AssignError has to throw, since ado is null there and is used below. Two connections of exactly
// the same class go through the base Assign; between different ADO kinds only the coded flag and
// the plain string are taken over.
void TCustomConnectionADO::Assign(const TConnection& source) {
    auto* ado = qobject_cast<const TCustomConnectionADO*>(&source);
    if (!ado)
        AssignError(source);
    if (source.metaObject() == metaObject()) {
        TConnection::Assign(source);
        return;
    }
    SetCoded(ado->Coded());
    m_connectionString = ado->m_connectionString;
}

void TCustomConnectionADO::Open() {
    if (GetActive())
        return;
    const TConnectionStringItems items = SplitConnectionString(m_connectionString);
    const bool persist = ConnectionStringValue(items, QStringLiteral("Persist Security Info"))
                             .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    const QString text = ModifyString(m_connectionString);
    // The login is asked only when the string does not say "Persist Security Info=True" and
    // prompting is on. A refused prompt leaves through Abort before m_target is changed.
    if (persist || !m_loginPrompt) {
        m_target = TranslateAdoConnectionString(text);
    } else {
        QString user = ConnectionStringValue(items, QStringLiteral("User ID")), password;
        if (!PromptLogin(user, password, true, true))
            Abort();
        m_target = TranslateAdoConnectionString(text, &user, &password);
    }
    // Kept in a member of its own because the ODBC string it is derived from is cleared further
    // down, while ReadOnly is still asked later.
    m_readOnlyTarget = m_target.Kind == TAdoTarget::Workbook ||
                       m_target.OdbcString.startsWith(QLatin1String("DRIVER={MDBTools}"));
    // Has to come before the base Open, as one object may lead to a workbook at one opening and to
    // ODBC at the next.
    SetDriverName(m_target.Kind == TAdoTarget::Workbook ? QStringLiteral("QSQLITE")
                                                        : QStringLiteral("QODBC"));
    TSqlConnection::Open();
    m_target.OdbcString.clear(); // it may hold a password
    if (m_target.Kind == TAdoTarget::Workbook) {
        try {
            LoadWorkbook();
        } catch (...) {
            // Without this a failed load would leave the connection active on a partly filled
            // database.
            Close();
            throw;
        }
    }
}

void TCustomConnectionADO::Close() {
    TSqlConnection::Close();
}

void TCustomConnectionADO::ConfigureDatabase(QSqlDatabase& db) {
    if (m_target.Kind == TAdoTarget::Workbook) {
        // An in-memory SQLite database lives only as long as its connection, so each opening reads
        // the workbook file afresh.
        db.setDatabaseName(QStringLiteral(":memory:"));
        return;
    }
    db.setDatabaseName(m_target.OdbcString);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(ConnectTimeoutSeconds));
}

void TCustomConnectionADO::LoadWorkbook() {
    QFile file(m_target.WorkbookFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(
            QStringLiteral("Cannot open %1: %2").arg(m_target.WorkbookFile, file.errorString()));
    const QByteArray data = file.readAll();
    // An .xlsx file is a ZIP archive and starts with "PK"; the test gives a clear message before
    // the reader is tried.
    if (!data.startsWith("PK"))
        throw EDatabaseError(QStringLiteral("%1 is no Excel workbook in the .xlsx format; older "
                                            "Excel files (.xls) cannot be read: save it as .xlsx")
                                 .arg(m_target.WorkbookFile));
    std::vector<TXlsxSheet> sheets;
    try {
        sheets = ReadXlsxWorkbook(data);
    } catch (const EXlsxError& e) {
        // Passed on as EDatabaseError, so callers meet the same exception type as for the other
        // load failures.
        throw EDatabaseError(e.Message());
    }
    QSqlDatabase db = Database();
    const QSqlDriver* driver = db.driver();
    QSqlQuery query(db);
    auto run = [&query](const QString& sql) {
        if (!query.exec(sql))
            throw EDatabaseError(query.lastError().text());
    };
    // One transaction around all sheets spares SQLite a commit for every inserted row.
    run(QStringLiteral("BEGIN"));
    for (const TXlsxSheet& sheet : sheets) {
        size_t width = 0;
        for (const auto& row : sheet.Rows)
            width = std::max(width, row.size());
        const size_t first = m_target.FirstRowNames && !sheet.Rows.empty() ? 1 : 0;
        QStringList columns, used;
        // SQLite cannot create a table without columns, so an empty sheet still gets one, named
        // F1.
        for (size_t c = 0; c < std::max<size_t>(width, 1); ++c) {
            QString name;
            if (first == 1 && c < sheet.Rows[0].size())
                name = sheet.Rows[0][c].ToString().trimmed();
            if (name.isEmpty())
                name = QStringLiteral("F%1").arg(c + 1);
            QString unique = name;
            // SQLite compares column names ignoring case, so a repeated heading would make CREATE
            // TABLE fail. Headings "Name", "" and "name" become "Name", "F2" and "name1"; "A"
            // three times gives "A", "A1" and "A2".
            for (int k = 1; used.contains(unique, Qt::CaseInsensitive); ++k)
                unique = name + QString::number(k);
            used << unique;
            // Typing starts at the first data row, so a text heading does not turn a column of
            // numbers into TEXT.
            columns << driver->escapeIdentifier(unique, QSqlDriver::FieldName) + QLatin1Char(' ') +
                           ColumnType(sheet.Rows, first, c);
        }
        // Sheets are tables named as the class library lists them: the sheet name and "$".
        const QString table =
            driver->escapeIdentifier(sheet.Name + QLatin1Char('$'), QSqlDriver::TableName);
        run(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") +
            columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
        QStringList marks;
        for (int c = 0; c < columns.size(); ++c)
            marks << QStringLiteral("?");
        QSqlQuery insert(db);
        if (!insert.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (") +
                            marks.join(QLatin1Char(',')) + QLatin1Char(')')))
            throw EDatabaseError(insert.lastError().text());
        for (size_t r = first; r < sheet.Rows.size(); ++r) {
            const auto& row = sheet.Rows[r];
            bool any = false;
            for (const Variant& v : row)
                any = any || !v.IsEmptyOrNull();
            if (!any)
                continue; // blank rows between filled ones are no records
            // Goes by the column count, not the row's length, because every "?" needs a value;
            // missing and empty cells are stored as NULL.
            for (int c = 0; c < columns.size(); ++c)
                insert.addBindValue(size_t(c) < row.size() && !row[size_t(c)].IsEmptyOrNull()
                                        ? row[size_t(c)].ToQVariant()
                                        : QVariant());
            if (!insert.exec())
                throw EDatabaseError(insert.lastError().text());
        }
    }
    // The commit must come before query_only, which from then on makes SQLite refuse writes on
    // this connection.
    run(QStringLiteral("COMMIT"));
    // The copy is read only: a change would be lost with it, so none is taken.
    run(QStringLiteral("PRAGMA query_only = ON"));
}

void TCustomConnectionADO::GetTables(QStringList& list) {
    list << Database().tables(QSql::Tables);
}

void TCustomConnectionADO::GetFields(const QString& table, QStringList& list) {
    if (Database().driverName() == QLatin1String("QSQLITE"))
        list << CatalogueColumn(QStringLiteral("SELECT name FROM pragma_table_info(?)"), table);
    else
        TSqlConnection::GetFields(table, list);
}

void TCustomConnectionADO::GetInfo(QStringList& list) const {
    // Shown as stored; a password in a plain string is masked.
    list << QStringLiteral("Connection string:")
         << QStringLiteral("  ") +
                MaskConnectionStringPassword(const_cast<TCustomConnectionADO*>(this)->ModifyString(
                    StoredConnectionString()));
}

// Picks out three items by name, so user and password never get into this text.
// "Provider=SQLOLEDB;Data Source=srv;User ID=u" gives "Provider SQLOLEDB, Data Source srv".
QString TCustomConnectionADO::GetParameters() const {
    const TConnectionStringItems items = SplitConnectionString(m_connectionString);
    QStringList parts;
    for (const char* name : {"Provider", "Data Source", "Initial Catalog"}) {
        const QString value = ConnectionStringValue(items, QLatin1String(name));
        if (!value.isEmpty())
            parts << QLatin1String(name) + QLatin1Char(' ') + value;
    }
    return parts.join(QStringLiteral(", "));
}
