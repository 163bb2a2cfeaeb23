/*
 * Small helpers through which actions reach their project and build their texts; the project must
 * exist except in AbortRequestOf.
 */
#include "ActionCommon.h"

#include "core/qzFormat.h"
#include "core/qzTranslate.h"

QString ActionText(const char* text, std::initializer_list<Variant> args) {
    return TranslateFormat(text, args);
}

std::function<bool()> AbortRequestOf(const TFlowProject* project) {
    if (!project)
        return {};
    return [project] { return project->AbortRequested(); };
}

QString DescriptionWith(const TFlowAction* action, const QStringList& lines) {
    // The qualified name bypasses virtual dispatch. The overrides call this helper themselves, so
    // a virtual call would recurse without end.
    const QString base = action->TFlowAction::GetDescription();
    if (lines.isEmpty())
        return base;
    return base + QStringLiteral("\r\n\r\n") + lines.join(QStringLiteral("\r\n"));
}

void LogExecuted(TFlowAction* action, const QString& text) {
    action->GetProject()->Log(action, text, mtActionExecuted);
}

TFlowVariable* ActionVariable(const TFlowAction* action, const QString& name) {
    return action->GetProject()->VariableByName(name);
}
