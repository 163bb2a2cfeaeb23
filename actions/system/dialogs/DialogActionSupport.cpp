/*
 * Connects the dialog actions with whatever can ask the person: the console, or window forms
 * installed from outside. RunDialogByMode chooses the way from the project's run mode, the console
 * functions do the plain input and output, and AssignAnswer stores and logs the result. The
 * installed forms are state shared by the whole process, so SetDialogActionForms must run before
 * an action asks for a window; until then RequireDialogActionForms throws.
 */
#include "DialogActionSupport.h"

#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "flow/FlowAction.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

#include <QRegularExpression>

#include <cstdio>
#include <iostream>
#include <string>

IDialogActionForms::~IDialogActionForms() = default;

namespace {

// A static inside the function is built on first use, so installing forms does not depend on the
// order in which source files are initialised.
std::unique_ptr<IDialogActionForms>& InstalledForms() {
    static std::unique_ptr<IDialogActionForms> forms;
    return forms;
}

[[noreturn]] void RaiseNoDisplay() {
    throw Exception(
        TranslateText(QStringLiteral("The dialog cannot be shown: this program has no display.")));
}

// The flush makes a prompt without a line break appear before the program waits for input.
void WriteRaw(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

// Takes ownership and destroys the forms installed before, so references obtained earlier from
// RequireDialogActionForms end here.
void SetDialogActionForms(std::unique_ptr<IDialogActionForms> forms) {
    InstalledForms() = std::move(forms);
}

IDialogActionForms& RequireDialogActionForms() {
    IDialogActionForms* forms = InstalledForms().get();
    if (!forms || !forms->CanShow())
        RaiseNoDisplay();
    return *forms;
}

void RequireDisplay() {
    RequireDialogActionForms();
}

void ConsoleWriteLine(const QString& text) {
    WriteRaw(text + QStringLiteral("\r\n"));
}

void ConsoleWritePrompt(const QString& text) {
    WriteRaw(text);
}

bool ConsoleReadLine(QString& answer) {
    answer.clear();
    std::string line;
    // An empty line returns true with an empty answer, and only a failed read returns false;
    // TSelectAction relies on this to tell cancelling from ended input.
    if (!std::getline(std::cin, line))
        return false;
    // getline removes the LF only, so the CR of a CR LF line end has to go separately.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    answer = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    return true;
}

// With the values "a" and "%L%", where L holds "b", CR LF, "c", CR LF, the joined text splits into
// "a", "b", "c" and an empty end piece, which is dropped, leaving three values.
QStringList ExpandedValues(const TFlowAction* action, const QStringList& values) {
    const QString text =
        action->GetProject()->ReplaceVariables(values.join(QStringLiteral("\r\n")));
    // Splitting an empty text would give one empty value instead of an empty list.
    if (text.isEmpty())
        return {};
    // CR LF stands first in the pattern so that it counts as one break; tried singly, CR and LF
    // would put an empty line between values.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    // A final line break ends the last line; it adds no empty value.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void ConsoleWriteValues(const QStringList& values) {
    // Numbers start at 1; code that reads an answer back must subtract 1, as TSelectAction does.
    for (int i = 0; i < values.size(); ++i)
        ConsoleWriteLine(QString::number(i + 1) + QLatin1Char('=') + values.at(i));
}

void AssignAnswer(TFlowAction* action, const QString& name, TFlowVariable* variable,
                  const QString& value) {
    variable->SetValue(Variant(value));
    // The value goes through LogText together with the variable's name, which is what allows a
    // password to be masked in the log.
    LogExecuted(action, ActionText("%s assigned to %s.",
                                   {action->GetProject()->LogText(name, Variant(value)), name}));
}

void RunDialogByMode(TFlowAction* action, const std::function<void()>& onConsole,
                     const std::function<void()>& inWindow, const std::function<void()>& unattended,
                     bool needsDisplay) {
    TFlowProject* project = action->GetProject();
    switch (project->RunMode()) {
    case rmRemote:
    case rmService:
        if (unattended)
            unattended();
        return;
    case rmCMD:
        onConsole();
        return;
    case rmGUI:
        break;
    }
    // Checked before the switch to the main thread, so a missing display fails right here in the
    // calling thread.
    if (needsDisplay)
        RequireDisplay();
    project->Synchronize(inWindow, action);
}
