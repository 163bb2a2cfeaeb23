// The clipboard actions in a window program: the run thread reaches the display's clipboard
// (offscreen here) through the main thread.

#include "DialogTestSupport.h"
#include "actions/system/dialogs/ActionGetClipboard.h"
#include "actions/system/dialogs/ActionSetClipboard.h"
#include "support/TestSupport.h"
#include "ui/qzGuiInteraction.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {

class Clipboard : public ::testing::Test {
protected:
    // SetInteraction gives back the service it replaces. It is held for the length of the test and
    // reinstalled in TearDown, so other tests keep theirs.
    void SetUp() override { m_previous = SetInteraction(std::make_unique<TGuiInteraction>()); }
    void TearDown() override { SetInteraction(std::move(m_previous)); }

    // Runs the project in its own run thread while this thread serves the event loop.
    TRunResult RunInThread(TFlowProject& project) {
        // Without this the run would not get a thread of its own, and the way through the main
        // thread would go untested.
        project.SetSynchronous(false);
        project.PrepareRun();
        project.Start();
        // WaitUntil keeps handling events, and the clipboard calls of the run are served by them.
        // A plain blocking wait here would leave the run and this thread waiting for each other.
        EXPECT_TRUE(WaitUntil([&] { return !project.Busy(); }, 20000));
        return project.LastResult();
    }

    std::unique_ptr<IInteractionService> m_previous;
};

// The variable is expanded before the text is copied, and the "\r\n" breaks come through both
// directions unchanged.
TEST_F(Clipboard, SetThenGet_RoundTripsThreeLines) {
    TFlowProject project;
    AddVariable(project, QStringLiteral("Part"), Variant(QStringLiteral("two")));
    AddVariable(project, QStringLiteral("V"));
    Add<TSetClipboardAction>(&project, QStringLiteral("Set1"), [](TSetClipboardAction* a) {
        a->SetText(QStringLiteral("one\r\n%Part%\r\nthree"));
    });
    Add<TGetClipboardAction>(&project, QStringLiteral("Get1"), [](TGetClipboardAction* a) {
        a->SetAssignToVar(QStringLiteral("V"));
    });
    EXPECT_EQ(RunInThread(project), rrSuccess) << ErrorMessage(project).toStdString();
    const QString text = QStringLiteral("one\r\ntwo\r\nthree");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_EQ(project.FindVariable(QStringLiteral("V"))->GetValue().ToString(), text);
    EXPECT_EQ(ActionLines(project), (QStringList{"3|Set1: " + text + " copied to clipboard.",
                                                 "3|Get1: Data on clipboard: " + text + "."}));
}

TEST_F(Clipboard, Get_PictureOnlyGivesEmptyText) {
    // Set from the test thread, which is the GUI thread. It replaces the whole content, so no text
    // from an earlier test is left.
    QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    TFlowProject project;
    AddVariable(project, QStringLiteral("V"), Variant(QStringLiteral("old")));
    Add<TGetClipboardAction>(&project, QStringLiteral("Get1"), [](TGetClipboardAction* a) {
        a->SetAssignToVar(QStringLiteral("V"));
    });
    EXPECT_EQ(RunInThread(project), rrSuccess);
    // A clipboard without text is no error: the old value is overwritten with an empty one.
    EXPECT_EQ(project.FindVariable(QStringLiteral("V"))->GetValue().ToString(), QString());
    EXPECT_EQ(ActionLines(project), QStringList{"3|Get1: Data on clipboard: ."});
}

// The project has no variables at all, so the name in AssignToVar cannot be found.
TEST_F(Clipboard, Get_MissingVariableFailsBeforeReading) {
    TFlowProject project;
    Add<TGetClipboardAction>(&project, QStringLiteral("Get1"), [](TGetClipboardAction* a) {
        a->SetAssignToVar(QStringLiteral("Nope"));
    });
    EXPECT_EQ(RunInThread(project), rrError);
}

// Masking concerns the log, not the data: the clipboard receives the real value. The second action
// is masked because the variable it assigns to is a password. The mask has eight stars for a value
// of six characters, so it does not give away the length.
TEST_F(Clipboard, PasswordVariableShowsMasked) {
    TFlowProject project;
    TFlowVariable* secret =
        AddVariable(project, QStringLiteral("Pw"), Variant(QStringLiteral("s3cret")));
    secret->SetPassword(true);
    Add<TSetClipboardAction>(&project, QStringLiteral("Set1"),
                             [](TSetClipboardAction* a) { a->SetText(QStringLiteral("%Pw%")); });
    Add<TGetClipboardAction>(&project, QStringLiteral("Get1"), [](TGetClipboardAction* a) {
        a->SetAssignToVar(QStringLiteral("Pw"));
    });
    EXPECT_EQ(RunInThread(project), rrSuccess);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(ActionLines(project), (QStringList{"3|Set1: ******** copied to clipboard.",
                                                 "3|Get1: Data on clipboard: ********."}));
}

} // namespace
