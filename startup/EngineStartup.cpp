#include "EngineStartup.h"

#include "flow/actions/FlowActions.h"
#include "flow/forms/FlowActionEditors.h"
#include "flow/script/FlowScript.h"

void StartEngine(TEngineHost host) {
    static bool engineStarted = false;
    static bool editorsRegistered = false;
    if (!engineStarted) {
        engineStarted = true;
        RegisterFlowActions();
        InstallProjectScriptEngine();
    }
    if (host == TEngineHost::Windows && !editorsRegistered) {
        editorsRegistered = true;
        RegisterFlowActionEditors();
    }
}
