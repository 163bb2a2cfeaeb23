// The report's own kinds inside a template: a query of the report's SQLite kind named the old
// way is read, written back under the new name, opened, and looked up by LOOKUP.

#include "expr/qzExpr.h"
#include "report/ConnectionUniSQLite.h"
#include "report/OrvaneReportsClasses.h"
#include "report/ReportConnections.h"

#include "support/TestSupport.h"
#include "support/ReportEvaluate.h"

#include <gtest/gtest.h>

namespace {

const char* const CustomersTemplate = R"(object Report1: TOrvaneReport
  Queries = <
    item
      Name = 'Customers'
      ConnectionType = 'TConnectionSQLite'
      Connection.DatabaseName = '%ReportFolder%/shop.db'
      SQL.Strings = (
        'select Id, Name from Customers where Id > 0')
    end>
end)";

} // namespace

TEST(ReportKindsInTemplates, TheReportsSQLiteKind_LoadsWritesBackOpensAndLooksUp) {
    RegisterOrvaneReportClasses();
    RegisterReportConnections();
    const QString folder = NewTestFolder(QStringLiteral("rkinds-template"));
    {
        Report::TConnectionSQLite shop;
        shop.SetDatabase(folder + QStringLiteral("/shop.db"));
        shop.Open();
        shop.ExecuteQuery(QStringLiteral("CREATE TABLE Customers (Id INTEGER, Name TEXT)"), {});
        shop.ExecuteQuery(
            QStringLiteral("INSERT INTO Customers VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cid')"), {});
    }

    TOrvaneReport report;
    report.SetFileName(folder + QStringLiteral("/shop.ovrep"));
    LoadTemplate(&report, QString::fromUtf8(CustomersTemplate).split(QLatin1Char('\n')));
    ASSERT_EQ(report.Queries()->Count(), 1);
    TReportQuery* query = report.Queries()->Items(0);
    auto* conn = qobject_cast<Report::TConnectionSQLite*>(query->Connection());
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->Database(), QStringLiteral("%ReportFolder%/shop.db"));
    const QString written = WriteTemplate(&report).join(QLatin1Char('\n'));
    EXPECT_TRUE(written.contains(QStringLiteral("Connection.Database = '%ReportFolder%/shop.db'")))
        << written.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("DatabaseName"))) << written.toStdString();

    query->Open();
    ASSERT_NE(query->Dataset(), nullptr);
    EXPECT_EQ(query->Dataset()->RecordCount(), 3);

    // The query's SQL has a where of its own in lower case: the key condition joins it.
    EXPECT_EQ(Evaluate(report, QStringLiteral("LOOKUP('Customers'; 'Id'; 'Name'; 2)")).ToString(),
              QStringLiteral("Bob"));
    EXPECT_TRUE(Evaluate(report, QStringLiteral("LOOKUP('Customers'; 'Id'; 'Name'; 9)")).IsNull());
}
