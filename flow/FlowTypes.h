#pragma once

// Enumerations shared by the engine, its hosts and the stored files. They are Qt enums so
// that properties of these types are written by name.

#include <QObject>

namespace FlowTypes {
Q_NAMESPACE

enum TActionStatus : quint8 { asSuccess = 0, asError = 3, asNotRun = 4, asSkipped = 5 };
Q_ENUM_NS(TActionStatus)

enum TMessageType { mtOk = 0, mtError = 1, mtInfo = 2, mtActionExecuted = 3, mtActionError = 4 };
Q_ENUM_NS(TMessageType)

enum TProjectRunMode { rmGUI = 0, rmCMD = 1, rmRemote = 2, rmService = 3 };
Q_ENUM_NS(TProjectRunMode)

enum TVariableDataType { vdtAny, vdtString, vdtInteger, vdtNumber, vdtDate, vdtTime };
Q_ENUM_NS(TVariableDataType)

enum TRunResult : quint8 { rrSuccess = 0, rrStopped = 1, rrAborted = 2, rrError = 3 };
Q_ENUM_NS(TRunResult)

enum TDebugCommand : quint8 {
    dcRun = 0,
    dcPaused = 1,
    dcStepOver = 2,
    dcTraceInto = 3,
    dcSkip = 4,
    dcAbort = 5
};
Q_ENUM_NS(TDebugCommand)

enum TRunToCursorMode : quint8 { rcNone = 0, rcRunToCursor = 1, rcSkipToCursor = 2 };
Q_ENUM_NS(TRunToCursorMode)

} // namespace FlowTypes

using namespace FlowTypes;

// The trigger that started a run; the trigger server sets it, the engine only keeps it.
class ITrigger {
public:
    virtual ~ITrigger();
    virtual void SetEnabled(bool value) = 0;
};
