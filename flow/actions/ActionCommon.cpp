#include "ActionCommon.h"

#include "core/qzFormat.h"
#include "core/qzTranslate.h"

QString ActionText(const char* text, std::initializer_list<Variant> args) {
    const QString pattern = TranslateText(QString::fromUtf8(text));
    if (args.size() == 0)
        return pattern;
    return Format(pattern, QList<Variant>(args));
}

QString DescriptionWith(const TFlowAction* action, const QStringList& lines) {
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
