/*
 * Reads the version of a file as text, puts it into the named variable and logs it.
 */
#include "ActionReadVersion.h"

#include "flow/actions/ActionCommon.h"
#include "platform/versioninfo/FileVersionInfo.h"

TReadVersionAction::TReadVersionAction(QObject* owner) : TFlowAction(owner) {}

void TReadVersionAction::Execute() {
    const QString version = GetFileVersion(m_fileName, 4);
    // The text is stored as it came from GetFileVersion, in place of the variable's earlier value;
    // the log entry below shows the same string.
    ActionVariable(this, m_assignToVar)->SetValue(Variant(version));
    LogExecuted(this, ActionText("Version %s.", {version}));
}

QString TReadVersionAction::GetCaption() const {
    return QStringLiteral("Read version");
}
QString TReadVersionAction::GetCategory() const {
    return QStringLiteral("Miscellaneous");
}
QString TReadVersionAction::GetHint() const {
    return QStringLiteral("Read version.");
}
QString TReadVersionAction::GetDescription() const {
    return DescriptionWith(
        this, {ActionText("File %s", {m_fileName}), ActionText("Assign to %s", {m_assignToVar})});
}
