/*
 * Builds the settings pages of the flow-control, variable, INI, stack/queue and project actions.
 * Each constructor only declares fields through the Add... calls of TFieldsEditForm; work that
 * needs the user's input or the edited action is left in callbacks that run later, as check steps,
 * fill steps, value converters or signal handlers. Fields are looked up again by the name they
 * were added under, so the names in Control<> calls must match those in the Add... calls.
 * RegisterFlowActionEditors ties the editors to their action classes by name and has to run before
 * these editors can be found.
 */
#include "FlowActionEditors.h"

#include "core/Variant.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "core/qzIniUtils.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/ActionProgress.h"
#include "flow/actions/ActionStackQueue.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

const QString IniFilter = QStringLiteral("Ini files (*.ini)|*.ini");
const QString ProjectFilter = QStringLiteral("OrvaneFlow project (*.ovproj)|*.ovproj");

// Refills an editable list, keeping what is typed in it.
void FillKeepingText(QComboBox* combo, const QStringList& items) {
    // Taken before clear(), which empties the edit line of the list as well.
    const QString text = combo->currentText();
    // Without the block, clear() and the calls after it would emit currentTextChanged, and
    // refilling the section list would set off reloads of the key list with passing values such as
    // an empty section.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    // Needed even when nothing was typed, because adding items to an empty combo box selects the
    // first one. In an editable box the text comes back even if it is not among the new items.
    combo->setCurrentText(text);
}

// A Boolean as the INI default takes it: True or False in any case, or a number where
// anything but 0 is True.
bool TextToBool(const QString& text) {
    // The words are tried before the number: "tRuE" gives true, "-3" is a number other than 0 and
    // gives true, "0" gives false, and "yes" is neither and raises EConvertError.
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    int number = 0;
    if (TryStrToInt(text, number))
        return number != 0;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

} // namespace

// ---------------------------------------------------------------- branching and groups

TEditorIfForm::TEditorIfForm(QWidget* parent) : TFieldsEditForm(parent) {
    AddExpression("Expression", QStringLiteral("Expression:"), QStringLiteral("Enter expression."));
}

TEditorElseForm::TEditorElseForm(QWidget* parent) : TFieldsEditForm(parent) {}

TEditorSwitchForm::TEditorSwitchForm(QWidget* parent) : TFieldsEditForm(parent) {
    AddExpression("Expression", QStringLiteral("Expression:"), QStringLiteral("Enter expression."));
}

TEditorCaseForm::TEditorCaseForm(QWidget* parent) : TFieldsEditForm(parent) {
    // Stored as text whatever it looks like.
    AddText("Value", QStringLiteral("Case result:"), true, QStringLiteral("Enter value."));
}

TGroupActionEditor::TGroupActionEditor(QWidget* parent) : TFieldsEditForm(parent) {}

// ---------------------------------------------------------------- loops, break and sleep

TEditorForLoopForm::TEditorForLoopForm(QWidget* parent) : TFieldsEditForm(parent) {
    // The three number fields come first; the check step below finds two of them by these names.
    AddNumber("StartValue", QStringLiteral("Start value:"));
    AddNumber("EndValue", QStringLiteral("End value:"));
    AddNumber("Step", QStringLiteral("Step:"));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
    // Runs as a check on the entered values, not while the form is built, so it reads the texts as
    // they are then. Start 5 with end 5 passes, start 5 with end 4 is refused. Step plays no part
    // in it, so a range that counts down is refused whatever Step holds.
    AddCheckStep([this] {
        auto* start = Control<QLineEdit>("StartValue");
        auto* end = Control<QLineEdit>("EndValue");
        if (StrToInt(end->text()) < StrToInt(start->text())) {
            // The focus moves before the message call, which is not expected to return here, so
            // the user lands in the field to be corrected.
            end->setFocus();
            ShowErrorAbort(
                TranslateText(QStringLiteral("End value must be greater than start value.")));
        }
    });
}

TEditorWhileLoopForm::TEditorWhileLoopForm(QWidget* parent) : TFieldsEditForm(parent) {
    AddExpression("Expression", QStringLiteral("Expression:"), QStringLiteral("Enter expression."));
}

TEditorVariableIteratorForm::TEditorVariableIteratorForm(QWidget* parent)
    : TFieldsEditForm(parent) {
    AddVariableList("Source", QStringLiteral("Source:"));
    // The delimiter is stored as typed; the note added right after it tells the user how to ask
    // for a line break, which a single-line field cannot hold.
    AddText("Delimiter", QStringLiteral("Delimiter"));
    AddNote(QStringLiteral("NL for New line"));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
}

TEditorBreakForm::TEditorBreakForm(QWidget* parent) : TFieldsEditForm(parent) {}

TEditorSleepForm::TEditorSleepForm(QWidget* parent) : TFieldsEditForm(parent) {
    // Free text: a text that is no whole number fails when saved, with the conversion error.
    AddText("Interval", QStringLiteral("Miliseconds:"));
}

// ---------------------------------------------------------------- error handling

TEditorTryForm::TEditorTryForm(QWidget* parent) : TFieldsEditForm(parent) {}

TEditorCatchForm::TEditorCatchForm(QWidget* parent) : TFieldsEditForm(parent) {
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
}

TEditorFinallyForm::TEditorFinallyForm(QWidget* parent) : TFieldsEditForm(parent) {}

TEditorRaiseExceptionForm::TEditorRaiseExceptionForm(QWidget* parent) : TFieldsEditForm(parent) {
    // The true offers the variable menu, so the message can be put together from variables.
    AddText("ErrorMsg", QStringLiteral("Message:"), true, QStringLiteral("Enter message."));
}

TEditorAbortForm::TEditorAbortForm(QWidget* parent) : TFieldsEditForm(parent) {}

TEditorStopForm::TEditorStopForm(QWidget* parent) : TFieldsEditForm(parent) {}

TEditorExportLogForm::TEditorExportLogForm(QWidget* parent) : TFieldsEditForm(parent) {
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"),
                    QStringLiteral("Select variable."));
    AddCheck("ExportVariables", QStringLiteral("Export variables"));
}

// ---------------------------------------------------------------- variables

TEditorExpressionForm::TEditorExpressionForm(QWidget* parent) : TFieldsEditForm(parent) {
    AddExpression("Expression", QStringLiteral("Expression:"), QStringLiteral("Enter expression."));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
}

TEditorRandomForm::TEditorRandomForm(QWidget* parent) : TFieldsEditForm(parent) {
    AddNumber("Range", QStringLiteral("Range:"));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
}

TGUIDEditor::TGUIDEditor(QWidget* parent) : TFieldsEditForm(parent) {
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
}

TDefineVariableEditor::TDefineVariableEditor(QWidget* parent) : TFieldsEditForm(parent) {
    // Typed and not picked, so a name that no variable list offers yet can be entered.
    AddText("VariableName", QStringLiteral("Variable:"));
}

TIsVariableDefinedEditor::TIsVariableDefinedEditor(QWidget* parent) : TFieldsEditForm(parent) {
    // Typed as well: the name asked about may be one that is not defined.
    AddText("VariableName", QStringLiteral("Variable:"));
}

TResetVariableEditor::TResetVariableEditor(QWidget* parent) : TFieldsEditForm(parent) {
    // Picked from the list, unlike in the two editors above, and with a message of its own for a
    // missing choice.
    AddVariableList("VariableName", QStringLiteral("Variable:"),
                    QStringLiteral("Select variable."));
}

// ---------------------------------------------------------------- INI files

namespace {

// The file and section fields of the INI editors: the section list follows the file as
// typed (no %Name% expansion), the key list follows the section.
void AddIniLocation(TFieldsEditForm* form, TEditField& file, TEditField& section, TEditField* key) {
    // The casts are unchecked: file must come from AddFile, and section and key from
    // AddEditableList, or the pointers are of the wrong class. The handlers copy these widget
    // pointers and not the field references, so they do not depend on the references after the
    // constructor ends.
    auto* fileEdit = static_cast<QLineEdit*>(file.Control);
    auto* sectionCombo = static_cast<QComboBox*>(section.Control);
    // Fires on each change of the text, so the file is looked up again at each keystroke. The list
    // starts empty every time, so no sections of the previous file are carried over. With form as
    // context object the connection ends when the form is destroyed.
    QObject::connect(fileEdit, &QLineEdit::textChanged, form, [=](const QString& name) {
        QStringList sections;
        ReadIniSections(name, sections);
        FillKeepingText(sectionCombo, sections);
    });
    // Editors that work on a whole section pass null and get only the section list.
    if (!key)
        return;
    auto* keyCombo = static_cast<QComboBox*>(key->Control);
    // Takes the file name from the field at the moment the section changes, not the one present
    // when the handlers were connected. It answers typing and picking, but not the refill above,
    // whose signals are blocked.
    QObject::connect(sectionCombo, &QComboBox::currentTextChanged, form, [=](const QString& name) {
        QStringList keys;
        ReadIniSectionKeys(fileEdit->text(), name, keys);
        FillKeepingText(keyCombo, keys);
    });
}

} // namespace

TEditorReadVarFromIniForm::TEditorReadVarFromIniForm(QWidget* parent) : TFieldsEditForm(parent) {
    // The references to the fields are used after further Add... calls, so adding a field must not
    // move the ones already added.
    TEditField& file = AddFile("FileName", QStringLiteral("File name:"), IniFilter);
    // Set on the field itself, as no message is passed to AddFile here.
    file.Required = QStringLiteral("Enter ini location.");
    TEditField& section = AddEditableList("Section", QStringLiteral("Section:"), true,
                                          QStringLiteral("Enter section."));
    TEditField& key =
        AddEditableList("Ident", QStringLiteral("Ident:"), true, QStringLiteral("Enter ident."));
    // Has to follow the three Add... calls, whose controls it connects.
    AddIniLocation(this, file, section, &key);
    // The order is fixed by the converter below, which tests the index: 0 is String, 1 is Integer,
    // 2 is Bool. A new kind belongs at the end and needs its own case there.
    AddChoice("ReadMode", QStringLiteral("Read as:"),
              {QStringLiteral("String"), QStringLiteral("Integer"), QStringLiteral("Bool")});
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"),
                    QStringLiteral("Select variable."));
    TEditField& value = AddText("DefaultValue", QStringLiteral("Default value:"));
    // The default is stored as the kind it is read as.
    value.ToValue = [this](const QString& text) -> QVariant {
        // The mode is read at conversion time, so a change of mode after typing the default still
        // counts. The text "1" becomes the text "1" as String, the number 1 as Integer and true as
        // Bool. With nothing selected the index is -1 and the default branch keeps the text.
        switch (Control<QComboBox>("ReadMode")->currentIndex()) {
        case 1:
            // A text that is no whole number fails here with the conversion error and is not
            // stored as something else.
            return QVariant::fromValue(Variant(StrToInt(text)));
        case 2:
            // Accepts True and False in any case as well as numbers; other text raises.
            return QVariant::fromValue(Variant(TextToBool(text)));
        default:
            return QVariant::fromValue(Variant(text));
        }
    };
}

TEditorWriteVarToIniForm::TEditorWriteVarToIniForm(QWidget* parent) : TFieldsEditForm(parent) {
    TEditField& file = AddFile("FileName", QStringLiteral("File name:"), IniFilter);
    file.Required = QStringLiteral("Enter ini location.");
    TEditField& section = AddEditableList("Section", QStringLiteral("Section:"), true,
                                          QStringLiteral("Enter section."));
    TEditField& key =
        AddEditableList("Ident", QStringLiteral("Ident:"), true, QStringLiteral("Enter ident."));
    // Same wiring as in the reading editor: a typed file name fills the sections, a chosen section
    // fills the idents.
    AddIniLocation(this, file, section, &key);
    // Has no message for a missing entry, unlike the three location fields above it.
    AddText("Value", QStringLiteral("Value:"), true);
}

TReadVariablesFromIniEditor::TReadVariablesFromIniEditor(QWidget* parent)
    : TFieldsEditForm(parent) {
    TEditField& file = AddFile("FileName", QStringLiteral("File name:"), IniFilter);
    file.Required = QStringLiteral("Enter ini location.");
    TEditField& section = AddEditableList("Section", QStringLiteral("Section:"), true,
                                          QStringLiteral("Enter section."));
    // Null because this action takes the whole section, so there is no key field to fill.
    AddIniLocation(this, file, section, nullptr);
}

TSaveVariablesToIniEditor::TSaveVariablesToIniEditor(QWidget* parent) : TFieldsEditForm(parent) {
    TEditField& file = AddFile("FileName", QStringLiteral("File name:"), IniFilter);
    file.Required = QStringLiteral("Enter ini location.");
    TEditField& section = AddEditableList("Section", QStringLiteral("Section:"), true,
                                          QStringLiteral("Enter section."));
    // No key field here either; the section list still offers what the typed file holds, and a new
    // section name can be typed.
    AddIniLocation(this, file, section, nullptr);
}

TIniIteratorEditor::TIniIteratorEditor(QWidget* parent) : TFieldsEditForm(parent) {
    AddFile("FileName", QStringLiteral("File name:"), IniFilter);
    // Stored choices depend on this order, so the two entries should not be swapped.
    AddChoice("Mode", QStringLiteral("Mode:"),
              {QStringLiteral("Sections"), QStringLiteral("Keys")});
    // Used as stored: no variable menu, and not filled from the file.
    AddEditableList("Section", QStringLiteral("Section:"));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"));
}

// ---------------------------------------------------------------- stack and queue

// The names of the project's Define stack/queue actions, offered when the editor is shown;
// any other text may be typed.
void TFieldsEditForm::AddStackQueueNameList() {
    // The false leaves out the variable menu: the name is used as written. The push, pop and count
    // editors call this first, so the name is the first field in each.
    AddEditableList("StackQueueName", QStringLiteral("Stack/Queue name:"), false,
                    QStringLiteral("Enter list name."));
    // Left to a fill step because the constructor has no action yet, and the names come from the
    // project the action belongs to.
    AddFillStep([this] {
        QStringList names;
        if (Action())
            ListStackQueueNames(Action(), names);
        // Also runs without an action: the list is then empty, but a text already in the field is
        // kept.
        FillKeepingText(Control<QComboBox>("StackQueueName"), names);
    });
}

TStackQueueEditor::TStackQueueEditor(QWidget* parent) : TFieldsEditForm(parent) {
    // Only the kind is chosen here. The names offered by the push, pop and count editors are
    // collected from the actions edited with this form.
    AddChoice("ListType", QStringLiteral("List type:"),
              {QStringLiteral("Stack"), QStringLiteral("Queue")},
              QStringLiteral("Select List type."));
}

TStackQueuePushEditor::TStackQueuePushEditor(QWidget* parent) : TFieldsEditForm(parent) {
    AddStackQueueNameList();
    // The value may contain variables, hence the true, while the list name above it may not.
    AddText("Value", QStringLiteral("Value:"), true, QStringLiteral("Enter value."));
}

TStackQueuePopEditor::TStackQueuePopEditor(QWidget* parent) : TFieldsEditForm(parent) {
    AddStackQueueNameList();
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"),
                    QStringLiteral("Select variable."));
}

TStackQueueCountEditor::TStackQueueCountEditor(QWidget* parent) : TFieldsEditForm(parent) {
    AddStackQueueNameList();
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"),
                    QStringLiteral("Select variable."));
}

// ---------------------------------------------------------------- functions and projects

TFunctionEditor::TFunctionEditor(QWidget* parent) : TFieldsEditForm(parent) {}

TReturnEditor::TReturnEditor(QWidget* parent) : TFieldsEditForm(parent) {
    AddExpression("Expression", QStringLiteral("Expression:"), QStringLiteral("Enter expression."));
}

TCallFunctionEditor::TCallFunctionEditor(QWidget* parent) : TFieldsEditForm(parent) {
    // A plain text without the variable menu; the name is not compared with the project's
    // functions here.
    AddText("FunctionName", QStringLiteral("Function name:"), false,
            QStringLiteral("Enter function name."));
    AddVariableList("AssignToVar", QStringLiteral("Assign to:"), QStringLiteral("Select variable"));
}

TRunScriptFunctionEditor::TRunScriptFunctionEditor(QWidget* parent) : TFieldsEditForm(parent) {
    AddText("FunctionName", QStringLiteral("Function name:"));
}

TEditorExecuteProjectForm::TEditorExecuteProjectForm(QWidget* parent) : TFieldsEditForm(parent) {
    AddFile("Source", QStringLiteral("Source:"), ProjectFilter);
}

TEditorSaveProjectForm::TEditorSaveProjectForm(QWidget* parent) : TFieldsEditForm(parent) {
    // Unlike the Source field above, this one names a file to be written, which is what the two
    // extra arguments are for.
    AddFile("Destination", QStringLiteral("Destination:"), ProjectFilter, true, true);
}

// An editor missing from this table is not found for its action, so a new editor class needs a row
// here besides its constructor. The function also installs the progress painter, a lambda without
// captures that passes the drawing on to the action's own DrawProgressBar.
void RegisterFlowActionEditors() {
    // Static, so the table is set up once and its entries last as long as the program.
    static const struct {
        // The class name as text: the compiler does not check it, so it has to be changed by hand
        // when an action class is renamed.
        const char* Action;
        const QMetaObject* Editor;
    } pairs[] = {
        {"TIfAction", &TEditorIfForm::staticMetaObject},
        {"TElseAction", &TEditorElseForm::staticMetaObject},
        {"TSwitchAction", &TEditorSwitchForm::staticMetaObject},
        {"TCaseAction", &TEditorCaseForm::staticMetaObject},
        {"TGroupAction", &TGroupActionEditor::staticMetaObject},
        {"TForLoopAction", &TEditorForLoopForm::staticMetaObject},
        {"TWhileLoopAction", &TEditorWhileLoopForm::staticMetaObject},
        {"TVariableIteratorAction", &TEditorVariableIteratorForm::staticMetaObject},
        {"TBreakAction", &TEditorBreakForm::staticMetaObject},
        {"TSleepAction", &TEditorSleepForm::staticMetaObject},
        {"TTryAction", &TEditorTryForm::staticMetaObject},
        {"TCatchAction", &TEditorCatchForm::staticMetaObject},
        {"TFinallyAction", &TEditorFinallyForm::staticMetaObject},
        {"TRaiseExceptionAction", &TEditorRaiseExceptionForm::staticMetaObject},
        {"TAbortAction", &TEditorAbortForm::staticMetaObject},
        {"TStopAction", &TEditorStopForm::staticMetaObject},
        {"TExportLogAction", &TEditorExportLogForm::staticMetaObject},
        {"TExpressionAction", &TEditorExpressionForm::staticMetaObject},
        {"TRandomAction", &TEditorRandomForm::staticMetaObject},
        {"TGUIDAction", &TGUIDEditor::staticMetaObject},
        {"TDefineVariableAction", &TDefineVariableEditor::staticMetaObject},
        {"TIsVariableDefinedAction", &TIsVariableDefinedEditor::staticMetaObject},
        {"TResetVariableAction", &TResetVariableEditor::staticMetaObject},
        {"TReadVarFromIniAction", &TEditorReadVarFromIniForm::staticMetaObject},
        {"TWriteVarToIniAction", &TEditorWriteVarToIniForm::staticMetaObject},
        {"TReadVarsFromIniAction", &TReadVariablesFromIniEditor::staticMetaObject},
        {"TSaveVarsToIniAction", &TSaveVariablesToIniEditor::staticMetaObject},
        {"TIniIteratorAction", &TIniIteratorEditor::staticMetaObject},
        {"TDefineStackQueueAction", &TStackQueueEditor::staticMetaObject},
        {"TStackQueuePushAction", &TStackQueuePushEditor::staticMetaObject},
        {"TStackQueuePopAction", &TStackQueuePopEditor::staticMetaObject},
        {"TStackQueueCountAction", &TStackQueueCountEditor::staticMetaObject},
        {"TFunctionAction", &TFunctionEditor::staticMetaObject},
        {"TReturnAction", &TReturnEditor::staticMetaObject},
        {"TCallFunctionAction", &TCallFunctionEditor::staticMetaObject},
        {"TRunScriptFunctionAction", &TRunScriptFunctionEditor::staticMetaObject},
        {"TExecuteProjectAction", &TEditorExecuteProjectForm::staticMetaObject},
        {"TSaveProjectAction", &TEditorSaveProjectForm::staticMetaObject},
    };
    // Passes on the meta-object and not an instance, so no editor widget is created during
    // registration.
    for (const auto& p : pairs)
        RegisterActionEditor(p.Action, p.Editor);
    // Actions with a progress bar show it in their status cell where there are windows.
    SetProgressPainter([](const TFlowAction* action, QPainter* canvas, const QRect& rect,
                          const QString& text,
                          int percent) { action->DrawProgressBar(canvas, rect, text, percent); });
}
