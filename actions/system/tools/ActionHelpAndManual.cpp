/*
 * Runs the help compiler with the project and one format switch, and takes the compilation as done
 * only if the output says so. The chosen format is looked up in one table, which gives both the
 * switch for the command line and the name for the description. A run without the completion text
 * has its output logged and then throws; one with it must still pass the check of the tool's
 * result.
 */
#include "ActionHelpAndManual.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "flow/actions/ActionCommon.h"

namespace {

struct THelpFormat {
    const char* Switch;
    const char* Name;
};
// The order must match THelpType, whose value is the index: htPdf is 3 and picks "/pdf".
const THelpFormat Formats[] = {{"/hlp", "Hlp format"}, {"/chm", "Chm format"},
                               {"/htm", "Htm format"}, {"/pdf", "Pdf format"},
                               {"/rtf", "Rtf format"}, {"/exe", "Exe format"}};

// A value outside the list counts as the first format.
const THelpFormat& FormatOf(int helpType) {
    // The 6 is the number of entries in Formats and has to change together with the table.
    return Formats[helpType >= 0 && helpType < 6 ? helpType : 0];
}

} // namespace

THelpAndManualAction::THelpAndManualAction(QObject* owner) : TFlowAction(owner) {}

void THelpAndManualAction::Execute() {
    const QString projectName = GetProject()->ReplaceVariables(m_projectName);
    const QString formatSwitch = QString::fromLatin1(FormatOf(m_helpType).Switch);
    const TToolRun run = RunOutsideTool(this, m_helpmanApp, {projectName, formatSwitch},
                                        ToolFolderPart(projectName), QStringLiteral("hm"));
    bool complete = false;
    for (const QString& line : run.Lines)
        if (line.contains(QLatin1String("Compilation complete"))) {
            complete = true;
            break;
        }
    if (!complete) {
        // The first two lines are the program's banner.
        LogToolErrors(this, run.Lines.mid(2));
        // Thrown after the lines are logged, because the exception carries only the general text
        // and the details would be lost.
        throw Exception(ActionText("Could not compile."));
    }
    FailIfToolFailed(this, run, ActionText("Could not compile."));
    LogExecuted(this, ActionText("%s compiled.", {formatSwitch}));
}

QString THelpAndManualAction::GetCaption() const {
    return QStringLiteral("Compile Help & Manual project");
}
QString THelpAndManualAction::GetCategory() const {
    return QStringLiteral("Build");
}
QString THelpAndManualAction::GetHint() const {
    return QStringLiteral("Create help with Help & Manual.");
}
QString THelpAndManualAction::GetDescription() const {
    return DescriptionWith(this,
                           {ActionText("Project: %s", {m_projectName}),
                            ActionText("Create: %s", {ActionText(FormatOf(m_helpType).Name)})});
}
