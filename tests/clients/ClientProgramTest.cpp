// The client program against the real server program on loopback, in windows on the offscreen
// platform: log-on, the trigger frames, a run with variables, the project log; and its parts
// on their own: the settings file, the request thread, the "Set variables" dialog, the views.

#include "ClientTestServer.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include "clients/ClientSettings.h"
#include "clients/ClientThread.h"
#include "clients/FClientForm.h"
#include "clients/FClientTriggerFrame.h"
#include "clients/FConnectionForm.h"
#include "clients/FProjectLogForm.h"
#include "clients/FSetVariablesForm.h"
#include "clients/protocol/XMLUtils.h"
#include "core/qzExceptions.h"
#include "core/qzIniUtils.h"
#include "ui/FHistoryFrame.h"
#include "ui/FTriggerFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const QString Password = QStringLiteral("client-secret");

TClientSettingsFolders Folders(const QString& name) {
    const QString root = NewTestFolder(name);
    QDir().mkpath(root + "/program");
    QDir().mkpath(root + "/user");
    return {root + "/program", root + "/user"};
}

void WriteIni(const QString& folder, const QString& text) {
    QFile file(folder + "/OrvaneFlowClient.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QString IniValue(const QString& folder, const QString& section, const QString& key) {
    return TqzIniFile(folder + "/OrvaneFlowClient.ini").ReadString(section, key, "<none>");
}

// Calls fn on the next modal dialog of type T once it shows (inside its exec).
template <typename T> void WhenModal(std::function<void(T*)> fn) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fn]() {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(dialog);
        }
    });
    timer->start(10);
}

// Fills and leaves the log-on dialog each time it shows, with the next of the answers: each
// answer is server, port and password for "&Connect", or an empty server for "&Exit".
// focused, when given, gets the name of the field each box opened with.
void AnswerLogOns(QList<QStringList> answers, QStringList* focused = nullptr) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answers, focused]() mutable {
        auto* form = qobject_cast<TConnectionForm*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible())
            return;
        if (focused)
            *focused << (form->focusWidget() ? form->focusWidget()->objectName() : QString());
        const QStringList answer = answers.takeFirst();
        if (answers.isEmpty()) {
            timer->stop();
            timer->deleteLater();
        }
        if (answer[0].isEmpty()) {
            form->btnExit->click();
            return;
        }
        form->eServer->setCurrentText(answer[0]);
        form->ePort->setText(answer[1]);
        form->ePassword->setText(answer[2]);
        form->btnConnect->click();
    });
    timer->start(10);
}

} // namespace

// --- The settings file ---

TEST(ClientSettings, NoFile_GivesTheDefaultPortAndNothingElse) {
    const TClientSettingsFolders folders = Folders("settings-none");
    const TConnectionSettings settings = LoadConnectionSettings(folders);
    EXPECT_EQ(settings.Port, "4700");
    EXPECT_EQ(settings.Server, "");
    EXPECT_TRUE(settings.RecentServers.isEmpty());
}

TEST(ClientSettings, ProgramFolderWins_AndAMissingPortStaysEmpty) {
    const TClientSettingsFolders folders = Folders("settings-both");
    WriteIni(folders.UserFolder, "[Settings]\r\nServer=user-host\r\nPort=1\r\n");
    WriteIni(folders.ProgramFolder,
             "[Settings]\r\nServer=program-host\r\n[Servers]\r\nServer1=a\r\nServer3=c\r\n");
    const TConnectionSettings settings = LoadConnectionSettings(folders);
    EXPECT_EQ(settings.Server, "program-host");
    EXPECT_EQ(settings.Port, "");
    EXPECT_EQ(settings.RecentServers, QStringList({"a", "c"}));
    QFile::remove(folders.ProgramFolder + "/OrvaneFlowClient.ini");
    EXPECT_EQ(LoadConnectionSettings(folders).Server, "user-host");
}

TEST(ClientSettings, Save_AddsANewHostOnceAndNotPastTen) {
    const TClientSettingsFolders folders = Folders("settings-save");
    ASSERT_TRUE(SaveConnectionSettings(folders, "alpha", "4701"));
    ASSERT_TRUE(SaveConnectionSettings(folders, "beta", "4702"));
    ASSERT_TRUE(SaveConnectionSettings(folders, "alpha", "4703"));
    TConnectionSettings settings = LoadConnectionSettings(folders);
    EXPECT_EQ(settings.RecentServers, QStringList({"alpha", "beta"}));
    EXPECT_EQ(settings.Server, "alpha");
    EXPECT_EQ(settings.Port, "4703");
    // The comparison is exact: another case is another host.
    ASSERT_TRUE(SaveConnectionSettings(folders, "ALPHA", "1"));
    for (int n = 4; n <= 11; ++n)
        ASSERT_TRUE(SaveConnectionSettings(folders, QStringLiteral("host%1").arg(n), "1"));
    settings = LoadConnectionSettings(folders);
    EXPECT_EQ(settings.RecentServers.size(), 10);
    EXPECT_EQ(settings.RecentServers.last(), "host10");
    EXPECT_FALSE(settings.RecentServers.contains("host11"));
    EXPECT_EQ(settings.Server, "host11");
    // No password is kept anywhere.
    QFile file(folders.ProgramFolder + "/OrvaneFlowClient.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("assword"));
}

TEST(ClientSettings, Save_FallsBackToTheUserFolderOnlyWhenItExists) {
    TClientSettingsFolders folders = Folders("settings-fallback");
    // A program folder that cannot hold a file, whoever runs the test.
    QFile blocker(folders.ProgramFolder + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    folders.ProgramFolder += "/file";
    EXPECT_TRUE(SaveConnectionSettings(folders, "gamma", "4700"));
    EXPECT_EQ(IniValue(folders.UserFolder, "Settings", "Server"), "gamma");
    EXPECT_EQ(LoadConnectionSettings(folders).Server, "gamma");
    folders.UserFolder += "/missing";
    EXPECT_FALSE(SaveConnectionSettings(folders, "delta", "4700"));
    EXPECT_FALSE(QDir(folders.UserFolder).exists());
}

// --- The shared views ---

TEST(HistoryView, LogLines_BecomeRowsByTheirTag) {
    struct Case {
        QString line;
        int status;
        QString text;
    };
    const QString longText(300, QLatin1Char('x'));
    const Case cases[] = {
        {"[OK] Copy: done", 0, " Copy: done"},
        {"[ok]lower", 0, "lower"},
        {"[Error] failed", 1, " failed"},
        {"[Info] note", 2, " note"},
        {"[INFO]", 2, ""},
        {"[Warning] odd", 1, " odd"},
        {"no tag at all", 1, "no tag at all"},
        {"[OK]" + longText, 0, longText.left(255)},
        {"tail] after", 1, " after"},
    };
    for (const Case& c : cases) {
        const TMessageRow row = LogLineToMessageRow(c.line);
        EXPECT_EQ(row.Kind, 1) << c.line.toStdString();
        EXPECT_EQ(row.Status, c.status) << c.line.toStdString();
        EXPECT_EQ(row.Text, c.text) << c.line.toStdString();
    }
    EXPECT_EQ(LogToMessageRows("[OK] a\r\n[Error] b\n[Info] c\r\n").size(), 3);
}

TEST(HistoryView, StatisticsTexts) {
    EXPECT_EQ(SuccessRatioText(3, 2), "67%");
    EXPECT_EQ(SuccessRatioText(4, 1), "25%");
    EXPECT_EQ(SuccessRatioText(0, 0), "-");
    const TDateTime start = EncodeDate(2024, 5, 1) + EncodeTime(10, 0, 0, 0);
    EXPECT_EQ(DurationText(start, start + EncodeTime(0, 1, 5, 0)), "00:01:05");
    // A day or more shows its days before the time.
    EXPECT_EQ(DurationText(start, start + 1 + EncodeTime(1, 0, 0, 0)), "1 day 01:00:00");
}

TEST(HistoryView, FrameShowsDashesWithoutRunsAndColoursTheStatus) {
    TTriggerFrame frame;
    frame.ShowStatistics({});
    for (QLabel* label : {frame.lblRation, frame.lblStatus, frame.lblDuration, frame.lblStartedAt,
                          frame.lblFinishedAt, frame.lblTriggeredBy})
        EXPECT_EQ(label->text(), "-");
    EXPECT_EQ(frame.lblTotalRuns->text(), "0");
    TTriggerStatistics s;
    s.Executed = 3;
    s.Successful = 2;
    s.TriggeredBy = "someone";
    s.StartTime = EncodeDate(2009, 11, 5) + EncodeTime(17, 3, 9, 0);
    s.EndTime = s.StartTime + EncodeTime(0, 0, 30, 0);
    s.Status = 3;
    frame.ShowStatistics(s);
    EXPECT_EQ(frame.lblFailed->text(), "1");
    EXPECT_EQ(frame.lblRation->text(), "67%");
    EXPECT_EQ(frame.lblStartedAt->text(), ShortDateLongTimeText(s.StartTime));
    EXPECT_EQ(frame.lblDuration->text(), "00:00:30");
    EXPECT_EQ(frame.lblStatus->text(), "Failed");
    EXPECT_TRUE(frame.lblStatus->styleSheet().contains("red"));
}

TEST(HistoryView, DateClickWithoutSelection_HasNoId) {
    THistoryFrame frame;
    frame.AddDate("first", 11);
    frame.AddDate("second", 12);
    EXPECT_FALSE(frame.SelectedId().has_value());
    frame.eDates()->setCurrentRow(1);
    EXPECT_EQ(frame.SelectedId(), std::optional<qint64>(12));
    TMessageRow header;
    header.Kind = 0;
    header.Text = "Executed at ";
    header.Time = EncodeDate(2024, 5, 1) + EncodeTime(14, 3, 27, 0);
    EXPECT_EQ(THistoryFrame::RowText(header), "Executed at " + ShortDateLongTimeText(header.Time));
}

// --- "Set variables" ---

TEST(SetVariables, EditsMoveWithUpAndDownAndOkKeepsTheOpenEdit) {
    TSetVariablesForm form({{"First", "1"}, {"Second", ""}, {"Third", "3"}});
    form.show();
    QTreeWidget* tree = form.Tree();
    // Only the value column edits.
    EXPECT_FALSE(
        tree->itemDelegate()->createEditor(tree->viewport(), {}, tree->model()->index(0, 0)));
    QTest::keyClick(tree, Qt::Key_A); // typing starts editing the first row
    auto* editor = form.ValueEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), "1");
    QTest::keyClicks(editor, "one");
    QTest::keyClick(editor, Qt::Key_Up); // consumed at the first row
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(form.Variables()[0].Value, "one");
    editor = form.ValueEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "two");
    QTest::keyClick(editor, Qt::Key_Down);
    editor = form.ValueEditor();
    QTest::keyClicks(editor, "three");
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const QList<TVariableRecord>& values = form.Variables();
    EXPECT_EQ(values[0].Value, "one");
    EXPECT_EQ(values[1].Value, "two");
    EXPECT_EQ(values[2].Value, "three");
    EXPECT_EQ(values[2].Name, "Third");
}

// --- Requests ---

TEST(ClientRequests, DocumentsCarryTheirArguments) {
    QByteArray text;
    SaveDocumentToStream(NewLogRequest(17), text);
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n<Request Id=\"17\"/>");
    SaveDocumentToStream(NewRunRequest("T", {}), text);
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n<Request Name=\"T\"/>");
    SaveDocumentToStream(NewRunRequest("T", {{"Path", "C:\\Temp"}, {"Empty", ""}}), text);
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n<Request Name=\"T\"><Variables><Path>C:\\Temp</Path>"
                    "<Empty></Empty></Variables></Request>");
    for (const char* bad : {"", "1st", "two words", "a<b", "-x"})
        EXPECT_THROW(NewRunRequest("T", {{bad, "v"}}), Exception) << bad;
    for (const char* good : {"Path", "_x", "a.b-c1", "Größe"})
        EXPECT_NO_THROW(NewRunRequest("T", {{good, "v"}})) << good;
}

class ClientAgainstServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new TClientTestServer(Password); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(s_server->Port(), 0) << s_server->Output().toStdString();
        ServerHost = "127.0.0.1";
        ServerPort = s_server->Port();
        ServerPassword = Password;
    }
    static TClientTestServer* s_server;
};

TClientTestServer* ClientAgainstServer::s_server = nullptr;

// Receives WM_LOGON.
class TLogonCounter : public QObject {
public:
    int count = 0;
    bool event(QEvent* e) override {
        if (e->type() == WM_LOGON) {
            ++count;
            return true;
        }
        return QObject::event(e);
    }
};

TEST_F(ClientAgainstServer, Thread_HandsTheReplyToItsOwner) {
    QString version;
    auto* thread = new TClientThread;
    thread->OnReply = [&](const QDomDocument& reply) {
        version = GetAttributeText(FindChildNode(reply, "Response", true), "RequiredVersion");
    };
    thread->GetVersion();
    ASSERT_TRUE(WaitUntil([&]() { return !version.isEmpty(); }, 10000));
    EXPECT_EQ(version, "2.0.0.0");
}

TEST_F(ClientAgainstServer, Thread_ErrorReplyShowsTheServerTextThenInvalidPassword) {
    TInstalledRecorder recorder;
    TLogonCounter window;
    bool failed = false;
    auto* thread = new TClientThread;
    thread->Window = &window;
    thread->OnReply = [](const QDomDocument& reply) { CheckReplyError(reply); };
    thread->OnFailed = [&]() { failed = true; };
    thread->GetTrigger("LocalOnly");
    ASSERT_TRUE(WaitUntil([&]() { return failed && window.count == 1; }, 10000));
    ASSERT_EQ(recorder.service->shown.size(), 2);
    EXPECT_TRUE(recorder.service->shown[0].contains("LocalOnly"));
    EXPECT_TRUE(recorder.service->shown[1].endsWith(": Invalid password."));
}

TEST_F(ClientAgainstServer, Thread_WrongPasswordBringsTheLogOnBackOnlyWithAWindow) {
    TInstalledRecorder recorder;
    ServerPassword = "wrong";
    TLogonCounter window;
    int failures = 0;
    for (bool withWindow : {true, false}) {
        auto* thread = new TClientThread;
        if (withWindow)
            thread->Window = &window;
        thread->OnReply = [](const QDomDocument&) { FAIL() << "no reply expected"; };
        thread->OnFailed = [&]() { ++failures; };
        thread->GetVersion();
        ASSERT_TRUE(WaitUntil([&]() { return failures == (withWindow ? 1 : 2); }, 10000));
    }
    QTest::qWait(50); // a posted WM_LOGON would have arrived
    EXPECT_EQ(window.count, 1);
    EXPECT_EQ(recorder.service->shown,
              QStringList({"Error: Invalid password.", "Error: Invalid password."}));
}

TEST_F(ClientAgainstServer, Thread_NoServerShowsTheConnectionErrorAndNoReply) {
    TInstalledRecorder recorder;
    ServerPort = 1; // nothing listens on a privileged port here
    bool failed = false;
    auto* thread = new TClientThread;
    thread->OnReply = [](const QDomDocument&) { FAIL() << "no reply expected"; };
    thread->OnFailed = [&]() { failed = true; };
    thread->GetList();
    ASSERT_TRUE(WaitUntil([&]() { return failed; }, 10000));
    EXPECT_EQ(recorder.service->shown,
              QStringList({"Error: Error at connection: Connection refused."}));
}

TEST_F(ClientAgainstServer, Program_LogsOnShowsTheTriggersRunsOneAndReadsItsLog) {
    TInstalledRecorder recorder;
    const TClientSettingsFolders folders = Folders("program");
    // First a port that is no number (the dialog comes back), then the wrong password (the
    // request thread brings the log-on back), then the right one.
    const QString port = QString::number(s_server->Port());
    QStringList focused;
    AnswerLogOns({{"127.0.0.1", "47x", Password},
                  {"127.0.0.1", port, "wrong"},
                  {"127.0.0.1", port, Password}},
                 &focused);
    TClientForm form(folders);
    bool terminated = false;
    form.Terminate = [&]() { terminated = true; };
    form.show();
    ASSERT_TRUE(WaitUntil([&]() { return form.TriggerFrames().size() == 3; }, 15000))
        << recorder.service->shown.join("\n").toStdString();
    EXPECT_TRUE(form.BusyPanel()->isHidden());
    EXPECT_FALSE(terminated);
    ASSERT_EQ(recorder.service->shown.size(), 2);
    EXPECT_EQ(recorder.service->shown[0],
              "Error: Error at connection: '47x' is not a valid integer value.");
    EXPECT_EQ(recorder.service->shown[1], "Error: Invalid password.");
    // After the refused password the box opens on the password.
    ASSERT_EQ(focused.size(), 3);
    EXPECT_EQ(focused[2], "ePassword");
    EXPECT_EQ(IniValue(folders.ProgramFolder, "Servers", "Server1"), "127.0.0.1");

    const QList<TClientTriggerFrame*> frames = form.TriggerFrames();
    EXPECT_EQ(frames[0]->TriggerName(), "Nightly");
    EXPECT_EQ(frames[0]->lblDescription->text(), "Nightly build");
    EXPECT_TRUE(frames[0]->lblDescription->toolTip().contains("builds everything"));
    EXPECT_EQ(frames[1]->lblDescription->text(), "Plain"); // no description: the name
    EXPECT_EQ(frames[2]->TriggerName(), "Unused");
    EXPECT_EQ(frames[2]->lblRation->text(), "-");
    EXPECT_EQ(frames[2]->lblStatus->text(), "-");

    // A run asks for the project's variables in "Set variables".
    TClientTriggerFrame* nightly = frames[0];
    const int runsBefore = nightly->lblTotalRuns->text().toInt();
    QStringList asked;
    WhenModal<TSetVariablesForm>([&](TSetVariablesForm* dialog) {
        for (const TVariableRecord& v : dialog->Variables())
            asked << v.Name + "=" + v.Value;
        dialog->EditRow(0);
        auto* editor = dialog->ValueEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText("gui client");
        dialog->btnOK->click();
    });
    nightly->btnRun->click();
    EXPECT_TRUE(nightly->IsBusy());
    ASSERT_TRUE(WaitUntil(
        [&]() {
            return !nightly->IsBusy() && nightly->lblTotalRuns->text().toInt() == runsBefore + 1;
        },
        20000))
        << recorder.service->shown.join("\n").toStdString();
    // The server sends the variable's value as the project holds it before a run.
    EXPECT_EQ(asked, QStringList({"Who="}));
    EXPECT_EQ(nightly->lblTriggeredBy->text(), "OrvaneFlow server (Client)");
    EXPECT_EQ(nightly->lblStatus->text(), "Success");
    EXPECT_EQ(nightly->lblSuccessfule->text(), QString::number(runsBefore + 1));

    // A project without variables starts at once, with no dialog.
    TClientTriggerFrame* plain = frames[1];
    plain->btnRun->click();
    ASSERT_TRUE(WaitUntil([&]() { return plain->lblTotalRuns->text() == "1"; }, 20000));
    EXPECT_FALSE(plain->IsBusy());

    // The project log lists the runs; a click on one shows its log.
    nightly->btnLog->click();
    auto* log = nightly->findChild<TProjectLogForm*>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->windowTitle(), "Project log - Nightly build");
    THistoryFrame* history = log->HistoryFrame();
    ASSERT_TRUE(WaitUntil([&]() { return history->isVisible(); }, 10000));
    EXPECT_TRUE(log->BusyPanel()->isHidden());
    ASSERT_EQ(history->eDates()->count(), runsBefore + 1);
    QListWidgetItem* last = history->eDates()->item(history->eDates()->count() - 1);
    EXPECT_TRUE(last->text().endsWith(" triggered by OrvaneFlow server (Client)"));
    history->eDates()->setCurrentItem(last);
    const QRect at = history->eDates()->visualItemRect(last);
    QTest::mouseClick(history->eDates()->viewport(), Qt::LeftButton, {}, at.center());
    ASSERT_TRUE(
        WaitUntil([&]() { return history->TreeMessages()->topLevelItemCount() > 0; }, 10000));
    QStringList texts;
    for (int i = 0; i < history->TreeMessages()->topLevelItemCount(); ++i)
        texts << history->TreeMessages()->topLevelItem(i)->text(0);
    EXPECT_TRUE(texts.join("\n").contains("gui client/REMOTE")) << texts.join("\n").toStdString();
    EXPECT_EQ(recorder.service->shown.size(), 2)
        << recorder.service->shown.join("\n").toStdString();

    // Leaving the log-on dialog ends the program.
    AnswerLogOns({{""}});
    QCoreApplication::postEvent(&form, new QEvent(WM_LOGON));
    ASSERT_TRUE(WaitUntil([&]() { return terminated; }, 10000));
    // The old frames stay until a new log-on has succeeded.
    EXPECT_EQ(form.TriggerFrames().size(), 3);
}
