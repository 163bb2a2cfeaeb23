// The dialog actions in a window program: the run thread waits while the run-time form shows in
// the main thread; the test finds the form offscreen, fills it and clicks, as a person would.

#include "actions/system/dialogs/DialogTestSupport.h"
#include "actions/system/dialogs/ActionCheckList.h"
#include "actions/system/dialogs/ActionInput.h"
#include "actions/system/dialogs/ActionMessage.h"
#include "actions/system/dialogs/ActionPromptForFile.h"
#include "actions/system/dialogs/ActionSelect.h"
#include "actions/system/forms/dialogs/FCheckListForm.h"
#include "actions/system/forms/dialogs/FInputForm.h"
#include "actions/system/forms/dialogs/FSelectForm.h"
#include "actions/system/forms/dialogs/GuiDialogActionForms.h"
#include "ui/qzGuiInteraction.h"
#include "ui/qzMsgBox.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Two threads take part. A test adds actions, registers with WhenShown what to do with the
// expected window, calls Start, and then waits in Finish. While it waits, the main thread handles
// events, so the form can show and the timer of WhenShown can act on it. Checks on stored values
// and log lines come after Finish, when the run is over.
class DialogForms : public ::testing::Test {
protected:
    void SetUp() override {
        // The former service is kept so that TearDown can put it back for tests of other fixtures.
        m_previous = SetInteraction(std::make_unique<TGuiInteraction>());
        InstallDialogActionForms();
        AddVariable(m_project, QStringLiteral("Who"), Variant(QStringLiteral("Ann")));
    }
    void TearDown() override {
        // A form a failed test left open would hold the run thread.
        if (QWidget* modal = QApplication::activeModalWidget())
            static_cast<QDialog*>(modal)->reject();
        // The run must be over before the forms and the interaction service are taken away,
        // because the run thread may still be using them.
        WaitUntil([this] { return !m_project.Busy(); }, 10000);
        SetDialogActionForms(nullptr);
        SetInteraction(std::move(m_previous));
    }

    void Start() {
        // A synchronous run would occupy the main thread, and no timer could fire to answer the
        // form.
        m_project.SetSynchronous(false);
        m_project.PrepareRun();
        m_project.Start();
    }

    // Acts on the next window of that class (and name, when given) once it shows. The form is
    // modal in the main thread, so the test reaches it from the event loop, as a person
    // would; the run thread waits for it meanwhile.
    template <class T> void WhenShown(const char* name, std::function<void(T*)> act) {
        // Polls every 10 milliseconds, as there is no signal for a window that does not exist yet.
        // The fixture owns the timer, so it is not destroyed inside its own callback.
        auto* timer = new QTimer();
        m_timers.emplace_back(timer);
        timer->setInterval(10);
        const QString wanted = QString::fromLatin1(name);
        // The name and the action are captured by value, because WhenShown has returned long
        // before the timer fires.
        QObject::connect(timer, &QTimer::timeout, [this, timer, wanted, act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                T* form = qobject_cast<T*>(w);
                // Hidden windows are passed over, so a form that was closed but not yet destroyed
                // is not taken for the next one. An empty name accepts any window of the class.
                if (!form || !w->isVisible() || (!wanted.isEmpty() && w->objectName() != wanted))
                    continue;
                // Stopped before acting, or the timer could fire again while the action runs and
                // handle a window twice.
                timer->stop();
                ++m_shown;
                // The run thread asks for the form, but widgets must live in the main thread.
                EXPECT_EQ(form->thread(), QApplication::instance()->thread());
                // The run has to be waiting for the answer while the form is open.
                EXPECT_TRUE(m_project.Busy());
                act(form);
                return;
            }
        });
        timer->start();
    }

    TRunResult Finish() {
        // Gives up after 10 seconds, so a form nobody answers fails the test and does not hang it.
        // EXPECT_TRUE is used because ASSERT_TRUE does not work in a function that returns a
        // value.
        EXPECT_TRUE(WaitUntil([this] { return !m_project.Busy(); }, 10000));
        return m_project.LastResult();
    }

    // The variable must have been added to the project; the result of the search is used without a
    // check.
    QString Value(const char* name = "V") const {
        return m_project.FindVariable(QString::fromLatin1(name))->GetValue().ToString();
    }

    TFlowProject m_project;
    std::unique_ptr<IInteractionService> m_previous;
    // Declared after the project, so the timers are destroyed first and cannot fire on a project
    // that is gone.
    std::vector<std::unique_ptr<QTimer>> m_timers;
    // Compared after a run, so that a form that did not appear cannot pass unnoticed: its checks
    // would simply not have run.
    int m_shown = 0; // windows acted on
};

TEST_F(DialogForms, Input_ShowsPromptAndValueAndStoresTheAnswer) {
    AddVariable(m_project, QStringLiteral("V"), Variant(QStringLiteral("preset")));
    Add<TInputAction>(&m_project, QStringLiteral("In1"), [](TInputAction* a) {
        a->SetPrompt(QStringLiteral("Name of %Who%"));
        a->SetAssignToVar(QStringLiteral("V"));
    });
    WhenShown<TInputActionForm>("InputActionForm", [](TInputActionForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Input"));
        EXPECT_EQ(form->size(), QSize(484, 120));
        // The placeholder is replaced before the form shows: %Who% becomes the value set in SetUp.
        EXPECT_EQ(form->Label1->text(), QStringLiteral("Name of Ann"));
        EXPECT_EQ(form->eValue->text(), QStringLiteral("preset"));
        // Positions and sizes are fixed to the pixel, so a change of the form's layout has to be
        // repeated here.
        EXPECT_EQ(form->eValue->geometry(), QRect(24, 40, 441, 24));
        EXPECT_EQ(form->btnOk->geometry(), QRect(265, 78, 97, 28));
        EXPECT_TRUE(form->btnOk->isDefault());
        form->eValue->setText(QString()); // an empty text is an answer too
        form->btnOk->click();
    });
    Start();
    EXPECT_EQ(Finish(), rrSuccess) << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(m_shown, 1);
    EXPECT_EQ(Value(), QString());
    // Two spaces after the colon, because the empty answer stands between them; compare the
    // "a;b;c;" in the check list's line.
    EXPECT_EQ(ActionLines(m_project), QStringList{"3|In1:  assigned to V."});
}

// DialogForms already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in Test a second time.
class DialogFormsCancel : public DialogForms, public ::testing::WithParamInterface<bool> {};

TEST_P(DialogFormsCancel, CancelOrCloseStopsTheRunAndKeepsTheVariable) {
    const bool close = GetParam();
    AddVariable(m_project, QStringLiteral("V"), Variant(QStringLiteral("kept")));
    Add<TInputAction>(&m_project, QStringLiteral("In1"), [](TInputAction* a) {
        a->SetAssignToVar(QStringLiteral("V"));
        a->SetIgnoreFailure(true); // holds back failures, never the stop
    });
    // A witness placed after the input: if the run went on, its text would be in the log. It needs
    // no dialog, so it could not block the run either.
    Add<TMessageAction>(&m_project, QStringLiteral("After"), [](TMessageAction* a) {
        a->SetNoDialog(true);
        a->SetMsg(QStringLiteral("not reached"));
    });
    WhenShown<TInputActionForm>("InputActionForm", [close](TInputActionForm* form) {
        // Typed before leaving, so a form that stored its text on cancel would overwrite "kept".
        form->eValue->setText(QStringLiteral("typed"));
        if (close)
            form->close();
        else
            form->btnCancel->click();
    });
    Start();
    EXPECT_EQ(Finish(), rrStopped);
    EXPECT_EQ(m_shown, 1);
    EXPECT_EQ(Value(), QStringLiteral("kept"));
    EXPECT_FALSE(ActionLines(m_project).join('|').contains(QStringLiteral("not reached")));
}

// Runs the test once per way of leaving the form, and names the runs Cancel and Close.
INSTANTIATE_TEST_SUITE_P(Ways, DialogFormsCancel, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? std::string("Close") : std::string("Cancel");
                         });

TEST_F(DialogForms, Select_PreselectsTheValueIgnoringCaseAndStoresTheChoice) {
    AddVariable(m_project, QStringLiteral("V"), Variant(QStringLiteral("GREEN")));
    AddVariable(m_project, QStringLiteral("W"), Variant(QStringLiteral("zzz")));
    // Two actions with the same values: V holds a text that is in the list, W one that is not.
    for (const char* var : {"V", "W"})
        Add<TSelectAction>(&m_project, QStringLiteral("Sel") + var, [var](TSelectAction* a) {
            a->SetPrompt(QStringLiteral("Colour"));
            a->SetValues({QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")});
            a->SetAssignToVar(QString::fromLatin1(var));
        });
    WhenShown<TSelectActionForm>("SelectActionForm", [this](TSelectActionForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Select"));
        EXPECT_EQ(form->size(), QSize(484, 120));
        EXPECT_FALSE(form->eValues->isEditable());
        EXPECT_EQ(form->eValues->count(), 3);
        // "GREEN" matches "green", the second value, so the index is 1; the test then picks 2,
        // "blue".
        EXPECT_EQ(form->eValues->currentIndex(), 1);
        form->eValues->setCurrentIndex(2);
        form->btnOk->click();
        // No value matches: nothing is chosen, and OK stores an empty text.
        WhenShown<TSelectActionForm>("SelectActionForm", [](TSelectActionForm* next) {
            EXPECT_EQ(next->eValues->currentIndex(), -1);
            next->btnOk->click();
        });
    });
    Start();
    EXPECT_EQ(Finish(), rrSuccess);
    EXPECT_EQ(m_shown, 2);
    EXPECT_EQ(Value("V"), QStringLiteral("blue"));
    // The old "zzz" is replaced, so an unmatched value does not survive OK.
    EXPECT_EQ(Value("W"), QString());
}

TEST_F(DialogForms, CheckList_ChecksTheStoredValuesAndStoresTheCheckedInListOrder) {
    AddVariable(m_project, QStringLiteral("V"), Variant(QStringLiteral("b;C;")));
    Add<TCheckListAction>(&m_project, QStringLiteral("Check1"), [](TCheckListAction* a) {
        a->SetPrompt(QStringLiteral("Tick"));
        a->SetValues({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        a->SetAssignToVar(QStringLiteral("V"));
    });
    WhenShown<TCheckListActionForm>("CheckListActionForm", [](TCheckListActionForm* form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Select"));
        EXPECT_EQ(form->size(), QSize(484, 276));
        EXPECT_EQ(form->eValues->geometry(), QRect(24, 40, 441, 177));
        EXPECT_EQ(form->btnCancel->geometry(), QRect(368, 230, 97, 28));
        // Must hold before item(0) is used, which is null in an empty list.
        ASSERT_EQ(form->eValues->count(), 3);
        // The stored "b;C;" checks b and c: case is ignored, and the result uses the spelling of
        // the list.
        EXPECT_EQ(form->GetCheckedValues(), QStringLiteral("b;c;"));
        // Checked last but first in the list, so "a;b;c;" shows that the order comes from the list
        // and not from the clicks.
        form->eValues->item(0)->setCheckState(Qt::Checked);
        form->btnOk->click();
    });
    Start();
    EXPECT_EQ(Finish(), rrSuccess);
    EXPECT_EQ(m_shown, 1);
    EXPECT_EQ(Value(), QStringLiteral("a;b;c;"));
    EXPECT_EQ(ActionLines(m_project), QStringList{"3|Check1: a;b;c; assigned to V."});
}

TEST_F(DialogForms, PromptForFile_MultiselectGivesEachPathWithASemicolon) {
    const QString dir = NewFolder();
    // The files must exist, because the dialog's mode accepts existing files alone.
    WriteBytes(dir + "one.txt", "1");
    WriteBytes(dir + "two.txt", "2");
    AddVariable(m_project, QStringLiteral("V"));
    Add<TPromptForFileOrFolderAction>(&m_project, QStringLiteral("File1"),
                                      [](TPromptForFileOrFolderAction* a) {
                                          a->SetMultiselect(true);
                                          a->SetAssignToVar(QStringLiteral("V"));
                                      });
    WhenShown<QFileDialog>("PromptForFileDialog", [dir](QFileDialog* dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        // "All files (*.*)" offers files without an extension too.
        EXPECT_EQ(dialog->nameFilters(), QStringList{"All files (*)"});
        // The names typed below have no path, so the dialog needs this folder to find them.
        dialog->setDirectory(dir);
        // The name edit inside Qt's own file dialog. A native dialog would not have it, and the
        // assertion would fail.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // Several files are entered as quoted names separated by spaces.
        name->setText(QStringLiteral("\"one.txt\" \"two.txt\""));
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    Start();
    EXPECT_EQ(Finish(), rrSuccess) << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(m_shown, 1);
    // Each path is followed by a semicolon, the last one too.
    EXPECT_EQ(Value(), dir + "one.txt;" + dir + "two.txt;");
}

TEST_F(DialogForms, PromptForFolder_StartsAtTheVariableAndStoresTheFolder) {
    const QString dir = NewFolder();
    QDir().mkpath(dir + "inner");
    AddVariable(m_project, QStringLiteral("V"), Variant(dir + "inner"));
    Add<TPromptForFileOrFolderAction>(&m_project, QStringLiteral("Folder1"),
                                      [](TPromptForFileOrFolderAction* a) {
                                          a->SetPromptForFile(false);
                                          a->SetAssignToVar(QStringLiteral("V"));
                                      });
    WhenShown<QFileDialog>("BrowseForFolder", [](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select folder"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        // Accepted without choosing anything, so the stored result shows which folder the dialog
        // started at.
        static_cast<QDialog*>(dialog)->accept();
    });
    Start();
    EXPECT_EQ(Finish(), rrSuccess) << ErrorMessage(m_project).toStdString();
    EXPECT_EQ(m_shown, 1);
    EXPECT_EQ(Value(), dir + "inner");
}

// Compares captions without the "&" of the keyboard shortcut, so "&Yes" is found as "Yes". Hidden
// buttons are skipped; null means that no visible button has the caption.
QPushButton* VisibleButton(QWidget* box, const QString& caption) {
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == caption)
            return b;
    return nullptr;
}

TEST_F(DialogForms, Message_AnswersSetOneOrZeroAndNoDialogOnlyLogs) {
    AddVariable(m_project, QStringLiteral("V"));
    AddVariable(m_project, QStringLiteral("W"));
    Add<TMessageAction>(&m_project, QStringLiteral("Ask1"), [](TMessageAction* a) {
        a->SetMsg(QStringLiteral("Proceed, %Who%?"));
        a->SetButtons(SystemTypes::mbbYesNo);
        a->SetAssignToVar(QStringLiteral("V"));
    });
    Add<TMessageAction>(&m_project, QStringLiteral("Ask2"), [](TMessageAction* a) {
        a->SetMsg(QStringLiteral("Really?"));
        a->SetButtons(SystemTypes::mbbOKCancel);
        a->SetAssignToVar(QStringLiteral("W"));
    });
    // Names W as well, yet W must still read 0 afterwards, the answer to Ask2.
    Add<TMessageAction>(&m_project, QStringLiteral("Note1"), [](TMessageAction* a) {
        a->SetMsg(QStringLiteral("Just so, %Who%"));
        a->SetNoDialog(true);
        a->SetAssignToVar(QStringLiteral("W"));
    });
    // Message boxes are found by class alone, hence the empty name.
    WhenShown<TqzMessageBox>("", [this](TqzMessageBox* first) {
        EXPECT_EQ(first->Text(), QStringLiteral("Proceed, Ann?"));
        QPushButton* yes = VisibleButton(first, QStringLiteral("Yes"));
        ASSERT_NE(yes, nullptr);
        yes->click();
        // Set up after the first answer, so that it waits for the second box.
        WhenShown<TqzMessageBox>("", [](TqzMessageBox* second) {
            EXPECT_EQ(second->Text(), QStringLiteral("Really?"));
            QPushButton* cancel = VisibleButton(second, QStringLiteral("Cancel"));
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        });
    });
    Start();
    EXPECT_EQ(Finish(), rrSuccess) << ErrorMessage(m_project).toStdString();
    // Two windows for three actions: the one with NoDialog showed none.
    EXPECT_EQ(m_shown, 2);
    EXPECT_EQ(Value("V"), QStringLiteral("1"));
    EXPECT_EQ(Value("W"), QStringLiteral("0"));
    EXPECT_EQ(ActionLines(m_project),
              (QStringList{"3|Ask1: Message returned yes.", "3|Ask2: Message returned cancel.",
                           "2|Note1: Just so, Ann"}));
}

// The stored text alternates captions and patterns, separated by "|". Patterns in the caption's
// brackets are replaced by the real ones, so "Text files (*.txt)" with "*.txt;*.log" becomes "Text
// files (*.txt *.log)", and "*.*" becomes "*". A caption without brackets, such as "Pictures",
// gets them added, and an empty text gives no filters.
TEST(FileDialogFilters, StoredFiltersBecomeNameFilters) {
    EXPECT_EQ(
        FileDialogFilters(QStringLiteral("Text files (*.txt)|*.txt;*.log|All files (*.*)|*.*")),
        (QStringList{"Text files (*.txt *.log)", "All files (*)"}));
    EXPECT_EQ(FileDialogFilters(QStringLiteral("Pictures|*.png")), QStringList{"Pictures (*.png)"});
    EXPECT_TRUE(FileDialogFilters(QString()).isEmpty());
}

} // namespace
