// The ADO kinds: connection strings, their translation to ODBC, the login rule, what is shown,
// and Excel workbooks read by our own reader.

#include "connections/ConnectionADO.h"
#include "connections/ConnectionMDBXLS.h"
#include "connections/qzConnectionCoder.h"
#include "stream/qzComponentStream.h"

#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"
#include "support/XlsxFixtures.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString WriteFile(const QString& name, const QByteArray& data) {
    const QString file = NewTestFolder(QStringLiteral("ado")) + QLatin1Char('/') + name;
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return file;
}

} // namespace

TEST(ExcelFiles, AWorkbookOpensAsReadOnlyTablesOfItsSheets) {
    TConnectionMDBXLS conn;
    conn.SetFileName(WriteFile(QStringLiteral("orders.xlsx"), XlsxFixture::TestWorkbook()));
    conn.Open();
    QStringList tables;
    conn.GetTables(tables);
    tables.sort();
    EXPECT_EQ(tables, (QStringList{"It's odd$", "Orders$"}));
    QStringList fields;
    conn.GetFields(QStringLiteral("Orders$"), fields);
    EXPECT_EQ(fields, (QStringList{"item", "qty", "price", "F4", "ok"}));

    std::unique_ptr<TDataSet> q(conn.OpenQuery(
        nullptr, QStringLiteral("SELECT item, qty, price FROM [Orders$] WHERE qty > :q"),
        {{"q", Variant(5)}}, false));
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1); // the blank row is no record
    EXPECT_EQ(q->Field(0)->AsString(), QStringLiteral("coffee"));
    EXPECT_EQ(q->Field(1)->AsInteger(), 12);
    EXPECT_TRUE(q->Field(2)->IsNull());
    q.reset();

    std::unique_ptr<TDataSet> preview(
        conn.OpenQuery(nullptr, conn.GetSelectSQL(QStringLiteral("It's odd$")), {}, false));
    preview->Open();
    EXPECT_EQ(preview->FieldByName(QStringLiteral("x"))->AsInteger(), 1);
    preview.reset();

    // Changes would be lost with the copy: none is taken.
    EXPECT_TRUE(conn.ReadOnly());
    EXPECT_THROW(conn.ExecuteQuery(QStringLiteral("DELETE FROM [Orders$]"), {}), EDatabaseError);
}

TEST(ExcelFiles, FilesThatCannotBeRead_FailToOpen) {
    struct Case {
        const char* name;
        QByteArray data;
        const char* message;
    } cases[] = {
        {"old.xls", QByteArray("\xD0\xCF\x11\xE0 binary workbook"), "cannot be read"},
        {"broken.xlsx", QByteArray("PK\x03\x04 truncated"), "Not a readable Excel workbook"},
    };
    for (const Case& c : cases) {
        TConnectionMDBXLS conn;
        conn.SetFileName(WriteFile(QLatin1String(c.name), c.data));
        try {
            conn.Open();
            ADD_FAILURE() << c.name << " opened";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message)))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(conn.Active());
    }
    TConnectionMDBXLS missing;
    missing.SetFileName(QStringLiteral("/nonexistent/x.xlsx"));
    EXPECT_THROW(missing.Open(), EDatabaseError);
}

TEST(ExcelFiles, ConnectionStringFollowsTheFileAndTheReadOnlyFlag) {
    struct Case {
        const char* file;
        bool readOnly;
        const char* expected;
    } cases[] = {
        {"/d/A.XLS", false,
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/A.XLS;Extended Properties=\"Excel "
         "8.0;HDR=Yes\";Persist Security Info=true"},
        {"/d/A.XLS", true,
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/A.XLS;Extended Properties=\"Excel "
         "8.0;HDR=Yes\";;Mode=Read;Persist Security Info=true"},
        {"/d/b.xlsx", true,
         "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d/b.xlsx;Extended Properties=\"Excel "
         "12.0;HDR=Yes\";;Mode=Read;Persist Security Info=true"},
        {"/d/c.mdb", true,
         "Provider=Microsoft.Jet.OLEDB.4.0;Password=\"\";Data Source=/d/c.mdb;Persist Security "
         "Info=True"},
        {"/d/c.txt", false, ""}, // another file leaves the string as it was
    };
    for (const Case& c : cases) {
        TConnectionMDBXLS conn;
        conn.SetFileName(QLatin1String(c.file));
        conn.SetReadOnlyFile(c.readOnly);
        EXPECT_EQ(conn.PlainConnectionString(), QLatin1String(c.expected)) << c.file;
    }
    // Read back from a definition, the flag read after the file name still counts.
    TConnectionMDBXLS source;
    source.SetFileName(QStringLiteral("/d/A.xls"));
    source.SetReadOnlyFile(true);
    TConnectionMDBXLS copy;
    ReadComponentFromText(&copy, WriteComponentToText(&source));
    EXPECT_EQ(copy.FileName(), QStringLiteral("/d/A.xls"));
    EXPECT_TRUE(copy.PlainConnectionString().contains(QLatin1String(";Mode=Read;")));
    EXPECT_EQ(copy.GetSelectSQL(QStringLiteral("Sheet1$")),
              QStringLiteral("SELECT * FROM [Sheet1$] LIMIT 100"));
    TConnectionMDBXLS access;
    access.SetFileName(QStringLiteral("/d/c.mdb"));
    EXPECT_EQ(access.GetSelectSQL(QStringLiteral("Orders")),
              QStringLiteral("SELECT TOP 100 * FROM [Orders]"));
}

TEST(AdoConnection, TranslatesProvidersToOdbc) {
    struct Case {
        const char* ado;
        const char* odbc;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Data Source=sql1;Initial Catalog=erp;User ID=sa;Password=\"p;x\"",
         "DRIVER={FreeTDS};SERVER={sql1};DATABASE={erp};UID={sa};PWD={p;x};ClientCharset=UTF-8"},
        {"Provider=SQLNCLI11;Integrated Security=SSPI;Data Source=sql1",
         "DRIVER={FreeTDS};SERVER={sql1};Trusted_Connection=Yes;ClientCharset=UTF-8"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/c.mdb;Persist Security Info=True",
         "DRIVER={MDBTools};DBQ={/d/c.mdb}"},
        {"Provider=MSDASQL.1;Data Source=Shop;User ID=u;Password=p}w",
         "DSN={Shop};UID={u};PWD={p}}w}"},
        {"Provider=MSDASQL;Extended Properties=\"DRIVER={SQLite3};DATABASE=/d/x.db\"",
         "DRIVER={SQLite3};DATABASE=/d/x.db"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateAdoConnectionString(QLatin1String(c.ado)).OdbcString,
                  QLatin1String(c.odbc))
            << c.ado;
    const TAdoTarget excel = TranslateAdoConnectionString(
        "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d/b.xlsx;Extended Properties=\"Excel "
        "12.0;HDR=No\"");
    EXPECT_EQ(excel.Kind, TAdoTarget::Workbook);
    EXPECT_EQ(excel.WorkbookFile, QStringLiteral("/d/b.xlsx"));
    EXPECT_FALSE(excel.FirstRowNames);
    try {
        TranslateAdoConnectionString("Provider=OraOLEDB.Oracle;Data Source=orcl");
        FAIL() << "translated";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("The provider OraOLEDB.Oracle is not available on this system"));
    }
}

TEST(AdoConnection, AsksTheLoginUnlessSecurityInfoPersists) {
    TInstalledRecorder recorder; // answers no login: Open ends with the silent abort
    const QString db = NewTestFolder(QStringLiteral("adologin")) + QStringLiteral("/x.db");
    TConnectionADO asks;
    asks.SetPlainConnectionString(QStringLiteral("Provider=MSDASQL;Data Source=Nowhere"));
    EXPECT_THROW(asks.Open(), EAbort);
    // The name in lower case, the value in capitals: no login asked, so the driver's own
    // error (no such data source) comes instead of the abort.
    TConnectionADO persists;
    persists.SetPlainConnectionString(
        QStringLiteral("Provider=MSDASQL;persist security info=TRUE;Data Source=NoSuchDsn"));
    EXPECT_THROW(persists.Open(), EDatabaseError);
    EXPECT_TRUE(recorder.service->shown.isEmpty());
}

TEST(AdoConnection, StoresCodedWhileCodedAndNeverShowsThePassword) {
    const QString plain =
        QStringLiteral("Provider=SQLOLEDB;Data Source=sql1;Initial Catalog=erp;User ID=sa;"
                       "Password=t0p;Persist Security Info=True");
    TConnectionADO conn;
    conn.SetPlainConnectionString(plain);
    EXPECT_EQ(conn.GetParameters(),
              QStringLiteral("Provider SQLOLEDB, Data Source sql1, Initial Catalog erp"));
    QStringList info;
    conn.GetInfo(info);
    ASSERT_EQ(info.size(), 2);
    EXPECT_EQ(info[0], QStringLiteral("Connection string:"));
    EXPECT_TRUE(info[1].startsWith(QStringLiteral("  Provider=SQLOLEDB;")));
    EXPECT_TRUE(info[1].contains(QStringLiteral("Password=***;"))) << info[1].toStdString();
    EXPECT_FALSE(info[1].contains(QStringLiteral("t0p")));

    conn.SetCoded(true);
    const QString text = WriteComponentToText(&conn);
    EXPECT_FALSE(text.contains(QStringLiteral("t0p"))) << text.toStdString();
    EXPECT_TRUE(text.contains(EncodeConnectionPassword(plain).left(20))) << text.toStdString();
    EXPECT_EQ(conn.GetParameters(),
              QStringLiteral("Provider SQLOLEDB, Data Source sql1, Initial Catalog erp"));
    TConnectionADO back;
    ReadComponentFromText(&back, text);
    EXPECT_EQ(back.PlainConnectionString(), plain);
    // Without the Coded line the stored text is taken as typed.
    QString uncoded = text;
    uncoded.remove(QRegularExpression(QStringLiteral("\\s*Coded = True")));
    TConnectionADO asTyped;
    ReadComponentFromText(&asTyped, uncoded);
    EXPECT_NE(asTyped.PlainConnectionString(), plain);
}

TEST(AdoConnection, MaskHidesEveryPasswordItem) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"A=1;Password=x;B=2", "A=1;Password=***;B=2"},
        {"PWD={a;b};UID=u", "PWD=***;UID=u"},
        {"Password=\"x;y\";B=2", "Password=***;B=2"},
        {"Jet OLEDB:Database Password=s", "Jet OLEDB:Database Password=***"},
        {"NoPassword", "NoPassword"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskConnectionStringPassword(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}
