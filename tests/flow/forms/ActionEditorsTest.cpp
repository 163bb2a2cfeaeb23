// The editors of the flow-control and variable actions: each loads its action, refuses bad
// input with its message (staying open, the action unchanged) and saves good input back.

#include "FormsTestSupport.h"
#include "flow/FlowRegistry.h"
#include "flow/actions/FlowActions.h"
#include "flow/forms/FActionEditFields.h"
#include "flow/forms/FEditVariable.h"
#include "flow/forms/FExprSelect.h"
#include "flow/forms/FlowActionEditors.h"
#include "support/EditorCases.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <utility>
#include <vector>

namespace {

// Drives action editors through their real forms and checks what ends up in the action's
// properties. The table of cases feeds one parameterized test, which enters texts and expects
// either a message or saved values. The remaining tests create an action by class name, add it to
// a project where the lists depend on one, and work the form directly. The registries of actions
// and of editors must be filled first, which the fixture does. Dialogs opened by a button are
// answered by a handler installed before the click.
QVariant V(const QString& text) {
    return QVariant::fromValue(Variant(text));
}

// Columns in order: test name, action class, properties set beforehand, texts entered, expected
// message, properties expected afterwards. A null message means that OK must succeed. In
// ForEndBelowStart the action holds 1 and 5 and the form is given 7 and 3; as 3 is below 7 the
// save is refused and StartValue is still 1. Equal values, 3 and 3, pass. Some texts are not
// stored as typed: Queue becomes ltQueue, and total becomes Total, the spelling of the project's
// variable. The case value keeps 02 as it is.
const TEditorCase Cases[] = {
    {"IfEmpty",
     "TIfAction",
     {{"Expression", "1=1"}},
     {{"Expression", ""}},
     "Enter expression.",
     {{"Expression", "1=1"}}},
    {"IfSaved",
     "TIfAction",
     {{"Expression", "1=1"}},
     {{"Expression", "X>1"}},
     nullptr,
     {{"Expression", "X>1"}}},
    {"SwitchEmpty", "TSwitchAction", {}, {{"Expression", ""}}, "Enter expression.", {}},
    {"CaseEmpty",
     "TCaseAction",
     {{"Value", V("2")}},
     {{"Value", ""}},
     "Enter value.",
     {{"Value", "2"}}},
    {"CaseSavedAsText",
     "TCaseAction",
     {{"Value", V("2")}},
     {{"Value", "02"}},
     nullptr,
     {{"Value", "02"}}},
    {"ForNotNumber",
     "TForLoopAction",
     {{"StartValue", 1}, {"EndValue", 5}},
     {{"EndValue", ""}},
     "Enter number.",
     {{"EndValue", "5"}}},
    {"ForEndBelowStart",
     "TForLoopAction",
     {{"StartValue", 1}, {"EndValue", 5}},
     {{"StartValue", "7"}, {"EndValue", "3"}},
     "End value must be greater than start value.",
     {{"StartValue", "1"}}},
    {"ForEqualPasses",
     "TForLoopAction",
     {{"StartValue", 1}, {"EndValue", 5}},
     {{"StartValue", "3"}, {"EndValue", "3"}, {"Step", "2"}, {"AssignToVar", "Total"}},
     nullptr,
     {{"StartValue", "3"}, {"EndValue", "3"}, {"Step", "2"}, {"AssignToVar", "Total"}}},
    {"WhileEmpty", "TWhileLoopAction", {}, {{"Expression", ""}}, "Enter expression.", {}},
    {"SleepNotInteger",
     "TSleepAction",
     {{"Interval", 100}},
     {{"Interval", "abc"}},
     "'abc' is not a valid integer value",
     {{"Interval", "100"}}},
    {"SleepSaved",
     "TSleepAction",
     {{"Interval", 100}},
     {{"Interval", "250"}},
     nullptr,
     {{"Interval", "250"}}},
    {"VariableIterator",
     "TVariableIteratorAction",
     {},
     {{"Source", "Result"}, {"Delimiter", "NL"}, {"AssignToVar", "Total"}},
     nullptr,
     {{"Source", "Result"}, {"Delimiter", "NL"}, {"AssignToVar", "Total"}}},
    {"RaiseEmpty", "TRaiseExceptionAction", {}, {{"ErrorMsg", ""}}, "Enter message.", {}},
    {"RaiseSaved",
     "TRaiseExceptionAction",
     {},
     {{"ErrorMsg", "bad %Result%"}},
     nullptr,
     {{"ErrorMsg", "bad %Result%"}}},
    {"ExportLogNoVariable", "TExportLogAction", {}, {{"AssignToVar", ""}}, "Select variable.", {}},
    {"ExportLogSaved",
     "TExportLogAction",
     {},
     {{"AssignToVar", "Total"}, {"ExportVariables", "True"}},
     nullptr,
     {{"AssignToVar", "Total"}, {"ExportVariables", "true"}}},
    {"CatchMayStayEmpty",
     "TCatchAction",
     {{"AssignToVar", "Total"}},
     {{"AssignToVar", ""}},
     nullptr,
     {{"AssignToVar", ""}}},
    {"ExpressionEmpty",
     "TExpressionAction",
     {},
     {{"Expression", ""}, {"AssignToVar", "Total"}},
     "Enter expression.",
     {}},
    {"ExpressionNoVariable",
     "TExpressionAction",
     {},
     {{"Expression", "1+2"}, {"AssignToVar", ""}},
     "Select variable",
     {}},
    {"ExpressionSaved",
     "TExpressionAction",
     {},
     {{"Expression", "1+2"}, {"AssignToVar", "total"}},
     nullptr,
     {{"Expression", "1+2"}, {"AssignToVar", "Total"}}},
    {"RandomNotNumber", "TRandomAction", {}, {{"Range", ""}}, "Enter number.", {}},
    {"RandomSaved",
     "TRandomAction",
     {},
     {{"Range", "10"}},
     nullptr,
     {{"Range", "10"}, {"AssignToVar", ""}}},
    {"GUID", "TGUIDAction", {}, {{"AssignToVar", "Result"}}, nullptr, {{"AssignToVar", "Result"}}},
    {"DefineVariableFreeText",
     "TDefineVariableAction",
     {},
     {{"VariableName", "any name"}},
     nullptr,
     {{"VariableName", "any name"}}},
    {"IsVariableDefined",
     "TIsVariableDefinedAction",
     {},
     {{"VariableName", "X"}},
     nullptr,
     {{"VariableName", "X"}}},
    {"ResetNoVariable", "TResetVariableAction", {}, {{"VariableName", ""}}, "Select variable.", {}},
    {"ResetSaved",
     "TResetVariableAction",
     {},
     {{"VariableName", "Result"}},
     nullptr,
     {{"VariableName", "Result"}}},
    {"DefineStackNoType",
     "TDefineStackQueueAction",
     {},
     {{"ListType", ""}},
     "Select List type.",
     {}},
    {"DefineQueue",
     "TDefineStackQueueAction",
     {},
     {{"ListType", "Queue"}},
     nullptr,
     {{"ListType", "ltQueue"}}},
    {"PushNoName",
     "TStackQueuePushAction",
     {},
     {{"StackQueueName", ""}, {"Value", "v"}},
     "Enter list name.",
     {}},
    {"PushNoValue",
     "TStackQueuePushAction",
     {},
     {{"StackQueueName", "Stack1"}, {"Value", ""}},
     "Enter value.",
     {}},
    {"PushSaved",
     "TStackQueuePushAction",
     {},
     {{"StackQueueName", "Typed"}, {"Value", "%Result%"}},
     nullptr,
     {{"StackQueueName", "Typed"}, {"Value", "%Result%"}}},
    {"PopNoVariable",
     "TStackQueuePopAction",
     {},
     {{"StackQueueName", "Stack1"}, {"AssignToVar", ""}},
     "Select variable.",
     {}},
    {"CountSaved",
     "TStackQueueCountAction",
     {},
     {{"StackQueueName", "Stack1"}, {"AssignToVar", "Total"}},
     nullptr,
     {{"StackQueueName", "Stack1"}, {"AssignToVar", "Total"}}},
    {"ReturnEmpty", "TReturnAction", {}, {{"Expression", ""}}, "Enter expression.", {}},
    {"CallNoName",
     "TCallFunctionAction",
     {},
     {{"FunctionName", ""}, {"AssignToVar", "Total"}},
     "Enter function name.",
     {}},
    {"CallNoVariable",
     "TCallFunctionAction",
     {},
     {{"FunctionName", "F1"}, {"AssignToVar", ""}},
     "Select variable",
     {}},
    {"CallSaved",
     "TCallFunctionAction",
     {},
     {{"FunctionName", "F1"}, {"AssignToVar", "Result"}},
     nullptr,
     {{"FunctionName", "F1"}, {"AssignToVar", "Result"}}},
    {"RunScriptFunction",
     "TRunScriptFunctionAction",
     {},
     {{"FunctionName", "Proc"}},
     nullptr,
     {{"FunctionName", "Proc"}}},
    {"ReadIniNoFile", "TReadVarFromIniAction", {}, {{"FileName", ""}}, "Enter ini location.", {}},
    {"ReadIniNoSection",
     "TReadVarFromIniAction",
     {},
     {{"FileName", "a.ini"}, {"Section", ""}},
     "Enter section.",
     {}},
    {"ReadIniNoIdent",
     "TReadVarFromIniAction",
     {},
     {{"FileName", "a.ini"}, {"Section", "S"}, {"Ident", ""}},
     "Enter ident.",
     {}},
    {"ReadIniNoVariable",
     "TReadVarFromIniAction",
     {},
     {{"FileName", "a.ini"}, {"Section", "S"}, {"Ident", "K"}, {"AssignToVar", ""}},
     "Select variable.",
     {}},
    {"ReadIniIntegerDefaultBad",
     "TReadVarFromIniAction",
     {},
     {{"FileName", "a.ini"},
      {"Section", "S"},
      {"Ident", "K"},
      {"AssignToVar", "Result"},
      {"ReadMode", "Integer"},
      {"DefaultValue", "abc"}},
     "'abc' is not a valid integer value",
     {{"FileName", ""}}},
    {"ReadIniBoolDefault",
     "TReadVarFromIniAction",
     {},
     {{"FileName", "%ProjectDir%a.ini"},
      {"Section", "S"},
      {"Ident", "K"},
      {"AssignToVar", "Result"},
      {"ReadMode", "Bool"},
      {"DefaultValue", "TRUE"}},
     nullptr,
     {{"FileName", "%ProjectDir%a.ini"},
      {"Section", "S"},
      {"Ident", "K"},
      {"ReadMode", "irBool"},
      {"DefaultValue", "True"}}},
    {"ReadIniIntegerDefault",
     "TReadVarFromIniAction",
     {},
     {{"FileName", "a.ini"},
      {"Section", "S"},
      {"Ident", "K"},
      {"AssignToVar", "Result"},
      {"ReadMode", "Integer"},
      {"DefaultValue", "42"}},
     nullptr,
     {{"ReadMode", "irInteger"}, {"DefaultValue", "42"}}},
    {"WriteIniNoIdent",
     "TWriteVarToIniAction",
     {},
     {{"FileName", "a.ini"}, {"Section", "S"}, {"Ident", ""}},
     "Enter ident.",
     {}},
    {"WriteIniEmptyValue",
     "TWriteVarToIniAction",
     {{"Value", "old"}},
     {{"FileName", "a.ini"}, {"Section", "S"}, {"Ident", "K"}, {"Value", ""}},
     nullptr,
     {{"Value", ""}}},
    {"ReadVarsNoSection",
     "TReadVarsFromIniAction",
     {},
     {{"FileName", "a.ini"}, {"Section", ""}},
     "Enter section.",
     {}},
    {"SaveVarsNoFile",
     "TSaveVarsToIniAction",
     {},
     {{"FileName", ""}, {"Section", "S"}},
     "Enter ini location.",
     {}},
    {"IniIteratorNoChecks",
     "TIniIteratorAction",
     {},
     {{"Mode", "Keys"}, {"Section", "%Not expanded%"}},
     nullptr,
     {{"Mode", "imKeys"}, {"Section", "%Not expanded%"}, {"FileName", ""}}},
    {"ExecuteProject",
     "TExecuteProjectAction",
     {},
     {{"Source", "%ProjectDir%other.ovproj"}},
     nullptr,
     {{"Source", "%ProjectDir%other.ovproj"}}},
    {"SaveProject",
     "TSaveProjectAction",
     {{"Destination", "old.ovproj"}},
     {{"Destination", ""}},
     nullptr,
     {{"Destination", ""}}},
};

// The fixture also serves tests without a parameter, which must not call GetParam.
class ActionEditors : public ::testing::TestWithParam<TEditorCase> {
protected:
    // Runs once before the first test of a suite. The parameterized tests and the plain ones count
    // as two suites, so both registrations can be repeated in one process and have to tolerate
    // that. CreateComponent and CreateActionEditor depend on them to find a class and its editor.
    static void SetUpTestSuite() {
        RegisterFlowActions();
        RegisterFlowActionEditors();
    }
};

// The callback puts a stack into the project, which push, pop and count cases refer to as Stack1.
// The push case that enters Typed shows that a name outside the list is accepted too.
TEST_P(ActionEditors, LoadsRefusesOrSaves) {
    // A stack for the stack and queue editors to offer.
    CheckEditorCase(GetParam(), [](TFlowProject& project) {
        // CreateComponent returns a more general type, so the cast relies on the class name
        // belonging to an action.
        auto* stack =
            static_cast<TFlowAction*>(CreateComponent("TDefineStackQueueAction", nullptr));
        ASSERT_NE(stack, nullptr);
        stack->SetDisplayName(QStringLiteral("Stack1"));
        project.AddAction(stack);
    });
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Editors, ActionEditors, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A page count of 2 means the common pages alone, as for an action with no settings of its own; 3
// means that a details page was added. A kind that gets the plain form where it needs its own
// fields is noticed by the count.
TEST_F(ActionEditors, EveryFlowActionHasAnEditorWithItsDetails) {
    const struct {
        const char* Class;
        int Pages;
    } kinds[] = {{"TIfAction", 3},    {"TElseAction", 2},        {"TGroupAction", 2},
                 {"TBreakAction", 2}, {"TTryAction", 2},         {"TFinallyAction", 2},
                 {"TStopAction", 2},  {"TAbortAction", 2},       {"TFunctionAction", 2},
                 {"TSleepAction", 3}, {"TCallFunctionAction", 3}};
    for (const auto& k : kinds) {
        // This action joins no project, so the unique_ptr owns it. It is declared before the form
        // and therefore destroyed after it.
        std::unique_ptr<TFlowAction> action(
            static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(k.Class), nullptr)));
        ASSERT_NE(action, nullptr) << k.Class;
        std::unique_ptr<TActionEditForm> form(CreateActionEditor(action.get()));
        ASSERT_NE(form, nullptr) << k.Class;
        EXPECT_EQ(form->PageControl1->count(), k.Pages) << k.Class;
    }
}

// Follows two dependent lists. The file has section First with keys a and b, and Second with key
// c. Opened on Second, the key list has 1 entry; choosing First refills it with 2. Naming a file
// that does not exist empties the section list but keeps the text First, since the field accepts
// free text.
TEST_F(ActionEditors, IniLists_FollowTheFileAsTypedAndTheSection) {
    const QString ini = TestScratchDir() + "/editor.ini";
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[First]\na=1\nb=2\n[Second]\nc=3\n");
    // Closing writes the buffered text out; the editor reads the file by name and could otherwise
    // see it empty.
    file.close();
    TFlowProject project;
    auto* read = static_cast<TFlowAction*>(CreateComponent("TReadVarFromIniAction", nullptr));
    read->SetDisplayName(QStringLiteral("Read1"));
    // Properties are set by name because this pointer knows only the base class. Qt does not
    // report a misspelled name as an error: it would create a dynamic property and leave the real
    // one unchanged.
    read->setProperty("FileName", ini);
    read->setProperty("Section", QStringLiteral("Second"));
    read->setProperty("Ident", QStringLiteral("c"));
    project.AddAction(read);
    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(read));
    auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
    // PrepareEdit loads the action into the controls, so it comes before the lists are read.
    form->PrepareEdit();
    form->show();
    auto* sections = form->Control<QComboBox>("Section");
    auto* keys = form->Control<QComboBox>("Ident");
    ASSERT_EQ(sections->count(), 2);
    EXPECT_EQ(sections->itemText(0), QStringLiteral("First"));
    EXPECT_EQ(sections->currentText(), QStringLiteral("Second"));
    EXPECT_EQ(keys->count(), 1);
    EXPECT_EQ(keys->currentText(), QStringLiteral("c"));
    // Changing the section is enough to refill the keys; neither a reload nor OK is needed.
    sections->setCurrentText(QStringLiteral("First"));
    EXPECT_EQ(keys->count(), 2);
    // Any text may be typed; a file that does not exist lists nothing.
    form->Control<QLineEdit>("FileName")->setText(ini + ".missing");
    EXPECT_EQ(sections->count(), 0);
    EXPECT_EQ(sections->currentText(), QStringLiteral("First"));
}

// The default value is kept as a Variant whose type follows the chosen mode: 12 is stored as a
// String or as an Integer, and 0 in Bool mode as a Boolean. The passes edit the same action, so
// each editor after the first opens on what the previous one saved.
TEST_F(ActionEditors, ReadIniDefault_StoredAsTheKindReadAs) {
    TInteractionScope boxes;
    TFlowProject project;
    // AssignToVar is picked from the project's variables, so Result has to exist before the editor
    // can select it and OK can pass.
    project.Variables()->Add()->SetVariableName(QStringLiteral("Result"));
    auto* read = static_cast<TFlowAction*>(CreateComponent("TReadVarFromIniAction", nullptr));
    read->SetDisplayName(QStringLiteral("Read1"));
    project.AddAction(read);
    const struct {
        const char* Mode;
        const char* Text;
        TVarType Type;
    } cases[] = {{"String", "12", TVarType::String},
                 {"Integer", "12", TVarType::Integer},
                 {"Bool", "0", TVarType::Boolean}};
    for (const auto& c : cases) {
        std::unique_ptr<TActionEditForm> editor(CreateActionEditor(read));
        auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
        form->PrepareEdit();
        form->show();
        // The fields before DefaultValue are filled so that their own checks pass and OK reaches
        // the default value.
        Type(*form, "FileName", "a.ini");
        Type(*form, "Section", "S");
        Type(*form, "Ident", "K");
        Type(*form, "AssignToVar", "Result");
        Type(*form, "ReadMode", c.Mode);
        Type(*form, "DefaultValue", c.Text);
        form->btnOk->click();
        ASSERT_EQ(form->result(), QDialog::Accepted) << c.Mode;
        // The property delivers a QVariant that wraps a Variant; unwrapping it gives access to the
        // stored type, which the text alone would not show.
        EXPECT_EQ(read->property("DefaultValue").value<Variant>().Type(), c.Type) << c.Mode;
    }
}

// The name list offers both defined lists in project order and selects the one the action refers
// to. The variable list holds only Result, and as the action names Deleted, nothing is selected:
// index -1 with 1 entry.
TEST_F(ActionEditors, StackQueueNames_OfferedWhenShown_PickListKeepsUnknownUnselected) {
    TFlowProject project;
    project.Variables()->Add()->SetVariableName(QStringLiteral("Result"));
    for (const char* name : {"Stack1", "Queue1"}) {
        auto* define =
            static_cast<TFlowAction*>(CreateComponent("TDefineStackQueueAction", nullptr));
        define->SetDisplayName(QString::fromLatin1(name));
        project.AddAction(define);
    }
    auto* pop = static_cast<TFlowAction*>(CreateComponent("TStackQueuePopAction", nullptr));
    pop->SetDisplayName(QStringLiteral("Pop1"));
    // Queue1 is the second name offered, so a list that merely stayed on its first entry would be
    // noticed.
    pop->setProperty("StackQueueName", QStringLiteral("Queue1"));
    pop->setProperty("AssignToVar", QStringLiteral("Deleted"));
    project.AddAction(pop);
    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(pop));
    auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
    form->PrepareEdit();
    form->show();
    auto* names = form->Control<QComboBox>("StackQueueName");
    ASSERT_EQ(names->count(), 2);
    EXPECT_EQ(names->itemText(0), QStringLiteral("Stack1"));
    EXPECT_EQ(names->currentText(), QStringLiteral("Queue1"));
    auto* variables = form->Control<QComboBox>("AssignToVar");
    EXPECT_EQ(variables->currentIndex(), -1);
    EXPECT_EQ(variables->count(), 1);
}

// The builder must open on the field's text, 1<2, and put its own result, 2>1, back into the
// field. What the handler sees is copied to local variables and compared after the click.
TEST_F(ActionEditors, ExpressionButton_OpensBuilderOnFieldText_WritesBackOnOk) {
    TFlowProject project;
    auto* ifAction = static_cast<TFlowAction*>(CreateComponent("TIfAction", nullptr));
    ifAction->SetDisplayName(QStringLiteral("If1"));
    ifAction->setProperty("Expression", QStringLiteral("1<2"));
    project.AddAction(ifAction);
    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(ifAction));
    auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
    form->PrepareEdit();
    form->show();
    QString caption, incoming;
    // Installed before the click, since click returns only when the modal dialog has closed. That
    // also makes it valid to capture locals by reference.
    WhenModalOpens([&](QWidget* w) {
        auto* builder = qobject_cast<TSelectForm*>(w);
        ASSERT_NE(builder, nullptr);
        caption = builder->windowTitle();
        incoming = builder->eExpression->text();
        builder->eExpression->setText(QStringLiteral("2>1"));
        builder->btnOk->click();
    });
    // The button is found by its object name; renaming it would make findChild return null.
    form->findChild<QPushButton*>(QStringLiteral("btnExpression"))->click();
    EXPECT_EQ(caption, QStringLiteral("Define expression"));
    EXPECT_EQ(incoming, QStringLiteral("1<2"));
    EXPECT_EQ(form->Control<QLineEdit>("Expression")->text(), QStringLiteral("2>1"));

    // The condition on the Runtime page uses the same builder.
    WhenModalOpens([](QWidget* w) {
        auto* builder = qobject_cast<TSelectForm*>(w);
        builder->eExpression->setText(QStringLiteral("X=1"));
        builder->btnOk->click();
    });
    form->btnExecuteCondition->click();
    EXPECT_EQ(form->eExecuteCondition->text(), QStringLiteral("X=1"));
}

// Starts with no variables, so the list is empty. After the dialog is accepted the project holds
// Total at once, although the editor is still open and its own OK has not been pressed, and both
// the details list and the result variable list have 1 entry.
TEST_F(ActionEditors, AddVariableButton_AddsToProjectAndRefillsLists) {
    TFlowProject project;
    auto* expr = static_cast<TFlowAction*>(CreateComponent("TExpressionAction", nullptr));
    expr->SetDisplayName(QStringLiteral("Expression1"));
    project.AddAction(expr);
    std::unique_ptr<TActionEditForm> editor(CreateActionEditor(expr));
    auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
    form->PrepareEdit();
    form->show();
    EXPECT_EQ(form->Control<QComboBox>("AssignToVar")->count(), 0);
    WhenModalOpens([](QWidget* w) {
        auto* dialog = qobject_cast<TVariableEditForm*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->eName->setText(QStringLiteral("Total"));
        dialog->btnOk->click();
    });
    form->BitBtn1->click();
    EXPECT_EQ(project.Variables()->Count(), 1);
    EXPECT_EQ(form->Control<QComboBox>("AssignToVar")->count(), 1);
    EXPECT_EQ(form->eExecuteResultVariable->count(), 1);
}

// Only the fields whose texts are expanded when the action runs carry the variable menu.
TEST_F(ActionEditors, VariableMenu_OnExpandedFieldsOnly) {
    // The two TStackQueuePushAction rows show that the choice is made per field and not per
    // editor: its value has the menu, its list name does not.
    const struct {
        const char* Class;
        const char* Property;
        bool Menu;
    } cases[] = {{"TCaseAction", "Value", true},
                 {"TRaiseExceptionAction", "ErrorMsg", true},
                 {"TStackQueuePushAction", "Value", true},
                 {"TStackQueuePushAction", "StackQueueName", false},
                 {"TReadVarFromIniAction", "Section", true},
                 {"TIniIteratorAction", "FileName", true},
                 {"TIniIteratorAction", "Section", false},
                 {"TCallFunctionAction", "FunctionName", false},
                 {"TDefineVariableAction", "VariableName", false}};
    for (const auto& c : cases) {
        std::unique_ptr<TFlowAction> action(
            static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(c.Class), nullptr)));
        // Nothing is loaded or shown: the menu policy is read from the controls right after the
        // editor is created.
        std::unique_ptr<TActionEditForm> editor(CreateActionEditor(action.get()));
        auto* form = dynamic_cast<TFieldsEditForm*>(editor.get());
        QWidget* control = form->Field(c.Property)->Control;
        // In an editable combo box the inner line edit is what the user types in and right-clicks,
        // so its policy counts. A combo box without one is checked itself.
        if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
            control = combo->lineEdit();
        // A custom policy is taken as the sign of the variable menu, since it hands the right
        // click to the program instead of opening Qt's standard menu.
        EXPECT_EQ(control->contextMenuPolicy() == Qt::CustomContextMenu, c.Menu)
            << c.Class << " " << c.Property;
    }
}

// Goes through the class names listed below and needs each to be known both to CreateComponent and
// to CreateActionEditor. A kind registered in only one of the two places fails here under its own
// name. The names are spelled out, so a new kind is covered only once it is added.
TEST_F(ActionEditors, EveryFlowControlAndVariableKind_OpensItsEditor) {
    const char* kinds[] = {"TIfAction",
                           "TElseAction",
                           "TSwitchAction",
                           "TCaseAction",
                           "TGroupAction",
                           "TForLoopAction",
                           "TWhileLoopAction",
                           "TVariableIteratorAction",
                           "TBreakAction",
                           "TSleepAction",
                           "TTryAction",
                           "TCatchAction",
                           "TFinallyAction",
                           "TRaiseExceptionAction",
                           "TAbortAction",
                           "TStopAction",
                           "TExportLogAction",
                           "TExpressionAction",
                           "TRandomAction",
                           "TGUIDAction",
                           "TDefineVariableAction",
                           "TIsVariableDefinedAction",
                           "TResetVariableAction",
                           "TReadVarFromIniAction",
                           "TWriteVarToIniAction",
                           "TReadVarsFromIniAction",
                           "TSaveVarsToIniAction",
                           "TIniIteratorAction",
                           "TDefineStackQueueAction",
                           "TStackQueuePushAction",
                           "TStackQueuePopAction",
                           "TStackQueueCountAction",
                           "TFunctionAction",
                           "TReturnAction",
                           "TCallFunctionAction",
                           "TRunScriptFunctionAction",
                           "TExecuteProjectAction",
                           "TSaveProjectAction"};
    for (const char* kind : kinds) {
        std::unique_ptr<TFlowAction> action(
            static_cast<TFlowAction*>(CreateComponent(QString::fromLatin1(kind), nullptr)));
        // CreateActionEditor needs a real action, so an unknown class name ends the test here.
        ASSERT_NE(action, nullptr) << kind;
        std::unique_ptr<TActionEditForm> form(CreateActionEditor(action.get()));
        // Only records the failure, so the remaining kinds are still tried.
        EXPECT_NE(form, nullptr) << kind;
    }
}

} // namespace
