#include "ActionNiceLabel.h"

#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "flow/actions/ActionCommon.h"
#include "platform/labels/LabelJob.h"
#include "platform/shell/ShellOpen.h"

#include <QFileInfo>

TNiceLabelAction::TNiceLabelAction(QObject* owner) : TFlowAction(owner) {}

void TNiceLabelAction::Execute() {
    TFlowProject* project = GetProject();
    // The job's folder, with the merge file, the PDF and the picture, goes when the job does,
    // also when a step below fails.
    TLabelJob job;
    const QString fileName = project->ReplaceVariables(m_fileName);
    if (!QFileInfo(fileName).isFile())
        throw Exception(ActionText("Label %s doesn't exists.", {fileName}));
    try {
        job.OpenLabel(fileName);
    } catch (const Exception& e) {
        throw Exception(ActionText("Label %s can't be opened: %s", {fileName, e.Message()}));
    }

    for (const QString& line : m_nVarsToVar) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        if (name.isEmpty())
            continue;
        const QString labelName = job.Label().FindVariable(name);
        if (labelName.isEmpty())
            continue;
        const TFlowVariable* variable = ActionVariable(this, eq < 0 ? QString() : line.mid(eq + 1));
        job.SetVariable(labelName, variable->GetValue().ToString());
    }

    if (m_preview) {
        // Hundredths of a millimetre over ten: the picture is the page at 254 dots per inch.
        const int width = int(job.Label().Width() / 10);
        const int height = int(job.Label().Height() / 10);
        const QString picture = job.RenderPicture(QStringLiteral("nlpreview.bmp"), width, height);
        QString error;
        if (!ShellOpen(picture, QString(), &error))
            throw Exception(ActionText("Cannot open %s: %s", {picture, error}));
        // A viewer started in the background reads the picture after its opener returned.
        job.KeepFolderForViewer();
        LogExecuted(this, ActionText("%s previewed.", {fileName}));
        return;
    }

    // The label program takes a whole number of labels; a text that is none fails here rather
    // than printing some other number.
    int copies = 0;
    if (!TryStrToInt(m_copies.trimmed(), copies) || copies < 1)
        throw Exception(ActionText("'%s' is not a valid number of copies.", {m_copies}));
    job.SetPrinter(m_printerName);
    job.Print(copies);
    LogExecuted(this, ActionText("%s printed %d times on %s.", {fileName, copies, m_printerName}));
}

QString TNiceLabelAction::GetCaption() const {
    return QStringLiteral("Print Nice Label");
}
QString TNiceLabelAction::GetCategory() const {
    return QStringLiteral("OLE");
}
QString TNiceLabelAction::GetHint() const {
    return QStringLiteral("Print or Preview Nice Label.");
}
QString TNiceLabelAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Label: %s", {m_fileName})});
}
