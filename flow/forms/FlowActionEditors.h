/*
 * Declares one dialog class per action kind, all derived straight from TFieldsEditForm and
 * differing only in the fields their constructors add. None of them has state or overrides of its
 * own; reading, checking and storing the values is left to the base class and the callbacks handed
 * to it. They are separate classes because an editor is registered by its meta-object, so each
 * needs Q_OBJECT and a constructor that Qt can invoke.
 */
#pragma once

// The editors of the flow-control and variable actions. Each is its list of fields (see
// FActionEditFields.h); kinds without settings of their own show only the base pages.

#include "FActionEditFields.h"

// Branching and groups.

class TEditorIfForm : public TFieldsEditForm {
    Q_OBJECT
public:
    // Q_INVOKABLE is required here and in the classes below: QMetaObject::newInstance finds only
    // constructors marked this way and returns null without one.
    Q_INVOKABLE explicit TEditorIfForm(QWidget* parent = nullptr);
};

// Adds no fields; the class exists so that the action has an editor to register.
class TEditorElseForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorElseForm(QWidget* parent = nullptr);
};

class TEditorSwitchForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorSwitchForm(QWidget* parent = nullptr);
};

// The value is kept as text even when it looks like a number, so 10 is stored as "10".
class TEditorCaseForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorCaseForm(QWidget* parent = nullptr);
};

class TGroupActionEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGroupActionEditor(QWidget* parent = nullptr);
};

// Loops, break and sleep.

class TEditorForLoopForm : public TFieldsEditForm {
    Q_OBJECT
public:
    // Also adds a check that refuses an end value below the start value; equal values pass.
    Q_INVOKABLE explicit TEditorForLoopForm(QWidget* parent = nullptr);
};

class TEditorWhileLoopForm : public TFieldsEditForm {
    Q_OBJECT
public:
    // Takes just an expression, like the editors of the if and switch actions.
    Q_INVOKABLE explicit TEditorWhileLoopForm(QWidget* parent = nullptr);
};

// Splits a source variable at a delimiter, where NL is typed for a new line, and names the
// variable that receives the parts.
class TEditorVariableIteratorForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorVariableIteratorForm(QWidget* parent = nullptr);
};

class TEditorBreakForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorBreakForm(QWidget* parent = nullptr);
};

// The interval is a text field, so a wrong entry shows up as a conversion error on saving and not
// while typing.
class TEditorSleepForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorSleepForm(QWidget* parent = nullptr);
};

// Error handling and run control.

class TEditorTryForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorTryForm(QWidget* parent = nullptr);
};

// Its one field names the variable to assign to; the try and finally editors have no fields.
class TEditorCatchForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorCatchForm(QWidget* parent = nullptr);
};

class TEditorFinallyForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorFinallyForm(QWidget* parent = nullptr);
};

// The message field offers the variable menu and has a text for a missing entry.
class TEditorRaiseExceptionForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorRaiseExceptionForm(QWidget* parent = nullptr);
};

class TEditorAbortForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorAbortForm(QWidget* parent = nullptr);
};

class TEditorStopForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorStopForm(QWidget* parent = nullptr);
};

// Needs a target variable; whether variables are exported with the log is a separate check box.
class TEditorExportLogForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorExportLogForm(QWidget* parent = nullptr);
};

// Variables.

class TEditorExpressionForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorExpressionForm(QWidget* parent = nullptr);
};

// Takes a numeric range and the variable for the result.
class TEditorRandomForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorRandomForm(QWidget* parent = nullptr);
};

class TGUIDEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGUIDEditor(QWidget* parent = nullptr);
};

// The name is typed freely, while TResetVariableEditor has it picked from a list.
class TDefineVariableEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDefineVariableEditor(QWidget* parent = nullptr);
};

class TIsVariableDefinedEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TIsVariableDefinedEditor(QWidget* parent = nullptr);
};

class TResetVariableEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TResetVariableEditor(QWidget* parent = nullptr);
};

// INI files.

class TEditorReadVarFromIniForm : public TFieldsEditForm {
    Q_OBJECT
public:
    // The largest of the INI editors: besides the linked file, section and ident fields it
    // converts the default value to the kind chosen under "Read as".
    Q_INVOKABLE explicit TEditorReadVarFromIniForm(QWidget* parent = nullptr);
};

// Shares the linked location fields with the reading editor, but has no kind to choose: the value
// is a text.
class TEditorWriteVarToIniForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorWriteVarToIniForm(QWidget* parent = nullptr);
};

// Works on a whole section, so it has a file and a section field but no ident.
class TReadVariablesFromIniEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TReadVariablesFromIniEditor(QWidget* parent = nullptr);
};

class TSaveVariablesToIniEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSaveVariablesToIniEditor(QWidget* parent = nullptr);
};

// Its section field is not linked to the file field, unlike in the other INI editors, so it offers
// no names from the file.
class TIniIteratorEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TIniIteratorEditor(QWidget* parent = nullptr);
};

// Stack and queue.

class TStackQueueEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    // Chooses between stack and queue; the three editors below refer to such a list by name.
    Q_INVOKABLE explicit TStackQueueEditor(QWidget* parent = nullptr);
};

class TStackQueuePushEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TStackQueuePushEditor(QWidget* parent = nullptr);
};

// Has the same fields as TStackQueueCountEditor, a list name and a target variable; only the
// action behind it differs.
class TStackQueuePopEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TStackQueuePopEditor(QWidget* parent = nullptr);
};

class TStackQueueCountEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TStackQueueCountEditor(QWidget* parent = nullptr);
};

// Functions and projects.

class TFunctionEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFunctionEditor(QWidget* parent = nullptr);
};

class TReturnEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TReturnEditor(QWidget* parent = nullptr);
};

class TCallFunctionEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    // The variable for the result comes after the function name, which is typed and not picked.
    Q_INVOKABLE explicit TCallFunctionEditor(QWidget* parent = nullptr);
};

class TRunScriptFunctionEditor : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TRunScriptFunctionEditor(QWidget* parent = nullptr);
};

class TEditorExecuteProjectForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorExecuteProjectForm(QWidget* parent = nullptr);
};

// Saves to a destination file, where the editor above picks the source project to run.
class TEditorSaveProjectForm : public TFieldsEditForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditorSaveProjectForm(QWidget* parent = nullptr);
};

// Makes each editor known for its action class (TIfAction -> TEditorIfForm, ...).
void RegisterFlowActionEditors();
