/*
 * Fills the registries with action classes from the included headers, one RegisterAction call for
 * each class, behind a flag that lets the list run once per process.
 */
#include "FlowActions.h"

#include "ActionBranch.h"
#include "ActionErrors.h"
#include "ActionFunctions.h"
#include "ActionIni.h"
#include "ActionLoops.h"
#include "ActionProject.h"
#include "ActionStackQueue.h"
#include "ActionVariables.h"
#include "flow/FlowRegistry.h"

void RegisterFlowActions() {
    // A plain bool without a lock, so the first call must not race with another one on a second
    // thread.
    static bool done = false;
    if (done)
        return;
    // Set before the first registration, so a call made from within one returns at once instead of
    // starting the list again.
    done = true;
    // The sequence below is the registration order, so the position of a new line matters as much
    // as its presence.
    RegisterAction<TIfAction>();
    RegisterAction<TElseAction>();
    RegisterAction<TSleepAction>();
    RegisterAction<TReadVarFromIniAction>();
    RegisterAction<TWriteVarToIniAction>();
    RegisterAction<TForLoopAction>();
    RegisterAction<TWhileLoopAction>();
    RegisterAction<TExpressionAction>();
    RegisterAction<TBreakAction>();
    RegisterAction<TStopAction>();
    RegisterAction<TSwitchAction>();
    RegisterAction<TCaseAction>();
    RegisterAction<TRandomAction>();
    RegisterAction<TTryAction>();
    RegisterAction<TCatchAction>();
    RegisterAction<TFinallyAction>();
    RegisterAction<TRaiseExceptionAction>();
    RegisterAction<TAbortAction>();
    RegisterAction<TExportLogAction>();
    RegisterAction<TVariableIteratorAction>();
    RegisterAction<TStackQueuePopAction>();
    RegisterAction<TStackQueuePushAction>();
    RegisterAction<TDefineStackQueueAction>();
    RegisterAction<TStackQueueCountAction>();
    RegisterAction<TExecuteProjectAction>();
    RegisterAction<TSaveProjectAction>();
    RegisterAction<TGroupAction>();
    RegisterAction<TGUIDAction>();
    RegisterAction<TResetVariableAction>();
    RegisterAction<TDefineVariableAction>();
    RegisterAction<TIsVariableDefinedAction>();
    RegisterAction<TReadVarsFromIniAction>();
    RegisterAction<TRunScriptFunctionAction>();
    RegisterAction<TSaveVarsToIniAction>();
    RegisterAction<TIniIteratorAction>();
    RegisterAction<TFunctionAction>();
    RegisterAction<TReturnAction>();
    RegisterAction<TCallFunctionAction>();
}
