// The settings frames of the report's own connection kinds, offscreen: what each shows and
// takes back (passwords plain in the frame, through the report coder in the kind), the SQL
// Server enabling rule, a port that is no number, a password too long to store, and the
// database list read from a real server.

#include "report/forms/ReportConnectionFrames.h"
#include "report/ConnectionUniInterbase.h"
#include "report/ConnectionUniMSSQL.h"
#include "report/ConnectionUniMySQL.h"
#include "report/ConnectionUniOracle.h"
#include "report/ConnectionUniPostgre.h"
#include "report/ConnectionUniSQLite.h"
#include "report/ReportConnections.h"
#include "report/ReportPasswordCoder.h"

#include "support/RecordingInteraction.h"
#include "support/TestServers.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Report;

namespace {

// A missing child is reported with its name and still returned as null, because the ASSERT macros
// need a function returning void. Callers use the pointer at once, so the names passed in must
// match the frame's object names and widget types.
template <class T> T* Child(QWidget* frame, const char* name) {
    T* child = frame->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Registers the frames on each call, so a test works alone or in another order. The raw pointer
// from CreateEditFrame belongs to the returned unique_ptr, which the caller has to keep for as
// long as it uses widgets of the frame.
std::unique_ptr<IConnectionFrame> FrameOf(TConnection& c) {
    RegisterReportConnectionFrames();
    return std::unique_ptr<IConnectionFrame>(c.CreateEditFrame());
}

// A text control's text, for the table below.
QString TextOf(QWidget* frame, const char* name) {
    // Looked up as a plain QWidget first, because the same setting may be a line edit in one frame
    // and a combo box in another. The casts below then pick the accessor.
    QWidget* w = frame->findChild<QWidget*>(QLatin1String(name));
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    ADD_FAILURE() << "no text control " << name;
    return QString();
}

// The counterpart of TextOf. On a combo box setEditText replaces the typed text without choosing
// an item, which has an effect only when the box is editable.
void SetTextOf(QWidget* frame, const char* name, const QString& text) {
    QWidget* w = frame->findChild<QWidget*>(QLatin1String(name));
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setEditText(text);
    else
        ADD_FAILURE() << "no text control " << name;
}

} // namespace

// Sends the settings of five kinds through a frame and back. One connection fills the frame, the
// controls are overwritten, and a second connection reads them. The shown and typed values differ
// in each row, so a frame that gave back its first values would fail.
TEST(ReportConnectionFrames, EachKind_ShowsAndTakesItsSettingsThePasswordPlain) {
    RegisterReportConnections();
    struct TCase {
        const char* kind;
        // control, property, a value shown, a value typed
        std::vector<std::tuple<const char*, const char*, QString, QString>> texts;
        // False for a kind whose frame is not checked for login controls. Its user name must then
        // stay empty after the taking.
        bool login;
    };
    const std::vector<TCase> cases{
        {"TConnectionPostgre",
         {{"eHost", "Server", "db1", "db2"},
          {"ePort", "Port", "5433", "5434"},
          {"eDatabase", "Database", "shop", "stock"},
          {"eSchema", "Schema", "sales", "buying"}},
         true},
        {"TConnectionMySQL",
         {{"eHost", "Server", "db1", "db2"},
          {"ePort", "Port", "3307", "3308"},
          {"eDatabase", "Database", "shop", "stock"}},
         true},
        {"TConnectionSQLite", {{"eDatabaseName", "Database", "/a/shop.db", "/b/stock.db"}}, false},
        {"TConnectionOracle", {{"eHost", "Server", "orcl", "orcl2"}}, true},
        {"TConnectionInterbase", {{"eDatabase", "Database", "/a/shop.fdb", "/b/stock.fdb"}}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<TConnection> conn(CreateReportConnection(QLatin1String(c.kind)));
        // The cast is unchecked, so a kind added to the table has to derive from TConnectionUni.
        // The settings are reached by property name, which lets one loop serve all rows.
        auto* uni = static_cast<TConnectionUni*>(conn.get());
        for (const auto& [control, property, shown, typed] : c.texts)
            uni->setProperty(property, shown);
        // The login is set for SQLite too, although its row has login false. The last check of the
        // loop relies on this: "u" must not reach the second connection through the frame.
        uni->SetUserName(QStringLiteral("u"));
        // Letters outside ASCII show that the password comes back from its stored form unchanged,
        // and not just its plain Latin letters.
        uni->SetPassword(QStringLiteral("Grüße pw"));
        uni->SetSavePassword(true);
        auto frame = FrameOf(*uni);
        ASSERT_NE(frame, nullptr);
        uni->GetValues(*frame);
        QWidget* w = frame->Widget();
        // The shown value is checked before it is overwritten, so both directions are covered in
        // one pass over the controls.
        for (const auto& [control, property, shown, typed] : c.texts) {
            EXPECT_EQ(TextOf(w, control), shown) << control;
            SetTextOf(w, control, typed);
        }
        if (c.login) {
            EXPECT_EQ(Child<QLineEdit>(w, "eUserName")->text(), QStringLiteral("u"));
            EXPECT_EQ(Child<QLineEdit>(w, "ePassword")->text(), QStringLiteral("Grüße pw"));
            // The echo mode only masks what is painted. text() still returns the plain password,
            // which is why the check before this one can compare it directly.
            EXPECT_EQ(Child<QLineEdit>(w, "ePassword")->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(Child<QCheckBox>(w, "cbSavePassword")->isChecked());
            Child<QLineEdit>(w, "eUserName")->setText(QStringLiteral("v"));
            Child<QLineEdit>(w, "ePassword")->setText(QStringLiteral("new pw"));
            Child<QCheckBox>(w, "cbSavePassword")->setChecked(false);
        }
        // A new connection takes the values, so whatever it holds afterwards came from the frame
        // and not from the settings made above.
        std::unique_ptr<TConnection> back(CreateReportConnection(QLatin1String(c.kind)));
        auto* backUni = static_cast<TConnectionUni*>(back.get());
        backUni->SetValues(*frame);
        for (const auto& [control, property, shown, typed] : c.texts)
            EXPECT_EQ(backUni->property(property).toString(), typed) << property;
        if (c.login) {
            EXPECT_EQ(backUni->UserName(), QStringLiteral("v"));
            EXPECT_EQ(backUni->Password(), QStringLiteral("new pw"));
            EXPECT_FALSE(backUni->SavePassword());
        } else {
            // The first connection had the user name "u", so an empty name here means the frame
            // carried no login.
            EXPECT_EQ(backUni->UserName(), QString());
        }
    }
}

// Covers controls that exist in a frame without a setting behind them: typing into them must leave
// the connection as it was.
TEST(ReportConnectionFrames, ControlsTheSettingsNeverUse_AreShownButNotTaken) {
    TConnectionSQLite lite;
    lite.SetDatabase(QStringLiteral("/a/shop.db"));
    auto frame = FrameOf(lite);
    lite.GetValues(*frame);
    QWidget* w = frame->Widget();
    EXPECT_EQ(Child<QLineEdit>(w, "eEncoding")->text(), QStringLiteral("UTF8"));
    EXPECT_NE(Child<QPushButton>(w, "btnDatabaseName"), nullptr);
    // A value other than the displayed UTF8 is typed, then taken. The database has to survive a
    // taking that follows an edit in an unrelated control.
    Child<QLineEdit>(w, "eEncoding")->setText(QStringLiteral("latin1"));
    lite.SetValues(*frame);
    EXPECT_EQ(lite.Database(), QStringLiteral("/a/shop.db"));

    TConnectionInterbase ib;
    // The server is set on the connection but must not appear in eHost, and text typed into eHost
    // must not replace it. Both directions are cut, so "kept" survives.
    ib.SetServer(QStringLiteral("kept"));
    auto ibFrame = FrameOf(ib);
    ib.GetValues(*ibFrame);
    EXPECT_EQ(Child<QLineEdit>(ibFrame->Widget(), "eHost")->text(), QString());
    Child<QLineEdit>(ibFrame->Widget(), "eHost")->setText(QStringLiteral("typed"));
    ib.SetValues(*ibFrame);
    EXPECT_EQ(ib.Server(), QStringLiteral("kept"));
}

// Follows one connection through both authentication modes. The order matters: text typed while
// the login controls are disabled is left alone in Windows mode and taken after the switch back.
TEST(ReportConnectionFrames, MSSQL_WindowsAuthenticationKeepsTheLoginAndDisablesItsControls) {
    TConnectionMSSQL c;
    c.SetServer(QStringLiteral("sql1"));
    c.SetDatabase(QStringLiteral("shop"));
    c.SetUserName(QStringLiteral("sa"));
    c.SetPassword(QStringLiteral("pw"));
    c.SetSavePassword(true);
    auto frame = FrameOf(c);
    c.GetValues(*frame);
    QWidget* w = frame->Widget();
    auto* auth = Child<QComboBox>(w, "eAuthentication");
    // Nothing above sets Authentication, so index 1, SQL Server Authentication, is what this
    // connection shows without being told.
    EXPECT_EQ(auth->currentIndex(), 1);
    EXPECT_EQ(auth->itemText(0), QStringLiteral("Windows Authentication"));
    EXPECT_EQ(auth->itemText(1), QStringLiteral("SQL Server Authentication"));
    EXPECT_EQ(Child<QLineEdit>(w, "eHost")->text(), QStringLiteral("sql1"));
    EXPECT_EQ(Child<QLineEdit>(w, "ePassword")->text(), QStringLiteral("pw"));
    EXPECT_TRUE(Child<QLineEdit>(w, "eUserName")->isEnabled());

    // Changing the index is enough to disable the login controls; no SetValues call is needed for
    // it.
    auth->setCurrentIndex(0);
    for (const char* name : {"eUserName", "ePassword", "cbSavePassword"})
        EXPECT_FALSE(Child<QWidget>(w, name)->isEnabled()) << name;
    // setText works on a disabled edit too, so the frame now holds "ignored" while the connection
    // holds "sa". Taking the settings must then switch the mode and leave the stored login alone.
    Child<QLineEdit>(w, "eUserName")->setText(QStringLiteral("ignored"));
    c.SetValues(*frame);
    EXPECT_EQ(c.Authentication(), TConnectionMSSQL::auWindows);
    EXPECT_EQ(c.UserName(), QStringLiteral("sa"));
    EXPECT_EQ(c.Password(), QStringLiteral("pw"));

    // The edit still contains "ignored" from the Windows step. With the server mode back, the next
    // taking reads the login controls again, so that text becomes the user name.
    auth->setCurrentIndex(1);
    EXPECT_TRUE(Child<QLineEdit>(w, "ePassword")->isEnabled());
    Child<QLineEdit>(w, "ePassword")->setText(QStringLiteral("changed"));
    c.SetValues(*frame);
    EXPECT_EQ(c.Authentication(), TConnectionMSSQL::auServer);
    EXPECT_EQ(c.UserName(), QStringLiteral("ignored"));
    EXPECT_EQ(c.Password(), QStringLiteral("changed"));
}

// Each bad value is tried while the other field is acceptable, so the exception can be put down to
// one field. The last taking then shows that the same frame works once both are corrected.
TEST(ReportConnectionFrames, APortThatIsNoNumberOrAPasswordTooLong_FailsTheTaking) {
    TConnectionMySQL c;
    auto frame = FrameOf(c);
    c.GetValues(*frame);
    QWidget* w = frame->Widget();
    // No port was set on the connection, so 3306 is the value a new one brings to the frame.
    EXPECT_EQ(Child<QLineEdit>(w, "ePort")->text(), QStringLiteral("3306"));
    // The third character is the letter o, so the text looks like a port but does not convert to a
    // number.
    Child<QLineEdit>(w, "ePort")->setText(QStringLiteral("33o6"));
    EXPECT_THROW(c.SetValues(*frame), EConvertError);
    // The port is made valid first; otherwise the next exception could still come from it and
    // would say nothing about the password.
    Child<QLineEdit>(w, "ePort")->setText(QStringLiteral("3310"));
    Child<QLineEdit>(w, "ePassword")->setText(QString(CodedPasswordMaxPlain + 1, QLatin1Char('x')));
    EXPECT_THROW(c.SetValues(*frame), EConvertError);
    // The limit itself is accepted and one character more is refused, which pins the boundary from
    // both sides.
    Child<QLineEdit>(w, "ePassword")->setText(QString(CodedPasswordMaxPlain, QLatin1Char('x')));
    c.SetValues(*frame);
    EXPECT_EQ(c.Password(), QString(CodedPasswordMaxPlain, QLatin1Char('x')));
    EXPECT_EQ(c.Port(), 3310);
}

// Needs a running MariaDB server and fails, not skips, without one. The frame is filled by hand
// and GetValues is not called, so the connect can use only what was typed.
TEST(ReportConnectionFrames, MariaDb_TheDatabaseListComesFromTheServer) {
    TMariaDbTestServer& server = SharedMariaDb();
    ASSERT_TRUE(server.Running()) << "MariaDB: " << server.Why().toStdString();
    // Installed before the drop-downs, so that messages are recorded for the checks below.
    TInstalledRecorder recorder;
    TConnectionMySQL c;
    auto frame = FrameOf(c);
    QWidget* w = frame->Widget();
    Child<QLineEdit>(w, "eHost")->setText(server.Host);
    Child<QLineEdit>(w, "ePort")->setText(QString::number(server.Port));
    Child<QLineEdit>(w, "eUserName")->setText(server.User);
    Child<QLineEdit>(w, "ePassword")->setText(server.Password);
    Child<QCheckBox>(w, "cbSavePassword")->setChecked(true);
    auto* list = Child<TDropDownList>(w, "eDatabase");
    // The connect goes to the database typed so far (none would do as well).
    list->setEditText(server.Database);
    // Called directly, so the list is read without opening a popup. The call returns with the list
    // filled, as the loop below reads it straight away.
    list->OnDropDown();
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    EXPECT_TRUE(items.contains(server.Database))
        << items.join(',').toStdString() << recorder.service->shown.join('\n').toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("information_schema")));
    // Filling the list must not replace the database name that was typed before it opened.
    EXPECT_EQ(list->currentText(), server.Database);
    // Reading the list must leave the connection the frame was made from closed.
    EXPECT_FALSE(c.Active());
    // A refused connect is shown and leaves the list empty.
    Child<QLineEdit>(w, "ePassword")->setText(QStringLiteral("wrong"));
    // The list still holds the names from the first call, so a count of zero shows that they were
    // removed. Exactly one message over both calls means that the successful one showed nothing.
    list->OnDropDown();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(recorder.service->shown.size(), 1);
}
