/*
 * Asks for a file or folder name and assigns the answer to a variable. The console branch reads a
 * typed name, while ShowDialog opens a folder browser or a file dialog depending on
 * m_promptForFile. In both, the variable is found before the question, and giving up throws
 * EStopException before the assignment.
 */
#include "ActionPromptForFile.h"

#include "DialogActionSupport.h"
#include "core/qzExceptions.h"
#include "core/qzTranslate.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

// The default filter is translated once, when the action is created, and then kept as ordinary
// text.
TPromptForFileOrFolderAction::TPromptForFileOrFolderAction(QObject* owner)
    : TFlowAction(owner), m_filter(TranslateText(QStringLiteral("All files (*.*)|*.*"))) {}

void TPromptForFileOrFolderAction::Execute() {
    RunDialogByMode(
        this,
        [&] {
            TFlowVariable* variable = ActionVariable(this, m_assignToVar);
            // The console asks the same question for files and folders, and the typed name is not
            // checked here for existence.
            ConsoleWritePrompt(QStringLiteral("Enter file name: "));
            QString answer;
            ConsoleReadLine(answer);
            if (answer.isEmpty())
                throw EStopException(QString());
            AssignAnswer(this, m_assignToVar, variable, answer);
            return;
        },
        [this] { ShowDialog(); });
}

void TPromptForFileOrFolderAction::ShowDialog() {
    TFlowVariable* variable = ActionVariable(this, m_assignToVar);
    IDialogActionForms& forms = RequireDialogActionForms();
    QString result;
    bool chosen = false;
    // Folder browsing starts from the variable's current value, whereas the file dialog gets an
    // empty result to fill. Multiple selection is passed on for opening only: with both
    // m_multiselect and m_saveDialog set, the form receives false for it.
    if (!m_promptForFile) {
        result = variable->GetValue().ToString();
        chosen = forms.BrowseForFolder(result);
    } else {
        // The filter is used as stored.
        chosen =
            forms.PromptForFile(m_filter, m_saveDialog, m_multiselect && !m_saveDialog, result);
    }
    if (!chosen)
        throw EStopException(QString());
    AssignAnswer(this, m_assignToVar, variable, result);
}

QString TPromptForFileOrFolderAction::GetCaption() const {
    return QStringLiteral("Prompt for file or folder");
}
QString TPromptForFileOrFolderAction::GetCategory() const {
    return QStringLiteral("Dialogs");
}
QString TPromptForFileOrFolderAction::GetHint() const {
    return QStringLiteral("Prompt for file or folder.");
}
QString TPromptForFileOrFolderAction::GetDescription() const {
    // The word is translated separately and then inserted into the translated line, so both pieces
    // need a translation.
    const QString what = m_promptForFile ? TranslateText(QStringLiteral("file"))
                                         : TranslateText(QStringLiteral("folder"));
    return DescriptionWith(this, {ActionText("Prompt for %s", {what}),
                                  ActionText("Filter: %s", {m_filter}),
                                  ActionText("Initial dir: %s", {m_initialDir}),
                                  ActionText("Assign result to: %s", {m_assignToVar})});
}
