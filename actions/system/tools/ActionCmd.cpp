#include "ActionCmd.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

namespace {

// A text as one word of the shell, whatever characters it holds.
QString ShellWord(const QString& text) {
    QString word = text;
    word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

// The variable a %Name% stands for, looked up in the order the project expands them.
const TFlowVariable* ExpandedVariable(const TFlowProject* project, const QString& name,
                                      bool& nullAsEmpty) {
    const TFlowVariables* lists[] = {project->SystemVariables(), project->Variables(),
                                     project->RuntimeVariables()};
    for (const TFlowVariables* variables : lists)
        for (int i = 0; i < variables->Count(); ++i)
            if (variables->GetItem(i)->VariableName() == name) {
                nullAsEmpty = variables != project->SystemVariables();
                return variables->GetItem(i);
            }
    return nullptr;
}

// The user's command line with each %Name% replaced by its value as one shell word: the text
// the user typed stays a command line, a value (a file name, say) is never read as one.
// Values are put in once, never searched again for names.
QString ExpandAsShellWords(const TFlowProject* project, const QString& text) {
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0)
            break;
        bool nullAsEmpty = true;
        const TFlowVariable* v =
            ExpandedVariable(project, text.mid(open + 1, close - open - 1), nullAsEmpty);
        if (!v) {
            // Not a name: the closing sign may open the next one.
            result += QStringView(text).mid(i, close - i);
            i = close;
            continue;
        }
        const Variant value = v->GetValue();
        if (value.IsNull() && !nullAsEmpty)
            value.RaiseCastError(TVarType::String);
        result += QStringView(text).mid(i, open - i);
        result += ShellWord(value.ToString());
        i = close + 1;
    }
    result += QStringView(text).mid(i);
    return result;
}

// The shell's own codes for a command it could not find (127) or not start (126).
bool ShellCouldNotRun(const TToolRun& run) {
    return !run.Crashed && (run.ExitCode == 126 || run.ExitCode == 127);
}

} // namespace

TCmdAction::TCmdAction(QObject* owner) : TFlowAction(owner) {}

void TCmdAction::Execute() {
    TFlowProject* project = GetProject();
    const QString cmd = ExpandAsShellWords(project, m_cmd);
    const QString parameters = ExpandAsShellWords(project, m_parameters);
    const TToolRun run =
        RunShellCommand(this, cmd + QLatin1Char(' ') + parameters,
                        ToolFolderPart(project->ReplaceVariables(m_cmd)), QStringLiteral("hm"));
    if (ShellCouldNotRun(run)) {
        QStringList said = run.ErrorLines;
        said.removeAll(QString());
        throw Exception(QStringLiteral("Error in WinExecute: ") +
                        (said.isEmpty()
                             ? ActionText("The command ended with exit code %d.", {run.ExitCode})
                             : said.join(QLatin1Char(' '))));
    }
    if (!m_outputToVar.isEmpty()) {
        QString output;
        for (const QString& line : run.Lines)
            output += line + QStringLiteral("\r\n");
        project->VariableByName(m_outputToVar)->SetValue(Variant(output));
    }
    for (const QString& line : run.Lines)
        project->Log(this, line, mtActionExecuted);
    if (m_checkExitCode) {
        TToolRun errorsOnly = run; // its output is in the log already
        errorsOnly.Lines.clear();
        FailIfToolFailed(this, errorsOnly,
                         run.Crashed
                             ? ActionText("The command crashed.")
                             : ActionText("The command ended with exit code %d.", {run.ExitCode}));
    }
}

QString TCmdAction::GetCaption() const {
    return QStringLiteral("Cmd");
}
QString TCmdAction::GetCategory() const {
    return QStringLiteral("Windows");
}
QString TCmdAction::GetHint() const {
    return QStringLiteral("Run cmd.");
}
QString TCmdAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("Cmd: %s", {m_cmd}), ActionText("Parametes: %s", {m_parameters})});
}
