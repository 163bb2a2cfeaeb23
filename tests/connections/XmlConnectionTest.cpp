// The XML connection kind: tables read from XML files into an in-memory database of their
// connection, and queried with SQL.

#include "connections/ConnectionXML.h"
#include "connections/qzMemDataset.h"
#include "connections/qzXmlTableLoader.h"
#include "core/qzFormat.h"
#include "stream/qzComponentStream.h"

#include "support/TestSupport.h"
#include "support/XmlTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString XmlFixtures() {
    return FixturesDir() + QStringLiteral("/xml/");
}

// The catalogue's books with the columns the tests look at.
TXmlTable& AddBooks(TConnectionXML& connection) {
    return AddXmlTable(connection, QStringLiteral("catalog.xml"), QStringLiteral("books"),
                       QStringLiteral("/catalog"), QStringLiteral("/catalog/book"),
                       {{"id", xdtString},
                        {"title", xdtString},
                        {"price", xdtFloat},
                        {"isbn", xdtString, 10},
                        {"pages", xdtInteger},
                        {"publish_date", xdtDate},
                        {"country", xdtString},
                        {"name", xdtString},
                        {"city", xdtString}});
}

std::unique_ptr<TConnectionXML> CatalogConnection() {
    auto connection = std::make_unique<TConnectionXML>();
    connection->SetDatabase(XmlFixtures());
    return connection;
}

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

bool TableExists(TConnectionXML& connection, const QString& table) {
    QSqlQuery query(QSqlDatabase::database(connection.SqlConnectionName(), false));
    query.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"));
    query.addBindValue(table);
    return query.exec() && query.next();
}

} // namespace

// ---------------------------------------------------------------- loading records

TEST(XmlConnection, Records_AttributesAndExpansion_FillTheirColumns) {
    struct TCase {
        bool Attributes;
        bool Expand;
        QStringList Ids, Countries, Names, Cities;
    };
    const QString n = QStringLiteral("<null>");
    const TCase cases[] = {
        {false, false, {n, n, n}, {n, n, n}, {n, n, n}, {n, n, n}},
        // Attributes of the record and of its children, even of a child not expanded.
        {true, false, {"bk101", "bk102", "bk103"}, {"US", "UK", n}, {n, n, n}, {n, n, n}},
        {false, true, {n, n, n}, {n, n, n}, {"Wrox", "Penguin", n}, {"Chicago", n, n}},
        {true,
         true,
         {"bk101", "bk102", "bk103"},
         {"US", "UK", n},
         {"Wrox", "Penguin", n},
         {"Chicago", n, n}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "attributes " << c.Attributes << " expand " << c.Expand);
        auto connection = CatalogConnection();
        TXmlTable& books = AddBooks(*connection);
        books.SetAttributesAsFields(c.Attributes);
        books.SetExpandNodeAsFields(c.Expand);
        const auto rows = Rows(*connection, QStringLiteral("SELECT * FROM books"));
        ASSERT_EQ(rows.size(), 3); // "info" is no record; "BOOK" is one, ignoring case
        EXPECT_EQ(Column(rows, 0), c.Ids);
        EXPECT_EQ(Column(rows, 1),
                  (QStringList{"XML Developer's Guide", "Midnight <Rain>", "Maeve Ascendant"}));
        EXPECT_EQ(Column(rows, 6), c.Countries);
        EXPECT_EQ(Column(rows, 7), c.Names);
        EXPECT_EQ(Column(rows, 8), c.Cities);
    }
}

TEST(XmlConnection, Texts_StayTexts_AndEmptyElementsAreNull) {
    auto connection = CatalogConnection();
    AddBooks(*connection);
    const auto rows = Rows(*connection, QStringLiteral("SELECT isbn, price, pages FROM books"));
    ASSERT_EQ(rows.size(), 3);
    // Leading zeros survive: a text column has no numeric affinity.
    EXPECT_EQ(Column(rows, 0), (QStringList{"0071234", "00999", "<null>"}));
    EXPECT_EQ(Column(rows, 1), (QStringList{"44.95", "5.95", "<null>"}));
    EXPECT_EQ(Column(rows, 2), (QStringList{"704", "320", "<null>"}));
    // Comparing a text column with a text keeps the text's zeros.
    EXPECT_EQ(Rows(*connection, QStringLiteral("SELECT id FROM books WHERE isbn = '00999'")).size(),
              1);
}

TEST(XmlConnection, EveryFieldType_ConvertsByTheTableFormats) {
    auto connection = CatalogConnection();
    TXmlTable& table =
        AddXmlTable(*connection, QStringLiteral("types.xml"), QStringLiteral("types"),
                    QStringLiteral("/data/rows"), QStringLiteral("/data/rows/row"),
                    {{"s", xdtString, 5},
                     {"i", xdtInteger},
                     {"f", xdtFloat},
                     {"c", xdtCurrency},
                     {"b", xdtBool},
                     {"d", xdtDate},
                     {"t", xdtTime},
                     {"dt", xdtDateTime},
                     {"m", xdtMemo}});
    table.SetThousandSeparator(QLatin1Char('.'));
    table.SetDecimalSeparator(QLatin1Char(','));
    table.SetDateFormat(QStringLiteral("dd.mm.yyyy"));
    table.SetTimeFormat(QStringLiteral("hh:nn:ss"));
    table.SetDateTimeFormat(QStringLiteral("dd.mm.yyyy hh:nn:ss"));

    std::unique_ptr<TDataSet> query(
        connection->OpenQuery(nullptr, QStringLiteral("SELECT * FROM types"), {}, false));
    query->Open();
    const TFieldType expected[] = {ftWideString, ftInteger, ftFloat,    ftCurrency, ftInteger,
                                   ftDate,       ftTime,    ftDateTime, ftWideMemo};
    ASSERT_EQ(query->FieldCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(query->Field(i)->DataType(), expected[i]) << i;
    EXPECT_EQ(query->Field(0)->Size(), 5);

    EXPECT_EQ(query->FieldByName("s")->AsString(), QStringLiteral("007"));
    EXPECT_EQ(query->FieldByName("i")->AsInteger(), -42);
    EXPECT_DOUBLE_EQ(query->FieldByName("f")->AsFloat(), 1234.5);
    EXPECT_DOUBLE_EQ(query->FieldByName("c")->AsFloat(), 19.99);
    EXPECT_EQ(query->FieldByName("b")->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(query->FieldByName("d")->AsDateTime(), EncodeDate(2023, 12, 24));
    EXPECT_NEAR(query->FieldByName("t")->AsDateTime(), EncodeTime(13, 45, 30, 0), 1e-9);
    EXPECT_NEAR(query->FieldByName("dt")->AsDateTime(),
                EncodeDate(2023, 12, 24) + EncodeTime(13, 45, 30, 0), 1e-9);
    EXPECT_EQ(query->FieldByName("m")->AsString(), QStringLiteral("line one\nline two"));
    query->Next();
    EXPECT_EQ(query->FieldByName("b")->AsInteger(), 0);
    EXPECT_DOUBLE_EQ(query->FieldByName("f")->AsFloat(), 2.5);
    EXPECT_TRUE(query->FieldByName("m")->IsNull());
}

TEST(XmlConnection, NumberTexts_ReadByTheSeparators) {
    struct TCase {
        const char* Thousand;
        const char* Decimal;
        QByteArray Prices; // the price texts of three records
        QStringList Expected;
    };
    const TCase cases[] = {
        // No separators: the first value decides; a comma alone is the decimal point then.
        {"", "", "1,5|2,25|3", {"1.5", "2.25", "3"}},
        {"", "", "1.5|2.25|3", {"1.5", "2.25", "3"}},
        // Both separators, the decimal one not the system's.
        {".", ",", "1.234,5|7,25|1.000", {"1234.5", "7.25", "1000"}},
        // Both separators, the decimal one the system's: thousands still go.
        {",", ".", "1,234.5|7.25|1,000", {"1234.5", "7.25", "1000"}},
    };
    const QString folder = NewTestFolder(QStringLiteral("xml-numbers"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Prices.toStdString());
        QByteArray xml = "<r>";
        for (const QByteArray& price : c.Prices.split('|'))
            xml += "<p><v>" + price + "</v></p>";
        WriteFile(folder + "/n.xml", xml + "</r>");
        TConnectionXML connection;
        connection.SetDatabase(folder);
        TXmlTable& t = AddXmlTable(connection, "n.xml", "n", "/r", "p", {{"v", xdtFloat}});
        t.SetThousandSeparatorText(QString::fromLatin1(c.Thousand));
        t.SetDecimalSeparatorText(QString::fromLatin1(c.Decimal));
        EXPECT_EQ(Column(Rows(connection, "SELECT v FROM n"), 0), c.Expected);
    }
}

// ---------------------------------------------------------------- queries

TEST(XmlConnection, Select_WithParameters) {
    auto connection = CatalogConnection();
    AddBooks(*connection);
    TOrvaneParams params{{QStringLiteral("MinPrice"), Variant(10.0)}};
    EXPECT_EQ(Rows(*connection, "SELECT title FROM books WHERE price > :MinPrice", params),
              (QList<QStringList>{{"XML Developer's Guide"}}));
    // A date parameter compares with the stored dates.
    params = {{QStringLiteral("Since"), Variant::FromDateTime(EncodeDate(2000, 11, 1))}};
    EXPECT_EQ(Rows(*connection, "SELECT title FROM books WHERE publish_date >= :Since", params),
              (QList<QStringList>{{"Midnight <Rain>"}}));
    params = {{QStringLiteral("Title"), Variant(QStringLiteral("Maeve Ascendant"))}};
    EXPECT_EQ(Rows(*connection, "SELECT COUNT(*) FROM books WHERE title = :Title", params),
              (QList<QStringList>{{"1"}}));
}

TEST(XmlConnection, Find_AddsItsConditionToEitherText) {
    auto connection = CatalogConnection();
    AddBooks(*connection);
    const TOrvaneParams params{{QStringLiteral("id"), Variant(QStringLiteral("bk102"))},
                               {QStringLiteral("MaxPrice"), Variant(100.0)}};
    connection->Tables()->GetItem(0)->SetAttributesAsFields(true);
    for (const char* sql : {"SELECT * FROM books", "SELECT * FROM books WHERE price < :MaxPrice",
                            "select * from books where price < :MaxPrice"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(connection->Find(QString::fromLatin1(sql), "id", "title", params).ToString(),
                  QStringLiteral("Midnight <Rain>"));
    }
    const TOrvaneParams none{{QStringLiteral("id"), Variant(QStringLiteral("bk999"))}};
    EXPECT_TRUE(connection->Find("SELECT * FROM books", "id", "title", none).IsNull());
}

TEST(XmlConnection, ApplyFilter_AddsTheFilterItems) {
    auto connection = CatalogConnection();
    AddBooks(*connection);
    std::unique_ptr<TDataSet> query(
        connection->OpenQuery(nullptr, QStringLiteral("SELECT title FROM books"), {}, false));
    TOrvaneFilterItems filters;
    TOrvaneFilterItem item;
    item.FieldName = QStringLiteral("title");
    item.FilterOperator = foLike;
    item.DataType = ftWideString;
    item.Value1 = Variant(QStringLiteral("M"));
    filters << item;
    connection->ApplyFilter(*query, QStringLiteral("SELECT title FROM books"), {}, filters);
    EXPECT_EQ(query->RecordCount(), 2);
}

TEST(XmlConnection, SqlKeywords_AsNames_AreQuoted) {
    auto connection = CatalogConnection();
    AddXmlTable(*connection, "keywords.xml", "table", "/select", "from",
                {{"order", xdtInteger}, {"group", xdtString}, {"where", xdtString}});
    EXPECT_EQ(Rows(*connection, R"(SELECT "group", "where" FROM "table" ORDER BY "order" DESC)"),
              (QList<QStringList>{{"b", "v"}, {"a", "w\"q"}}));
    std::unique_ptr<TDataSet> table(connection->OpenTable(nullptr, "table"));
    table->Open();
    EXPECT_EQ(table->RecordCount(), 2);
    QStringList fields;
    connection->GetFields("table", fields);
    EXPECT_EQ(fields, (QStringList{"order", "group", "where"}));
    EXPECT_EQ(Rows(*connection, connection->GetSelectSQL("table")).size(), 2);
}

TEST(XmlConnection, ExecuteQuery_FailsClearly) {
    auto connection = CatalogConnection();
    AddBooks(*connection);
    try {
        connection->ExecuteQuery(QStringLiteral("DELETE FROM books"), {});
        FAIL() << "ran a statement on a read-only connection";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("read-only"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Rows(*connection, "SELECT * FROM books").size(), 3);
}

// ---------------------------------------------------------------- lifetime and ownership

TEST(XmlConnection, SameTableName_InTwoConnections_KeepsRowsApart) {
    const QString folder = NewTestFolder(QStringLiteral("xml-two"));
    WriteFile(folder + "/a.xml", "<r><p><v>from a</v></p></r>");
    WriteFile(folder + "/b.xml", "<r><p><v>from b</v></p><p><v>b2</v></p></r>");
    TConnectionXML first, second;
    first.SetDatabase(folder);
    second.SetDatabase(folder);
    AddXmlTable(first, "a.xml", "t", "/r", "p", {{"v", xdtString}});
    AddXmlTable(second, "b.xml", "t", "/r", "p", {{"v", xdtString}});
    EXPECT_EQ(Column(Rows(first, "SELECT v FROM t"), 0), QStringList{"from a"});
    EXPECT_EQ(Column(Rows(second, "SELECT v FROM t"), 0), (QStringList{"from b", "b2"}));
    // Closing one drops its own tables only.
    first.Close();
    EXPECT_FALSE(first.Loaded());
    EXPECT_EQ(Column(Rows(second, "SELECT v FROM t"), 0), (QStringList{"from b", "b2"}));
}

TEST(XmlConnection, AfterClose_AQueryReadsTheFileAgain) {
    const QString folder = NewTestFolder(QStringLiteral("xml-reload"));
    WriteFile(folder + "/a.xml", "<r><p><v>old</v></p></r>");
    TConnectionXML connection;
    connection.SetDatabase(folder);
    AddXmlTable(connection, "a.xml", "t", "/r", "p", {{"v", xdtString}});
    EXPECT_EQ(Column(Rows(connection, "SELECT v FROM t"), 0), QStringList{"old"});
    WriteFile(folder + "/a.xml", "<r><p><v>new</v></p></r>");
    // Loaded once until Close.
    EXPECT_EQ(Column(Rows(connection, "SELECT v FROM t"), 0), QStringList{"old"});
    connection.Close();
    EXPECT_EQ(Column(Rows(connection, "SELECT v FROM t"), 0), QStringList{"new"});
}

TEST(XmlConnection, FailedLoad_LeavesNoHalfTable_AndEarlierTablesStay) {
    const QString folder = NewTestFolder(QStringLiteral("xml-half"));
    WriteFile(folder + "/good.xml", "<r><p><v>1</v></p></r>");
    WriteFile(folder + "/bad.xml", "<r><p><v>1</v></p><p><v>2</v></p><p><v>x3</v></p></r>");
    TConnectionXML connection;
    connection.SetDatabase(folder);
    AddXmlTable(connection, "good.xml", "good", "/r", "p", {{"v", xdtInteger}});
    AddXmlTable(connection, "bad.xml", "bad", "/r", "p", {{"v", xdtInteger}});
    try {
        Rows(connection, "SELECT * FROM good");
        FAIL() << "a value that does not convert was taken";
    } catch (const EDatabaseError& e) {
        // The message names the table, the field and the text.
        EXPECT_TRUE(e.Message().contains(QLatin1String("'bad'"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QLatin1String("'v'"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QLatin1String("x3"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(connection.Loaded());
    EXPECT_TRUE(TableExists(connection, "good"));
    EXPECT_FALSE(TableExists(connection, "bad"));
    // Mended, the next query reads what is missing.
    WriteFile(folder + "/bad.xml", "<r><p><v>1</v></p><p><v>3</v></p></r>");
    EXPECT_EQ(Rows(connection, "SELECT SUM(v) FROM bad"), (QList<QStringList>{{"4"}}));
}

// Paths and fields name nodes as the file writes them, prefix included: two elements of one
// local name in two namespaces are two fields.
TEST(XmlConnection, PrefixedNames_AreNamedWithTheirPrefix) {
    const QString folder = NewTestFolder(QStringLiteral("xml-ns"));
    WriteFile(
        folder + "/t.xml",
        "<c:catalog xmlns:c=\"urn:c\" xmlns:d=\"urn:d\"><c:book d:id=\"7\"><c:title>A</c:title>"
        "<d:title>B</d:title></c:book><d:book><c:title>X</c:title></d:book>"
        "<c:book><c:title>C</c:title><d:title>D</d:title></c:book></c:catalog>");
    TConnectionXML connection;
    connection.SetDatabase(folder);
    TXmlTable& t =
        AddXmlTable(connection, "t.xml", "t", "/c:catalog", "c:book",
                    {{"c:title", xdtString}, {"d:title", xdtString}, {"d:id", xdtString}});
    t.SetAttributesAsFields(true);
    const auto rows = Rows(connection, "SELECT \"c:title\", \"d:title\", \"d:id\" FROM t");
    EXPECT_EQ(Column(rows, 0), (QStringList{"A", "C"}));
    EXPECT_EQ(Column(rows, 1), (QStringList{"B", "D"}));
    EXPECT_EQ(Column(rows, 2), (QStringList{"7", "<null>"}));
}

TEST(XmlConnection, BadInput_IsRefusedWithAClearError) {
    struct TCase {
        const char* What;
        QByteArray Xml;
        QString Root;
        QString Expected; // a part of the message
    };
    const TCase cases[] = {
        {"not well-formed", "<r><p><v>1</v></p><p></r>", "/r", "line 1"},
        {"not well-formed after the records", "<r><p><v>1</v></p></r><extra", "/r", "line 1"},
        {"root path that does not exist", "<r><p><v>1</v></p></r>", "/r/nothing",
         "'/r/nothing' was not found"},
        {"root path not beginning with a slash", "<r><p><v>1</v></p></r>", "r", "not a path"},
        {"root path of the second part only after the first", "<r><q/><s><p><v>1</v></p></s></r>",
         "/r/q/p", "was not found"},
        {"no such file", QByteArray(), "/r", "cannot open file"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString folder = NewTestFolder(QStringLiteral("xml-bad"));
        if (!c.Xml.isNull())
            WriteFile(folder + "/t.xml", c.Xml);
        TConnectionXML connection;
        connection.SetDatabase(folder);
        AddXmlTable(connection, "t.xml", "t", c.Root, "p", {{"v", xdtInteger}});
        try {
            Rows(connection, "SELECT * FROM t");
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(c.Expected, Qt::CaseInsensitive))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String("'t'"))) << e.Message().toStdString();
        }
        EXPECT_FALSE(TableExists(connection, "t"));
    }
}

TEST(XmlConnection, EntityExpansionBomb_IsRefusedAtOnce) {
    // Ten levels of ten references each: 10^10 "lol"s if anything expanded them.
    QByteArray dtd = "<!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 10; ++i) {
        dtd += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&l" + QByteArray::number(i - 1) + ";";
        dtd += "\">";
    }
    dtd += "]>";
    const QString folder = NewTestFolder(QStringLiteral("xml-bomb"));
    WriteFile(folder + "/t.xml", dtd + "<r><p><v>&l10;</v></p></r>");
    TConnectionXML connection;
    connection.SetDatabase(folder);
    AddXmlTable(connection, "t.xml", "t", "/r", "p", {{"v", xdtMemo}});
    QElapsedTimer timer;
    timer.start();
    try {
        Rows(connection, "SELECT * FROM t");
        FAIL() << "a document with entity declarations was read";
    } catch (const EXmlError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("Entity declarations are not allowed")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(TableExists(connection, "t"));
    // The reader itself would have stopped the expansion too, but only at its own limit:
    // the refusal comes before any of it.
    QXmlStreamReader reader(dtd + "<r>&l10;</r>");
    while (!reader.atEnd() && reader.tokenType() != QXmlStreamReader::DTD)
        reader.readNext();
    ASSERT_EQ(reader.tokenType(), QXmlStreamReader::DTD);
    EXPECT_EQ(reader.entityDeclarations().size(), 11);
    EXPECT_THROW(CheckXmlToken(reader), EXmlError);
}

TEST(XmlConnection, FileName_ReachingOutOfTheFolder_IsRefused) {
    const QString folder = NewTestFolder(QStringLiteral("xml-out"));
    WriteFile(folder + "/t.xml", "<r><p><v>1</v></p></r>");
    QDir().mkpath(folder + "/db");
    TConnectionXML connection;
    connection.SetDatabase(folder + "/db");
    AddXmlTable(connection, "../t.xml", "t", "/r", "p", {{"v", xdtInteger}});
    EXPECT_THROW(Rows(connection, "SELECT * FROM t"), EDatabaseError);
}

// ---------------------------------------------------------------- settings

TEST(XmlConnection, Open_NeedsTheFolder) {
    TConnectionXML connection;
    connection.SetDatabase(TestScratchDir() + "/no-such-folder");
    EXPECT_FALSE(connection.GetActive());
    try {
        connection.Open();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), TestScratchDir() + "/no-such-folder doesn't exists.");
    }
    connection.SetDatabase(XmlFixtures());
    EXPECT_TRUE(connection.GetActive());
    EXPECT_NO_THROW(connection.Open());
}

TEST(XmlConnection, Answers_NamesTablesAndInfo) {
    auto connection = CatalogConnection();
    AddBooks(*connection);
    AddXmlTable(*connection, "types.xml", "types.v2", "/data", "row", {});
    QStringList tables;
    connection->GetTables(tables);
    EXPECT_EQ(tables, (QStringList{"books", "types"}));
    QStringList info;
    connection->GetInfo(info);
    EXPECT_EQ(info, QStringList{"Database: " + XmlFixtures()});
    EXPECT_EQ(connection->GetSelectSQL("books"), QStringLiteral("SELECT * FROM [books]"));
    EXPECT_EQ(connection->ConnectionName(), QStringLiteral("XML"));
    EXPECT_TRUE(connection->ReadOnly());
    EXPECT_FALSE(connection->ThreadReady());
    EXPECT_FALSE(connection->SupportsTransaction());
    TOrvaneParams params;
    connection->ProcessParameters("SELECT * FROM books WHERE id = :id", params);
    EXPECT_TRUE(params.isEmpty());
    TqzMemDataset source;
    EXPECT_THROW(connection->Import(source, "books", "", "", ""), EDatabaseError);
}

// Project files name the stored settings and keep their order: the folder, then the tables.
TEST(XmlConnection, Settings_AreWrittenUnderTheirNamesInTheirOrder) {
    TConnectionXML connection;
    connection.SetDatabase("/data/xml/");
    AddXmlTable(connection, QStringLiteral("a.xml"), QStringLiteral("a"), QStringLiteral("/r"),
                QStringLiteral("/r/e"), {{"id", xdtInteger, 0}});
    const QStringList expected = {"object TConnectionXML",
                                  "  Database = '/data/xml/'",
                                  "  Tables = <",
                                  "    item",
                                  "      FileName = 'a.xml'",
                                  "      TableName = 'a'",
                                  "      Root = '/r'",
                                  "      Fields = <",
                                  "        item",
                                  "          FieldName = 'id'",
                                  "          DataType = xdtInteger",
                                  "          Size = 0",
                                  "        end>",
                                  "      RecordNode = '/r/e'",
                                  "      AttributesAsFields = False",
                                  "      ExpandNodeAsFields = False",
                                  "    end>",
                                  "end",
                                  ""};
    EXPECT_EQ(WriteComponentToText(&connection).toStdString(),
              expected.join(QStringLiteral("\r\n")).toStdString());
}

TEST(XmlConnection, Settings_SurviveTheStreamAndAssign) {
    TConnectionXML connection;
    connection.SetDatabase("/data/xml/");
    TXmlTable& t = AddBooks(connection);
    t.SetAttributesAsFields(true);
    t.SetThousandSeparator(QLatin1Char('.'));
    t.SetDecimalSeparator(QLatin1Char(','));
    t.SetDateFormat("dd.mm.yyyy");
    t.SetBoolTrue("J");
    const QString text = WriteComponentToText(&connection);
    EXPECT_TRUE(text.contains(QLatin1String("DataType = xdtFloat"))) << text.toStdString();

    TConnectionXML read;
    ReadComponentFromText(&read, text);
    EXPECT_EQ(WriteComponentToText(&read), text);
    ASSERT_EQ(read.Tables()->Count(), 1);
    const TXmlTable& r = *read.Tables()->GetItem(0);
    EXPECT_EQ(r.Fields()->Count(), 9);
    EXPECT_EQ(r.ThousandSeparator(), QLatin1Char('.'));
    EXPECT_EQ(r.DecimalSeparator(), QLatin1Char(','));
    EXPECT_EQ(r.Fields()->FindField("PAGES")->DataType(), xdtInteger);
    EXPECT_EQ(r.Fields()->FindField("nothing"), nullptr);

    TConnectionXML copy;
    copy.Assign(read);
    EXPECT_EQ(WriteComponentToText(&copy), text);
}
