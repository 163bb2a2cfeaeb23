// The text connection kind: its tables, its settings as stored, and SQL over the text files.

#include "TxtTestSupport.h"
#include "connections/ConnectionTXT.h"
#include "connections/TxQuery.h"
#include "connections/qzTxtDataset.h"
#include "core/qzFormat.h"
#include "stream/qzComponentStream.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

class TxtConnection : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        FormatSettings().ThousandSeparator = QLatin1Char(',');
        m_dir = NewTestFolder(QStringLiteral("txtconnection"));
        WriteAll(Path("Orders.CSV"), "id;customer;amount;day;paid\r\n"
                                     "1;Alpha;10.50;05.01.2024;T\r\n"
                                     "2;beta;7.25;06.01.2024;F\r\n"
                                     "3;Gamma;99.00;07.01.2024;T\r\n");
        WriteAll(Path("codes.txt"), "AA  first \nBB  second\n");
        m_conn.setObjectName(QStringLiteral("Txt1"));
        m_conn.SetDatabase(m_dir);
        TTxtTable* orders = m_conn.Tables()->Add();
        orders->SetFileName(QStringLiteral("Orders.CSV"));
        orders->SetFileType(tftDelimiter);
        orders->SetDelimiter(QLatin1Char(';'));
        orders->SetCsvFormat(true);
        orders->SetOptions(tfoHeader);
        orders->SetDecimalSeparator(QLatin1Char('.'));
        orders->SetThousandSeparator(QLatin1Char(','));
        orders->SetFloatFormat(QStringLiteral("#0.00"));
        orders->SetDateFormat(QStringLiteral("dd.mm.yyyy"));
        orders->SetTimeFormat(QStringLiteral("hh:nn:ss"));
        orders->SetBoolTrue(QStringLiteral("T"));
        orders->SetBoolFalse(QStringLiteral("F"));
        AddField(orders, "id", tdtInteger, 5);
        AddField(orders, "customer", tdtString, 20);
        AddField(orders, "amount", tdtFloat, 10);
        AddField(orders, "day", tdtDate, 10);
        AddField(orders, "paid", tdtBool, 1);
        TTxtTable* codes = m_conn.Tables()->Add();
        codes->SetFileName(QStringLiteral("codes.txt"));
        codes->SetFileType(tftFixed);
        codes->SetTrimStrings(true);
        AddField(codes, "code", tdtString, 4);
        AddField(codes, "label", tdtString, 6);
    }
    void TearDown() override {
        m_conn.Close();
        FormatSettings() = m_saved;
    }
    static void AddField(TTxtTable* table, const char* name, TTxtDataType type, int size) {
        TTxtField* f = table->Fields()->Add();
        f->SetFieldName(QString::fromLatin1(name));
        f->SetDataType(type);
        f->SetSize(size);
    }
    QString Path(const char* name) const { return m_dir + QLatin1Char('/') + name; }
    QStringList Column(TDataSet& ds, const char* field) {
        QStringList values;
        for (ds.First(); !ds.Eof(); ds.Next())
            values << ds.FieldByName(QString::fromLatin1(field))->AsString();
        return values;
    }

    QString m_dir;
    TFormatSettings m_saved;
    TConnectionTXT m_conn;
};

TEST_F(TxtConnection, TablesFieldsAndTexts) {
    QStringList tables;
    m_conn.GetTables(tables);
    EXPECT_EQ(tables, (QStringList{"Orders", "codes"}));
    QStringList fields;
    m_conn.GetFields(QStringLiteral("ORDERS"), fields);
    EXPECT_EQ(fields, (QStringList{"id", "customer", "amount", "day", "paid"}));
    EXPECT_EQ(m_conn.Tables()->TableByName(QStringLiteral("orders"))->FileName(), "Orders.CSV");
    try {
        m_conn.GetFields(QStringLiteral("nope"), fields);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Table nope doesn't exists.");
    }
    EXPECT_EQ(m_conn.GetSelectSQL(QStringLiteral("orders")), "SELECT * FROM [orders]");
    EXPECT_EQ(m_conn.ConnectionName(), "Txt Files");
    EXPECT_FALSE(m_conn.ThreadReady());
    EXPECT_FALSE(m_conn.SupportsTransaction());
    QStringList info;
    m_conn.GetInfo(info);
    EXPECT_EQ(info, QStringList{"Database: " + m_dir});
}

TEST_F(TxtConnection, Open_MissingFolderIsReported) {
    m_conn.Open();
    EXPECT_TRUE(m_conn.Active());
    m_conn.Close();
    EXPECT_FALSE(m_conn.Active());
    m_conn.SetDatabase(m_dir + QStringLiteral("/missing"));
    try {
        m_conn.Open();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), m_dir + "/missing doesn't exists.");
    }
    EXPECT_FALSE(m_conn.Active());
}

// A table opened by name is a text dataset over its file; TrimStrings trims text fields
// even without the trim option.
TEST_F(TxtConnection, OpenTable_ReadsTheFile) {
    std::unique_ptr<TDataSet> ds(m_conn.OpenTable(nullptr, QStringLiteral("CODES")));
    EXPECT_FALSE(ds->Active());
    ds->Open();
    EXPECT_EQ(Column(*ds, "label"), (QStringList{"first", "second"}));
    std::unique_ptr<TDataSet> orders(m_conn.OpenTable(nullptr, QStringLiteral("orders")));
    orders->Open();
    EXPECT_EQ(orders->RecordCount(), 3);
    EXPECT_DOUBLE_EQ(orders->FieldByName("amount")->AsFloat(), 10.5);
    EXPECT_THROW(m_conn.OpenTable(nullptr, QStringLiteral("nope")), Exception);
}

// The settings go through the project file's text stream and come back whole.
TEST_F(TxtConnection, StoredSettings_RoundTrip) {
    const QString text = WriteComponentToText(&m_conn);
    EXPECT_TRUE(text.contains("Database = ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Options = [tfoHeader]")) << text.toStdString();
    TConnectionTXT copy;
    ReadComponentFromText(&copy, text);
    ASSERT_EQ(copy.Tables()->Count(), 2);
    const TTxtTable* t = copy.Tables()->Items(0);
    EXPECT_EQ(t->FileName(), "Orders.CSV");
    EXPECT_EQ(t->Delimiter(), QLatin1Char(';'));
    EXPECT_TRUE(t->CsvFormat());
    EXPECT_EQ(t->Options(), TTxtFileOptions(tfoHeader));
    ASSERT_EQ(t->Fields()->Count(), 5);
    EXPECT_EQ(t->Fields()->Items(3)->DataType(), tdtDate);
    EXPECT_EQ(t->Fields()->Items(1)->Size(), 20);
    EXPECT_EQ(copy.Tables()->Items(1)->FileType(), tftFixed);
    EXPECT_EQ(WriteComponentToText(&copy), text);
    TConnectionTXT assigned;
    assigned.setObjectName(m_conn.objectName());
    assigned.Assign(m_conn);
    EXPECT_EQ(WriteComponentToText(&assigned), text);
}

TEST_F(TxtConnection, Select_WhereOrderByAndParameters) {
    std::unique_ptr<TDataSet> q(m_conn.OpenQuery(
        nullptr,
        QStringLiteral("SELECT customer, amount, day, paid FROM [orders] WHERE amount > :Min "
                       "ORDER BY customer COLLATE NOCASE DESC"),
        {TOrvaneParam{QStringLiteral("min"), Variant(8.0)}}, false));
    q->Open();
    EXPECT_EQ(Column(*q, "customer"), (QStringList{"Gamma", "Alpha"}));
    q->Last();
    EXPECT_EQ(q->FieldByName("amount")->DataType(), ftFloat);
    EXPECT_EQ(q->FieldByName("day")->DataType(), ftDate);
    EXPECT_DOUBLE_EQ(q->FieldByName("day")->AsDateTime(), EncodeDate(2024, 1, 5));
    EXPECT_TRUE(q->FieldByName("paid")->AsBoolean());
    // Dates compare as SQLite's date texts, with literals and date parameters alike.
    std::unique_ptr<TDataSet> d(m_conn.OpenQuery(
        nullptr, QStringLiteral("SELECT id FROM orders WHERE day >= '2024-01-06' AND day < :Until"),
        {TOrvaneParam{QStringLiteral("Until"), Variant::FromDateTime(EncodeDate(2024, 1, 7))}},
        false));
    d->Open();
    EXPECT_EQ(Column(*d, "id"), QStringList{"2"});
    std::unique_ptr<TDataSet> count(
        m_conn.OpenQuery(nullptr, QStringLiteral("SELECT COUNT(*) AS n FROM orders"), {}, true));
    count->Open();
    EXPECT_EQ(count->FieldByName("n")->AsInteger(), 3);
}

TEST_F(TxtConnection, Select_MissingParameterAndBadSqlFail) {
    std::unique_ptr<TDataSet> q(m_conn.OpenQuery(
        nullptr, QStringLiteral("SELECT * FROM orders WHERE id = :Id"), {}, false));
    EXPECT_THROW(q->Open(), EDatabaseError);
    std::unique_ptr<TDataSet> bad(
        m_conn.OpenQuery(nullptr, QStringLiteral("SELECT * FROM nosuchtable"), {}, false));
    EXPECT_THROW(bad->Open(), EDatabaseError);
    EXPECT_THROW(m_conn.OpenQuery(nullptr, QStringLiteral("DELETE FROM orders"), {}, false),
                 Exception);
}

// INSERT, UPDATE and DELETE are in the file when the call returns; lines a statement did
// not change keep their text.
TEST_F(TxtConnection, Changes_AreInTheFileWhenTheStatementEnds) {
    const QByteArray before = ReadAll(Path("Orders.CSV"));
    EXPECT_EQ(m_conn.ExecuteQuery(
                  QStringLiteral("INSERT INTO orders (id, customer, amount, day, paid) "
                                 "VALUES (:Id, :Name, 1234.5, '2024-02-29', 1)"),
                  {TOrvaneParam{QStringLiteral("Id"), Variant(4)},
                   TOrvaneParam{QStringLiteral("Name"), Variant(QStringLiteral("semi;colon"))}}),
              1);
    EXPECT_EQ(ReadAll(Path("Orders.CSV")), before + "4;\"semi;colon\";1234.50;29.02.2024;T\r\n");

    EXPECT_EQ(
        m_conn.ExecuteQuery(QStringLiteral("UPDATE orders SET customer = 'BETA' WHERE id = 2"), {}),
        1);
    QByteArray after = ReadAll(Path("Orders.CSV"));
    EXPECT_TRUE(after.contains("\r\n2;BETA;7.25;06.01.2024;F\r\n")) << after.toStdString();
    EXPECT_TRUE(after.contains("\r\n1;Alpha;10.50;05.01.2024;T\r\n"));

    // Setting a value to what it is already leaves the line as it was.
    WriteAll(Path("Orders.CSV"), "id;customer;amount;day;paid\r\n1;Alpha;10.5000;05.01.2024;T\r\n");
    m_conn.Close();
    EXPECT_EQ(m_conn.ExecuteQuery(QStringLiteral("UPDATE orders SET amount = 10.5"), {}), 1);
    EXPECT_EQ(ReadAll(Path("Orders.CSV")),
              "id;customer;amount;day;paid\r\n1;Alpha;10.5000;05.01.2024;T\r\n");

    EXPECT_EQ(m_conn.ExecuteQuery(QStringLiteral("DELETE FROM [orders] WHERE paid"), {}), 1);
    EXPECT_EQ(ReadAll(Path("Orders.CSV")), "id;customer;amount;day;paid\r\n");
}

// A file that is not UTF-8 is 8-bit text: it reads as such and an UPDATE writes it back so,
// lines it did not touch byte for byte; a value the 8-bit page cannot hold fails the statement.
// A UTF-8 file (with or without its byte-order mark) stays UTF-8.
TEST_F(TxtConnection, EightBitAndUtf8Files_KeepTheirEncoding) {
    const struct {
        const char* Name;
        QByteArray Before;
        QByteArray After; // after the update of id 2
    } cases[] = {
        {"8-bit",
         "id;customer;amount;day;paid\r\n1;M\xfcller;1.00;05.01.2024;T\r\n2;Zo\xeb;2.00;06.01.2024;"
         "F\r\n",
         "id;customer;amount;day;paid\r\n1;M\xfcller;1.00;05.01.2024;T\r\n2;Zo\xeb;3.00;06.01.2024;"
         "F\r\n"},
        {"utf-8",
         "id;customer;amount;day;paid\r\n1;M\xc3\xbcller;1.00;05.01.2024;T\r\n2;\xe6\x9d\xb1;2.00;"
         "06.01.2024;F\r\n",
         "id;customer;amount;day;paid\r\n1;M\xc3\xbcller;1.00;05.01.2024;T\r\n2;\xe6\x9d\xb1;3.00;"
         "06.01.2024;F\r\n"},
        {"utf-8 with mark",
         "\xef\xbb\xbfid;customer;amount;day;paid\r\n1;M\xc3\xbcller;1.00;05.01.2024;T\r\n2;x;2.00;"
         "06.01.2024;F\r\n",
         "\xef\xbb\xbfid;customer;amount;day;paid\r\n1;M\xc3\xbcller;1.00;05.01.2024;T\r\n2;x;3.00;"
         "06.01.2024;F\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        m_conn.Close();
        WriteAll(Path("Orders.CSV"), c.Before);
        EXPECT_EQ(
            m_conn.ExecuteQuery(QStringLiteral("UPDATE orders SET amount = 3 WHERE id = 2"), {}),
            1);
        EXPECT_EQ(ReadAll(Path("Orders.CSV")), c.After);
        std::unique_ptr<TDataSet> q(m_conn.OpenQuery(
            nullptr, QStringLiteral("SELECT customer FROM orders ORDER BY id"), {}, false));
        q->Open();
        EXPECT_EQ(Column(*q, "customer").first(), QStringLiteral("M\u00fcller"));
    }
    m_conn.Close();
    WriteAll(Path("Orders.CSV"), cases[0].Before);
    EXPECT_THROW(
        m_conn.ExecuteQuery(QStringLiteral("UPDATE orders SET customer = :C WHERE id = 2"),
                            {TOrvaneParam{QStringLiteral("C"), Variant(QStringLiteral("\u6771"))}}),
        Exception);
    EXPECT_EQ(ReadAll(Path("Orders.CSV")), cases[0].Before);
}

// A statement that fails half-way changes nothing, in memory or on disk.
TEST_F(TxtConnection, FailedStatement_LeavesTheTableAsItWas) {
    const QByteArray before = ReadAll(Path("Orders.CSV"));
    // The third row's amount does not fit in 10 characters.
    EXPECT_THROW(
        m_conn.ExecuteQuery(QStringLiteral("UPDATE orders SET amount = amount * 10000000"), {}),
        EDatabaseError);
    EXPECT_EQ(ReadAll(Path("Orders.CSV")), before);
    std::unique_ptr<TDataSet> q(m_conn.OpenQuery(
        nullptr, QStringLiteral("SELECT amount FROM orders ORDER BY id"), {}, false));
    q->Open();
    EXPECT_EQ(Column(*q, "amount"), (QStringList{"10.5", "7.25", "99"}));
}

// Dropping a table only detaches it from the engine: the file stays.
TEST_F(TxtConnection, Drop_KeepsTheFile) {
    m_conn.ExecuteQuery(QStringLiteral("DROP TABLE [codes]"), {});
    EXPECT_TRUE(QFileInfo::exists(Path("codes.txt")));
    EXPECT_EQ(ReadAll(Path("codes.txt")), "AA  first \nBB  second\n");
    EXPECT_THROW(m_conn.ExecuteQuery(QStringLiteral("DELETE FROM codes"), {}), EDatabaseError);
}

// A filter appends its condition with WHERE or AND (whatever the case of the SQL's where)
// and sets its parameters.
TEST_F(TxtConnection, ApplyFilter_AppendsConditionAndParameters) {
    struct TCase {
        const char* Sql;
        QStringList Expected;
    };
    TOrvaneFilterItem item;
    item.FieldName = QStringLiteral("customer");
    item.FilterOperator = foLike;
    item.DataType = ftString;
    item.Value1 = Variant(QStringLiteral("a"));
    for (const TCase& c :
         {TCase{"SELECT * FROM orders", {"Alpha"}}, TCase{"SELECT * FROM orders where id > 1", {}},
          TCase{"SELECT * FROM orders WHERE id < 3", {"Alpha"}}}) {
        SCOPED_TRACE(c.Sql);
        std::unique_ptr<TDataSet> q(
            m_conn.OpenQuery(nullptr, QString::fromLatin1(c.Sql), {}, false));
        m_conn.ApplyFilter(*q, QString::fromLatin1(c.Sql), {}, {item});
        EXPECT_TRUE(q->Active());
        EXPECT_EQ(Column(*q, "customer"), c.Expected);
    }
    TqzTxtDataset notAQuery;
    EXPECT_THROW(m_conn.ApplyFilter(notAQuery, QStringLiteral("SELECT 1"), {}, {item}),
                 EInvalidCast);
}

// Find adds WHERE when the SQL has none and AND when it has one.
TEST_F(TxtConnection, Find_AddsWhereOrAnd) {
    const TOrvaneParams params{TOrvaneParam{QStringLiteral("id"), Variant(3)}};
    EXPECT_EQ(m_conn
                  .Find(QStringLiteral("SELECT * FROM orders"), QStringLiteral("id"),
                        QStringLiteral("customer"), params)
                  .ToString(),
              "Gamma");
    EXPECT_EQ(m_conn
                  .Find(QStringLiteral("SELECT * FROM orders where paid"), QStringLiteral("id"),
                        QStringLiteral("customer"), params)
                  .ToString(),
              "Gamma");
    EXPECT_TRUE(m_conn
                    .Find(QStringLiteral("SELECT * FROM orders WHERE NOT paid"),
                          QStringLiteral("id"), QStringLiteral("customer"), params)
                    .IsNull());
}

// The query tables live until Close, which saves; a query kept past Close fails cleanly.
TEST_F(TxtConnection, Close_EndsTheQueries) {
    std::unique_ptr<TDataSet> q(
        m_conn.OpenQuery(nullptr, QStringLiteral("SELECT * FROM orders"), {}, false));
    m_conn.Close();
    EXPECT_THROW(q->Open(), EDatabaseError);
    std::unique_ptr<TDataSet> again(
        m_conn.OpenQuery(nullptr, QStringLiteral("SELECT * FROM orders"), {}, false));
    again->Open();
    EXPECT_EQ(again->RecordCount(), 3);
}

TEST_F(TxtConnection, Import_IsNotSupported) {
    TqzTxtDataset source;
    EXPECT_THROW(m_conn.Import(source, QStringLiteral("orders"), QStringLiteral("id"), QString(),
                               QStringLiteral("APPEND")),
                 EDatabaseError);
}

} // namespace

// The table definitions belong to the connection and go with it.
TEST(TxtConnectionLifetime, FreeingTheConnection_FreesItsTables) {
    auto* connection = new TConnectionTXT;
    QPointer<TTxtTables> tables = connection->Tables();
    connection->Tables()->Add()->SetFileName(QStringLiteral("t.txt"));
    delete connection;
    EXPECT_TRUE(tables.isNull());
}
