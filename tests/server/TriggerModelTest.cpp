// The trigger list file, the kind registry, trigger lookup and the last execution.

#include "ServerTestSupport.h"
#include "core/qzIniUtils.h"
#include "core/qzPaths.h"
#include "core/qzSQLite.h"
#include "flow/FlowHistory.h"
#include "flow/FlowProject.h"
#include "server/FlowServerClasses.h"
#include "server/TriggerKinds.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Reads the file without text mode, so the carriage returns stay in the result and the callers can
// compare line ends as well. A file that does not open is recorded as a failure, but the test goes
// on with an empty string.
QString ReadText(const QString& fileName) {
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// WriteOnly cuts an existing file to nothing first, so the text becomes its whole content. The
// ASSERT leaves only this helper, not the test that called it. The file is closed on return, so
// the code under test finds the bytes on disk.
void WriteText(const QString& fileName, const QString& text) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

} // namespace

// The list is compared as a whole, so a new kind must be added here at its sorted place. The order
// ignores case: "Tapi" stands before "TCP/IP" because a comes before c, while a plain byte
// comparison would put the capital C first.
TEST(TriggerRegistry, ElevenKindsSortedByKindName) {
    const QList<TRegisteredFlowTrigger>& kinds = RegisteredTriggers();
    QStringList names;
    for (const TRegisteredFlowTrigger& kind : kinds)
        names << kind.KindName;
    EXPECT_EQ(names, (QStringList{"Copy to clipboard trigger", "File trigger", "Hot key trigger",
                                  "Idle trigger", "Insert drive trigger", "Manual trigger",
                                  "Shutdown trigger", "Startup trigger", "Tapi trigger",
                                  "TCP/IP trigger", "Time trigger"}));
    // The kind is looked up without regard to case. It is made with a null owner, so the
    // unique_ptr is what frees it.
    std::unique_ptr<TFlowTrigger> made(
        CreateTriggerOfKind(QStringLiteral("tcp/ip TRIGGER"), nullptr));
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->metaObject()->className(), "TTcpIpTrigger");
    EXPECT_EQ(made->GetImageIndex(), 6);
    // A name that is not registered gives null, which callers have to check for.
    EXPECT_EQ(CreateTriggerOfKind(QStringLiteral("No trigger"), nullptr), nullptr);
}

// Saves a list and a trigger on which nothing but the file name was set, then checks both sides of
// leaving defaults out: which lines the file still has, and that a reader fills in the values that
// have no line.
TEST(TriggerFile, DefaultsAreNotWrittenAndReadBack) {
    const QString folder = NewTestFolder(QStringLiteral("defaults"));
    TFlowServerFile list;
    list.SetFileName(folder + QStringLiteral("/OVServer.triggers"));
    auto* trigger = new TManualTrigger(&list);
    list.AddTrigger(trigger);
    list.SaveToFile();
    const QString text = ReadText(list.FileName());
    // Five properties are written even at their default: three of the list and two of the trigger.
    // Port, timer interval, password, display name and automatic activation have no line here.
    // Each level is indented by two more spaces and every line ends with CR LF; the comparison is
    // exact, so a change in any of this shows up.
    EXPECT_EQ(text, QStringLiteral("object TFlowServerFile\r\n"
                                   "  EnableRemoteConnections = False\r\n"
                                   "  TimerEnabled = False\r\n"
                                   "  HotKeyVar = 0\r\n"
                                   "  object TManualTrigger\r\n"
                                   "    Enabled = False\r\n"
                                   "    EnableRemoteExecution = False\r\n"
                                   "  end\r\n"
                                   "end\r\n"));
    // A second list does the reading, so nothing can be left over from the first one. Port 4700
    // and interval 10000 have no line in the file and come from the defaults of the new object.
    // Changing such a default would therefore change the meaning of files already saved.
    TFlowServerFile back;
    back.SetFileName(list.FileName());
    back.LoadFromFile();
    EXPECT_EQ(back.Port(), 4700);
    EXPECT_EQ(back.TimerInterval(), 10000);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_TRUE(back.GetTrigger(0)->AutoActivate());
    // A trigger that was loaded must point to the list that read it, just like one added by hand.
    EXPECT_EQ(back.GetTrigger(0)->ServerFile(), &back);
}

// The values differ from the defaults, for example port 4711 against 4700 and interval 5000
// against 10000, because a value equal to its default would not be written and so would not be
// tested.
TEST(TriggerFile, WriteReadWriteGivesTheSameFile) {
    const QString folder = NewTestFolder(QStringLiteral("roundtrip"));
    TFlowServerFile list;
    list.SetFileName(folder + QStringLiteral("/OVServer.triggers"));
    list.SetEnableRemoteConnections(true);
    list.SetPort(4711);
    // The quote has to survive the quoting of the file format and the ö its encoding. A quote
    // inside a string is doubled in the file, which is why the check below looks for two quotes.
    list.SetPassword(QStringLiteral("pa'ss wörd"));
    list.SetTimerInterval(5000);
    list.SetTimerEnabled(true);
    list.SetHotKey(QStringLiteral("Ctrl+Alt+S"));
    list.SetHotKeyVar(16467);
    auto* time = new TTimeTrigger(&list);
    time->SetDisplayName(QStringLiteral("Nightly"));
    time->SetDescription(QStringLiteral("Builds"));
    time->SetEnabled(true);
    time->SetComment({QStringLiteral("first"), QStringLiteral("second 'quoted'")});
    time->SetProjectName(QStringLiteral("/srv/projects/nightly.ovproj"));
    time->SetAutoActivate(false);
    time->SetPauseOnFailure(true);
    time->SetPauseAfterExecution(true);
    time->SetEnableRemoteExecution(true);
    list.AddTrigger(time);
    // A second trigger of another kind, left mostly at its defaults, shows that the objects are
    // kept apart and in order: the time trigger must come back at index 0.
    auto* manual = new TManualTrigger(&list);
    manual->SetDisplayName(QStringLiteral("By hand"));
    list.AddTrigger(manual);
    list.SaveToFile();
    const QString first = ReadText(list.FileName());
    // The password is not in the file as typed.
    EXPECT_FALSE(first.contains(QStringLiteral("pa''ss"))) << first.toStdString();

    TFlowServerFile back;
    back.SetFileName(list.FileName());
    back.LoadFromFile();
    EXPECT_EQ(back.Password(), QStringLiteral("pa'ss wörd"));
    EXPECT_EQ(back.Port(), 4711);
    EXPECT_EQ(back.HotKeyVar(), 16467u);
    ASSERT_EQ(back.Count(), 2);
    const TFlowTrigger* t = back.GetTrigger(0);
    EXPECT_STREQ(t->metaObject()->className(), "TTimeTrigger");
    EXPECT_EQ(t->Comment(), time->Comment());
    EXPECT_FALSE(t->AutoActivate());
    EXPECT_TRUE(t->PauseOnFailure());
    EXPECT_TRUE(t->PauseAfterExecution());
    EXPECT_TRUE(t->EnableRemoteExecution());
    // Saving what was read must give the same text again. This also catches a property without a
    // check of its own above, since a value lost in reading would change or drop its line. It
    // needs the password coding to be repeatable: one that gave another result at each save would
    // fail here.
    back.SaveToFile();
    EXPECT_EQ(ReadText(list.FileName()), first);
}

TEST(TriggerFile, PlainPasswordOfAnOlderFileStillReads) {
    const QString folder = NewTestFolder(QStringLiteral("plain"));
    // The password stands in the file as an ordinary quoted string. Loading has to take it as it
    // is, and the next save has to replace it with the coded form, so a file is converted by
    // loading and saving it once.
    WriteText(folder + QStringLiteral("/OVServer.triggers"),
              QStringLiteral("object TFlowServerFile\r\n"
                             "  EnableRemoteConnections = True\r\n"
                             "  Password = 'typed'\r\n"
                             "  TimerEnabled = False\r\n"
                             "  HotKeyVar = 0\r\n"
                             "end\r\n"));
    TFlowServerFile list;
    list.SetFileName(folder + QStringLiteral("/OVServer.triggers"));
    list.LoadFromFile();
    EXPECT_EQ(list.Password(), QStringLiteral("typed"));
    list.SaveToFile();
    EXPECT_FALSE(ReadText(list.FileName()).contains(QStringLiteral("typed")));
}

// The unknown object stands between two known ones, so the reader must skip it up to its own end
// line and then go on. Skipping too little or too much would lose trigger C.
TEST(TriggerFile, UnknownKindIsReportedAndSkipped) {
    const QString folder = NewTestFolder(QStringLiteral("unknown"));
    WriteText(folder + QStringLiteral("/OVServer.triggers"),
              QStringLiteral("object TFlowServerFile\r\n"
                             "  EnableRemoteConnections = False\r\n"
                             "  TimerEnabled = False\r\n"
                             "  HotKeyVar = 0\r\n"
                             "  object TManualTrigger\r\n"
                             "    DisplayName = 'A'\r\n"
                             "    Enabled = True\r\n"
                             "    EnableRemoteExecution = False\r\n"
                             "  end\r\n"
                             "  object TRainTrigger\r\n"
                             "    DisplayName = 'B'\r\n"
                             "  end\r\n"
                             "  object TIdleTrigger\r\n"
                             "    DisplayName = 'C'\r\n"
                             "    Enabled = True\r\n"
                             "    EnableRemoteExecution = False\r\n"
                             "  end\r\n"
                             "end\r\n"));
    auto recorder = std::make_unique<TRecordingInteraction>();
    // SetInteraction takes over the recorder, so a plain pointer is kept to reach the messages
    // later.
    TRecordingInteraction* shown = recorder.get();
    auto old = SetInteraction(std::move(recorder));
    TFlowServerFile list;
    list.SetFileName(folder + QStringLiteral("/OVServer.triggers"));
    list.LoadFromFile();
    // The messages are copied before the old interaction is put back. That call hands the recorder
    // back as its result, which is dropped here, and the pointer must not be used after it.
    const QStringList messages = shown->Shown;
    SetInteraction(std::move(old));
    // The first ASSERT comes after the old interaction is back, so a failure that ends the test
    // cannot leave the recorder installed for the tests that follow.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetTrigger(0)->DisplayName(), QStringLiteral("A"));
    EXPECT_EQ(list.GetTrigger(1)->DisplayName(), QStringLiteral("C"));
    EXPECT_TRUE(messages.join(QLatin1Char('\n')).contains(QStringLiteral("TRainTrigger")))
        << messages.join(QLatin1Char('\n')).toStdString();
}

// The two names differ only in case, so both match "backup". The plain lookup takes the first in
// list order. The remote lookup passes over that one, as remote execution is off by default, and
// reaches the second.
TEST(TriggerList, FindIgnoresCaseTakesTheFirstAndRemoteLookupSkipsLocalTriggers) {
    TFlowServerFile list;
    auto* first = new TManualTrigger(&list);
    first->SetDisplayName(QStringLiteral("Backup"));
    list.AddTrigger(first);
    auto* second = new TManualTrigger(&list);
    second->SetDisplayName(QStringLiteral("BACKUP"));
    second->SetEnableRemoteExecution(true);
    list.AddTrigger(second);
    EXPECT_EQ(list.FindTrigger(QStringLiteral("backup")), first);
    EXPECT_EQ(list.FindRemoteTrigger(QStringLiteral("backup")), second);
    EXPECT_EQ(list.FindTrigger(QStringLiteral("nothing")), nullptr);
    delete first; // a freed trigger leaves the list
    EXPECT_EQ(list.Count(), 1);
}

TEST(TriggerList, MissingProjectGivesAnEmptyProject) {
    TManualTrigger trigger;
    // The folder exists but the project file does not. GetProject then answers with an empty
    // project instead of null or an exception, so code that only lists variables needs no special
    // case. Making a thread for such a trigger is stricter and throws.
    trigger.SetProjectName(NewTestFolder(QStringLiteral("missing")) +
                           QStringLiteral("/none.ovproj"));
    ASSERT_NE(trigger.GetProject(), nullptr);
    EXPECT_EQ(trigger.GetProject()->ActionsCount(), 0);
    EXPECT_EQ(trigger.GetProject()->Variables()->Count(), 0);
    QStringList names;
    trigger.ListProjectVariables(names);
    EXPECT_TRUE(names.isEmpty());
    // The base hint (the manual kind has a hint of its own).
    EXPECT_EQ(trigger.TFlowTrigger::GetHint(), QStringLiteral("Trigger: Manual trigger\r\nName: "));
}

TEST(TriggerList, LastExecutionIsOneRowPerTriggerAndResets) {
    const QString folder = NewTestFolder(QStringLiteral("lastexec"));
    TFlowServerFile list;
    list.SetFileName(folder + QStringLiteral("/OVServer.triggers"));
    auto* trigger = new TManualTrigger(&list);
    trigger->SetDisplayName(QStringLiteral("Kept"));
    list.AddTrigger(trigger);
    // Written twice on purpose: the second call must replace the row of the first, which the count
    // of 1 below proves.
    trigger->WriteLastExecuted();
    trigger->WriteLastExecuted();
    EXPECT_TRUE(trigger->HasLastExecuted());
    TSQLiteStatement rows(list.Database(), QStringLiteral("SELECT COUNT(*) FROM Triggers"));
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.Column(0).ToInt64(), 1);

    // A new object that shares only its kind and display name with the first finds the stored
    // time, so the row does not hang on the object that wrote it.
    auto* again = new TManualTrigger(&list);
    again->SetDisplayName(QStringLiteral("Kept"));
    list.AddTrigger(again);
    again->ReadLastExecuted();
    EXPECT_TRUE(again->HasLastExecuted());
    // Stored to the second.
    EXPECT_NEAR(again->LastExecuted(), trigger->LastExecuted(), 1.0 / 86400);

    // The reset has to clear two places: the triggers in memory, checked on the first one, and the
    // rows in the database, checked by a third trigger of the same name that can only learn the
    // time by reading it.
    list.ResetLastExecuted();
    EXPECT_FALSE(trigger->HasLastExecuted());
    EXPECT_EQ(trigger->LastExecuted(), 0);
    auto* third = new TManualTrigger(&list);
    third->SetDisplayName(QStringLiteral("Kept"));
    list.AddTrigger(third);
    third->ReadLastExecuted();
    EXPECT_FALSE(third->HasLastExecuted());
}

// The trigger list (with its coded password), the user's settings and the history database
// are the user's alone after a save, also when an older version left them readable by all.
TEST(TriggerFile, FilesThatHoldSecrets_AreOwnerOnly) {
    // The mask 07777 drops the file type bits and keeps the permission bits. A path that cannot be
    // examined gives 0, which matches none of the expected modes.
    const auto modeOf = [](const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    const auto setMode = [](const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    };
    const QString settings = UserAppDataRoot() + QStringLiteral("/OrvaneFlow");
    ASSERT_TRUE(QDir().mkpath(settings));
    setMode(settings, 0755);
    // With this mask a newly made file would normally get 0666 without 022, which is 0644. The
    // 0600 expected below therefore cannot come from the environment of the test run.
    const mode_t mask = ::umask(022);

    TFlowServerFile list;
    list.SetFileName(settings + QStringLiteral("/OVServer.triggers"));
    list.SetPassword(QStringLiteral("secret"));
    // The file is there and readable by all before the save, so the save must tighten an existing
    // file and not only create new ones with the right mode.
    WriteText(list.FileName(), QStringLiteral("older"));
    setMode(list.FileName(), 0644);
    list.SaveToFile();
    EXPECT_EQ(modeOf(list.FileName()), 0600u);
    EXPECT_EQ(modeOf(settings), 0700u);

    const QString ini = GetUserIniFileName(QStringLiteral("OrvaneFlow"));
    WriteText(ini, QStringLiteral("[Settings]\r\n"));
    setMode(ini, 0644);
    ASSERT_TRUE(WriteIniString(ini, QStringLiteral("Settings"), QStringLiteral("eLanguage"),
                               QStringLiteral("English")));
    EXPECT_EQ(modeOf(ini), 0600u);

    // The history database in the common data folder closes that folder; one in a folder the
    // user chose leaves that folder as its owner set it.
    const QString commonFolder = CommonAppDataRoot() + QStringLiteral("/OrvaneFlow");
    const QString chosenFolder = NewTestFolder(QStringLiteral("private-history"));
    for (const QString& historyFolder : {commonFolder, chosenFolder}) {
        ASSERT_TRUE(QDir().mkpath(historyFolder));
        setMode(historyFolder, 0755);
        // The order matters: the first pass creates the database, and the second opens that same
        // file after it was set to 0644.
        for (const bool existing : {false, true}) {
            const QString history = historyFolder + QStringLiteral("/OVLog.sqlite");
            if (existing)
                setMode(history, 0644);
            TSQLiteDatabase db;
            OpenHistoryDatabase(db, history);
            EXPECT_EQ(modeOf(history), 0600u) << existing;
            // Both folders start at 0755. Only the common one is expected to go to 0700, and it
            // has to stay there on the second pass.
            EXPECT_EQ(modeOf(historyFolder), historyFolder == commonFolder ? 0700u : 0755u)
                << historyFolder.toStdString();
        }
    }
    ::umask(mask);
}
