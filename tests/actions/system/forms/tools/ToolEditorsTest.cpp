// The editors of the outside-tool actions and the "Directories" dialog: the checks, the
// program fields (looked up, remembered), and the few controls of their own.

#include "flow/forms/FormsTestSupport.h"
#include "actions/system/tools/ToolTestSupport.h"
#include "actions/system/tools/ActionCmd.h"
#include "actions/system/tools/ActionDelphi.h"
#include "actions/system/tools/ActionSubversionUpdate.h"
#include "actions/system/tools/ActionVisualStudio.h"
#include "actions/system/forms/tools/FPaths.h"
#include "actions/system/forms/SystemEditors.h"
#include "actions/system/forms/tools/ToolActionEditors.h"
#include "core/qzIniUtils.h"
#include "flow/FlowRegistry.h"
#include "stream/qzClassRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Opens the editors of the outside-tool actions, types into their fields, presses OK and compares
// the messages, the action's properties and the paths remembered in the user's ini file; the
// DirectoriesForm tests drive that dialog by itself. Open builds a project with one action and
// shows its editor, Type fills a field, and Edited gives the action back for checking. The ini
// file and PATH are shared by the whole process, so SetUp removes the one and saves the other, and
// TearDown restores PATH. Dialogs that block are answered by a callback installed before the click
// or call that opens them.
class ToolEditors : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterSystemActions();
        RegisterSystemEditors();
    }
    void SetUp() override {
        // Some tests put fake tools on PATH, so the value is kept as raw bytes and can be put back
        // exactly.
        m_path = qgetenv("PATH");
        // Nothing remembered from an earlier test.
        QFile::remove(GetUserIniFileName("OrvaneFlow"));
    }
    // Runs after a failed assertion too, so a changed PATH does not reach the next test.
    void TearDown() override { qputenv("PATH", m_path); }

    // A new action of the class in a project with the variables Result and Total, and its
    // editor shown.
    TToolEditForm* Open(const char* className, const std::function<void(TFlowAction*)>& set = {}) {
        auto* action = static_cast<TFlowAction*>(CreateComponent(className, nullptr));
        EXPECT_NE(action, nullptr) << className;
        action->SetDisplayName("Edited1");
        // Replaces the project of an earlier Open in the same test, so a pointer taken from
        // Edited() before this call must not be used afterwards.
        m_project = std::make_unique<TFlowProject>();
        // The variable lists need something to offer. Cmd_DeleteKeyEmptiesTheOutputVariable relies
        // on Total being here, as it loads "total" and expects "Total" to be selected.
        m_project->Variables()->Add()->SetVariableName("Result");
        m_project->Variables()->Add()->SetVariableName("Total");
        m_project->AddAction(action);
        // The callback runs before the editor is created, so its values count as stored ones that
        // the editor has to load.
        if (set)
            set(action);
        // Deletes the previous editor, which makes any form pointer returned by an earlier Open
        // invalid. The fixture keeps ownership, so callers must not delete the form.
        m_editor.reset(CreateActionEditor(action));
        auto* form = dynamic_cast<TToolEditForm*>(m_editor.get());
        EXPECT_NE(form, nullptr) << className;
        form->PrepareEdit();
        form->show();
        return form;
    }
    // Index 0 is enough because Open puts a single action into each project.
    TFlowAction* Edited() const { return m_project->ActionByIndex(0); }

    QByteArray m_path;
    // Declared before m_editor, so at the end of a test the editor is destroyed first and its
    // project and action outlive it.
    std::unique_ptr<TFlowProject> m_project;
    std::unique_ptr<TActionEditForm> m_editor;
};

// Enters a value by property name. The ASSERT leaves just this helper, so after an unknown name
// the calling test carries on with the failure recorded.
void Type(TToolEditForm* form, const char* property, const QString& text) {
    TEditField* field = form->Field(property);
    ASSERT_NE(field, nullptr) << property;
    // A list that cannot be edited takes the text as an index: "2" selects the third entry and an
    // empty text clears the selection with -1. Editable lists and other controls receive the text
    // itself.
    if (auto* combo = qobject_cast<QComboBox*>(field->Control); combo && !combo->isEditable())
        combo->setCurrentIndex(text.isEmpty() ? -1 : text.toInt());
    else
        field->SetText(text);
}

// Each row leaves one required field empty and expects its message, or fills enough to be
// accepted. The TSynchronizeJediVcsAction rows fill one stretch of fields more each time, which
// pins the order of the checks: location, port, password, project. The first TVisualStudiAction
// row leaves both fields empty but expects a message about the solution, so an empty MSBuild is
// allowed.
TEST_F(ToolEditors, ChecksRefuseMissingFieldsInOrder) {
    // The temporary TFakeTool ends with this statement; the rows use just the path text it
    // returned.
    const QString exe = TFakeTool("any.exe").Path();
    const struct {
        const char* Class;
        std::vector<std::pair<const char*, QString>> Inputs; // typed in this order, then OK
        const char* Message;                                 // nullptr: accepted
    } cases[] = {
        {"TCompileDelphiAction", {{"ProjectFile", ""}}, "Enter project."},
        {"TCompileDelphiAction", {{"ProjectFile", "a.dpr"}}, nullptr},
        {"TResVersionAction", {{"FileName", ""}, {"Version", "1"}}, "Enter file."},
        {"TResVersionAction", {{"FileName", "a.res"}, {"Version", ""}}, "Enter version."},
        {"TCompileResAction", {{"RCFile", ""}}, "Enter rc file."},
        {"TInnoSetupAction", {{"InnoApp", ""}, {"ProjectName", "a"}}, "Enter inno location."},
        {"TInnoSetupAction", {{"InnoApp", exe}, {"ProjectName", ""}}, "Enter project."},
        {"THelpAndManualAction",
         {{"HelpmanApp", ""}, {"ProjectName", "a"}},
         "Enter help & manual location."},
        {"THelpNDocAction", {{"HelpmanApp", ""}, {"ProjectName", "a"}}, "Enter HelpNDoc location."},
        {"THelpNDocAction", {{"HelpmanApp", exe}, {"ProjectName", ""}}, "Enter project."},
        {"TUnitTestAction", {{"ProjectFile", ""}}, "Enter project."},
        {"TVisualStudiAction", {{"MSBuild", ""}, {"Solution", ""}}, "Enter solution."},
        {"TVisualStudiAction", {{"MSBuild", ""}, {"Solution", "a.sln"}}, nullptr},
        {"TSynchronizeJediVcsAction", {{"JvcsApp", ""}}, "Enter jvsc location."},
        {"TSynchronizeJediVcsAction",
         {{"JvcsApp", exe}, {"Server", "s"}, {"Port", ""}},
         "Enter port."},
        {"TSynchronizeJediVcsAction",
         {{"JvcsApp", exe}, {"Server", "s"}, {"Port", "1"}, {"UserName", "u"}, {"Password", ""}},
         "Enter password."},
        {"TSynchronizeJediVcsAction",
         {{"JvcsApp", exe},
          {"Server", "s"},
          {"Port", "1"},
          {"UserName", "u"},
          {"Password", "p"},
          {"ProjectName", ""}},
         "Enter project."},
        {"TUpdateSubversionAction",
         {{"SvnApp", ""}, {"Folder", "/"}},
         "Enter subversion location."},
        {"TCommitSubversionAction", {{"SvnApp", exe}, {"Folder", ""}}, "Enter folder."},
        {"TRegSvr32Action", {{"DllName", ""}}, "Enter dll."},
        {"TCmdAction", {{"Cmd", ""}}, "Enter command."},
        {"TCmdAction", {{"Cmd", "ls"}}, nullptr},
    };
    for (const auto& c : cases) {
        TInteractionScope boxes;
        boxes->Answer = mrNo; // no search for a program
        TToolEditForm* form = Open(c.Class);
        // Opening an editor may already have asked whether to search for its program. Dropping
        // that question leaves just what OK reports.
        boxes->Messages.clear();
        for (const auto& [name, text] : c.Inputs)
            Type(form, name, text);
        form->btnOk->click();
        if (c.Message) {
            // Comparing the whole list also proves that checking stops at the first missing field,
            // as a second message would make the lists differ.
            EXPECT_EQ(boxes->Messages, QStringList{QString("Error: ") + c.Message}) << c.Class;
            EXPECT_NE(form->result(), QDialog::Accepted) << c.Class;
        } else {
            EXPECT_EQ(boxes->Messages, QStringList()) << c.Class;
            EXPECT_EQ(form->result(), QDialog::Accepted) << c.Class;
        }
    }
}

// The blocks build on each other through the ini file: the first path written must survive the
// second block, the third replaces it, and the last starts by deleting the file. Changing their
// order changes the expected values.
TEST_F(ToolEditors, ProgramField_LooksUpAndRemembersThePath) {
    const TFakeTool svn("svn.exe");
    // A remembered path shows in a new action's editor, without a question.
    WriteIniString(GetUserIniFileName("OrvaneFlow"), "Applications", "svn.exe", svn.Path());
    {
        TInteractionScope boxes;
        TToolEditForm* form = Open("TUpdateSubversionAction");
        EXPECT_EQ(form->Field("SvnApp")->Text(), svn.Path());
        EXPECT_EQ(boxes->Messages, QStringList());
    }
    // A stored path that is gone: the user declines the search, the field is empty and
    // saving empties the path.
    {
        TInteractionScope boxes;
        boxes->Answer = mrNo;
        // The stored path wins over the remembered one: although the ini file still names an
        // existing svn.exe, the editor asks about the missing file and shows an empty field.
        TToolEditForm* form = Open("TUpdateSubversionAction", [](TFlowAction* a) {
            a->setProperty("SvnApp", "/gone/svn.exe");
            a->setProperty("Folder", "/wc");
        });
        EXPECT_EQ(form->Field("SvnApp")->Text(), "");
        EXPECT_EQ(boxes->Messages,
                  QStringList({"Question: File svn.exe doesn't exists. Do you want OrvaneFlow to "
                               "try to find svn.exe?"}));
        form->Field("SvnApp")->SetText("/not/there/svn.exe");
        form->btnOk->click();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        // Stored as typed, but not remembered.
        EXPECT_EQ(Edited()->property("SvnApp").toString(), "/not/there/svn.exe");
        EXPECT_EQ(ReadIniString(GetUserIniFileName("OrvaneFlow"), "Applications", "svn.exe", ""),
                  svn.Path());
    }
    // A path that exists is remembered for every later editor.
    {
        TInteractionScope boxes;
        // The file is called svn2, yet it is remembered under "svn.exe". The key comes from the
        // program the field stands for, not from the name of the chosen file.
        const TFakeTool other("svn2");
        // A different action from the blocks above, which shows that update and commit share one
        // remembered path.
        TToolEditForm* form = Open("TCommitSubversionAction");
        form->Field("SvnApp")->SetText(other.Path());
        form->Field("Folder")->SetText("/wc");
        form->btnOk->click();
        EXPECT_EQ(Edited()->property("SvnApp").toString(), other.Path());
        EXPECT_EQ(ReadIniString(GetUserIniFileName("OrvaneFlow"), "Applications", "svn.exe", ""),
                  other.Path());
    }
    // Asked to search, the editor finds the program on the search path.
    {
        QFile::remove(GetUserIniFileName("OrvaneFlow"));
        // PATH now holds a tool, but not the one wanted, so the search agreed to below must end
        // with an empty field.
        svn.PutOnPath();
        TInteractionScope boxes;
        boxes->Answer = mrYes;
        TToolEditForm* form = Open("TInnoSetupAction");
        // With no stored path the question is shorter: it does not begin by saying that a file is
        // missing.
        EXPECT_EQ(boxes->Messages,
                  QStringList({"Question: Do you want OrvaneFlow to try to find iscc.exe?"}));
        EXPECT_EQ(form->Field("InnoApp")->Text(), "");
        // Named without the ".exe" the question mentions, so the search has to accept the bare
        // name as well.
        TFakeTool iscc("iscc");
        iscc.PutOnPath();
        Open("TInnoSetupAction");
        // Read through m_editor because the second Open has deleted the editor that form pointed
        // to.
        EXPECT_EQ(static_cast<TToolEditForm*>(m_editor.get())->Field("InnoApp")->Text(),
                  iscc.Path());
    }
}

// A path to a missing program is stored in the action but not remembered in the ini file. The two
// lists are chosen by position, and entry 1 must save as baClean and entry 2 as bcReleaseX64.
TEST_F(ToolEditors, MSBuild_StoresThePathAsTypedAndKeepsItsLists) {
    TInteractionScope boxes;
    boxes->Answer = mrNo;
    auto* form =
        static_cast<TEditorVisualStudioForm*>(Open("TVisualStudiAction", [](TFlowAction* a) {
            a->setProperty("BuildAction", int(baClean));
            a->setProperty("BuildConfiguration", int(bcReleaseX64));
        }));
    form->Field("MSBuild")->SetText("/nowhere/msbuild.exe");
    form->Field("Solution")->SetText("a.sln");
    form->ComboBox1->setCurrentIndex(1);
    form->ComboBox2->setCurrentIndex(2);
    form->btnOk->click();
    ASSERT_EQ(form->result(), QDialog::Accepted);
    auto* action = static_cast<TVisualStudiAction*>(Edited());
    EXPECT_EQ(action->MSBuild(), "/nowhere/msbuild.exe");
    EXPECT_EQ(action->BuildAction(), baClean);
    EXPECT_EQ(action->BuildConfiguration(), bcReleaseX64);
    EXPECT_EQ(ReadIniString(GetUserIniFileName("OrvaneFlow"), "Applications", "msbuild.exe", ""),
              "");
}

// Follows two values with different formats: the additional lines, stored with "\r\n" after each
// line, and the search path, a single text joined by semicolons.
TEST_F(ToolEditors, Delphi_AdditionalLinesAndTheSearchPathDialog) {
    TInteractionScope boxes;
    auto* form =
        static_cast<TEditorCompileDelphiForm*>(Open("TCompileDelphiAction", [](TFlowAction* a) {
            a->setProperty("ProjectFile", "p.dpr");
            a->setProperty("SearchPath", "C:\\a;C:\\b");
            a->setProperty("AdditionalParams", "-$D-\r\n-GD\r\n");
        }));
    EXPECT_EQ(form->eSearchPath->text(), "C:\\a;C:\\b");
    // The break that ends the stored text is not shown as an empty third line. Saving adds it
    // again, so "-A\n-B" is stored as "-A\r\n-B\r\n".
    EXPECT_EQ(form->eAdditional->toPlainText(), "-$D-\n-GD");
    form->eAdditional->setPlainText("-A\n-B");

    // Has to be installed before the click below, because a modal dialog keeps that click from
    // returning until the dialog is closed.
    WhenModalOpens([](QWidget* modal) {
        auto* dialog = qobject_cast<TDirectoriesForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Directories");
        dialog->ePath->setText("/c");
        dialog->btnAdd->click();
        dialog->btnOk->click();
    });
    form->btnSearchPath->click();
    // The added directory goes to the end of the two that were loaded, and the dialog's result
    // lands in the field of the editor.
    EXPECT_EQ(form->eSearchPath->text(), "C:\\a;C:\\b;/c");
    form->btnOk->click();
    ASSERT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(Edited()->property("SearchPath").toString(), "C:\\a;C:\\b;/c");
    EXPECT_EQ(Edited()->property("AdditionalParams").toString(), "-A\r\n-B\r\n");
}

TEST_F(ToolEditors, Cmd_DeleteKeyEmptiesTheOutputVariable) {
    TInteractionScope boxes;
    TToolEditForm* form = Open("TCmdAction", [](TFlowAction* a) {
        a->setProperty("Cmd", "ls");
        a->setProperty("OutputToVar", "total");
    });
    auto* list = form->Control<QComboBox>("OutputToVar");
    EXPECT_EQ(list->currentText(), "Total");
    // The Delete key is the way to take back a choice here: the index becomes -1 and OK then saves
    // an empty variable name.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->currentIndex(), -1);
    form->btnOk->click();
    ASSERT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(Edited()->property("OutputToVar").toString(), "");
}

// A fake client prints a fixed project table, and the button must turn its rows into list entries.
TEST_F(ToolEditors, JediVcs_GetProjectsAppendsTheServersProjects) {
    // Two heading lines and a rule come before the rows, and none of them may reach the list.
    // "Beta project" contains a space, so a name cannot be cut at the first blank after its
    // number.
    const TFakeTool jvcs("jvcs", "JEDI VCS\nID       Name\n==== ====\n1        Alpha\n"
                                 "2        Beta project\n");
    TInteractionScope boxes;
    auto* form = static_cast<TEditorSyncJediVCSForm*>(Open("TSynchronizeJediVcsAction"));
    form->Field("JvcsApp")->SetText(jvcs.Path());
    form->Field("Server")->SetText("srv");
    // The placeholder is expected in the client's arguments exactly as typed, as "srv:%Port%".
    form->Field("Port")->SetText("%Port%");
    form->Field("UserName")->SetText("ann");
    form->Field("Password")->SetText("pw");
    form->btnProjects->click();
    // The second click shows that new results are appended without clearing the list or dropping
    // duplicates: two projects become four entries.
    form->btnProjects->click();
    auto* list = form->Control<QComboBox>("ProjectName");
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    EXPECT_EQ(items, QStringList({"Alpha", "Beta project", "Alpha", "Beta project"}));
    EXPECT_EQ(jvcs.Args(),
              QStringList({"srv:%Port%", "/user", "ann", "/password", "pw", "/listprojects"}));
    // A null override cursor means that no busy cursor was left behind. The same is checked after
    // the failed start below.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A client that cannot be started: its message in a box, the editor stays.
    boxes->Messages.clear();
    form->Field("JvcsApp")->SetText("/no/jvcs");
    form->btnProjects->click();
    // Ends the test unless there is exactly one message, since the next line reads the first
    // entry.
    ASSERT_EQ(boxes->Messages.size(), 1);
    EXPECT_TRUE(boxes->Messages[0].startsWith("Error: Error in WinExecute: "));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Reads the rows straight from the list box, so empty lines can be checked apart from the joined
// text that Paths() returns.
QStringList Lines(const TDirectoriesForm& d) {
    QStringList lines;
    for (int i = 0; i < d.ListBox1->count(); ++i)
        lines << d.ListBox1->item(i)->text();
    return lines;
}

TEST(DirectoriesForm, EditsTheListLineByLine) {
    TDirectoriesForm d;
    EXPECT_FALSE(d.btnAdd->isEnabled());
    EXPECT_FALSE(d.btnReplace->isEnabled());
    // The empty part between two semicolons becomes a line, but the semicolon at the end adds
    // none: "/a;;/c;" gives three lines, not four.
    d.SetPaths("/a;;/c;");
    EXPECT_EQ(Lines(d), QStringList({"/a", "", "/c"}));
    EXPECT_EQ(d.ListBox1->currentRow(), 0);
    EXPECT_TRUE(d.btnDelete->isEnabled());
    EXPECT_FALSE(d.btnAdd->isEnabled());

    // Clicking a line puts it into the field; the field's buttons wait for an edit.
    d.ListBox1->setCurrentRow(2);
    EXPECT_EQ(d.ePath->text(), "/c");
    EXPECT_FALSE(d.btnAdd->isEnabled());
    EXPECT_FALSE(d.btnReplace->isEnabled());
    EXPECT_TRUE(d.btnDelete->isEnabled());

    d.ePath->setText("/c2");
    EXPECT_TRUE(d.btnAdd->isEnabled());
    EXPECT_TRUE(d.btnReplace->isEnabled());
    // Replace overwrites the selected line, here row 2, and leaves the number of lines as it was.
    d.btnReplace->click();
    EXPECT_EQ(Lines(d), QStringList({"/a", "", "/c2"}));

    d.ePath->setText("/d");
    // Add puts the text at the end, not beside the selected row 2, and then selects the new line.
    d.btnAdd->click();
    EXPECT_EQ(Lines(d), QStringList({"/a", "", "/c2", "/d"}));
    EXPECT_EQ(d.ListBox1->currentRow(), 3);

    // Row 1 is the empty line. Once it is gone, Paths() joins the rest as "/a;/c2;/d", without a
    // semicolon at the end.
    d.ListBox1->setCurrentRow(1);
    d.btnDelete->click();
    EXPECT_EQ(Lines(d), QStringList({"/a", "/c2", "/d"}));
    EXPECT_EQ(d.Paths(), "/a;/c2;/d");

    // An empty text leaves nothing to delete, so the button has to go grey again after the earlier
    // edits.
    d.SetPaths("");
    EXPECT_EQ(d.Paths(), "");
    EXPECT_FALSE(d.btnDelete->isEnabled());
}

// Execute changes the caller's string just on OK and returns which button was used. Deleting
// without choosing a line removes "/a", as the first line is selected on loading, so OK gives "/b"
// and Cancel leaves "/a;/b".
TEST(DirectoriesForm, CancelKeepsTheCallersText) {
    for (bool ok : {true, false}) {
        QString paths = "/a;/b";
        // Installed before Execute, which does not return until this callback has closed the
        // dialog.
        WhenModalOpens([ok](QWidget* modal) {
            auto* d = static_cast<TDirectoriesForm*>(modal);
            d->btnDelete->click();
            (ok ? d->btnOk : d->btnCancel)->click();
        });
        EXPECT_EQ(TDirectoriesForm::Execute(nullptr, paths), ok);
        EXPECT_EQ(paths, ok ? "/b" : "/a;/b");
    }
}

} // namespace
