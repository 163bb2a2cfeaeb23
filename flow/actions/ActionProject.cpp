#include "ActionProject.h"

#include "ActionCommon.h"
#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/ProjectThread.h"

#include <memory>

// ---------------------------------------------------------------- Execute project

TExecuteProjectAction::TExecuteProjectAction(QObject* owner) : TFlowAction(owner) {}

namespace {

// Projects that execute each other (or themselves) would nest until the stack runs out;
// the chain is cut well before that.
constexpr int MaxExecuteProjectDepth = 32;
thread_local int g_executeProjectDepth = 0;

struct TExecuteDepthGuard {
    TExecuteDepthGuard() {
        if (g_executeProjectDepth >= MaxExecuteProjectDepth)
            throw Exception(
                TranslateText(
                    QStringLiteral("Projects execute each other more than %1 levels deep."))
                    .arg(MaxExecuteProjectDepth));
        ++g_executeProjectDepth;
    }
    ~TExecuteDepthGuard() { --g_executeProjectDepth; }
};

} // namespace

void TExecuteProjectAction::Execute() {
    const TExecuteDepthGuard depth;
    // The loaded project shares nothing with this one and is run as loaded: no preparation,
    // no host, its own messages and abort request.
    auto project = std::make_unique<TFlowProject>();
    project->SetFileName(GetProject()->ReplaceVariables(m_source));
    project->LoadFromFile();
    project->SetSynchronous(true);
    project->Start();
    // A run that ended in error must not pass for a success.
    if (project->LastResult() == rrError) {
        const TProjectThread* run = project->RunThread();
        throw Exception(run ? run->ErrorMessage() : QString());
    }
}

QString TExecuteProjectAction::GetCaption() const {
    return QStringLiteral("Execute project");
}
QString TExecuteProjectAction::GetHint() const {
    return QStringLiteral("Execute another OrvaneFlow project.");
}
QString TExecuteProjectAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Source: %s", {m_source})});
}

// ---------------------------------------------------------------- Save project

TSaveProjectAction::TSaveProjectAction(QObject* owner) : TFlowAction(owner) {}

void TSaveProjectAction::Execute() {
    TFlowProject* project = GetProject();
    const QString oldName = project->FileName();
    project->SetFileName(project->ReplaceVariables(m_destination));
    try {
        project->SaveToFile();
    } catch (...) {
        // A save that failed leaves the project where it was.
        project->SetFileName(oldName);
        throw;
    }
}

QString TSaveProjectAction::GetCaption() const {
    return QStringLiteral("Save OrvaneFlow project");
}
QString TSaveProjectAction::GetHint() const {
    return QStringLiteral("Save current project.");
}
QString TSaveProjectAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Destination: %s", {m_destination})});
}
