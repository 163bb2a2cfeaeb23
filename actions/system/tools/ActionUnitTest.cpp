/*
 * Runs a test program without arguments and decides from its printed report whether it passed.
 * Execute passes the captured lines to ReadUnitTestReport, logs each entry found and then fails if
 * the report announces failures; the exit code is judged after that, for runs whose report shows
 * none.
 */
#include "ActionUnitTest.h"

#include "OutsideTool.h"
#include "core/qzExceptions.h"
#include "core/qzFormat.h"
#include "flow/actions/ActionCommon.h"

bool ReadUnitTestReport(const QStringList& lines, QStringList& errors) {
    // A line with FAILURES, a line "Errors: n", then the entries numbered 1), 2), ... each
    // followed by its continuation lines.
    bool failures = false;
    // next is the entry number looked for, 0 until the Errors line was met; current is the entry
    // being collected in text, 0 before the first.
    int next = 0;
    int current = 0;
    QString text;
    for (const QString& line : lines) {
        if (!failures) {
            failures = line.contains(QLatin1String("FAILURES"));
            continue;
        }
        if (next == 0) {
            if (line.startsWith(QLatin1String("Errors:"))) {
                // Called for its exception alone: the number itself is not used.
                StrToInt(line.mid(7).trimmed());
                next = 1;
            }
            continue;
        }
        // Only the next number in turn opens an entry, so a "1)" inside entry 2 stays part of its
        // text. The lines "1) a", "  b" and "2) c" give the entries "a b" and "c".
        const QString mark = QString::number(next) + QLatin1Char(')');
        const qsizetype at = line.indexOf(mark);
        if (at >= 0) {
            if (current > 0)
                errors << text;
            current = next;
            text = line.mid(at + mark.size()).trimmed();
            ++next;
        } else if (current > 0 && !line.trimmed().isEmpty()) {
            text += QLatin1Char(' ') + line.trimmed();
        }
    }
    // No later number closes the last entry, so it is added here.
    if (current > 0)
        errors << text;
    return failures;
}

TUnitTestAction::TUnitTestAction(QObject* owner) : TFlowAction(owner) {}

void TUnitTestAction::Execute() {
    TFlowProject* project = GetProject();
    const QString program = project->ReplaceVariables(m_projectFile);
    const TToolRun run =
        RunOutsideTool(this, program, {}, ToolFolderPart(program), QStringLiteral("ut"));

    QStringList errors;
    const bool failures = ReadUnitTestReport(run.Lines, errors);
    for (const QString& error : errors)
        project->Log(this, error, mtError);
    if (failures)
        throw Exception(ActionText("Failures."));
    // A test program that crashed or gave up before its report did not pass.
    FailIfToolFailed(this, run, ActionText("Failures."));
    LogExecuted(this, ActionText("Passed."));
}

QString TUnitTestAction::GetCaption() const {
    return QStringLiteral("Run unit test");
}
QString TUnitTestAction::GetCategory() const {
    return QStringLiteral("Unit testing");
}
QString TUnitTestAction::GetHint() const {
    return QStringLiteral("Run unit test project.");
}
QString TUnitTestAction::GetDescription() const {
    return DescriptionWith(this, {ActionText("Project: %s", {m_projectFile})});
}
