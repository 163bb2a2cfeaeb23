/*
 * Builds the settings frames for the report's database connections and registers each under the
 * class name of its connection kind. Most frames only add rows that name a stored property and
 * leave moving the values to the base frame. The SQL Server frame moves them itself in
 * ShowSettings and TakeSettings, because its authentication choice decides which values count.
 * Database lists are filled from the connection when they are opened.
 * RegisterReportConnectionFrames has to run before a frame can be found by its kind's name.
 */
#include "ReportConnectionFrames.h"

#include "ConnectionXML2Frame.h"

#include "report/ConnectionUniInterbase.h"
#include "report/ConnectionUniMSSQL.h"
#include "report/ConnectionUniMySQL.h"
#include "report/ConnectionUniOracle.h"
#include "report/ConnectionUniPostgre.h"
#include "report/ConnectionUniSQLite.h"
#include "report/ConnectionXML2.h"
#include "report/ReportPasswordCoder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace Report {

QString TUniConnectionFrame::DecodePassword(const QString& coded) const {
    return DecodeConnectionPassword(coded);
}

QString TUniConnectionFrame::EncodePassword(const QString& plain) const {
    return EncodeConnectionPassword(plain);
}

// The SQL Server frame looks these three controls up by object name, so the names here and in its
// ShowSettings and TakeSettings must stay the same.
void TUniConnectionFrame::AddLogin() {
    AddEdit("eUserName", QStringLiteral("&Username:"), "UserName");
    AddEdit("ePassword", QStringLiteral("&Password:"), "Password", TBind::CodedPassword, true);
    AddCheck("cbSavePassword", QStringLiteral("Save password"), "SavePassword");
}

void TUniConnectionFrame::AddDatabaseList(const std::function<QStringList(TConnection&)>& names) {
    TDropDownList* list = AddEditableList("eDatabase", QStringLiteral("&Database:"), "Database");
    // names is captured by copy because the handler outlives this call. The server is asked when
    // the list opens, not while the frame is being built.
    list->OnDropDown = [this, list, names] { FillDatabaseList(*this, *list, names); };
}

// ---- SQL Server

TConnectionMSSQLFrame::TConnectionMSSQLFrame(TConnection& connection, QWidget* parent)
    : TUniConnectionFrame(connection, QStringLiteral("Database"), parent) {
    AddEdit("eHost", QStringLiteral("&Host:"), "Server");
    // This combo box is made by hand and tied to no property, which is why the frame overrides
    // ShowSettings and TakeSettings.
    m_authentication = new QComboBox(this);
    m_authentication->setObjectName(QStringLiteral("eAuthentication"));
    m_authentication->addItems(
        {QStringLiteral("Windows Authentication"), QStringLiteral("SQL Server Authentication")});
    AddRow(QStringLiteral("&Authentication:"), m_authentication);
    // Connected before the login rows exist, which works because the index first changes further
    // down, after AddLogin.
    connect(m_authentication, &QComboBox::currentIndexChanged, this,
            [this] { eAuthenticationChange(); });
    AddLogin();
    // The cast relies on the registration below, which pairs this frame with TConnectionMSSQL
    // alone. The other database lists rely on their own pairs in the same way.
    AddDatabaseList(
        [](TConnection& c) { return static_cast<TConnectionMSSQL&>(c).DatabaseNames(); });
    // The combo box starts at index 0 once it has items, so a new frame is switched to SQL Server
    // authentication here.
    m_authentication->setCurrentIndex(1);
    eAuthenticationChange();
}

// Index 1 is SQL Server authentication, the one choice that needs a user and password. The index
// follows the order in which the constructor adds the items.
void TConnectionMSSQLFrame::eAuthenticationChange() {
    EnableLogin(m_authentication->currentIndex() == 1);
}

void TConnectionMSSQLFrame::ShowSettings(const TConnection& connection) {
    const auto& c = static_cast<const TConnectionMSSQL&>(connection);
    findChild<QLineEdit*>(QStringLiteral("eHost"))->setText(c.Server());
    findChild<QComboBox*>(QStringLiteral("eDatabase"))->setEditText(c.Database());
    const bool server = c.Authentication() == TConnectionMSSQL::auServer;
    m_authentication->setCurrentIndex(server ? 1 : 0);
    // With Windows authentication the login fields keep the text they had, and the call at the end
    // disables them.
    if (server) {
        findChild<QLineEdit*>(QStringLiteral("eUserName"))->setText(c.UserName());
        findChild<QLineEdit*>(QStringLiteral("ePassword"))
            ->setText(DecodePassword(c.CodedPassword()));
        findChild<QCheckBox*>(QStringLiteral("cbSavePassword"))->setChecked(c.SavePassword());
    }
    // setCurrentIndex sends its signal only when the index changes, so the login fields are
    // brought in line explicitly.
    eAuthenticationChange();
}

void TConnectionMSSQLFrame::TakeSettings(TConnection& connection) {
    auto& c = static_cast<TConnectionMSSQL&>(connection);
    c.SetServer(findChild<QLineEdit*>(QStringLiteral("eHost"))->text());
    c.SetDatabase(findChild<QComboBox*>(QStringLiteral("eDatabase"))->currentText());
    // Taking the settings depends on the choice: the server and database are stored either way,
    // the login only for SQL Server authentication.
    if (m_authentication->currentIndex() == 0) {
        // The user and password stay as they were.
        c.SetAuthentication(TConnectionMSSQL::auWindows);
        return;
    }
    c.SetAuthentication(TConnectionMSSQL::auServer);
    c.SetUserName(findChild<QLineEdit*>(QStringLiteral("eUserName"))->text());
    // The connection holds the password in coded form. ShowSettings decodes it with the matching
    // DecodePassword, so both directions must use the same coder.
    c.SetCodedPassword(EncodePassword(findChild<QLineEdit*>(QStringLiteral("ePassword"))->text()));
    c.SetSavePassword(findChild<QCheckBox*>(QStringLiteral("cbSavePassword"))->isChecked());
}

// ---- the others: controls bound to the stored properties

TConnectionPostgreFrame::TConnectionPostgreFrame(TConnection& connection, QWidget* parent)
    : TUniConnectionFrame(connection, QStringLiteral("Database"), parent) {
    AddEdit("eHost", QStringLiteral("&Host:"), "Server");
    // Starts with PostgreSQL's standard port. The field is bound as an integer.
    AddEdit("ePort", QStringLiteral("&Port:"), "Port", TBind::Integer)
        ->setText(QStringLiteral("5432"));
    AddLogin();
    AddDatabaseList(
        [](TConnection& c) { return static_cast<TConnectionPostgre&>(c).DatabaseNames(); });
    AddEdit("eSchema", QStringLiteral("&Schema:"), "Schema");
}

TConnectionMySQLFrame::TConnectionMySQLFrame(TConnection& connection, QWidget* parent)
    : TUniConnectionFrame(connection, QStringLiteral("Database"), parent) {
    AddEdit("eHost", QStringLiteral("&Host:"), "Server");
    // MySQL's standard port as the starting text.
    AddEdit("ePort", QStringLiteral("&Port:"), "Port", TBind::Integer)
        ->setText(QStringLiteral("3306"));
    AddLogin();
    AddDatabaseList(
        [](TConnection& c) { return static_cast<TConnectionMySQL&>(c).DatabaseNames(); });
}

TConnectionSQLiteFrame::TConnectionSQLiteFrame(TConnection& connection, QWidget* parent)
    : TUniConnectionFrame(connection, QStringLiteral("Database"), parent) {
    // An SQLite database is a file, so the row takes a path with a browse button, and there are no
    // login rows. The filter is a list of pairs, each a caption and its pattern, separated by
    // bars.
    AddFileEdit("eDatabaseName", QStringLiteral("&Database:"), "Database", "btnDatabaseName",
                QStringLiteral("Database Files (*.db)|*.db|All Files (*.*)|*.*"));
    // Shown and never read: the driver always exchanges Unicode with SQLite.
    auto* encoding = new QLineEdit(QStringLiteral("UTF8"), this);
    encoding->setObjectName(QStringLiteral("eEncoding"));
    AddRow(QStringLiteral("&Encoding:"), encoding);
}

TConnectionOracleFrame::TConnectionOracleFrame(TConnection& connection, QWidget* parent)
    : TUniConnectionFrame(connection, QStringLiteral("Database"), parent) {
    // Oracle gets no database row: the server text and the login are all this frame edits.
    AddEdit("eHost", QStringLiteral("&Server"), "Server");
    AddLogin();
}

TConnectionInterbaseFrame::TConnectionInterbaseFrame(TConnection& connection, QWidget* parent)
    : TUniConnectionFrame(connection, QStringLiteral("Database"), parent) {
    // Shown and never read: the database text says where the server is.
    auto* host = new QLineEdit(this);
    host->setObjectName(QStringLiteral("eHost"));
    AddRow(QStringLiteral("&Host:"), host);
    // One filter entry can hold several patterns separated by semicolons, here both *.fdb and
    // *.gdb.
    AddFileEdit("eDatabase", QStringLiteral("&Database:"), "Database", "btnDatabase",
                QStringLiteral("Firebird/Interbase Database Files (*.fdb;*.gdb)|*.fdb;*.gdb|All "
                               "Files (*.*)|*.*"));
    AddLogin();
}

namespace {

// Ties a connection kind to its frame. TKind needs its own Q_OBJECT: without it staticMetaObject
// would be the parent class's, and the frame would be registered under the parent's name. The
// frame is made without a parent widget, so whoever asks for it has to take charge of it.
template <class TKind, class TFrame> void RegisterFrame() {
    RegisterConnectionFrame(QLatin1String(TKind::staticMetaObject.className()),
                            [](TConnection& c) -> IConnectionFrame* { return new TFrame(c); });
}

} // namespace

// A new connection kind needs its own line here, with the frame whose casts match that kind.
void RegisterReportConnectionFrames() {
    RegisterFrame<TConnectionMSSQL, TConnectionMSSQLFrame>();
    RegisterFrame<TConnectionPostgre, TConnectionPostgreFrame>();
    RegisterFrame<TConnectionMySQL, TConnectionMySQLFrame>();
    RegisterFrame<TConnectionSQLite, TConnectionSQLiteFrame>();
    RegisterFrame<TConnectionOracle, TConnectionOracleFrame>();
    RegisterFrame<TConnectionInterbase, TConnectionInterbaseFrame>();
    // The XML frame shows the kind's settings as it is made.
    RegisterConnectionFrame(QLatin1String(TConnectionXML::staticMetaObject.className()),
                            [](TConnection& c) -> IConnectionFrame* {
                                // Unlike the other frames, this one is constructed without the
                                // connection, so the settings are passed in a separate step before
                                // it is handed over.
                                auto* frame = new TConnectionXMLFrame;
                                frame->ShowSettings(c);
                                return frame;
                            });
}

} // namespace Report
