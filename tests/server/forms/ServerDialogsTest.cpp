// The "New trigger" dialog, the quick-run window and the settings dialog.

#include "ServerFormsSupport.h"
#include "core/qzPaths.h"
#include "server/FNewTrigger.h"
#include "server/FQuickRun.h"
#include "server/FSettings.h"
#include "server/FlowServerClasses.h"
#include "server/TriggerKinds.h"
#include "support/RecordingInteraction.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Texts come back in row order, so comparing the result with an expected list checks order as well
// as content; an empty list box gives an empty QStringList.
QStringList ListTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// ---------------------------------------------------------------- New trigger

TEST(NewTriggerForm, EmptyFilter_ListsEveryKindInRegistryOrder_FirstSelected) {
    TNewTriggerForm form;
    form.show();
    QStringList kinds;
    for (const TRegisteredFlowTrigger& entry : RegisteredTriggers())
        kinds << entry.KindName;
    EXPECT_EQ(ListTexts(form.ListBox1), kinds);
    // The comparison above would also hold if nothing were registered, so the lower bound shows
    // that the test environment did register the kinds.
    EXPECT_GE(kinds.size(), 11);
    EXPECT_EQ(form.SelectedKind(), kinds.first());
}

TEST(NewTriggerForm, Filter_NarrowsIgnoringCase_ShowsTheKindsDescription) {
    TNewTriggerForm form;
    form.show();
    // keyClicks types one letter at a time, so the form passes through "t", "ti" and "tim" before
    // the checks see the state for "time".
    QTest::keyClicks(form.Edit1, QStringLiteral("time"));
    EXPECT_EQ(ListTexts(form.ListBox1), QStringList{QStringLiteral("Time trigger")});
    EXPECT_EQ(form.SelectedKind(), QStringLiteral("Time trigger"));
    EXPECT_EQ(form.Label2->text(),
              QStringLiteral("Time Trigger will be executed periodicaly, daily, weekly, monthy or "
                             "on selected date."));
    // The four letters drawn bold are the first four of the name.
    EXPECT_EQ(FilterMatchStart(QStringLiteral("Time trigger"), QStringLiteral("time")), 0);
}

// The result is a zero-based index into the name: "p/i" is found at 2 in "TCP/IP trigger", and
// "key t", which runs across a space, at 4 in "Hot key trigger". -1 covers both an empty filter
// and one that does not fit whole, such as "files" against "File trigger".
TEST(NewTriggerForm, FilterMatchStart_FindsTheFilterIgnoringCase) {
    struct {
        const char* Name;
        const char* Filter;
        qsizetype Start;
    } const cases[] = {{"Time trigger", "time", 0},   {"Idle trigger", "TRIG", 5},
                       {"TCP/IP trigger", "p/i", 2},  {"File trigger", "", -1},
                       {"File trigger", "files", -1}, {"Hot key trigger", "key t", 4}};
    for (const auto& c : cases)
        EXPECT_EQ(FilterMatchStart(QString::fromLatin1(c.Name), QString::fromLatin1(c.Filter)),
                  c.Start)
            << c.Name << " / " << c.Filter;
}

// The arrow keys are sent to the filter box, yet the row that moves is in the list, so a user can
// type and choose without changing the focus.
TEST(NewTriggerForm, ArrowsInTheFilter_MoveTheSelection_OkNeedsASelection) {
    TNewTriggerForm form;
    form.show();
    QTest::keyClicks(form.Edit1, QStringLiteral("trigger"));
    // Two Down presses from row 0 need a row 2 to land on, and item(1) is dereferenced below, so
    // the test stops here if the list is shorter.
    ASSERT_GE(form.ListBox1->count(), 3);
    QTest::keyClick(form.Edit1, Qt::Key_Down);
    QTest::keyClick(form.Edit1, Qt::Key_Down);
    EXPECT_EQ(form.ListBox1->currentRow(), 2);
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    EXPECT_EQ(form.ListBox1->currentRow(), 1);
    EXPECT_EQ(form.SelectedKind(), form.ListBox1->item(1)->text());
    // From row 1 the first Up reaches row 0 and the other two have nowhere to go; the selection
    // stays at the top and does not wrap round.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(form.Edit1, Qt::Key_Up);
    EXPECT_EQ(form.ListBox1->currentRow(), 0);

    form.Edit1->setText(QStringLiteral("no such kind"));
    EXPECT_EQ(form.ListBox1->count(), 0);
    EXPECT_TRUE(form.SelectedKind().isEmpty());
    EXPECT_TRUE(form.Label2->text().isEmpty());
    // With no kind selected, OK leaves the dialog open. The same dialog is then filtered again and
    // accepted, so the refused click must not have left it in a half-closed state.
    form.btnOk->click();
    EXPECT_TRUE(form.isVisible());
    form.Edit1->setText(QStringLiteral("IDLE"));
    form.btnOk->click();
    // The form lives on the stack, so its result and its selection can still be read after OK has
    // closed it.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.SelectedKind(), QStringLiteral("Idle trigger"));
}

// ---------------------------------------------------------------- Quick run

struct TQuickRunFixture {
    TFlowServerFile List;
    QStringList Finished;
    // Index 0 is a plain trigger, index 1 has a description and index 2 is disabled. "Backup" and
    // "Mail_backup" share a word in different case, which the filter test relies on, so a change
    // of names or order here changes the expected rows there.
    TQuickRunFixture() {
        const QString folder = NewTestFolder(QStringLiteral("quickrun"));
        List.SetFileName(folder + QStringLiteral("/OVServer.triggers"));
        const QString project = WriteFormsProject(folder, QStringLiteral("p"));
        const char* names[] = {"Backup", "Mail_backup", "Report"};
        for (const char* name : names) {
            auto* trigger = new TManualTrigger(&List);
            trigger->SetDisplayName(QString::fromLatin1(name));
            trigger->SetProjectName(project);
            List.AddTrigger(trigger);
        }
        List.GetTrigger(1)->SetDescription(QStringLiteral("nightly"));
        List.GetTrigger(2)->SetEnabled(false);
        // The handler keeps the address of this fixture, so the fixture must not be copied or
        // moved while List is in use. Names are stored, not threads, so the tests can compare them
        // after a run is over.
        List.OnTriggerFinish = [this](TTriggerThread* thread) {
            Finished << thread->Trigger()->DisplayName();
        };
    }
};

TEST(QuickRunForm, EmptyFilter_ListsAllTriggersDisabledToo_FilterIgnoresCase) {
    TQuickRunFixture f;
    // The form is on the heap and goes away by itself after it closes. The QPointer turns null at
    // that moment, which is how these tests notice the close, and the reason they do not delete
    // the form.
    QPointer<TQuickRunForm> form = new TQuickRunForm();
    // The form works on the fixture's own list, so f is declared before the form and the list is
    // set before show().
    form->TriggerList = &f.List;
    form->show();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("OrvaneFlow Quick Run"));
    // A row is the display name, with " - " and the description added when there is one. The
    // disabled "Report" has its row like the others.
    EXPECT_EQ(ListTexts(form->ListBox1),
              (QStringList{QStringLiteral("Backup"), QStringLiteral("Mail_backup - nightly"),
                           QStringLiteral("Report")}));
    EXPECT_EQ(form->SelectedTrigger(), f.List.GetTrigger(0));
    QTest::keyClicks(form->Edit1, QStringLiteral("bACK"));
    EXPECT_EQ(ListTexts(form->ListBox1),
              (QStringList{QStringLiteral("Backup"), QStringLiteral("Mail_backup - nightly")}));
    // The description is shown, not searched.
    form->Edit1->setText(QStringLiteral("nightly"));
    EXPECT_EQ(form->ListBox1->count(), 0);
    // The form is destroyed from the event loop and not within the key press, so the test has to
    // wait for the pointer to turn null.
    QTest::keyClick(form->Edit1, Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return form.isNull(); }));
    EXPECT_TRUE(f.Finished.isEmpty());
}

TEST(QuickRunForm, Enter_RunsTheSelectedTriggerAndCloses) {
    // The recorder is installed before the form exists, so a message box asked for at any later
    // point lands in service->shown. The empty list checked at the end then means that the run
    // reported no problem.
    TInstalledRecorder boxes;
    TQuickRunFixture f;
    QPointer<TQuickRunForm> form = new TQuickRunForm();
    form->TriggerList = &f.List;
    form->show();
    // The form opens with row 0 selected, so one Down selects index 1.
    QTest::keyClick(form->Edit1, Qt::Key_Down);
    EXPECT_EQ(form->SelectedTrigger(), f.List.GetTrigger(1));
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    // The window closing and the run finishing are separate events that may come in either order,
    // so the wait asks for both.
    EXPECT_TRUE(WaitUntil([&] { return form.isNull() && !f.Finished.isEmpty(); }, 15000));
    EXPECT_EQ(f.Finished, QStringList{QStringLiteral("Mail_backup")});
    EXPECT_TRUE(boxes.service->shown.isEmpty()) << boxes.service->shown.join('|').toStdString();
}

TEST(QuickRunForm, ProjectThatCannotLoad_IsReported_NothingRuns) {
    TInstalledRecorder boxes;
    TQuickRunFixture f;
    f.List.GetTrigger(0)->SetProjectName(QStringLiteral("/nonexistent/x.ovproj"));
    QPointer<TQuickRunForm> form = new TQuickRunForm();
    form->TriggerList = &f.List;
    form->show();
    // The row's rectangle is used as a click position below, and the layout can be relied on once
    // the window has been exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // visualItemRect gives viewport coordinates, so the clicks go to the viewport and not to the
    // list box itself.
    const QPoint first = form->ListBox1->visualItemRect(form->ListBox1->item(0)).center();
    QTest::mouseClick(form->ListBox1->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(form->ListBox1->viewport(), Qt::LeftButton, {}, first);
    EXPECT_TRUE(WaitUntil([&] { return form.isNull(); }));
    // first() on an empty list is invalid, so a wrong count must end the test here.
    ASSERT_EQ(boxes.service->shown.size(), 1);
    EXPECT_TRUE(boxes.service->shown.first().startsWith(QStringLiteral("Error: ")));
    // The event loop runs a little longer so that a finish notice still under way would arrive;
    // checked at once, the empty list could merely mean "not yet".
    QTest::qWait(100);
    EXPECT_TRUE(f.Finished.isEmpty());
}

// ---------------------------------------------------------------- Settings

TEST(SettingsForm, Check_ReportsWhatTheHotKeyIs) {
    // Registered and Free lead to the same text: a key this program already holds counts as
    // available to the user, like one that nobody holds.
    struct {
        THotKeyState State;
        const char* Shown;
    } const cases[] = {
        {THotKeyState::Registered, "Info: This hotkey is available."},
        {THotKeyState::Free, "Info: This hotkey is available."},
        {THotKeyState::Unknown, "Error: Unknown hotkey. Use any combination of Ctrl, Alt, Shift "
                                "or Win with character. Example (Ctrl+Alt+S)."},
        {THotKeyState::Taken, "Error: This hotkey is NOT available."},
    };
    // Recorder and form are new for each state, so shown holds the box of one click and can be
    // compared as a whole list.
    for (const auto& c : cases) {
        TInstalledRecorder boxes;
        TSettingsForm form;
        QString asked;
        // This callback takes the place of a real hot key lookup, so the outcome does not depend
        // on the desktop the test runs on. It also keeps the text it was given, which proves that
        // the current content of the edit is what gets checked.
        form.CheckHotKey = [&](const QString& text) {
            asked = text;
            return c.State;
        };
        form.eHotkey->setText(QStringLiteral("Ctrl+Alt+Q"));
        form.btnCheck->click();
        EXPECT_EQ(asked, QStringLiteral("Ctrl+Alt+Q"));
        EXPECT_EQ(boxes.service->shown, QStringList{QString::fromLatin1(c.Shown)});
    }
}

// Two dialogs are used in turn: the first turns the box on and must create the file, the second
// must find the box on because of that file and remove it when the box is turned off.
TEST(SettingsForm, TrayMode_StartupBoxFollowsTheAutostartFile) {
    // A file left by an earlier run would make the first dialog open with the box checked.
    QFile::remove(ShortcutPath());
    {
        // The inner scope destroys this dialog before the file is read, so the second one can take
        // its state from the disk alone.
        TSettingsForm form;
        form.show();
        EXPECT_FALSE(form.cbService->isVisible());
        EXPECT_FALSE(form.lblServiceStatus->isVisible());
        EXPECT_FALSE(form.eLanguage->isVisible());
        EXPECT_EQ(form.ePassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.eTimerInterval->text(), QStringLiteral("10"));
        EXPECT_FALSE(form.cbAtStartup->isChecked());
        form.cbAtStartup->setChecked(true);
        form.ePort->setText(QStringLiteral("4700")); // the window fills it; OK checks it
        form.btnOk->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    QFile file(ShortcutPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << ShortcutPath().toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
    // The newline in the pattern ties the key to the start of a line; without it a key that merely
    // ends in "Exec=", such as "TryExec=", would match as well.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + GetExeFileName())) << text.toStdString();
    file.close();
    {
        TSettingsForm form;
        form.show();
        EXPECT_TRUE(form.cbAtStartup->isChecked());
        form.cbAtStartup->setChecked(false);
        form.ePort->setText(QStringLiteral("4700"));
        form.btnOk->click();
    }
    EXPECT_FALSE(QFileInfo::exists(ShortcutPath()));
}

// Records the calls and carries none of them out. Running is set by the test and stays as it is
// after Install or Uninstall, so the dialog sees one fixed state for its whole life.
class TFakeService : public IServiceControl {
public:
    bool Running = false;
    QStringList Calls;
    bool IsRunning() override { return Running; }
    void Install() override { Calls << QStringLiteral("install"); }
    void Uninstall() override { Calls << QStringLiteral("uninstall"); }
};

// OK acts on the difference between the service's state and the box. Not running with the box on
// gives "install", running with the box off gives "uninstall", and when the two agree the service
// is left alone.
TEST(SettingsForm, ServiceWindowMode_ShowsTheServiceAndInstallsOrRemovesIt) {
    struct {
        bool Running;
        bool Checked;
        const char* Status;
        const char* Call; // empty: none
    } const cases[] = {
        {false, true, "Service not running", "install"},
        {true, false, "Service running", "uninstall"},
        {true, true, "Service running", ""},
        {false, false, "Service not running", ""},
    };
    for (const auto& c : cases) {
        TFakeService service;
        service.Running = c.Running;
        TSettingsForm form;
        // Mode and service are set before show(), because the visible controls, the status text
        // and the state of the box are checked right after it.
        form.ConfigureMode = true;
        form.Service = &service;
        form.show();
        EXPECT_FALSE(form.cbAtStartup->isVisible());
        EXPECT_TRUE(form.cbService->isVisible());
        EXPECT_EQ(form.lblServiceStatus->text(), QString::fromLatin1(c.Status));
        // The box starts out equal to Running, so in the last two cases the setChecked below
        // changes nothing and OK has nothing to do.
        EXPECT_EQ(form.cbService->isChecked(), c.Running);
        form.cbService->setChecked(c.Checked);
        form.ePort->setText(QStringLiteral("4700"));
        form.btnOk->click();
        // Joining the calls also catches a repeated one: two installs would read "install,install"
        // and fail.
        EXPECT_EQ(service.Calls.join(','), QString::fromLatin1(c.Call));
    }
}

} // namespace
