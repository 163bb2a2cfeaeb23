/*
 * Shows a message or asks a two-way question, then records the answer as a number in a variable
 * and as a word in the log. Execute gives RunDialogByMode one callback for the console, one for
 * the window and one for a run with nobody to answer. The first two end in Answered, except with
 * NoDialog set, when the text is just written out and the variable stays untouched.
 */
#include "ActionMessage.h"

#include "DialogActionSupport.h"
#include "core/qzInteraction.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

using namespace SystemTypes;

TMessageAction::TMessageAction(QObject* owner) : TFlowAction(owner) {}

void TMessageAction::Execute() {
    RunDialogByMode(
        this, [this] { ExecuteOnConsole(); }, [this] { ShowDialog(); },
        // Nobody is there to answer: the text goes to the log.
        [this] { GetProject()->Log(this, GetProject()->ReplaceVariables(m_msg), mtInfo); },
        !m_noDialog);
}

void TMessageAction::ExecuteOnConsole() {
    const QString text = GetProject()->ReplaceVariables(m_msg);
    // Checked before the buttons, so with NoDialog even a question is printed as information and
    // no input is read.
    if (m_noDialog) {
        ConsoleWriteLine(QStringLiteral("Info: ") + text);
        return;
    }
    QString answer;
    switch (m_buttons) {
    case mbbOKCancel:
        ConsoleWriteLine(QStringLiteral("Question:"));
        ConsoleWriteLine(text);
        ConsoleWritePrompt(QStringLiteral("(Ok/Cancel): "));
        ConsoleReadLine(answer);
        // The whole answer is compared, ignoring case: "OK" and "ok" give 1, while anything else,
        // an empty line included, counts as cancel.
        if (answer.compare(QLatin1String("Ok"), Qt::CaseInsensitive) == 0)
            Answered(QStringLiteral("ok"), 1);
        else
            Answered(QStringLiteral("cancel"), 0);
        return;
    case mbbYesNo:
        ConsoleWriteLine(QStringLiteral("Question:"));
        ConsoleWriteLine(text);
        ConsoleWritePrompt(QStringLiteral("(Y/N): "));
        ConsoleReadLine(answer);
        // Just "y" or "Y" gives 1; every other answer, "yes" in full included, is taken as no.
        if (answer.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0)
            Answered(QStringLiteral("yes"), 1);
        else
            Answered(QStringLiteral("no"), 0);
        return;
    default:
        ConsoleWriteLine(QStringLiteral("Info: ") + text);
        // A message without a choice stores 0 although its word is "ok"; 1 is kept for the
        // positive answer to a question. ShowDialog does the same.
        Answered(QStringLiteral("ok"), 0);
        return;
    }
}

void TMessageAction::ShowDialog() {
    TFlowProject* project = GetProject();
    const QString text = project->ReplaceVariables(m_msg);
    // Tested here as well, so a call that reaches the window step with NoDialog set opens no
    // message box.
    if (m_noDialog) {
        project->Log(this, text, mtInfo);
        return;
    }
    switch (m_buttons) {
    case mbbOKCancel:
        // The window step translates the result words before they are logged, while the console
        // step passes them untranslated. The numbers stored are the same in both.
        if (AskOkCancel(text))
            Answered(TranslateText(QStringLiteral("ok")), 1);
        else
            Answered(TranslateText(QStringLiteral("cancel")), 0);
        return;
    case mbbYesNo:
        if (AskYesNo(text))
            Answered(TranslateText(QStringLiteral("yes")), 1);
        else
            Answered(TranslateText(QStringLiteral("no")), 0);
        return;
    default:
        ShowInfo(text);
        Answered(TranslateText(QStringLiteral("ok")), 0);
        return;
    }
}

// The variable is optional for this action: an empty name skips the lookup, and the answer then
// shows up in the log alone.
void TMessageAction::Answered(const QString& word, int value) {
    if (!m_assignToVar.isEmpty())
        ActionVariable(this, m_assignToVar)->SetValue(Variant(value));
    LogExecuted(this, ActionText("Message returned %s.", {word}));
}

QString TMessageAction::GetCaption() const {
    return QStringLiteral("Message");
}
QString TMessageAction::GetCategory() const {
    return QStringLiteral("Dialogs");
}
QString TMessageAction::GetHint() const {
    return QStringLiteral("Show message dialog or writes message to messages window.");
}
QString TMessageAction::GetDescription() const {
    QString buttons;
    switch (m_buttons) {
    case mbbOK:
        buttons = QStringLiteral("OK");
        break;
    case mbbOKCancel:
        buttons = QStringLiteral("OK/Cancel");
        break;
    case mbbYesNo:
        buttons = QStringLiteral("Yes/No");
        break;
    default:
        break;
    }
    QStringList lines{ActionText("Button(s): %s", {buttons})};
    // The line about the variable appears under the same condition that makes Answered set it.
    if (!m_assignToVar.isEmpty())
        lines << ActionText("Assign result to: %s", {m_assignToVar});
    return DescriptionWith(this, lines);
}
