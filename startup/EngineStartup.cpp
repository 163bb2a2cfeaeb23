/*
 * Registers the engine's parts in two groups, each behind a flag of its own so that it runs once
 * per process: the actions, connections and script engine for any host, the editors only for a
 * host with windows. The window icon stands outside both flags and is set at each windowed call,
 * provided the application object is a QApplication.
 */
#include "EngineStartup.h"

#include "actions/data/DataActions.h"
#include "actions/data/forms/DataEditors.h"
#include "actions/system/SystemActions.h"
#include "actions/system/forms/SystemEditors.h"
#include "connections/ConnectionKinds.h"
#include "connections/forms/ConnectionXMLEditors.h"
#include "connections/forms/RegisterConnectionFrames.h"
#include "connections/forms/TxtFormsRegistration.h"
#include "flow/actions/FlowActions.h"
#include "flow/forms/FlowActionEditors.h"
#include "flow/script/FlowScript.h"
#include "ui/ImageList.h"

#include <QApplication>

void StartEngine(TEngineHost host) {
    static bool engineStarted = false;
    static bool editorsRegistered = false;
    if (!engineStarted) {
        // The flag is set before the registrations, so a call made during them, or after one of
        // them threw, does not repeat the group.
        engineStarted = true;
        RegisterFlowActions();
        RegisterSystemActions();
        RegisterDataActions();
        RegisterConnections();
        InstallProjectScriptEngine();
    }
    if (host == TEngineHost::Windows && !editorsRegistered) {
        editorsRegistered = true;
        RegisterFlowActionEditors();
        RegisterSystemEditors();
        RegisterDataEditors();
        RegisterTxtConnectionFrame();
        RegisterConnectionFrames();
        RegisterConnectionXMLFrame();
    }
    // Every window of a program shows its picture (and the About box shows it too).
    if (host == TEngineHost::Windows && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setWindowIcon(ApplicationIcon());
}
