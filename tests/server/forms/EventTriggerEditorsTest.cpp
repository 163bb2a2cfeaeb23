// The editors of the file, TCP/IP, hot-key, clipboard, drive, telephone, manual, start-up and
// shut-down kinds: what they load and save, their checks, and the controls they enable.

#include "ServerFormsSupport.h"
#include "platform/telephony/qzTapi.h"
#include "platform/x11/X11HotKeys.h"
#include "server/FEventTriggerEdit.h"
#include "server/FlowServerClasses.h"
#include "server/TriggerKinds.h"
#include "support/RecordingInteraction.h"
#include "support/TestEnvironment.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One trigger of the kind in a list, with a project that has the variable "Seen".
template <class T> struct TKindFixture {
    TFlowServerFile List;
    T* Trigger;
    explicit TKindFixture(const char* name) {
        Trigger = new T(&List);
        Trigger->SetDisplayName(QString::fromLatin1(name));
        // The folder is named after the fixture. The editors fill their variable lists from this
        // project, so "Seen" can be chosen in them.
        Trigger->SetProjectName(
            WriteFormsProject(NewTestFolder(QString::fromLatin1(name)), QStringLiteral("p")));
        List.AddTrigger(Trigger);
    }
    // Opens the editor that belongs to the kind of the trigger and checks that it is of the class
    // the test expects. Ownership moves from the base pointer to the typed one only when the cast
    // succeeds. Otherwise the form is freed here and the result is null, which is why each test
    // asserts it first.
    template <class E> std::unique_ptr<E> Edit() {
        std::unique_ptr<TTriggerEditForm> form(CreateTriggerEditor(Trigger));
        form->NameBeforeEdit = Trigger->DisplayName();
        form->TriggerList = &List;
        form->show();
        auto* editor = dynamic_cast<E*>(form.get());
        EXPECT_NE(editor, nullptr);
        if (editor)
            form.release();
        return std::unique_ptr<E>(editor);
    }
};

} // namespace

// One FileName property serves both modes, and MonitorFolder decides which of the two edits shows
// it. Here "/data/in" goes to the folder edit and the file edit stays empty and disabled.
TEST(FileTriggerEditor, LoadsTheChosenModeAndSavesTheOtherWhenSwitched) {
    TInstalledRecorder boxes;
    TKindFixture<TFileTrigger> f("fileedit");
    f.Trigger->SetMonitorFolder(true);
    f.Trigger->SetFileName(QStringLiteral("/data/in"));
    f.Trigger->SetSubFolders(true);
    f.Trigger->SetMask(QStringLiteral("*.csv"));
    f.Trigger->SetAssignToVar(QStringLiteral("Seen"));
    auto e = f.Edit<TFileTriggerEditor>();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->rbFolder->isChecked());
    EXPECT_EQ(e->eFolder->text(), QStringLiteral("/data/in"));
    EXPECT_TRUE(e->eFile->text().isEmpty());
    EXPECT_FALSE(e->eFile->isEnabled());
    EXPECT_TRUE(e->cbSubFolders->isEnabled());
    EXPECT_EQ(e->eAssignToVar->currentText(), QStringLiteral("Seen"));
    EXPECT_GE(e->eAssignToVar->findText(QStringLiteral("Seen")), 0);

    // The radio buttons exclude each other, so checking this one also switches the folder mode
    // off, and with it the folder edit and the subfolder box.
    e->rbFile->setChecked(true);
    EXPECT_TRUE(e->eFile->isEnabled());
    EXPECT_FALSE(e->eFolder->isEnabled());
    EXPECT_FALSE(e->cbSubFolders->isEnabled());
    e->eFile->setText(QStringLiteral("/data/in/one.txt"));
    e->eMask->setText(QString());
    // Entry 0 of the list is the empty one. Choosing it removes the variable from the trigger, as
    // the last check shows.
    e->eAssignToVar->setCurrentIndex(0);
    e->btnOk->click();
    EXPECT_TRUE(boxes.service->shown.isEmpty()) << boxes.service->shown.join('|').toStdString();
    EXPECT_FALSE(f.Trigger->MonitorFolder());
    EXPECT_EQ(f.Trigger->FileName(), QStringLiteral("/data/in/one.txt"));
    EXPECT_TRUE(f.Trigger->Mask().isEmpty());
    EXPECT_TRUE(f.Trigger->AssignToVar().isEmpty());
}

TEST(TcpIpTriggerEditor, PortMustBeANumberAndAnswerEnablesItsText) {
    TInstalledRecorder boxes;
    TKindFixture<TTcpIpTrigger> f("tcpedit");
    {
        // An editor that has not been given a trigger shows the port 47112 it starts with. The
        // port of the trigger replaces it on loading.
        TTcpIpTriggerEditor fresh;
        EXPECT_EQ(fresh.ePort->text(), QStringLiteral("47112"));
    }
    f.Trigger->SetPort(5000);
    auto e = f.Edit<TTcpIpTriggerEditor>();
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->eAutoActivate->isEnabled());
    EXPECT_EQ(e->ePort->text(), QStringLiteral("5000"));
    EXPECT_FALSE(e->eAnswerText->isEnabled());
    e->eAnswer->setChecked(true);
    EXPECT_TRUE(e->eAnswerText->isEnabled());
    e->eAnswerText->setText(QStringLiteral("ok"));
    // A port that is not a number stops the save: the message appears, the trigger keeps 5000, and
    // the form can still be corrected and confirmed with the second click.
    e->ePort->setText(QStringLiteral("port"));
    e->btnOk->click();
    EXPECT_EQ(boxes.service->shown, QStringList{QStringLiteral("Error: Enter number.")});
    EXPECT_EQ(f.Trigger->Port(), 5000);
    boxes.service->shown.clear();
    e->ePort->setText(QStringLiteral("6001"));
    e->eAssignToVar->setCurrentIndex(e->eAssignToVar->findText(QStringLiteral("Seen")));
    e->btnOk->click();
    EXPECT_TRUE(boxes.service->shown.isEmpty());
    EXPECT_EQ(f.Trigger->Port(), 6001);
    EXPECT_TRUE(f.Trigger->Answer());
    // The text typed as the answer is stored in AnswerVar, while Answer only tells whether to
    // reply.
    EXPECT_EQ(f.Trigger->AnswerVar(), QStringLiteral("ok"));
    EXPECT_EQ(f.Trigger->AssignToVar(), QStringLiteral("Seen"));
}

TEST(HotKeyTriggerEditor, AHotKeyIsRequired) {
    TInstalledRecorder boxes;
    TKindFixture<THotKeyTrigger> f("hotkeyedit");
    auto e = f.Edit<THotKeyTriggerEditor>();
    ASSERT_TRUE(e);
    // Nothing has been entered yet, so OK must refuse. The same form then saves once a key is
    // given.
    e->btnOk->click();
    EXPECT_EQ(boxes.service->shown, QStringList{QStringLiteral("Error: Enter hot key.")});
    boxes.service->shown.clear();
    e->eHotKey->setText(QStringLiteral("Ctrl+Alt+H"));
    e->btnOk->click();
    EXPECT_TRUE(boxes.service->shown.isEmpty());
    EXPECT_EQ(f.Trigger->HotKey(), QStringLiteral("Ctrl+Alt+H"));
}

TEST(HotKeyTriggerEditor, Check_TellsAnUnknownAFreeAndATakenKey) {
    TInstalledRecorder boxes;
    // A key can only be taken or free on an X server, so the test starts one of its own. The keys
    // grabbed on a desktop in use then have no influence on the result.
    TXvfbDisplay xvfb;
    ASSERT_FALSE(xvfb.Display().isEmpty())
        << "Xvfb did not start (tools/install-deps.sh installs it)";
    // This object holds Ctrl+Alt+T while the editor checks it, so it has to live until the end of
    // the test.
    TX11HotKeys other; // another program
    ASSERT_TRUE(other.Register(HotKeyValueOfText(QStringLiteral("Ctrl+Alt+T"))));
    TKindFixture<THotKeyTrigger> f("hotkeycheck");
    auto e = f.Edit<THotKeyTriggerEditor>();
    ASSERT_TRUE(e);
    // Each click shows one message, so the four texts match the four expected messages in order.
    // "Ctrl+Alt" has no character and is unknown, T is held by the other object, and U is free
    // both times.
    for (const char* text : {"Ctrl+Alt", "Ctrl+Alt+T", "Ctrl+Alt+U", "Ctrl+Alt+U"}) {
        e->eHotKey->setText(QString::fromLatin1(text));
        e->btnCheck->click();
    }
    EXPECT_EQ(
        boxes.service->shown,
        (QStringList{"Error: Unknown hotkey. Use any combination of Ctrl, Alt, Shift or "
                     "Win with character. Example (Ctrl+Alt+S).",
                     "Error: This hotkey is NOT available.", "Info: This hotkey is available.",
                     // The check keeps no grab of its own.
                     "Info: This hotkey is available."}));
}

TEST(AssignToVarEditors, ClipboardAndDriveKindsSaveTheirVariable) {
    TInstalledRecorder boxes;
    TKindFixture<TCopyToClipboardTrigger> clip("clipedit");
    auto c = clip.Edit<TCopyToClipboardTriggerEditor>();
    ASSERT_TRUE(c);
    // Tab 2 is the third page, the one the kind adds after the two that every editor here has.
    EXPECT_EQ(c->PageControl1->tabText(2), QStringLiteral("Clipboard"));
    c->eAssignToVar->setCurrentIndex(c->eAssignToVar->findText(QStringLiteral("Seen")));
    c->btnOk->click();
    EXPECT_EQ(clip.Trigger->AssignToVar(), QStringLiteral("Seen"));

    TKindFixture<TInsertDriveTrigger> drive("driveedit");
    drive.Trigger->SetAssignToVar(QStringLiteral("Gone")); // not in the project: kept
    auto d = drive.Edit<TInsertDriveTriggerEditor>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->PageControl1->tabText(2), QStringLiteral("Drive"));
    // The variable is not in the project, yet the editor shows it. Without that, opening the form
    // and clicking OK would silently clear the setting.
    EXPECT_EQ(d->eAssignToVar->currentText(), QStringLiteral("Gone"));
    d->btnOk->click();
    EXPECT_EQ(drive.Trigger->AssignToVar(), QStringLiteral("Gone"));
    EXPECT_TRUE(boxes.service->shown.isEmpty());
}

TEST(TapiTriggerEditor, ListsTheLineDevicesAndSavesTheOptions) {
    TInstalledRecorder boxes;
    // The device list comes from the line provider, so it is replaced before the editor is opened.
    // The scripted one makes the test independent of the telephone hardware of the machine.
    SetLineProvider(std::make_shared<TScriptedLineProvider>(
        QStringList{QStringLiteral("Modem A"), QStringLiteral("Modem B")}));
    TKindFixture<TTapiTrigger> f("tapiedit");
    f.Trigger->SetDevice(QStringLiteral("Modem B"));
    f.Trigger->SetOptions(TTapiTrigger::ttoIncoming | TTapiTrigger::ttoDisconnect);
    auto e = f.Edit<TTapiTriggerEditor>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->eDevice->count(), 2);
    EXPECT_EQ(e->eDevice->currentText(), QStringLiteral("Modem B"));
    // The boxes stand for the option bits: incoming is box 0 and disconnect is box 4, so these two
    // are checked after loading.
    const bool loaded[5] = {true, false, false, false, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(e->cbOptions[i]->isChecked(), loaded[i]) << i;
    // Box 0 goes off, box 2 comes on and box 4 is not touched, so incoming and disconnect become
    // dialing and disconnect in the saved options.
    e->cbOptions[0]->setChecked(false);
    e->cbOptions[2]->setChecked(true);
    e->eDevice->setCurrentIndex(0);
    e->eAction->setCurrentIndex(e->eAction->findText(QStringLiteral("Seen")));
    e->btnOk->click();
    EXPECT_TRUE(boxes.service->shown.isEmpty());
    EXPECT_EQ(f.Trigger->Device(), QStringLiteral("Modem A"));
    EXPECT_EQ(f.Trigger->Options(), TTapiTrigger::ttoDialing | TTapiTrigger::ttoDisconnect);
    EXPECT_EQ(f.Trigger->ActionVar(), QStringLiteral("Seen"));
    // Takes the scripted devices out again, so that later tests in the same process do not list
    // them.
    SetLineProvider(nullptr);
}

TEST(EventTriggerEditors, ManualAndStartupKindsCannotChangeAutoActivate) {
    struct TCase {
        TFlowTrigger* trigger;
        const char* title;
        bool autoActivate;
    };
    // These triggers have neither a list nor a project, and the editors must open all the same.
    // They are declared before the table that holds their addresses and outlive each form made in
    // the loop.
    TManualTrigger manual;
    TStartupTrigger startup;
    TShutdownTrigger shutdown;
    for (const TCase& c :
         {TCase{&manual, "Manual trigger", false}, TCase{&startup, "Startup trigger", false},
          TCase{&shutdown, "Shutdown trigger", true}}) {
        std::unique_ptr<TTriggerEditForm> form(CreateTriggerEditor(c.trigger));
        EXPECT_EQ(form->windowTitle(), QString::fromLatin1(c.title));
        EXPECT_EQ(form->eAutoActivate->isEnabled(), c.autoActivate) << c.title;
        // These kinds have no settings of their own, so only the two common pages are there.
        EXPECT_EQ(form->PageControl1->count(), 2) << c.title;
    }
}
