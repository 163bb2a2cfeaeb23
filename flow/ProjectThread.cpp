#include "ProjectThread.h"

#include "FlowHistory.h"
#include "FlowProject.h"
#include "core/qzExceptions.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>

TProjectThread::TProjectThread(TFlowProject* project) : m_project(project) {}

TProjectThread::~TProjectThread() {
    if (m_project && m_project->m_runThread == this)
        m_project->m_runThread = nullptr;
}

void TProjectThread::run() {
    Execute();
}

void TProjectThread::SyncCall(const std::function<void()>& method) {
    RunInMainThread(method);
}

void TProjectThread::WaitForEnd() {
    // wait(), not isRunning(): the latter turns false while the thread is still inside
    // QThread's own ending, which must not meet this object's deletion.
    const QPointer<TProjectThread> self(this);
    while (self && !self->wait(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void TProjectThread::Execute() {
    TFlowProject* project = m_project;
    TFlowAction* lastStarted = nullptr;
    try {
        if (project->UseScript())
            project->CallScriptProcedure(QStringLiteral("OnStart"), project);
        project->ClearMessages();
        for (int i = 0; i < project->ActionsCount(); ++i) {
            if (project->AbortRequested())
                throw EAbort();
            TFlowAction* action = project->GetAction(i);
            lastStarted = action;
            if (action->CanExecute())
                action->Run();
        }
        m_result = rrSuccess;
    } catch (const EStopException&) {
        m_result = rrStopped;
    } catch (const EAbort&) {
        m_result = rrAborted;
        project->AddSourceMessage(lastStarted ? lastStarted->DisplayName()
                                              : QStringLiteral("Project"),
                                  TranslateText(QStringLiteral("Aborted by user")), mtActionError);
    } catch (const Exception& e) {
        m_result = rrError;
        m_errorMessage = e.Message();
    } catch (const std::exception& e) {
        m_result = rrError;
        m_errorMessage = QString::fromLocal8Bit(e.what());
    } catch (...) {
        m_result = rrError;
        m_errorMessage = QStringLiteral("Unknown error");
    }

    // Closing part. A failing "OnFinished" is logged and the run still ends properly, so
    // the project never stays busy.
    if (project->UseScript()) {
        try {
            project->CallScriptProcedure(QStringLiteral("OnFinished"), project);
        } catch (const Exception& e) {
            project->Log(nullptr, e.Message(), mtError);
        } catch (const std::exception& e) {
            project->Log(nullptr, QString::fromLocal8Bit(e.what()), mtError);
        }
    }
    // Before the history, so that a failure to keep them is among the run's messages there.
    try {
        project->SaveVariablesReporting();
    } catch (const Exception& e) {
        // Values that could not all be kept fail a run that went well otherwise.
        if (m_result == rrSuccess || m_result == rrStopped) {
            m_result = rrError;
            m_errorMessage = e.Message();
        }
    }
    project->m_endTime = Now();
    WriteHistoryReporting(*project, m_result);
    try {
        SyncCall([this]() { ReportResult(); });
    } catch (...) {
        // A host handler that fails must not take the run thread down with it.
        project->m_busy.store(false);
    }
}

void TProjectThread::ReportResult() {
    TFlowProject* project = m_project;
    project->m_busy.store(false);
    project->m_lastResult.store(m_result);
    project->Finished();
    const TFlowAction* current = project->CurrentAction();
    const QString name = current ? current->DisplayName() : QStringLiteral("Project");
    switch (m_result) {
    case rrSuccess:
        project->Log(nullptr, TranslateText(QStringLiteral("Succesfully executed.")), mtOk);
        break;
    case rrStopped:
        project->Log(nullptr, QStringLiteral("Break on ") + name, mtInfo);
        break;
    case rrAborted:
        project->Log(nullptr, QStringLiteral("Aborted on ") + name, mtInfo);
        break;
    case rrError:
        project->Log(nullptr, QStringLiteral("Error on ") + name, mtError);
        break;
    }
}

// ---------------------------------------------------------------- TFlowProject: running

void TFlowProject::PrepareRun() {
    m_stepFlag.store(false);
    ResetVariables();
    for (TFlowAction* action : GetActionList())
        action->Reset();
    if (!m_useScript)
        return;
    if (!EnsureScriptEngine())
        throw Exception(QStringLiteral("Compiling failed\r\nNo script engine is installed.\r\n"));
    QStringList messages;
    if (!m_scriptEngine->Compile(m_script, messages)) {
        QString text = QStringLiteral("Compiling failed\r\n");
        for (const QString& line : messages)
            text += line + QStringLiteral("\r\n");
        throw Exception(text);
    }
    try {
        m_scriptEngine->ExecuteMain();
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Execute failed\r\n") + e.Message());
    }
}

IProjectScript* TFlowProject::EnsureScriptEngine() {
    if (!m_scriptEngine && ProjectScriptFactory())
        m_scriptEngine = ProjectScriptFactory()(this);
    return m_scriptEngine.get();
}

void TFlowProject::Start() {
    if (m_busy.load())
        return;
    m_startTime = Now();
    m_busy.store(true);
    Run();
}

void TFlowProject::Run() {
    m_abort.store(false);
    // The last run's object stays until now (a threaded one still ending frees itself).
    if (m_runThread && m_runThread->wait(0))
        delete m_runThread;
    auto* thread = new TProjectThread(this);
    m_runThread = thread;
    if (m_synchronous) {
        thread->Execute();
        return;
    }
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Reports the failure, then raises it again so that the run ends with an error status.
void TFlowProject::SaveVariablesReporting() {
    QString error;
    try {
        SaveVariables();
        return;
    } catch (const Exception& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    try {
        Log(nullptr, error, mtError);
        // A host that shows no run messages (the console runner) gets it as a box.
        if (!isSignalConnected(QMetaMethod::fromSignal(&TFlowProject::OnMessage)))
            RunInMainThread([&error]() { ShowError(error); });
    } catch (...) {
        // The report is a courtesy; the run's end must go on whatever the host does with it.
    }
    throw Exception(error);
}

void TFlowProject::Finished() {
    m_busy.store(false);
    Q_EMIT OnFinished(this);
}

void TFlowProject::PauseAt(TFlowAction* action) {
    m_pausedAt.store(action);
    m_debugState.store(dcPaused);
    RunInMainThread([this]() { Q_EMIT OnBreakpoint(this); });
    while (m_debugState.load() == dcPaused)
        QThread::msleep(100);
    if (TFlowAction* current = CurrentAction())
        current->Changed();
    switch (m_debugState.load()) {
    case dcRun:
        m_stepFlag.store(false);
        break;
    case dcStepOver:
        m_stepFlag.store(true);
        break;
    case dcTraceInto:
        if (action->ActionsCount() > 0)
            action->GetAction(0)->SetStepInto(true);
        else
            m_stepFlag.store(true);
        break;
    case dcSkip:
        action->SetSkipRequest(true);
        m_stepFlag.store(true);
        break;
    case dcAbort:
        throw EAbort();
    case dcPaused:
        break;
    }
    m_debugState.store(dcRun);
}

void TFlowProject::Synchronize(const std::function<void()>& method, TFlowAction*) {
    RunInMainThread(method);
}

void TFlowProject::RequestAbort() {
    m_abort.store(true, std::memory_order_relaxed);
    // A script busy in a loop of its own never returns to the run loop that checks the flag.
    if (m_scriptEngine)
        m_scriptEngine->Stop();
}

void TFlowProject::CallScriptProcedure(const QString& name, QObject* sender) {
    if (!m_scriptEngine || !m_scriptEngine->ProcedureExists(name))
        return;
    m_scriptEngine->CallProcedure(name, sender);
}
