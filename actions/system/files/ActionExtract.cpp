/*
 * Cuts one part out of a path by looking at its text alone, so the path need not exist. Execute
 * expands the source text, passes it to ExtractPathPart and stores the result in the variable.
 */
#include "ActionExtract.h"

#include "FileActionCommon.h"
#include "core/qzFileUtils.h"
#include "flow/actions/ActionCommon.h"

namespace {

bool IsDelimiter(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

} // namespace

QString ExtractPathPart(const QString& text, TExtractType part) {
    // Without a separator last is -1, so the name is the whole text and the path part is empty.
    const qsizetype last = LastDelimiter(text);
    const QString name = text.mid(last + 1);
    switch (part) {
    case etDrive:
        if (text.size() >= 2 && text.at(1) == QLatin1Char(':'))
            return text.left(2);
        if (text.size() >= 2 && IsDelimiter(text.at(0)) && IsDelimiter(text.at(1))) {
            // \\server\share: up to the fourth separator.
            int seen = 2;
            for (qsizetype i = 2; i < text.size(); ++i)
                if (IsDelimiter(text.at(i)) && ++seen == 4)
                    return text.left(i);
            return text;
        }
        return QString();
    case etPath:
        return text.left(last + 1);
    case etFilenameExt:
        return name;
    case etFileName:
        return ExtractFileNameNoExt(text);
    case etExt: {
        // The dot is kept and sought in the name only: "a.tar.gz" gives ".gz", "/a.b/c" gives
        // nothing.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QString() : name.mid(dot);
    }
    }
    return QString();
}

TExtractAction::TExtractAction(QObject* owner) : TFlowAction(owner) {}

void TExtractAction::Execute() {
    TFlowProject* project = GetProject();
    TFlowVariable* variable = project->VariableByName(m_assignToVar);
    variable->SetValue(Variant(ExtractPathPart(project->ReplaceVariables(m_source), m_extract)));
}

QString TExtractAction::GetCaption() const {
    return QStringLiteral("Extract");
}
QString TExtractAction::GetHint() const {
    return QStringLiteral("Extract drive, path, filename, extension for source text");
}
QString TExtractAction::GetDescription() const {
    return TFlowAction::GetDescription() + QStringLiteral("\r\n\r\n");
}
