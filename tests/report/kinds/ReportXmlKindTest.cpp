// The report's XML kind: XML files of a folder read as tables on first use, kept in the
// process's memory database or in the folder's "xml.db", answered with SQL, never written.
//
// The memory database lives as long as the process: every test names its tables apart.

#include "connections/qzXmlTableLoader.h"
#include "core/qzDateUtils.h"
#include "core/qzSQLite.h"
#include "expr/qzExpr.h"
#include "report/ConnectionXML2.h"
#include "report/OrvaneReportsClasses.h"
#include "report/ReportConnections.h"
#include "stream/qzComponentStream.h"

#include "support/TestSupport.h"
#include "support/ReportEvaluate.h"
#include "support/XmlTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

using TXmlKind = Report::TConnectionXML;

namespace {

// Truncate makes a second call replace the old content. The file is flushed and closed when the
// local QFile goes out of scope, so callers can read it at once.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A file that cannot be opened gives a null array, which compares equal to the null content used
// below for "no file".
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool MemoryTableExists(const QString& table) {
    // The false keeps Qt from opening the connection as a side effect: the check looks at the
    // database in the state the code under test left it.
    QSqlDatabase db = QSqlDatabase::database(Report::XmlMemoryConnectionName(), false);
    return XmlTableExists(db, table);
}

// What the engine holds in the first row of a table's column v: SQLite's storage class and
// the value as text.
QStringList StoredValue(const QString& connectionName, const QString& table) {
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    // typeof is needed because SQLite stores a class per value, not per column: "007" kept as text
    // and 7 kept as a number would otherwise be hard to tell apart.
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT typeof(v), CAST(v AS TEXT) FROM ") +
                           QuoteSqlIdentifier(table)));
    // A table without rows gives an empty list, which matches none of the expected pairs.
    if (!query.next())
        return {};
    return {query.value(0).toString(), query.value(1).toString()};
}

// The two-row file most tests read: a people list under /list/people.
const QByteArray People = R"(<?xml version="1.0"?>
<list>
  <people>
    <person id="1"><name>Ann</name><city>Oslo</city></person>
    <person id="2"><name>Bob</name><city>Rome</city></person>
    <nested><person id="9"><name>Deep</name></person></nested>
  </people>
</list>
)";

// A folder with people.xml; the tables of one connection over it.
struct TPeopleFolder {
    QString Folder;
    // Folder is initialised before the body runs, so the path used to write the file is complete.
    explicit TPeopleFolder(const QString& name) : Folder(NewTestFolder(name)) {
        WriteFile(Folder + QStringLiteral("/people.xml"), People);
    }
    // Only declares the table. Nothing is read until the connection needs its tables, so a caller
    // can still change settings after this call.
    void AddPeople(TXmlKind& connection, const QString& table) const {
        connection.SetDatabase(Folder);
        // The root is spelled in another case than in the file on purpose. AddXmlTable returns the
        // new table, which lets the attribute setting be chained on; without it the id field would
        // stay null.
        AddXmlTable(connection, QStringLiteral("people.xml"), table, QStringLiteral("/List/PEOPLE"),
                    QStringLiteral("/list/people/person"),
                    {{"id", xdtInteger}, {"name", xdtString}, {"city", xdtString}})
            .SetAttributesAsFields(true);
    }
};

class ReportXmlKind : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Both registrations must come first, because
    // templates and CreateReportConnection find their classes by name.
    static void SetUpTestSuite() {
        RegisterOrvaneReportClasses();
        RegisterReportConnections();
    }
};

// A template with one query over the kind, its tables in the folder's database file.
const char* const PeopleTemplate = R"(object Report1: TOrvaneReport
  Variables = <>
  DebugMode = False
  Queries = <
    item
      Name = 'People'
      ConnectionType = 'TConnectionXML'
      Connection.Database = '%ReportFolder%'
      Connection.Tables = <
        item
          FileName = 'people.xml'
          TableName = 'tpl_people'
          Root = '/list/people'
          Fields = <
            item
              FieldName = 'id'
              DataType = xdtInteger
              Size = 0
            end
            item
              FieldName = 'name'
              DataType = xdtString
              Size = 20
            end>
          RecordNode = '/list/people/person'
          AttributesAsFields = True
          ExpandNodeAsFields = False
        end>
      Connection.UseMemory = False
      SQL.Strings = (
        'select id, name from tpl_people')
    end>
  MemTables = <>
end)";

} // namespace

// ---------------------------------------------------------------- the kind in templates

TEST_F(ReportXmlKind, RegisteredKind_IsTheReportsOwnUnderTheFlowsName) {
    // The caller owns the new connection; the cast below merely borrows the pointer.
    std::unique_ptr<TConnection> connection(
        CreateReportConnection(QStringLiteral("TConnectionXML")));
    auto* xml = qobject_cast<TXmlKind*>(connection.get());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(ReportConnectionClassName(*xml), QStringLiteral("TConnectionXML"));
    // These are the defaults a template relies on when it leaves the setting out. Creating the
    // connection loads nothing.
    EXPECT_TRUE(xml->UseMemory());
    EXPECT_FALSE(xml->TablesLoaded());
}

TEST_F(ReportXmlKind, Template_IsReadWrittenBackOpenedAndLookedUp) {
    const TPeopleFolder folder(QStringLiteral("rxml-template"));
    TOrvaneReport report;
    // The file name supplies the folder for %ReportFolder%. The template file itself is not
    // written, as the text goes straight to LoadTemplate.
    report.SetFileName(folder.Folder + QStringLiteral("/people.ovrep"));
    const QStringList lines = QString::fromUtf8(PeopleTemplate).split(QLatin1Char('\n'));
    LoadTemplate(&report, lines);
    ASSERT_EQ(report.Queries()->Count(), 1);
    TReportQuery* query = report.Queries()->Items(0);
    auto* connection = qobject_cast<TXmlKind*>(query->Connection());
    ASSERT_NE(connection, nullptr);
    // Differs from the default, so the value can only come from the template.
    EXPECT_FALSE(connection->UseMemory());
    ASSERT_EQ(connection->Tables()->Count(), 1);
    // The second field, name, is the one with a size other than zero in the template.
    EXPECT_EQ(connection->Tables()->GetItem(0)->Fields()->GetItem(1)->Size(), 20);
    // The written text must equal the input line for line, so order, indentation and quoting are
    // all part of the check.
    EXPECT_EQ(WriteTemplate(&report).join(QLatin1Char('\n')).toStdString(),
              lines.join(QLatin1Char('\n')).toStdString());

    // With the default UseMemory the line is left out.
    connection->SetUseMemory(true);
    // A property at its default is not streamed; this is the counterpart of the "UseMemory =
    // False" line in the template.
    EXPECT_FALSE(WriteTemplate(&report).join(QLatin1Char('\n')).contains("UseMemory"));
    // Must be off again before the datasets open, otherwise the rows would go to the memory
    // database and no xml.db would appear.
    connection->SetUseMemory(false);

    report.OpenDatasets();
    ASSERT_NE(query->Dataset(), nullptr);
    // Column 1 is name, since the query selects id first.
    EXPECT_EQ(Column(Rows(*connection, query->SQLText()), 1), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(query->Dataset()->RecordCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(folder.Folder + QStringLiteral("/xml.db")));
    // Loading leaves the source file byte for byte as it was.
    EXPECT_EQ(ReadFile(folder.Folder + QStringLiteral("/people.xml")), People);

    // LOOKUP's connection of its own reads the folder's database without loading again.
    EXPECT_EQ(Evaluate(report, QStringLiteral("LOOKUP('People'; 'id'; 'name'; 2)")).ToString(),
              QStringLiteral("Bob"));
    // No person has the id 7, and LOOKUP answers null instead of failing.
    EXPECT_TRUE(Evaluate(report, QStringLiteral("LOOKUP('People'; 'id'; 'name'; 7)")).IsNull());
}

// ---------------------------------------------------------------- stored values

TEST_F(ReportXmlKind, EachDataType_StoresItsValue) {
    struct TCase {
        TXmlDataType Type;
        QByteArray Text; // the node text
        // The table's formats: separators and the date, time and date-time formats.
        const char* Thousand;
        const char* Decimal;
        // One format per case is enough, as a case has a single field.
        const char* Format;
        // Date and time values are expected as text in the form SQLiteDateTimeText gives, while
        // booleans are kept as the integers 1 and 0.
        QStringList Stored; // SQLite's storage class and value
        // This follows the declared type, not the storage class: a currency is stored as real but
        // read as ftCurrency.
        TFieldType FieldType;
        QString Read; // the field's value as text
    };
    const TCase cases[] = {
        {xdtString, "007", "", "", "", {"text", "007"}, ftWideString, "007"},
        {xdtInteger, " -42 ", "", "", "", {"integer", "-42"}, ftInteger, "-42"},
        {xdtFloat, "2.5", "", "", "", {"real", "2.5"}, ftFloat, "2.5"},
        // No separators: a comma alone where the locale's thousands go is the decimal point.
        {xdtFloat, "1,5", "", "", "", {"real", "1.5"}, ftFloat, "1.5"},
        {xdtFloat, "1.234,5", ".", ",", "", {"real", "1234.5"}, ftFloat, "1234.5"},
        {xdtCurrency, "19.99", "", "", "", {"real", "19.99"}, ftCurrency, "19.99"},
        {xdtCurrency, "1,000.25", ",", ".", "", {"real", "1000.25"}, ftCurrency, "1000.25"},
        {xdtBool, "1", "", "", "", {"integer", "1"}, ftInteger, "1"},
        {xdtBool, "0", "", "", "", {"integer", "0"}, ftInteger, "0"},
        {xdtDate,
         "24.12.2023",
         "",
         "",
         "dd.mm.yyyy",
         {"text", SQLiteDateTimeText(EncodeDate(2023, 12, 24))},
         ftDate,
         DateToStr(EncodeDate(2023, 12, 24))},
        {xdtDate,
         "2023-12-24",
         "",
         "",
         "",
         {"text", SQLiteDateTimeText(EncodeDate(2023, 12, 24))},
         ftDate,
         DateToStr(EncodeDate(2023, 12, 24))},
        {xdtTime,
         "13.45.07",
         "",
         "",
         "hh.nn.ss",
         {"text", SQLiteDateTimeText(EncodeTime(13, 45, 7, 0))},
         ftTime,
         TimeToStr(EncodeTime(13, 45, 7, 0))},
        {xdtTime,
         "13:45:07",
         "",
         "",
         "",
         {"text", SQLiteDateTimeText(EncodeTime(13, 45, 7, 0))},
         ftTime,
         TimeToStr(EncodeTime(13, 45, 7, 0))},
        {xdtDateTime,
         "24/12/2023 13:45:30",
         "",
         "",
         "dd/mm/yyyy hh:nn:ss",
         {"text", SQLiteDateTimeText(EncodeDate(2023, 12, 24) + EncodeTime(13, 45, 30, 0))},
         ftDateTime,
         DateTimeToStr(EncodeDate(2023, 12, 24) + EncodeTime(13, 45, 30, 0))},
        {xdtMemo,
         "line one\nline two",
         "",
         "",
         "",
         {"text", "line one\nline two"},
         ftWideMemo,
         "line one\nline two"},
    };
    const QString folder = NewTestFolder(QStringLiteral("rxml-types"));
    // The counter gives every case a table of its own, types_1 onwards. The memory database keeps
    // its tables, so a shared name would make later cases read the row of the first.
    int n = 0;
    for (const TCase& c : cases) {
        const QString table = QStringLiteral("types_%1").arg(++n);
        SCOPED_TRACE(table.toStdString() + " " + c.Text.toStdString());
        const QString file = table + QStringLiteral(".xml");
        WriteFile(folder + QLatin1Char('/') + file, "<r><p><v>" + c.Text + "</v></p></r>");
        TXmlKind connection;
        connection.SetDatabase(folder);
        TXmlTable& t = AddXmlTable(connection, file, table, "/r", "p", {{"v", c.Type, 10}});
        // With "." for thousands and "," for decimals, "1.234,5" loses its dot and its comma
        // becomes the decimal point, giving 1234.5. An empty text means that no separator is set.
        t.SetThousandSeparatorText(QString::fromLatin1(c.Thousand));
        t.SetDecimalSeparatorText(QString::fromLatin1(c.Decimal));
        // The case's format goes into all three settings, so the case table needs no column for
        // each of them.
        t.SetDateFormat(QString::fromLatin1(c.Format));
        t.SetTimeFormat(QString::fromLatin1(c.Format));
        t.SetDateTimeFormat(QString::fromLatin1(c.Format));

        std::unique_ptr<TDataSet> query(
            connection.OpenQuery(nullptr, QStringLiteral("SELECT v FROM ") + table, {}, false));
        // The table must be loaded by the time the query opens, with no separate load step by the
        // caller.
        query->Open();
        ASSERT_EQ(query->RecordCount(), 1);
        EXPECT_EQ(query->Field(0)->DataType(), c.FieldType);
        EXPECT_EQ(query->Field(0)->AsString(), c.Read);
        // Looks past the dataset at the stored row itself, so a wrong storage class cannot hide
        // behind the field's conversion.
        EXPECT_EQ(StoredValue(Report::XmlMemoryConnectionName(), table), c.Stored);
    }
}

TEST_F(ReportXmlKind, ValueTheFieldCannotConvert_FailsTheLoadNamingTheField) {
    const QString folder = NewTestFolder(QStringLiteral("rxml-convert"));
    // Three ways to fail: a word for an integer, a number with two decimal points, and a day that
    // February does not have though it fits the format.
    for (const auto& [type, text] :
         {std::pair{xdtInteger, QByteArray("twelve")}, std::pair{xdtFloat, QByteArray("1.2.3")},
          std::pair{xdtDate, QByteArray("31.02.2023")}}) {
        SCOPED_TRACE(text.toStdString());
        // Each pass overwrites the same file and uses a new connection, so no earlier load can
        // answer for it.
        WriteFile(folder + "/bad.xml", "<r><p><v>" + text + "</v></p></r>");
        TXmlKind connection;
        connection.SetDatabase(folder);
        AddXmlTable(connection, "bad.xml", "convert_bad", "/r", "p", {{"v", type}})
            .SetDateFormat("dd.mm.yyyy");
        try {
            Rows(connection, "SELECT * FROM convert_bad");
            // Reached only if the load did not throw. ADD_FAILURE records the failure without
            // leaving the loop, so the remaining texts are still tried.
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            // The field name lets a user find the bad value among many columns.
            EXPECT_TRUE(e.Message().contains("field 'v'")) << e.Message().toStdString();
        }
        // A failed load must not leave a table behind. The next pass uses the same name and would
        // otherwise find that table and not read its own file.
        EXPECT_FALSE(MemoryTableExists("convert_bad"));
        // The flag stays false, so the failed load does not count as done.
        EXPECT_FALSE(connection.TablesLoaded());
    }
}

// ---------------------------------------------------------------- records

TEST_F(ReportXmlKind, Records_AreTheRootsDirectChildrenOfTheRecordName) {
    const TPeopleFolder folder(QStringLiteral("rxml-records"));
    TXmlKind connection;
    folder.AddPeople(connection, QStringLiteral("rec_people"));
    // The root matched ignoring case; "Deep" lies below another child and is no record.
    EXPECT_EQ(Rows(connection, "SELECT id, name, city FROM rec_people"),
              (QList<QStringList>{{"1", "Ann", "Oslo"}, {"2", "Bob", "Rome"}}));

    // Without AttributesAsFields the id attribute never reaches its field.
    TXmlKind plain;
    folder.AddPeople(plain, QStringLiteral("rec_plain"));
    // Overrides what AddPeople has just set, and comes before the first query because that is when
    // the file is read.
    plain.Tables()->GetItem(0)->SetAttributesAsFields(false);
    // Both records are still loaded; only the id is missing. "<null>" is the text the helper gives
    // for a null value.
    EXPECT_EQ(Column(Rows(plain, "SELECT id FROM rec_plain")), (QStringList{"<null>", "<null>"}));
}

TEST_F(ReportXmlKind, SameTableNameTwiceInOneConnection_TheSecondIsSkipped) {
    const TPeopleFolder folder(QStringLiteral("rxml-twice"));
    // A complete, readable file, so the second table is skipped because of its name and not
    // because of its content.
    WriteFile(folder.Folder + "/other.xml", "<r><p><name>Other</name></p></r>");
    TXmlKind connection;
    folder.AddPeople(connection, QStringLiteral("twice"));
    // SQLite compares table names without regard to case, so TWICE and twice are one table. The
    // order in the table list decides which one is loaded.
    AddXmlTable(connection, "other.xml", "TWICE", "/r", "p", {{"name", xdtString}});
    EXPECT_EQ(Column(Rows(connection, "SELECT name FROM twice")), (QStringList{"Ann", "Bob"}));
}

// ---------------------------------------------------------------- where the tables live

TEST_F(ReportXmlKind, UseMemory_TablesStayInTheProcessAndNoFileIsMade) {
    const TPeopleFolder folder(QStringLiteral("rxml-memory"));
    {
        // The block ends the life of the first connection, which is destroyed without a call of
        // Close.
        TXmlKind first;
        folder.AddPeople(first, QStringLiteral("mem_people"));
        EXPECT_EQ(Rows(first, "SELECT name FROM mem_people").size(), 2);
        EXPECT_TRUE(first.TablesLoaded());
    }
    EXPECT_FALSE(QFileInfo::exists(folder.Folder + "/xml.db"));
    // Freed: the table stays.
    EXPECT_TRUE(MemoryTableExists("mem_people"));

    // A later connection of the same table name keeps the rows already there, even from
    // another file.
    WriteFile(folder.Folder + "/changed.xml", "<list><people><person><name>New</name></person>"
                                              "</people></list>");
    // Declares the same table name over another file. If that file were read, the answer would be
    // the single row New.
    TXmlKind second;
    folder.AddPeople(second, QStringLiteral("mem_people"));
    second.Tables()->GetItem(0)->SetFileName("changed.xml");
    // The rows follow the table name, not the file: whoever loaded the name first decides what
    // later connections see.
    EXPECT_EQ(Column(Rows(second, "SELECT name FROM mem_people ORDER BY id")),
              (QStringList{"Ann", "Bob"}));

    // Find loads nothing: a connection that never queried finds what the process holds.
    TXmlKind lookup;
    // The table is declared here, yet Find answers from what is already stored, as the flag below
    // shows.
    folder.AddPeople(lookup, QStringLiteral("mem_people"));
    const TOrvaneParams key{{QStringLiteral("id"), Variant(1)}};
    // The key id = 1 picks Ann, whose city is Oslo.
    EXPECT_EQ(lookup.Find("SELECT * FROM mem_people", "id", "city", key).ToString(), "Oslo");
    EXPECT_FALSE(lookup.TablesLoaded());
    EXPECT_FALSE(QFileInfo::exists(folder.Folder + "/xml.db"));
}

TEST_F(ReportXmlKind, UseMemoryOff_TheFolderDatabaseIsMadeAnewAtTheFirstLoad) {
    const TPeopleFolder folder(QStringLiteral("rxml-disk"));
    const QString dbFile = folder.Folder + "/xml.db";
    {
        // A database left from before, with other rows in a table of the same name.
        TSQLiteDatabase stale;
        stale.Open(dbFile);
        stale.Execute("CREATE TABLE disk_people (id INTEGER, name TEXT, city TEXT);"
                      "INSERT INTO disk_people VALUES (5, 'Stale', 'Nowhere')");
    }
    TXmlKind connection;
    folder.AddPeople(connection, QStringLiteral("disk_people"));
    // Has to be set before the first query, which decides where the rows go.
    connection.SetUseMemory(false);
    // The old row had the id 5 and the name Stale. Its absence shows that the file's former
    // content was discarded and not added to.
    EXPECT_EQ(Column(Rows(connection, "SELECT name FROM disk_people ORDER BY id")),
              (QStringList{"Ann", "Bob"}));
    EXPECT_TRUE(QFileInfo::exists(dbFile));
    // The two stores are separate: a table loaded to disk does not appear in the process's memory
    // database.
    EXPECT_FALSE(MemoryTableExists("disk_people"));
    // Loaded once: a changed file is not read again.
    WriteFile(folder.Folder + "/people.xml", "<list><people/></list>");
    // The file on disk now holds no person, so two rows can only come from the first load.
    EXPECT_EQ(Rows(connection, "SELECT name FROM disk_people").size(), 2);

    // The rows are in the file: a second connection's Find reads them without loading.
    TXmlKind lookup;
    folder.AddPeople(lookup, QStringLiteral("disk_people"));
    lookup.SetUseMemory(false);
    const TOrvaneParams key{{QStringLiteral("id"), Variant(2)}};
    // The SQL brings its own where, to which the key has to be added; id 2 is Bob, whose city is
    // not empty.
    EXPECT_EQ(
        lookup.Find("SELECT * FROM disk_people WHERE city <> ''", "id", "name", key).ToString(),
        "Bob");
    // The answer came from xml.db as the first connection left it, and this connection still
    // counts as not loaded.
    EXPECT_FALSE(lookup.TablesLoaded());
}

TEST_F(ReportXmlKind, Close_DropsTheTablesAndTheyAreNotLoadedAgain) {
    const TPeopleFolder folder(QStringLiteral("rxml-close"));
    // Both stores must follow the same rules. The table names differ, so neither pass depends on
    // the other.
    for (const bool memory : {true, false}) {
        SCOPED_TRACE(memory ? "memory" : "disk");
        const QString table = memory ? QStringLiteral("close_mem") : QStringLiteral("close_disk");
        TXmlKind connection;
        folder.AddPeople(connection, table);
        connection.SetUseMemory(memory);
        // Loads the table first, as Close needs something to drop.
        EXPECT_EQ(Rows(connection, "SELECT * FROM " + table).size(), 2);
        connection.Close();
        // The flag stays true after Close, and this is what keeps the next query from loading the
        // files again.
        EXPECT_TRUE(connection.TablesLoaded());
        if (memory) {
            EXPECT_FALSE(MemoryTableExists(table));
        }
        // The table is gone and is not rebuilt, so the query meets an unknown table. A caller who
        // wants the data again needs a new connection.
        EXPECT_THROW(Rows(connection, "SELECT * FROM " + table), Exception);
        // Dropping a table that is not there is the engine's error.
        EXPECT_THROW(connection.Close(), EDatabaseError);
    }
}

// ---------------------------------------------------------------- queries

TEST_F(ReportXmlKind, Queries_TakeParametersFiltersAndTables) {
    const TPeopleFolder folder(QStringLiteral("rxml-queries"));
    TXmlKind connection;
    folder.AddPeople(connection, QStringLiteral("q_people"));
    // The parameter is named without the colon that marks it in the SQL.
    const TOrvaneParams params{{QStringLiteral("City"), Variant(QStringLiteral("Rome"))}};
    EXPECT_EQ(Rows(connection, "SELECT name FROM q_people WHERE city = :City", params),
              (QList<QStringList>{{"Bob"}}));

    // Filter texts are taken as they are: a star is no wildcard here; LIKE adds one percent.
    struct TCase {
        TFilterOperator Operator;
        TFieldType Type;
        QString Field;
        Variant Value;
        QStringList Names;
    };
    const TCase cases[] = {
        {foLike, ftWideString, "name", Variant(QStringLiteral("A")), {"Ann"}},
        {foLike, ftWideString, "name", Variant(QStringLiteral("A*")), {}},
        {foEqual, ftWideString, "name", Variant(QStringLiteral("B*")), {}},
        {foEqual, ftWideString, "name", Variant(QStringLiteral("Bob")), {"Bob"}},
        {foEqual, ftInteger, "id", Variant(1), {"Ann"}},
    };
    // One dataset serves all cases, so each ApplyFilter has to replace the filter of the case
    // before and not add to it.
    std::unique_ptr<TDataSet> query(
        connection.OpenQuery(nullptr, "SELECT name FROM q_people", {}, false));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value.ToString().toStdString());
        // A new item per pass keeps values of the previous case from leaking into this one.
        TOrvaneFilterItem item;
        item.FieldName = c.Field;
        item.FilterOperator = c.Operator;
        item.DataType = c.Type;
        item.Value1 = c.Value;
        // The pattern for "A" becomes "A%" and finds Ann. "A*" becomes "A*%", which asks for a
        // real star and finds nobody, and "B*" with foEqual is compared as plain text.
        connection.ApplyFilter(*query, "SELECT name FROM q_people", {}, {item});
        QStringList names;
        // First puts the cursor at the start whatever the position ApplyFilter left. An empty
        // result is at Eof at once and gives an empty list.
        for (query->First(); !query->Eof(); query->Next())
            names << query->Field(0)->AsString();
        EXPECT_EQ(names, c.Names);
    }

    std::unique_ptr<TDataSet> table(connection.OpenTable(nullptr, "q_people"));
    // OpenTable, like OpenQuery, gives back a dataset that the caller opens.
    table->Open();
    EXPECT_EQ(table->RecordCount(), 2);
    QStringList fields;
    connection.GetFields("q_people", fields);
    // The fields keep the order in which they were declared, with their case unchanged.
    EXPECT_EQ(fields, (QStringList{"id", "name", "city"}));
    EXPECT_EQ(Rows(connection, connection.GetSelectSQL("q_people")).size(), 2);
    // Refused when the dataset is requested, before it is opened. The leading blank and the lower
    // case do not disguise the statement.
    EXPECT_THROW(connection.OpenQuery(nullptr, " delete FROM q_people", {}, false), EDatabaseError);
}

TEST_F(ReportXmlKind, ExecuteQuery_RunsNothingAndAnswersMinusOne) {
    const TPeopleFolder folder(QStringLiteral("rxml-execute"));
    TXmlKind connection;
    folder.AddPeople(connection, QStringLiteral("exec_people"));
    // Loads two rows first, so that a delete that did run would be visible in the count
    // afterwards.
    EXPECT_EQ(Rows(connection, "SELECT * FROM exec_people").size(), 2);
    // -1 means that no count of affected rows exists. The call neither throws nor touches the
    // table.
    EXPECT_EQ(connection.ExecuteQuery(QStringLiteral("DELETE FROM exec_people"), {}), -1);
    std::unique_ptr<TDataSet> query(
        connection.OpenQuery(nullptr, "SELECT * FROM exec_people", {}, false));
    // The overload that takes a dataset behaves the same way, even when the dataset holds a
    // select.
    EXPECT_EQ(connection.ExecuteQuery(*query, {}), -1);
    EXPECT_EQ(Rows(connection, "SELECT * FROM exec_people").size(), 2);
    EXPECT_EQ(ReadFile(folder.Folder + "/people.xml"), People);
}

// ---------------------------------------------------------------- bad input

TEST_F(ReportXmlKind, BadInput_GivesClearErrorsAndLeavesTheFilesAlone) {
    struct TCase {
        const char* What;
        // Null and empty differ here: a null array means that no file is written at all.
        QByteArray Xml; // null: no file
        QString Sql;
        QString Expected; // a part of the message
    };
    const TCase cases[] = {
        {"missing file", QByteArray(), "SELECT * FROM bad_t", "cannot open file"},
        {"malformed XML", "<r><p><v>1</v></p><p></r>", "SELECT * FROM bad_t", "line 1"},
        {"entity declarations", "<!DOCTYPE r [<!ENTITY e \"x\">]><r><p><v>&e;</v></p></r>",
         "SELECT * FROM bad_t", "Entity declarations are not allowed"},
        {"root that leads nowhere", "<x><p><v>1</v></p></x>", "SELECT * FROM bad_t",
         "was not found"},
        {"unknown field", "<r><p><v>1</v></p></r>", "SELECT nope FROM bad_t", "nope"},
    };
    for (const bool memory : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (memory ? " (memory)" : " (disk)"));
            // The checks on the file list below count on a folder that starts empty in each pass.
            const QString folder = NewTestFolder(QStringLiteral("rxml-bad"));
            if (!c.Xml.isNull())
                WriteFile(folder + "/t.xml", c.Xml);
            TXmlKind connection;
            connection.SetDatabase(folder);
            connection.SetUseMemory(memory);
            // The same name, bad_t, serves all cases in both modes, which is why the end of each
            // pass insists that nothing is left in memory.
            AddXmlTable(connection, "t.xml", "bad_t", "/r", "p", {{"v", xdtInteger}});
            try {
                Rows(connection, c.Sql);
                // The query answered although it should have failed; the file checks below still
                // run.
                ADD_FAILURE() << "answered";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().contains(c.Expected)) << e.Message().toStdString();
            }
            // For the missing file both sides are empty, so this also shows that the load did not
            // create it.
            EXPECT_EQ(ReadFile(folder + "/t.xml"), c.Xml);
            QStringList files = QDir(folder).entryList(QDir::Files);
            // With UseMemory off the load may already have made its database before it failed, so
            // that file is taken out of the comparison.
            files.removeAll(QStringLiteral("xml.db"));
            EXPECT_EQ(files, c.Xml.isNull() ? QStringList() : QStringList{"t.xml"});
            // The unknown field is the one case whose table did load.
            if (memory && c.Sql.contains("nope"))
                connection.Close();
            // A table left over here would be kept by the next pass, which would then answer from
            // it and miss its own error.
            EXPECT_FALSE(MemoryTableExists("bad_t"));
        }
    }

    // A result field that the query does not have.
    const TPeopleFolder people(QStringLiteral("rxml-badfind"));
    TXmlKind connection;
    people.AddPeople(connection, QStringLiteral("badfind_people"));
    // Find does not load tables, so a query has to do it first. Otherwise the error below could
    // come from the missing table instead of the field.
    Rows(connection, "SELECT * FROM badfind_people");
    // The row with id 1 exists, so the failure is down to the result field alone.
    EXPECT_THROW(connection.Find("SELECT * FROM badfind_people", "id", "nope",
                                 {{QStringLiteral("id"), Variant(1)}}),
                 Exception);
}

TEST_F(ReportXmlKind, QueryThatCannotOpen_IsReportedWithItsDatasetName) {
    // The folder stays without a people.xml, so opening the dataset has to fail in the load.
    const QString folder = NewTestFolder(QStringLiteral("rxml-report-bad"));
    TOrvaneReport report;
    report.SetFileName(folder + QStringLiteral("/people.ovrep"));
    LoadTemplate(&report, QString::fromUtf8(PeopleTemplate).split(QLatin1Char('\n')));
    // In the library an output call fails with it.
    SetReportLibraryMode(true);
    // The mode is a process-wide setting. Resetting it in a destructor covers every way out,
    // including the return hidden in FAIL.
    struct TRestore {
        ~TRestore() { SetReportLibraryMode(false); }
    } restore;
    try {
        report.OpenDatasets();
        FAIL() << "opened without its file";
    } catch (const Exception& e) {
        // The message starts with the dataset name on a line of its own, followed by the cause.
        EXPECT_TRUE(e.Message().startsWith("Can't open dataset People\r\n"))
            << e.Message().toStdString();
        // The cause must survive the wrapping, so the user learns which file is missing as well as
        // which dataset failed.
        EXPECT_TRUE(e.Message().contains("people.xml")) << e.Message().toStdString();
    }
}

// ---------------------------------------------------------------- settings and answers

TEST_F(ReportXmlKind, Open_NeedsTheFolderAfterSubstitution) {
    TXmlKind connection;
    // This path is just a name; the test does not create the folder.
    const QString missing = TestScratchDir() + "/rxml-no-such-folder";
    connection.SetDatabase(missing);
    EXPECT_FALSE(connection.GetActive());
    try {
        connection.Open();
        FAIL();
    } catch (const Exception& e) {
        // The text is compared in full, spelling included, and names the folder it looked for.
        EXPECT_EQ(e.Message(), missing + " doesn't exists.");
    }
    // An empty setting counts as inactive too.
    connection.SetDatabase(QString());
    EXPECT_FALSE(connection.GetActive());

    // Open passes the folder through the owner's substitution; GetActive looks at it as stored.
    const QString folder = NewTestFolder(QStringLiteral("rxml-open"));
    connection.SetDatabase("%Here%");
    connection.OnModifyString = [&folder](TConnection&, QString& text) {
        text.replace("%Here%", folder);
    };
    // Passes because the handler turns %Here% into the real folder before the existence check.
    EXPECT_NO_THROW(connection.Open());
    // Still false after a successful Open, since no folder is called %Here%. Active here says that
    // the stored folder exists, not that Open has been called.
    EXPECT_FALSE(connection.GetActive());
    connection.SetDatabase(folder);
    // Storing the real path is enough to turn the answer; no further Open is needed.
    EXPECT_TRUE(connection.GetActive());
}

TEST_F(ReportXmlKind, Answers_SettingsAndTableLookup) {
    TXmlKind connection;
    // The folder need not exist, because none of the answers below reads a file.
    connection.SetDatabase("/data/xml");
    AddXmlTable(connection, "a.xml", "orders", "/r", "p", {});
    // A table name given as a path is reduced to its base name: "sub/Items.xml" becomes Items,
    // without folder and extension.
    AddXmlTable(connection, "b.xml", "sub/Items.xml", "/r", "p", {});
    QStringList tables;
    connection.GetTables(tables);
    // The names appear in the order the tables were added, with their case kept.
    EXPECT_EQ(tables, (QStringList{"orders", "Items"}));
    QStringList info;
    connection.GetInfo(info);
    EXPECT_EQ(info, QStringList{"Database: /data/xml"});
    EXPECT_EQ(connection.GetParameters(), "/data/xml");
    // The brackets let SQLite accept table names that are not plain identifiers.
    EXPECT_EQ(connection.GetSelectSQL("orders"), "SELECT * FROM [orders]");
    EXPECT_EQ(connection.ConnectionName(), "XML");
    EXPECT_TRUE(connection.ReadOnly());
    EXPECT_FALSE(connection.ThreadReady());
    EXPECT_TRUE(connection.SupportsSQL() && connection.SupportsTable() &&
                connection.SupportsFilter());
    // Fits a kind that does not write: there is nothing to roll back.
    EXPECT_FALSE(connection.SupportsTransaction() || connection.SupportsGetStruct());
    TOrvaneParams params;
    connection.ProcessParameters("SELECT * FROM orders WHERE id = :id", params);
    // The list stays empty although the SQL contains :id. This kind does not report parameters,
    // unlike the server kinds.
    EXPECT_TRUE(params.isEmpty());

    // Finds the table by its reduced name and without regard to case; the file name tells it apart
    // from orders.
    EXPECT_EQ(connection.Tables()->TableByName("ITEMS")->FileName(), "b.xml");
    try {
        connection.Tables()->TableByName("nothing");
        FAIL();
    } catch (const Exception& e) {
        // An unknown name throws instead of giving a null pointer, so callers can use the result
        // directly.
        EXPECT_EQ(e.Message(), "Table nothing doesn't exists.");
    }

    connection.SetUseMemory(false);
    // Gives a nested table a setting other than its default, so that the comparison below also
    // covers what lies inside the tables.
    connection.Tables()->GetItem(0)->SetDateFormat("dd.mm.yyyy");
    TXmlKind copy;
    copy.Assign(connection);
    EXPECT_FALSE(copy.UseMemory());
    // Comparing the streamed text covers every property that is written, tables and fields
    // included, without listing them here.
    EXPECT_EQ(WriteComponentToText(&copy), WriteComponentToText(&connection));
    std::unique_ptr<TConnection> other(CreateReportConnection("TConnectionSQLite"));
    // Settings can be taken over only from the same kind; a SQLite connection as the source is
    // refused with an exception.
    EXPECT_THROW(copy.Assign(*other), Exception);
}
