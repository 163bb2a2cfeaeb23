// The editor base form: checks, loading and saving, naming of new actions; the variable
// editor and its list helpers; the About box.

#include "FormsTestSupport.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "flow/forms/FAbout.h"
#include "flow/forms/FActionEdit.h"
#include "flow/forms/FActionEditFields.h"
#include "flow/forms/FEditVariable.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// A project with actions Copy1 (the one edited), Group1 and, inside the group, Copy2.
struct TEditFixture {
    TFlowProject Project;
    TFormsTestAction* Copy1;
    TFormsTestAction* Copy2;
    TEditFixture() {
        Copy1 = AddAction<TFormsTestAction>(&Project, "Copy1");
        auto* group = AddAction<TFormsTestGroup>(&Project, "Group1");
        Copy2 = AddAction<TFormsTestAction>(group, "Copy2");
        // These two are what the result variable list can offer. Tests rely on Result being
        // present and on a name such as Gone being absent.
        Project.Variables()->Add()->SetVariableName(QStringLiteral("Result"));
        Project.Variables()->Add()->SetVariableName(QStringLiteral("Other"));
    }
};

struct TNameCase {
    const char* Name;
    const char* Message; // empty: accepted
};

class EditFormNameCheck : public ::testing::TestWithParam<TNameCase> {};

// Presses OK on a form whose name and description were both edited. An accepted name must save
// both fields and close with Accepted; a refused one must show one message, keep the form visible
// and leave both fields of the action as they were.
TEST_P(EditFormNameCheck, Ok_ChecksName_RefusedStaysOpenAndActionUnchanged) {
    TInteractionScope boxes;
    // The fixture is declared before the form and so destroyed after it; the action being edited
    // must outlive its editor.
    TEditFixture f;
    TActionEditForm form;
    form.SetAction(f.Copy1);
    form.PrepareEdit();
    form.show();
    form.eDescription->setText(QStringLiteral("changed"));
    form.eName->setText(QString::fromUtf8(GetParam().Name));
    form.btnOk->click();
    const QString message = QString::fromUtf8(GetParam().Message);
    if (message.isEmpty()) {
        EXPECT_TRUE(boxes->Messages.isEmpty()) << boxes->Messages.join('|').toStdString();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(f.Copy1->DisplayName(), QString::fromUtf8(GetParam().Name));
        EXPECT_EQ(f.Copy1->Description(), QStringLiteral("changed"));
    } else {
        EXPECT_EQ(boxes->Messages, QStringList{QStringLiteral("Error: ") + message});
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(f.Copy1->DisplayName(), QStringLiteral("Copy1"));
        EXPECT_EQ(f.Copy1->Description(), QString());
    }
}

// Test names are built from the case index, since the framework allows only letters, digits and
// underscores in them, and the names under test include an empty string and one with a space.
// Copy1 passes although the action itself bears that name: an unchanged name is accepted, while
// the changed spelling copy1 is searched for and found.
INSTANTIATE_TEST_SUITE_P(
    Names, EditFormNameCheck,
    ::testing::Values(TNameCase{"", "Enter name."}, TNameCase{"1abc", "This is not valid name."},
                      TNameCase{"my name", "This is not valid name."},
                      TNameCase{"Group1", "Action with this name already exists."},
                      // Found inside a container, ignoring case.
                      TNameCase{"COPY2", "Action with this name already exists."},
                      // Renaming only in letter case: the action finds itself.
                      TNameCase{"copy1", "Action with this name already exists."},
                      TNameCase{"Copy1", ""}, TNameCase{"Copy3", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Focus starts in the description, so finding it in the name field afterwards is the work of the
// failed check.
TEST(EditForm, EmptyName_FocusesNameField) {
    TInteractionScope boxes;
    TEditFixture f;
    TActionEditForm form;
    form.SetAction(f.Copy1);
    form.PrepareEdit();
    form.show();
    form.activateWindow();
    // The page must be showing, because Qt does not move focus to a widget on a hidden page until
    // that widget becomes visible.
    form.PageControl1->setCurrentWidget(form.tbGeneral);
    form.eName->clear();
    form.eDescription->setFocus();
    form.btnOk->click();
    EXPECT_EQ(form.focusWidget(), form.eName);
}

// A plain text editor normally takes Tab as a character. Here Tab has to move on to another
// control, and the text must stay exactly note, with no tab character added.
TEST(EditForm, TitleNamesTheKind_TabLeavesTheComment) {
    TInteractionScope boxes;
    TEditFixture f;
    TActionEditForm form;
    form.SetAction(f.Copy1);
    form.PrepareEdit();
    form.show();
    form.activateWindow();
    ASSERT_FALSE(f.Copy1->GetCaption().isEmpty());
    EXPECT_EQ(form.windowTitle(), f.Copy1->GetCaption());
    form.PageControl1->setCurrentWidget(form.tbGeneral);
    form.eComment->setFocus();
    form.eComment->setPlainText(QStringLiteral("note"));
    QTest::keyClick(form.eComment, Qt::Key_Tab);
    EXPECT_NE(form.focusWidget(), form.eComment);
    EXPECT_EQ(form.eComment->toPlainText(), QStringLiteral("note"));
}

// Numbers 1, 2 and 4 are taken, where 2 belongs to an upper-case name inside a group, so the
// proposal is 3. The search therefore covers nested actions, and it fills the first gap instead of
// continuing from the highest number.
TEST(EditForm, PrepareNew_ProposesSmallestFreeNumberIgnoringCase) {
    TFlowProject project;
    AddAction<TFormsTestAction>(&project, "Copyfiles1");
    auto* group = AddAction<TFormsTestGroup>(&project, "Group1");
    AddAction<TFormsTestAction>(group, "COPYFILES2");
    AddAction<TFormsTestAction>(&project, "Copyfiles4");
    auto* added = AddAction<TFormsTestAction>(&project, QString());
    TActionEditForm form;
    form.SetAction(added);
    form.PrepareNew();
    form.show();
    EXPECT_EQ(form.eName->text(), QStringLiteral("Copyfiles3"));
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    // The proposal stays: an action without a name does not overwrite it when loaded.
    EXPECT_EQ(form.OpeningName(), QString());

    // The prefix is the caption without the characters a name cannot hold. Define stack/queue
    // loses its space and its slash, keeps its letter case and gets 1, as no action has that name
    // yet.
    auto* other = AddAction<TFormsTestAction>(&project, QString());
    other->Caption = QStringLiteral("Save OrvaneFlow project");
    EXPECT_EQ(ProposeActionName(other), QStringLiteral("SaveOrvaneFlowproject1"));
    other->Caption = QStringLiteral("Define stack/queue");
    EXPECT_EQ(ProposeActionName(other), QStringLiteral("Definestackqueue1"));
}

// Checks that the form displays the action's settings, then changes some and checks the action
// after OK. The stored result variable is in lower case and displayed as Result, so the list
// matches names ignoring case and shows the project's spelling. Comment lines are joined with line
// breaks for display.
TEST(EditForm, LoadAndSave_CommonFields) {
    TInteractionScope boxes;
    TEditFixture f;
    f.Copy1->SetDescription(QStringLiteral("desc"));
    f.Copy1->SetIgnoreFailure(true);
    f.Copy1->SetExecuteCondition(QStringLiteral("1=1"));
    f.Copy1->SetExecuteResultVariable(QStringLiteral("result"));
    f.Copy1->SetComment({QStringLiteral("line 1"), QStringLiteral("line 2")});
    TActionEditForm form;
    form.SetAction(f.Copy1);
    form.PrepareEdit();
    form.show();
    EXPECT_EQ(form.eName->text(), QStringLiteral("Copy1"));
    EXPECT_EQ(form.eDescription->text(), QStringLiteral("desc"));
    EXPECT_TRUE(form.eEnabled->isChecked());
    EXPECT_TRUE(form.eIgnoreFailure->isChecked());
    EXPECT_EQ(form.eExecuteCondition->text(), QStringLiteral("1=1"));
    EXPECT_EQ(form.eExecuteResultVariable->currentText(), QStringLiteral("Result"));
    EXPECT_EQ(form.eComment->toPlainText(), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(form.eHelp->toPlainText(), QStringLiteral("Copies files."));
    EXPECT_FALSE(form.Image1->pixmap().isNull());

    form.eEnabled->setChecked(false);
    form.eIgnoreFailure->setChecked(false);
    form.eComment->setPlainText(QStringLiteral("only"));
    // Delete on the result list means "no result variable".
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent delivers the key at once and does not take ownership, so an event on the stack is
    // enough. It goes straight to the list, whatever has the focus.
    QApplication::sendEvent(form.eExecuteResultVariable, &del);
    form.btnOk->click();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(f.Copy1->Enabled());
    EXPECT_FALSE(f.Copy1->IgnoreFailure());
    EXPECT_EQ(f.Copy1->ExecuteResultVariable(), QString());
    EXPECT_EQ(f.Copy1->Comment(), QStringList{QStringLiteral("only")});
}

// The action names a variable the project does not have. The list shows no selection, index -1,
// instead of falling back to another entry, and OK without touching it clears the name from the
// action.
TEST(EditForm, DeletedResultVariable_OpensUnselected_SavesEmpty) {
    TInteractionScope boxes;
    TEditFixture f;
    f.Copy1->SetExecuteResultVariable(QStringLiteral("Gone"));
    TActionEditForm form;
    form.SetAction(f.Copy1);
    form.PrepareEdit();
    form.show();
    EXPECT_EQ(form.eExecuteResultVariable->currentIndex(), -1);
    form.btnOk->click();
    EXPECT_EQ(f.Copy1->ExecuteResultVariable(), QString());
}

// Edits live in the form's controls until OK, so cancelling has nothing to undo in the action.
TEST(EditForm, Cancel_LeavesActionAlone) {
    TEditFixture f;
    TActionEditForm form;
    form.SetAction(f.Copy1);
    form.PrepareEdit();
    form.show();
    form.eName->setText(QStringLiteral("Renamed"));
    form.btnCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(f.Copy1->DisplayName(), QStringLiteral("Copy1"));
}

// An editor built from fields, as the action editors are.
class TFileEditor : public TFieldsEditForm {
public:
    TFileEditor() {
        AddText("FileName", QStringLiteral("File:"), true, QStringLiteral("Enter file name."));
    }
};

// Walks one editor through loading, a refused OK and an accepted OK. The details page joins the
// two common pages, which makes 3, and PrepareEdit opens it with the focus in its field. After the
// refusal the same form is corrected and submitted again, so a failed check must leave it usable.
TEST(FieldsEditForm, DetailsPage_LoadsChecksSaves_PrepareEditShowsIt) {
    TInteractionScope boxes;
    TEditFixture f;
    f.Copy1->SetFileName(QStringLiteral("a.txt"));
    TFileEditor form;
    form.SetAction(f.Copy1);
    form.PrepareEdit();
    form.show();
    EXPECT_EQ(form.PageControl1->count(), 3);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.DetailsPage());
    auto* edit = form.Control<QLineEdit>("FileName");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(form.focusWidget(), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("a.txt"));
    edit->clear();
    form.btnOk->click();
    EXPECT_EQ(boxes->Messages, QStringList{QStringLiteral("Error: Enter file name.")});
    EXPECT_EQ(f.Copy1->FileName(), QStringLiteral("a.txt"));
    edit->setText(QStringLiteral("b.txt"));
    form.btnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(f.Copy1->FileName(), QStringLiteral("b.txt"));
}

// The conversion is driven by the type of the property, looked up in the class's meta-object, so
// no action instance is needed. An integer property turns 12 into a number and throws
// EConvertError on abc, a boolean accepts TRUE in upper case, and a string property takes the text
// as it is.
TEST(FieldsEditForm, TextToPropertyValue_ConvertsByPropertyType) {
    const QMetaObject& meta = TFormsTestAction::staticMetaObject;
    const QMetaProperty count = meta.property(meta.indexOfProperty("Count"));
    EXPECT_EQ(TextToPropertyValue(QStringLiteral("12"), count).toInt(), 12);
    EXPECT_THROW(TextToPropertyValue(QStringLiteral("abc"), count), EConvertError);
    const QMetaProperty enabled = meta.property(meta.indexOfProperty("Enabled"));
    EXPECT_TRUE(TextToPropertyValue(QStringLiteral("TRUE"), enabled).toBool());
    const QMetaProperty name = meta.property(meta.indexOfProperty("DisplayName"));
    EXPECT_EQ(TextToPropertyValue(QStringLiteral("x"), name).toString(), QStringLiteral("x"));
}

// Saving is all or nothing. The new description is valid, but the text many cannot become an
// integer, so the conversion error must leave the description empty as well as Count at 3.
TEST(FieldsEditForm, SaveFailsHalfway_ActionKeepsEverySetting) {
    TInteractionScope boxes;
    TEditFixture f;
    f.Copy1->SetCount(3);
    class TCountEditor : public TFieldsEditForm {
    public:
        TCountEditor() { AddText("Count", QStringLiteral("Count:")); }
    } form;
    form.SetAction(f.Copy1);
    form.PrepareEdit();
    form.show();
    form.eDescription->setText(QStringLiteral("new"));
    form.Control<QLineEdit>("Count")->setText(QStringLiteral("many"));
    form.btnOk->click();
    EXPECT_EQ(boxes->Messages.size(), 1);
    EXPECT_TRUE(boxes->Messages.value(0).startsWith(QStringLiteral("Error: ")));
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(f.Copy1->Description(), QString());
    EXPECT_EQ(f.Copy1->Count(), 3);
}

// ---------------------------------------------------------------- variable editor

TEST(VariableEditForm, Ok_ChecksNameAndDuplicatesInAddModeOnly) {
    TInteractionScope boxes;
    struct TCase {
        bool Edit;
        const char* Name;
        const char* Message;
    } cases[] = {
        {false, "", "Enter variable name"},
        {false, "Counter", "Variabnle with this name already exists."},
        {false, "Fresh one", ""}, // no identifier rule
        {true, "Counter", ""},    // edit mode makes no duplicate check
    };
    for (const TCase& c : cases) {
        // The message list is shared by the whole loop, so it is emptied to keep a refusal from
        // one case out of the next.
        boxes->Messages.clear();
        TVariableEditForm form;
        form.SetEditMode(c.Edit);
        form.NamesInUse() = {QStringLiteral("counter")};
        form.show();
        form.eName->setText(QString::fromUtf8(c.Name));
        form.btnOk->click();
        const QString message = QString::fromUtf8(c.Message);
        if (message.isEmpty()) {
            EXPECT_EQ(form.result(), QDialog::Accepted) << c.Name;
            EXPECT_TRUE(boxes->Messages.isEmpty()) << c.Name;
        } else {
            EXPECT_NE(form.result(), QDialog::Accepted) << c.Name;
            EXPECT_EQ(boxes->Messages, QStringList{QStringLiteral("Error: ") + message});
        }
    }
}

// Types 12 as the value and expects it back as a string: this dialog stores the text as entered,
// whereas ListViewToVariables would make it an Integer.
TEST(VariableEditForm, AddProjectVariable_AppendsOnOk) {
    TFlowProject project;
    project.Variables()->Add()->SetVariableName(QStringLiteral("counter"));
    // The handler is set up before the call that opens the dialog, because that call does not
    // return until the dialog closes.
    WhenModalOpens([](QWidget* w) {
        auto* form = qobject_cast<TVariableEditForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Add variable"));
        EXPECT_EQ(form->NamesInUse(), QStringList{QStringLiteral("counter")});
        form->eName->setText(QStringLiteral("Total"));
        form->eValue->setText(QStringLiteral("12"));
        form->cbPersistent->setChecked(true);
        form->btnOk->click();
    });
    EXPECT_TRUE(AddProjectVariable(&project));
    ASSERT_EQ(project.Variables()->Count(), 2);
    TFlowVariable* v = project.Variables()->GetItem(1);
    EXPECT_EQ(v->VariableName(), QStringLiteral("Total"));
    EXPECT_TRUE(v->Persistent());
    EXPECT_FALSE(v->Prompt());
    EXPECT_EQ(v->GetDefaultValue().ToString(), QStringLiteral("12"));
    EXPECT_TRUE(v->GetDefaultValue().IsString());
}

// Rebuilds the variables from rows of text and picks each type from how the value reads. 12 is an
// Integer, but 99999999999 exceeds the 32-bit limit of 2147483647 and becomes a Double. The
// variable named dropped must vanish, since the list replaces what the project held.
TEST(VariableList, ListViewToVariables_ValueKinds) {
    // The settings are global and changed further down, so they are saved here and put back at the
    // end.
    const TFormatSettings saved = FormatSettings();
    struct TCase {
        const char* Text;
        TVarType Type;
    } cases[] = {{"12", TVarType::Integer},
                 {"2.5", TVarType::Double},
                 {"abc", TVarType::String},
                 {"2024-03-01", TVarType::Date},
                 {"99999999999", TVarType::Double}};
    QTreeWidget list;
    SetupVariablesListView(&list);
    for (const TCase& c : cases) {
        auto* row = new QTreeWidgetItem(&list);
        // The columns are name, value, persistent, prompt and password; the flags are written as
        // Yes or No.
        row->setText(0, QStringLiteral("V"));
        row->setText(1, QString::fromUtf8(c.Text));
        row->setText(2, QStringLiteral("No"));
        row->setText(3, QStringLiteral("Yes"));
        row->setText(4, QStringLiteral("No"));
    }
    TFlowProject project;
    project.Variables()->Add()->SetVariableName(QStringLiteral("dropped"));
    ListViewToVariables(project.Variables(), &list);
    ASSERT_EQ(project.Variables()->Count(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(project.Variables()->GetItem(i)->GetDefaultValue().Type(), cases[i].Type)
            << cases[i].Text;
        EXPECT_TRUE(project.Variables()->GetItem(i)->Prompt());
    }
    // Where the date separator is ".", 1.5 reads as a date first.
    FormatSettings().DateSeparator = QLatin1Char('.');
    FormatSettings().ShortDateFormat = QStringLiteral("d.m.yyyy");
    list.clear();
    auto* row = new QTreeWidgetItem(&list, {QStringLiteral("D"), QStringLiteral("1.5"),
                                            QStringLiteral("No"), QStringLiteral("No"),
                                            QStringLiteral("No")});
    Q_UNUSED(row);
    ListViewToVariables(project.Variables(), &list);
    EXPECT_EQ(project.Variables()->GetItem(0)->GetDefaultValue().Type(), TVarType::Date);
    FormatSettings() = saved;
}

// Sends two variables through the list and back. P is made persistent before it gets its value,
// because the flag decides where SetDefaultValue keeps it.
TEST(VariableList, VariablesToListView_PersistentShowsCurrentValue_AndRoundTrips) {
    TFlowProject project;
    TFlowVariable* a = project.Variables()->Add();
    a->SetVariableName(QStringLiteral("A"));
    a->SetDefaultValue(Variant(5));
    TFlowVariable* p = project.Variables()->Add();
    p->SetVariableName(QStringLiteral("P"));
    p->SetPersistent(true);
    p->SetPassword(true);
    const Variant kept(QStringLiteral("kept"));
    p->SetDefaultValue(kept); // a persistent variable keeps it as its value
    QTreeWidget list;
    SetupVariablesListView(&list);
    new QTreeWidgetItem(&list, {QStringLiteral("Existing")}); // not cleared first
    VariablesToListView(project.Variables(), &list);
    ASSERT_EQ(list.topLevelItemCount(), 3);
    const QTreeWidgetItem* row = list.topLevelItem(2);
    EXPECT_EQ(row->text(0), QStringLiteral("P"));
    // A password variable's value is shown masked and kept beside the cell.
    EXPECT_EQ(row->text(1), QStringLiteral("********"));
    EXPECT_EQ(VariableRowValue(row), QStringLiteral("kept"));
    EXPECT_EQ(row->text(2), QStringLiteral("Yes"));
    EXPECT_EQ(row->text(3), QStringLiteral("No"));
    EXPECT_EQ(row->text(4), QStringLiteral("Yes"));
    // takeTopLevelItem only detaches the row, so it is deleted here. Left in the list, the extra
    // row would come back as a third variable.
    delete list.takeTopLevelItem(0);
    ListViewToVariables(project.Variables(), &list);
    ASSERT_EQ(project.Variables()->Count(), 2);
    // A persistent variable written back holds its value as its current value.
    EXPECT_EQ(project.Variables()->GetItem(1)->GetValue().ToString(), QStringLiteral("kept"));
    EXPECT_EQ(project.Variables()->GetItem(0)->GetDefaultValue().ToInt(), 5);
}

// EditVariableItem works on the current row, so the row is selected first. It changes that row in
// place: the pointer stays valid and the count stays 1. Passing true selects edit mode, in which
// the unchanged name Counter is not refused as a duplicate.
TEST(VariableList, EditVariableItem_EditsSelectedRow) {
    TFlowProject project;
    project.Variables()->Add()->SetVariableName(QStringLiteral("Counter"));
    QTreeWidget list;
    SetupVariablesListView(&list);
    auto* row = new QTreeWidgetItem(&list, {QStringLiteral("Counter"), QStringLiteral("1"),
                                            QStringLiteral("Yes"), QStringLiteral("No"),
                                            QStringLiteral("No")});
    list.setCurrentItem(row);
    WhenModalOpens([](QWidget* w) {
        auto* form = qobject_cast<TVariableEditForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit variable"));
        EXPECT_EQ(form->eName->text(), QStringLiteral("Counter"));
        EXPECT_TRUE(form->cbPersistent->isChecked());
        form->eValue->setText(QStringLiteral("2"));
        form->cbPrompt->setChecked(true);
        form->btnOk->click();
    });
    EXPECT_TRUE(EditVariableItem(true, &list, &project));
    EXPECT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(row->text(1), QStringLiteral("2"));
    EXPECT_EQ(row->text(3), QStringLiteral("Yes"));
}

TEST(AboutBox, ShowsNameVersionAndLink) {
    std::unique_ptr<TAboutForm> form(CreateAboutBox(QStringLiteral("Orvane Flow"),
                                                    QStringLiteral("https://example.org/"),
                                                    QStringLiteral("one"), QString()));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("About Orvane Flow"));
    EXPECT_EQ(form->lblVersion->text(),
              QStringLiteral("Orvane Flow ") + QStringLiteral(OF_VERSION_TEXT));
    EXPECT_EQ(QStringLiteral(OF_VERSION_TEXT).split('.').size(), 4);
    EXPECT_EQ(form->lblLink->text(), QStringLiteral("Orvane Flow on internet"));
    EXPECT_EQ(form->lblLine1->text(), QStringLiteral("one"));
    EXPECT_EQ(form->WebPage(), QStringLiteral("https://example.org/"));
    EXPECT_TRUE(form->lblVersion->font().bold());
    EXPECT_TRUE(form->lblLink->font().underline());
    // Wide enough that its whole title shows.
    EXPECT_GT(form->minimumWidth(),
              QFontMetrics(QApplication::font()).horizontalAdvance(form->windowTitle()));
    // Its one button is also its cancel button: Escape closes it with OK.
    form->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A dialog normally ends with Rejected on Escape, so the Accepted below proves that the key is
    // treated as a press of the OK button.
    QApplication::sendEvent(form.get(), &escape);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

} // namespace
