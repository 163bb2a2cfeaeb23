// The settings frames of the connection kinds, offscreen: what each shows, what it takes back
// (passwords through the coder), the SQL Server enabling rule and a port that is no number.

#include "connections/forms/ConnectionFrames.h"
#include "connections/ConnectionADO.h"
#include "connections/ConnectionMDBXLS.h"
#include "connections/ConnectionMSSQL.h"
#include "connections/ConnectionMySQL.h"
#include "connections/ConnectionOracle2.h"
#include "connections/ConnectionPSQL.h"
#include "connections/ConnectionPostgre.h"
#include "connections/ConnectionSQLite.h"
#include "startup/EngineStartup.h"

#include "support/RecordingInteraction.h"
#include "support/TestServers.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

template <class T> T* Child(QWidget* frame, const char* name) {
    T* child = frame->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

std::unique_ptr<IConnectionFrame> FrameOf(TConnection& c) {
    StartEngine(TEngineHost::Windows);
    return std::unique_ptr<IConnectionFrame>(c.CreateEditFrame());
}

} // namespace

TEST(ConnectionFrames, EveryRegisteredKindHasAFrame) {
    StartEngine(TEngineHost::Windows);
    for (const char* kind :
         {"TConnectionMDBXLS", "TConnectionADO", "TConnectionMySQL", "TConnectionSQLite",
          "TConnectionIB", "TConnectionABS", "TConnectionMSSQL", "TConnectionOracle",
          "TConnectionPostgre", "TConnectionPSQL"}) {
        std::unique_ptr<TConnection> c(CreateConnection(QLatin1String(kind)));
        std::unique_ptr<IConnectionFrame> frame(c->CreateEditFrame());
        ASSERT_NE(frame, nullptr) << kind;
        frame->ShowSettings(*c);
        frame->TakeSettings(*c); // what is shown goes back unchanged
    }
}

TEST(ConnectionFrames, MySQL_ShowsAndTakesEverySettingThePasswordPlain) {
    TConnectionMySQL c;
    c.SetHost(QStringLiteral("db1"));
    c.SetPort(3307);
    c.SetUserName(QStringLiteral("u"));
    c.SetPassword(QStringLiteral("pw"));
    c.SetSavePassword(true);
    c.SetDatabaseName(QStringLiteral("shop"));
    auto frame = FrameOf(c);
    c.GetValues(*frame);
    QWidget* w = frame->Widget();
    EXPECT_EQ(Child<QLineEdit>(w, "eHost")->text(), QStringLiteral("db1"));
    EXPECT_EQ(Child<QLineEdit>(w, "ePort")->text(), QStringLiteral("3307"));
    EXPECT_EQ(Child<QLineEdit>(w, "ePassword")->text(), QStringLiteral("pw"));
    EXPECT_EQ(Child<QLineEdit>(w, "ePassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Child<QCheckBox>(w, "cbSavePassword")->isChecked());

    Child<QLineEdit>(w, "eHost")->setText(QStringLiteral("db2"));
    Child<QLineEdit>(w, "ePassword")->setText(QStringLiteral("new"));
    Child<QLineEdit>(w, "eDatabaseName")->setText(QStringLiteral("stock"));
    TConnectionMySQL back;
    back.SetValues(*frame);
    EXPECT_EQ(back.Host(), QStringLiteral("db2"));
    EXPECT_EQ(back.Port(), 3307);
    EXPECT_EQ(back.Password(), QStringLiteral("new"));
    EXPECT_EQ(back.DatabaseName(), QStringLiteral("stock"));

    // A port that is no number stops the copy there: the settings after it stay.
    Child<QLineEdit>(w, "eHost")->setText(QStringLiteral("db3"));
    Child<QLineEdit>(w, "ePort")->setText(QStringLiteral("33o6"));
    Child<QLineEdit>(w, "eDatabaseName")->setText(QStringLiteral("other"));
    EXPECT_THROW(back.SetValues(*frame), Exception);
    EXPECT_EQ(back.Host(), QStringLiteral("db3"));
    EXPECT_EQ(back.Port(), 3307);
    EXPECT_EQ(back.DatabaseName(), QStringLiteral("stock"));
}

TEST(ConnectionFrames, MSSQL_UserAndPasswordOnlyWithServerAuthentication) {
    TConnectionMSSQL c;
    c.SetServer(QStringLiteral("sql1"));
    c.SetAuthentication(TConnectionMSSQL::auWindows);
    c.SetUserName(QStringLiteral("kept"));
    auto frame = FrameOf(c);
    c.GetValues(*frame);
    QWidget* w = frame->Widget();
    auto* auth = Child<QComboBox>(w, "eAuthentication");
    EXPECT_EQ(auth->currentText(), QStringLiteral("Windows Authentication"));
    EXPECT_FALSE(Child<QLineEdit>(w, "eUserName")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(w, "ePassword")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(w, "cbSavePassword")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(w, "eUserName")->text().isEmpty()); // not filled for Windows

    Child<QLineEdit>(w, "eUserName")->setText(QStringLiteral("ignored"));
    c.SetValues(*frame);
    EXPECT_EQ(c.Authentication(), TConnectionMSSQL::auWindows);
    EXPECT_EQ(c.UserName(), QStringLiteral("kept"));

    auth->setCurrentIndex(1);
    EXPECT_TRUE(Child<QLineEdit>(w, "eUserName")->isEnabled());
    Child<QLineEdit>(w, "eUserName")->setText(QStringLiteral("sa"));
    Child<QLineEdit>(w, "ePassword")->setText(QStringLiteral("pw"));
    c.SetValues(*frame);
    EXPECT_EQ(c.Authentication(), TConnectionMSSQL::auServer);
    EXPECT_EQ(c.UserName(), QStringLiteral("sa"));
    EXPECT_EQ(c.Password(), QStringLiteral("pw"));
}

TEST(ConnectionFrames, DatabaseList_ShowsTheErrorOfAFailedOpenAndStaysEmpty) {
    TInstalledRecorder recorder;
    TConnectionPostgre c;
    c.SetServer(QStringLiteral("127.0.0.1"));
    c.SetPort(FreeLoopbackPort());
    c.SetSavePassword(true);
    auto frame = FrameOf(c);
    c.GetValues(*frame);
    auto* list = Child<TDropDownList>(frame->Widget(), "eDatabase");
    list->OnDropDown();
    EXPECT_EQ(list->count(), 0);
    ASSERT_EQ(recorder.service->shown.size(), 1);
    EXPECT_TRUE(recorder.service->shown[0].startsWith(QStringLiteral("Error: ")));
    EXPECT_FALSE(c.Active());

    // A login that is cancelled shows nothing.
    recorder.service->shown.clear();
    Child<QCheckBox>(frame->Widget(), "cbSavePassword")->setChecked(false);
    list->OnDropDown();
    EXPECT_TRUE(recorder.service->shown.isEmpty());
}

TEST(ConnectionFrames, FileKinds_ShowAndTakeTheirFiles) {
    TConnectionMDBXLS x;
    x.SetFileName(QStringLiteral("/d/a.xlsx"));
    x.SetReadOnlyFile(true);
    auto frame = FrameOf(x);
    x.GetValues(*frame);
    EXPECT_EQ(Child<QLineEdit>(frame->Widget(), "eFileName")->text(), QStringLiteral("/d/a.xlsx"));
    EXPECT_TRUE(Child<QCheckBox>(frame->Widget(), "eReadOnly")->isChecked());
    Child<QLineEdit>(frame->Widget(), "eFileName")->setText(QStringLiteral("/d/b.mdb"));
    x.SetValues(*frame);
    EXPECT_TRUE(x.PlainConnectionString().contains(QStringLiteral("Data Source=/d/b.mdb")));

    TConnectionSQLite s;
    auto sf = FrameOf(s);
    EXPECT_EQ(Child<QLineEdit>(sf->Widget(), "eEncoding")->text(), QStringLiteral("UTF8"));

    TConnectionADO a;
    a.SetCoded(true);
    a.SetPlainConnectionString(QStringLiteral("Provider=MSDASQL;Password=x"));
    auto af = FrameOf(a);
    a.GetValues(*af);
    // The edit holds the plain string even while it is stored coded.
    EXPECT_EQ(Child<QLineEdit>(af->Widget(), "eConnectionString")->text(),
              QStringLiteral("Provider=MSDASQL;Password=x"));

    TConnectionOracle o;
    o.SetPassword(QStringLiteral("tiger"));
    auto of = FrameOf(o);
    o.GetValues(*of);
    EXPECT_EQ(Child<QLineEdit>(of->Widget(), "ePassword")->text(), QStringLiteral("tiger"));
}

TEST(ConnectionFrames, PSQL_DatabaseFromTheOdbcListOrAConnectionString) {
    const QString folder = NewTestFolder(QStringLiteral("psqlframe"));
    QFile ini(folder + QStringLiteral("/odbc.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ODBC Data Sources]\nDEMODATA=Pervasive\n[DEMODATA]\nDriver=x\n[Sales]\n");
    ini.close();
    // The variables point at the test's files for this test only.
    struct TRestore {
        const char* name;
        bool set;
        QByteArray value;
        ~TRestore() { set ? qputenv(name, value) : qunsetenv(name); }
    } user{"ODBCINI", qEnvironmentVariableIsSet("ODBCINI"), qgetenv("ODBCINI")},
        system{"ODBCSYSINI", qEnvironmentVariableIsSet("ODBCSYSINI"), qgetenv("ODBCSYSINI")};
    qputenv("ODBCINI", (folder + QStringLiteral("/odbc.ini")).toLocal8Bit());
    qputenv("ODBCSYSINI", (folder + QStringLiteral("/none")).toLocal8Bit());

    TConnectionPSQL c;
    c.SetDatabaseName(QStringLiteral("DEMODATA"));
    c.SetDDFPath(QStringLiteral("/data/ddf/"));
    auto frame = FrameOf(c);
    c.GetValues(*frame);
    QWidget* w = frame->Widget();
    auto* list = Child<QComboBox>(w, "eDatabase");
    EXPECT_TRUE(Child<QRadioButton>(w, "cbDatabase")->isChecked());
    EXPECT_EQ(list->currentText(), QStringLiteral("DEMODATA"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(1), QStringLiteral("Sales"));
    EXPECT_EQ(Child<QLineEdit>(w, "eDDFPath")->text(), QStringLiteral("/data/ddf/"));
    EXPECT_EQ(Child<QLabel>(w, "lblNote")->text(),
              QStringLiteral("This information is only needed if you intend to import data."));

    Child<QRadioButton>(w, "cbConnectionString")->setChecked(true);
    Child<QLineEdit>(w, "eConnectionString")->setText(QStringLiteral("DSN=Sales;UID=me"));
    Child<QLineEdit>(w, "eDDFPath")->setText(QString());
    TConnectionPSQL back;
    back.SetValues(*frame);
    EXPECT_TRUE(back.UseConnectionString());
    EXPECT_EQ(back.DatabaseName(), QStringLiteral("DSN=Sales;UID=me"));
    EXPECT_TRUE(back.DDFPath().isEmpty());
    // Shown again, the connection string's button is the chosen one.
    auto again = FrameOf(back);
    back.GetValues(*again);
    EXPECT_TRUE(Child<QRadioButton>(again->Widget(), "cbConnectionString")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(again->Widget(), "cbDatabase")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(again->Widget(), "eConnectionString")->text(),
              QStringLiteral("DSN=Sales;UID=me"));
}
