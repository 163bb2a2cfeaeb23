/*
 * Runs a report template through the report library: open it, set its variables, print, export or
 * preview it, then close it. Execute owns that sequence and the process-wide lock around it, while
 * RunReport does the steps between opening and closing. RunReport reports failure as false instead
 * of throwing, and Execute raises one general error once the template is closed and the lock
 * released.
 */
#include "ActionOrvaneReport.h"

#include "OQViewerLibrary.h"
#include "core/qzExceptions.h"
#include "flow/FlowProject.h"
#include "flow/actions/ActionCommon.h"

#include <QFileInfo>
#include <QMutexLocker>

namespace {

// Load looks these up in advance, so a library lacking one is refused before a template is opened.
// A new library call in this action needs its name added here.
const QStringList& LibraryEntries() {
    static const QStringList entries{
        QStringLiteral("OpenTemplate"), QStringLiteral("CloseTemplate"),
        QStringLiteral("SetVariable"),  QStringLiteral("Preview"),
        QStringLiteral("PrintDoc"),     QStringLiteral("ExportPdf")};
    return entries;
}

} // namespace

TOrvaneReportAction::TOrvaneReportAction(QObject* owner) : TFlowAction(owner) {}

// Defined here because the unique_ptr needs the full TOQViewerLibrary type, which the header only
// declares.
TOrvaneReportAction::~TOrvaneReportAction() = default;

void TOrvaneReportAction::Execute() {
    const QString fileName = GetProject()->ReplaceVariables(m_fileName);
    if (!QFileInfo(fileName).isFile())
        throw Exception(ActionText("Report %s doesn't exists.", {fileName}));
    // Kept for the later runs of this action. A program without the library says so rather
    // than passing over the report in silence.
    if (!m_library)
        m_library = std::make_unique<TOQViewerLibrary>();
    // Runs on each execution: a library already loaded is kept, and one that failed to load last
    // time is tried again.
    m_library->Load(LibraryEntries());

    bool done = false;
    {
        // One template at a time in the whole process.
        const QMutexLocker lock(&TOQViewerLibrary::SequenceLock());
        m_library->OpenTemplate(fileName);
        done = RunReport(fileName);
        m_library->CloseTemplate();
    }
    if (!done)
        throw Exception(QStringLiteral("Unknown Orvane Report Error"));
}

// Must not let an exception out: CloseTemplate follows the call in Execute as a plain statement,
// so a throw would skip it and leave the template open for the next user of the library.
bool TOrvaneReportAction::RunReport(const QString& fileName) {
    try {
        for (const QString& line : m_nVarsToVar) {
            // Splits at the first '=': "Total=Sum" sets report variable Total from project
            // variable Sum. A line such as "=Sum" has no report name and is skipped.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? line : line.left(eq);
            if (name.isEmpty())
                continue;
            const TFlowVariable* variable =
                ActionVariable(this, eq < 0 ? QString() : line.mid(eq + 1));
            // A null value reaches the report as empty text.
            const Variant value = variable->GetValue();
            // The library skips a name the template lacks; only the output call's answer counts.
            m_library->SetVariable(name, value.IsNull() ? QString() : value.ToString());
        }
        // Each case logs only after the library answers 0; another answer ends the run as failed.
        switch (m_action) {
        case paPrint:
            if (m_library->PrintDoc(m_printerName) != 0)
                return false;
            LogExecuted(this, ActionText("%s printed on %s.", {fileName, m_printerName}));
            break;
        case paPdf: {
            const QString pdf = GetProject()->ReplaceVariables(m_pdf);
            if (m_library->ExportPdf(pdf) != 0)
                return false;
            LogExecuted(this, ActionText("%s exported to %s.", {fileName, pdf}));
            break;
        }
        case paPreview:
            if (m_library->Preview() != 0)
                return false;
            LogExecuted(this, ActionText("%s previewed.", {fileName}));
            break;
        }
        return true;
    } catch (...) {
        return false;
    }
}

QString TOrvaneReportAction::GetCaption() const {
    return QStringLiteral("Print Orvane Report");
}
QString TOrvaneReportAction::GetHint() const {
    return QStringLiteral("Print, Preview or export to pdf Orvane Report.");
}
QString TOrvaneReportAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Report: %s", {m_fileName})});
}
