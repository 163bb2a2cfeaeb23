/*
 * Makes the action classes known to the project script by handing each static meta-object to
 * DeclareActionScriptClass, mostly with a list of the properties a script may use. The entries are
 * plain "Name: Type" text, so the compiler does not compare them with the Q_PROPERTY declarations;
 * a renamed or retyped property has to be changed here as well. Static meta-objects need no
 * instance, so this can run before any action exists.
 */
#include "ActionScriptClasses.h"

#include "ActionBranch.h"
#include "ActionErrors.h"
#include "ActionFunctions.h"
#include "ActionIni.h"
#include "ActionLoops.h"
#include "ActionProject.h"
#include "ActionStackQueue.h"
#include "ActionVariables.h"
#include "flow/FlowScriptClasses.h"

void DeclareFlowActionScriptClasses() {
    // The enumerated properties (ReadMode, Mode, ListType) are left out until the script
    // declarations can carry enumerations; a script reaches them through nothing else.
    const QStringList assignTo{"AssignToVar: String"};
    // Shared by the Define, Is defined and Reset variable actions, so an edit here changes the
    // script's view of all three.
    const QStringList variableName{"VariableName: String"};
    // Used for TReadVarsFromIniAction and TSaveVarsToIniAction; the other Ini classes need further
    // properties and spell out their own lists.
    const QStringList fileAndSection{"FileName: String", "Section: String"};

    // The word read after the type declares the property without a write side: a script can look
    // at Condition but is given no way to assign it.
    DeclareActionScriptClass(&TIfAction::staticMetaObject,
                             {"Expression: String", "Condition: Boolean read"});
    DeclareActionScriptClass(&TElseAction::staticMetaObject);
    // Result is a Variant, as is Value of TCaseAction below, so neither fixes one type for the
    // script.
    DeclareActionScriptClass(
        &TSwitchAction::staticMetaObject,
        {"Expression: String", "Result: Variant read", "CaseExecuted: Boolean read"});
    DeclareActionScriptClass(&TCaseAction::staticMetaObject, {"Value: Variant"});
    DeclareActionScriptClass(&TGroupAction::staticMetaObject);

    DeclareActionScriptClass(&TForLoopAction::staticMetaObject,
                             {"StartValue: Integer", "EndValue: Integer", "Step: Integer",
                              "AssignToVar: String", "BreakLoop: Boolean"});
    // BreakLoop is writable for the script although TWhileLoopAction marks it STORED false; that
    // mark concerns saving, not access.
    DeclareActionScriptClass(&TWhileLoopAction::staticMetaObject,
                             {"Expression: String", "BreakLoop: Boolean"});
    DeclareActionScriptClass(&TVariableIteratorAction::staticMetaObject,
                             {"Source: String", "Delimiter: String", "AssignToVar: String"});
    DeclareActionScriptClass(&TBreakAction::staticMetaObject);
    DeclareActionScriptClass(&TSleepAction::staticMetaObject, {"Interval: Integer"});

    // ErrorMsg is read-only here but writable on TRaiseExceptionAction below, so the two entries
    // must not be merged into one shared list.
    DeclareActionScriptClass(&TTryAction::staticMetaObject, {"ErrorMsg: String read"});
    // The assignTo list also serves TGUIDAction; an extra property for one of the two needs a list
    // of its own.
    DeclareActionScriptClass(&TCatchAction::staticMetaObject, assignTo);
    DeclareActionScriptClass(&TFinallyAction::staticMetaObject);
    DeclareActionScriptClass(&TRaiseExceptionAction::staticMetaObject, {"ErrorMsg: String"});
    DeclareActionScriptClass(&TAbortAction::staticMetaObject);
    DeclareActionScriptClass(&TStopAction::staticMetaObject);
    DeclareActionScriptClass(&TExportLogAction::staticMetaObject,
                             {"AssignToVar: String", "ExportVariables: Boolean"});

    DeclareActionScriptClass(&TExpressionAction::staticMetaObject,
                             {"Expression: String", "AssignToVar: String"});
    // Range is an exclusive upper limit: 10 gives values from 0 to 9.
    DeclareActionScriptClass(&TRandomAction::staticMetaObject,
                             {"Range: Integer", "AssignToVar: String"});
    DeclareActionScriptClass(&TGUIDAction::staticMetaObject, assignTo);
    DeclareActionScriptClass(&TDefineVariableAction::staticMetaObject, variableName);
    DeclareActionScriptClass(&TIsVariableDefinedAction::staticMetaObject, variableName);
    DeclareActionScriptClass(&TResetVariableAction::staticMetaObject, variableName);

    DeclareActionScriptClass(&TReadVarFromIniAction::staticMetaObject,
                             {"FileName: String", "Section: String", "Ident: String",
                              "AssignToVar: String", "DefaultValue: Variant"});
    DeclareActionScriptClass(&TWriteVarToIniAction::staticMetaObject,
                             {"FileName: String", "Section: String", "Ident: String",
                              "Value: String", "Variable: String"});
    DeclareActionScriptClass(&TReadVarsFromIniAction::staticMetaObject, fileAndSection);
    DeclareActionScriptClass(&TSaveVarsToIniAction::staticMetaObject, fileAndSection);
    DeclareActionScriptClass(&TIniIteratorAction::staticMetaObject,
                             {"FileName: String", "Section: String", "AssignToVar: String"});

    // ListType is one of the enumerations left out, so no property is listed here although the
    // class's own ScriptProperties text mentions it.
    DeclareActionScriptClass(&TDefineStackQueueAction::staticMetaObject);
    DeclareActionScriptClass(&TStackQueuePushAction::staticMetaObject,
                             {"StackQueueName: String", "Value: String"});
    // StackQueueName is the display name of a Define action and is looked up on each execution, so
    // a script may point the action at another container between runs.
    DeclareActionScriptClass(&TStackQueuePopAction::staticMetaObject,
                             {"StackQueueName: String", "AssignToVar: String"});
    DeclareActionScriptClass(&TStackQueueCountAction::staticMetaObject,
                             {"StackQueueName: String", "AssignToVar: String"});

    DeclareActionScriptClass(&TFunctionAction::staticMetaObject);
    DeclareActionScriptClass(&TReturnAction::staticMetaObject, {"Expression: String"});
    DeclareActionScriptClass(&TCallFunctionAction::staticMetaObject, {"FunctionName: String"});
    DeclareActionScriptClass(&TRunScriptFunctionAction::staticMetaObject, {"FunctionName: String"});
    // Source and, below, Destination are raw text whose variables are replaced only at Execute, so
    // a script may assign a name that contains them.
    DeclareActionScriptClass(&TExecuteProjectAction::staticMetaObject, {"Source: String"});
    DeclareActionScriptClass(&TSaveProjectAction::staticMetaObject, {"Destination: String"});
}
