// The example report of examples/report made into a PDF by the command-line tool, over the
// database its SQL script makes, and read back as text.

#include "PrintablesTestSupport.h"

#include <QDir>

// Copies the template into a fresh folder, builds orders.db beside it from the SQL script, then
// runs the command-line tool as a separate process on the copy. The PDF's text is split into pages
// and lines and compared whole, so a missing, extra or reordered line fails the test.
TEST(ExampleReport, OQViewerCmd_MakesTheListWithItsGroupsSumsAndPageFooters) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
    const QString examples = QDir::cleanPath(FixturesDir() + "/../../examples/report");
    const QString folder = NewTestFolder("example-report");
    ASSERT_TRUE(QFile::copy(examples + "/orders.ovrep", folder + "/orders.ovrep"));
    {
        QFile sql(examples + "/orders.sql");
        ASSERT_TRUE(sql.open(QIODevice::ReadOnly));
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "example-report");
        db.setDatabaseName(folder + "/orders.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        QString text = QString::fromUtf8(sql.readAll());
        // Comments go before the split, because a semicolon inside one would cut a statement in
        // two. The script must keep semicolons and double hyphens out of its text literals.
        text.remove(QRegularExpression("--[^\n]*"));
        for (const QString& statement : text.split(';', Qt::SkipEmptyParts)) {
            if (!statement.trimmed().isEmpty()) {
                ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
            }
        }
        db.close();
    }
    // The connection is removed only after db and q have left the block above; Qt warns about a
    // connection still in use otherwise.
    QSqlDatabase::removeDatabase("example-report");
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(BinDir() + "/OQViewerCmd", {folder + "/orders.ovrep", "--pdf", folder + "/o.pdf"});
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();

    // pdftotext closes a page with a form feed, so the split can leave an empty entry at the end.
    QStringList pages = PdfLayoutText(folder + "/o.pdf").split('\f');
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    ASSERT_EQ(pages.size(), 2);
    QList<QStringList> lines;
    for (const QString& page : pages) {
        QStringList l;
        for (const QString& line : page.split('\n'))
            if (!line.trimmed().isEmpty())
                l << line.simplified();
        lines << l;
    }
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_EQ(lines[0], (QStringList{"Orders by customer " + year, "Ann Baker", "Paper A4 10 42.50",
                                     "Toner 1 89.90", "Stapler 2 15.00", "Customer total 147.40",
                                     "Bob Carter", "Envelopes 500 31.25", "Paper A3 5 37.75",
                                     "Customer total 69.00", "Cid Dawson", "Folders 20 18.40",
                                     "Pens 50 22.00", "Page 1 of 2"}));
    // Cid Dawson's group runs over the page break: 18.40 + 22.00 from page 1 and 179.80 + 12.60
    // here make 232.80. With 147.40 and 69.00 that gives 449.20.
    EXPECT_EQ(lines[1],
              (QStringList{"Orders by customer " + year, "Toner 2 179.80", "Labels 4 12.60",
                           "Customer total 232.80", "All customers 449.20", "Page 2 of 2"}));
}
