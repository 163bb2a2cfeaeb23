#pragma once

// A connection kind over SQLite for the tests of the connection base: a database file and
// nothing else.

#include "connections/qzSqlConnection.h"
#include "core/qzExceptions.h"

#include <QSqlDatabase>

class TTestSQLiteConnection : public TSqlConnection {
    Q_OBJECT
    Q_PROPERTY(QString Database READ DatabaseFile WRITE SetDatabaseFile)
    Q_PROPERTY(int Timeout READ Timeout WRITE SetTimeout)
    Q_CLASSINFO("default:Timeout", "5")
public:
    explicit TTestSQLiteConnection(QObject* owner = nullptr)
        : TSqlConnection(QStringLiteral("QSQLITE"), owner) {}

    QString DatabaseFile() const { return m_file; }
    void SetDatabaseFile(const QString& file) { m_file = file; }
    int Timeout() const { return m_timeout; }
    void SetTimeout(int value) { m_timeout = value; }

    void Assign(const TConnection& source) override { TConnection::Assign(source); }
    void GetInfo(QStringList& list) const override {
        list << QStringLiteral("Database: ") + m_file;
    }
    QString GetParameters() const override { return m_file; }
    QString ConnectionName() const override { return QStringLiteral("Test SQLite"); }
    QString GetSelectSQL(const QString& table) override {
        return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 100");
    }

    int TablesAsked = 0;
    int FieldsAsked = 0;
    void GetTables(QStringList& list) override {
        ++TablesAsked;
        TSqlConnection::GetTables(list);
    }
    void GetFields(const QString& table, QStringList& list) override {
        ++FieldsAsked;
        TSqlConnection::GetFields(table, list);
    }
    // The base preview of the connection base, for its tests.
    QString BaseSelectSQL(const QString& table) { return TConnection::GetSelectSQL(table); }

protected:
    void ConfigureDatabase(QSqlDatabase& db) override { db.setDatabaseName(ModifyString(m_file)); }

private:
    QString m_file;
    int m_timeout = 5;

public:
    // Asks for the login on each Open, as the kinds without a stored password do.
    bool AskLogin = false;
    QString LoginUser;
    void Open() override {
        if (AskLogin) {
            QString user = QStringLiteral("scott"), password;
            if (!PromptLogin(user, password, true, true))
                Abort();
            LoginUser = user;
        }
        TSqlConnection::Open();
    }
};
