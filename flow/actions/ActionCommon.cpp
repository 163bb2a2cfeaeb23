#include "ActionCommon.h"

QString ActionText(const char* text, std::initializer_list<Variant> args) {
    const QString pattern = QString::fromUtf8(text);
    QString result;
    result.reserve(pattern.size() + 16);
    auto arg = args.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            result += c;
            continue;
        }
        const QChar spec = pattern.at(i + 1);
        if (spec == QLatin1Char('%')) {
            result += c;
            ++i;
        } else if ((spec == QLatin1Char('s') || spec == QLatin1Char('d')) && arg != args.end()) {
            result += spec == QLatin1Char('d') ? QString::number(arg->ToInt64())
                                               : arg->ToString();
            ++arg;
            ++i;
        } else {
            result += c;
        }
    }
    return result;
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
