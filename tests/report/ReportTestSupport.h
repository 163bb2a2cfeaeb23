#pragma once

// What the report tests share: the flow programs' SQLite kind registered for templates, a
// small shop database (customers, their orders, a picture) in a fresh folder, and the
// library-mode flag put back after each test.

#include "connections/ConnectionSQLite.h"
#include "report/OrvaneReportsClasses.h"
#include "report/ReportConnections.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

// A kind whose class carries another name than the one templates store for it.
class TRenamedSQLite : public TConnectionSQLite {
    Q_OBJECT
public:
    using TConnectionSQLite::TConnectionSQLite;
};

// The text of a PDF as pdftotext lays it out.
inline QString PdfText(const QString& file) {
    QProcess process;
    process.start("pdftotext", {"-layout", file, "-"});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The pages of pdftotext's output, each as its non-empty lines with blanks collapsed.
inline QList<QStringList> Pages(const QString& text) {
    QList<QStringList> pages;
    QStringList parts = text.split('\f');
    if (!parts.isEmpty() && parts.last().trimmed().isEmpty())
        parts.removeLast();
    for (const QString& part : parts) {
        QStringList lines;
        for (const QString& line : part.split('\n'))
            if (!line.trimmed().isEmpty())
                lines << line.simplified();
        pages << lines;
    }
    return pages;
}

class ReportTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterReportConnectionClass(QStringLiteral("TConnectionSQLite"), [](QObject* owner) {
            return static_cast<TConnection*>(new TConnectionSQLite(owner));
        });
        RegisterOrvaneReportClasses();
        SetReportLibraryMode(false);
        folder = NewTestFolder(QStringLiteral("report"));
    }
    void TearDown() override { SetReportLibraryMode(false); }

    // shop.db: Customers(Id, Name), Orders(Id, CustId, Total), Pictures(Id, Img).
    QString CreateShop(const QString& dir, const QByteArray& picture = QByteArray()) {
        const QString file = dir + QStringLiteral("/shop.db");
        const QString name = QStringLiteral("report-test-setup");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            for (const char* sql :
                 {"CREATE TABLE Customers (Id INTEGER, Name TEXT)",
                  "INSERT INTO Customers VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cid')",
                  "CREATE TABLE Orders (Id INTEGER, CustId INTEGER, Total REAL)",
                  "INSERT INTO Orders VALUES (10, 1, 5.5), (11, 2, 7.25), (12, 2, 1.0)",
                  "CREATE TABLE Pictures (Id INTEGER, Img BLOB)"})
                EXPECT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
            q.prepare(QStringLiteral("INSERT INTO Pictures VALUES (1, ?)"));
            q.addBindValue(picture);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return file;
    }

    // A query of the SQLite kind on the file.
    static TReportQuery* AddQuery(TOrvaneReport& report, const QString& name, const QString& file,
                                  const QString& sql) {
        TReportQuery* query = report.Queries()->Add();
        query->SetName(name);
        query->SetConnectionType(QStringLiteral("TConnectionSQLite"));
        static_cast<TConnectionSQLite*>(query->Connection())->SetDatabaseName(file);
        query->SetSQL({sql});
        return query;
    }

    static TqzrVariable* AddVariable(TqzrReport& report, const QString& name,
                                     const Variant& value = Variant()) {
        TqzrVariable* variable = report.Variables()->Add();
        variable->SetName(name);
        variable->SetValue(value);
        return variable;
    }

    // The message of what fn raises, or "" when it raises nothing.
    template <class F> static QString RaisedMessage(F fn) {
        try {
            fn();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }

    QString folder;
};
