#include "ConnectionFrames.h"
#include "RegisterConnectionFrames.h"

#include "ConnectionPSQLFrame.h"

#include "connections/ConnectionADO.h"
#include "connections/ConnectionMSSQL.h"
#include "connections/ConnectionPostgre.h"
#include "core/qzInteraction.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

TConnectionMySQLFrame::TConnectionMySQLFrame(TConnection& connection, QWidget* parent)
    : TConnectionFrame(connection, QStringLiteral("Database"), parent) {
    AddEdit("eHost", QStringLiteral("&Host:"), "Host");
    AddEdit("ePort", QStringLiteral("&Port:"), "Port", TBind::Integer);
    AddEdit("eUsername", QStringLiteral("&Username:"), "UserName");
    AddEdit("ePassword", QStringLiteral("Pa&ssword:"), "Password", TBind::CodedPassword, true);
    AddCheck("cbSavePassword", QStringLiteral("Save password"), "SavePassword");
    AddEdit("eDatabaseName", QStringLiteral("&Database Name:"), "DatabaseName");
}

TConnectionMSSQLFrame::TConnectionMSSQLFrame(TConnection& connection, QWidget* parent)
    : TConnectionFrame(connection, QStringLiteral("Database"), parent) {
    TDropDownList* host = AddEditableList("eHost", QStringLiteral("&Host:"), "Server");
    host->OnDropDown = [this, host] {
        if (m_hostSearches++ > 0)
            return;
        // No browser of SQL Servers exists here: the list keeps what was typed.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QString typed = host->currentText();
        host->clear();
        host->setEditText(typed);
        QApplication::restoreOverrideCursor();
    };
    m_authentication = new QComboBox(this);
    m_authentication->setObjectName(QStringLiteral("eAuthentication"));
    m_authentication->addItems(
        {QStringLiteral("Windows Authentication"), QStringLiteral("SQL Server Authentication")});
    AddRow(QStringLiteral("&Authentication:"), m_authentication);
    connect(m_authentication, &QComboBox::currentIndexChanged, this,
            [this] { eAuthenticationChange(); });
    AddEdit("eUserName", QStringLiteral("&Username:"), "UserName");
    AddEdit("ePassword", QStringLiteral("&Password:"), "Password", TBind::CodedPassword, true);
    AddCheck("cbSavePassword", QStringLiteral("Save password"), "SavePassword");
    TDropDownList* database =
        AddEditableList("eDatabase", QStringLiteral("&Database:"), "Database");
    database->OnDropDown = [this, database] {
        FillDatabaseList(*this, *database, [](TConnection& c) {
            return static_cast<TConnectionMSSQL&>(c).DatabaseNames();
        });
    };
    m_authentication->setCurrentIndex(1);
    eAuthenticationChange();
}

void TConnectionMSSQLFrame::eAuthenticationChange() {
    EnableLogin(m_authentication->currentIndex() == 1);
}

void TConnectionMSSQLFrame::ShowSettings(const TConnection& connection) {
    const auto& c = static_cast<const TConnectionMSSQL&>(connection);
    findChild<QComboBox*>(QStringLiteral("eHost"))->setEditText(c.Server());
    findChild<QComboBox*>(QStringLiteral("eDatabase"))->setEditText(c.Database());
    const bool server = c.Authentication() == TConnectionMSSQL::auServer;
    m_authentication->setCurrentIndex(server ? 1 : 0);
    if (server) {
        findChild<QLineEdit*>(QStringLiteral("eUserName"))->setText(c.UserName());
        findChild<QLineEdit*>(QStringLiteral("ePassword"))->setText(c.Password());
        findChild<QCheckBox*>(QStringLiteral("cbSavePassword"))->setChecked(c.SavePassword());
    }
    eAuthenticationChange();
}

void TConnectionMSSQLFrame::TakeSettings(TConnection& connection) {
    auto& c = static_cast<TConnectionMSSQL&>(connection);
    c.SetServer(findChild<QComboBox*>(QStringLiteral("eHost"))->currentText());
    c.SetDatabase(findChild<QComboBox*>(QStringLiteral("eDatabase"))->currentText());
    if (m_authentication->currentIndex() == 1) {
        c.SetAuthentication(TConnectionMSSQL::auServer);
        c.SetUserName(findChild<QLineEdit*>(QStringLiteral("eUserName"))->text());
        c.SetPassword(findChild<QLineEdit*>(QStringLiteral("ePassword"))->text());
        c.SetSavePassword(findChild<QCheckBox*>(QStringLiteral("cbSavePassword"))->isChecked());
    } else {
        c.SetAuthentication(TConnectionMSSQL::auWindows);
    }
}

TConnectionPostgreFrame::TConnectionPostgreFrame(TConnection& connection, QWidget* parent)
    : TConnectionFrame(connection, QStringLiteral("Database"), parent) {
    AddEdit("eHost", QStringLiteral("&Host:"), "Server");
    AddEdit("ePort", QStringLiteral("&Port:"), "Port", TBind::Integer);
    AddEdit("eUserName", QStringLiteral("&Username:"), "UserName");
    AddEdit("ePassword", QStringLiteral("&Password:"), "Password", TBind::CodedPassword, true);
    AddCheck("cbSavePassword", QStringLiteral("Save password"), "SavePassword");
    TDropDownList* database =
        AddEditableList("eDatabase", QStringLiteral("&Database:"), "Database");
    database->OnDropDown = [this, database] {
        FillDatabaseList(*this, *database, [](TConnection& c) {
            return static_cast<TConnectionPostgre&>(c).DatabaseNames();
        });
    };
    AddEdit("eSchema", QStringLiteral("Schema:"), "Schema");
}

TConnectionOracleFrame::TConnectionOracleFrame(TConnection& connection, QWidget* parent)
    : TConnectionFrame(connection, QStringLiteral("Database"), parent) {
    AddEdit("eServer", QStringLiteral("&Server:"), "Server");
    AddEdit("eUserName", QStringLiteral("&Username:"), "UserName");
    // Oracle keeps its password as typed.
    AddEdit("ePassword", QStringLiteral("&Password:"), "Password", TBind::Text, true);
    AddCheck("cbSavePassword", QStringLiteral("Save password"), "SavePassword");
}

TConnectionIBFrame::TConnectionIBFrame(TConnection& connection, QWidget* parent)
    : TConnectionFrame(connection, QStringLiteral("Database"), parent) {
    AddFileEdit("eDatabase", QStringLiteral("&Database:"), "DatabaseName", "btnDatabaseName",
                QStringLiteral("Firebird/Interbase Database Files (*.fdb;*.gdb)|*.fdb;*.gdb|All "
                               "Files (*.*)|*.*"));
    AddEdit("eUserName", QStringLiteral("&Username:"), "UserName");
    AddEdit("ePassword", QStringLiteral("&Password:"), "Password", TBind::CodedPassword, true);
    AddCheck("cbSavePassword", QStringLiteral("Save password"), "SavePassword");
}

TConnectionABSFrame::TConnectionABSFrame(TConnection& connection, QWidget* parent)
    : TConnectionFrame(connection, QStringLiteral("Database"), parent) {
    AddFileEdit("eDatabaseName", QString(), "DatabaseName", "btnDatabaseName",
                QStringLiteral("Absolute Database Files (*.abs)|*.abs|All Files (*.*)|*.*"));
    AddEdit("ePassword", QStringLiteral("&Password:"), "Password", TBind::CodedPassword, true);
    AddCheck("cbSavePassword", QStringLiteral("Save password"), "SavePassword");
}

TConnectionSQLiteFrame::TConnectionSQLiteFrame(TConnection& connection, QWidget* parent)
    : TConnectionFrame(connection, QStringLiteral("Database"), parent) {
    AddFileEdit("eDatabaseName", QString(), "DatabaseName", "btnDatabaseName",
                QStringLiteral("Database Files (*.db)|*.db|All Files (*.*)|*.*"));
    AddEdit("eEncoding", QStringLiteral("&Encoding:"), "Encoding")->setText(QStringLiteral("UTF8"));
}

TConnectionMDBXLSFrame::TConnectionMDBXLSFrame(TConnection& connection, QWidget* parent)
    : TConnectionFrame(connection, QStringLiteral("Filename"), parent) {
    AddFileEdit("eFileName", QString(), "FileName", "btnDatabaseName",
                QStringLiteral("All Files (*.xls;*.xlsx;*.mdb)|*.xls;*.xlsx;*.mdb"));
    AddCheck("eReadOnly", QStringLiteral("Read only (does not lock Excel file)"), "ReadOnly");
}

TConnectionADOFrame::TConnectionADOFrame(TConnection& connection, QWidget* parent)
    : TConnectionFrame(connection, QStringLiteral("Connection String"), parent) {
    m_connectionString = new QLineEdit(this);
    m_connectionString->setObjectName(QStringLiteral("eConnectionString"));
    AddRow(QString(), m_connectionString);
    auto* define = new QPushButton(QStringLiteral("De&fine"), this);
    define->setObjectName(QStringLiteral("btnDefine"));
    AddRow(QString(), define);
    // No data-link dialog exists here: the string is edited in a dialog of its own.
    connect(define, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString text = QInputDialog::getMultiLineText(
            this, QStringLiteral("Connection String"), QStringLiteral("Connection String"),
            m_connectionString->text(), &ok);
        if (ok && text != m_connectionString->text())
            m_connectionString->setText(text);
    });
}

void TConnectionADOFrame::ShowSettings(const TConnection& connection) {
    m_connectionString->setText(
        static_cast<const TCustomConnectionADO&>(connection).PlainConnectionString());
}

void TConnectionADOFrame::TakeSettings(TConnection& connection) {
    static_cast<TCustomConnectionADO&>(connection)
        .SetPlainConnectionString(m_connectionString->text());
}

void RegisterConnectionFrames() {
    const auto add = [](const char* kind, auto make) {
        RegisterConnectionFrame(QLatin1String(kind),
                                [make](TConnection& c) -> IConnectionFrame* { return make(c); });
    };
    add("TConnectionMDBXLS", [](TConnection& c) { return new TConnectionMDBXLSFrame(c); });
    add("TConnectionADO", [](TConnection& c) { return new TConnectionADOFrame(c); });
    add("TConnectionMySQL", [](TConnection& c) { return new TConnectionMySQLFrame(c); });
    add("TConnectionSQLite", [](TConnection& c) { return new TConnectionSQLiteFrame(c); });
    add("TConnectionIB", [](TConnection& c) { return new TConnectionIBFrame(c); });
    add("TConnectionABS", [](TConnection& c) { return new TConnectionABSFrame(c); });
    add("TConnectionMSSQL", [](TConnection& c) { return new TConnectionMSSQLFrame(c); });
    add("TConnectionOracle", [](TConnection& c) { return new TConnectionOracleFrame(c); });
    add("TConnectionPostgre", [](TConnection& c) { return new TConnectionPostgreFrame(c); });
    add("TConnectionPSQL", [](TConnection& c) { return new TConnectionPSQLFrame(c); });
}
