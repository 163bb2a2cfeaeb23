/*
 * Declares the action together with its format enum. The enum sits in a namespace of its own,
 * registered with Qt's meta-object system, so that the HelpType property can be read and written
 * by enumerator name.
 */
#pragma once

// Compiles a Help & Manual project into one of its help formats.

#include "flow/FlowAction.h"

namespace HelpAndManualTypes {
// Q_ENUM_NS below works only in a namespace that carries this macro. The enumerators count from 0
// and serve as indexes into the format table, so a new one needs an entry at the same position
// there.
Q_NAMESPACE
enum THelpType { htHlp, htChm, htHtm, htPdf, htRtf, htExe };
Q_ENUM_NS(THelpType)
} // namespace HelpAndManualTypes
using namespace HelpAndManualTypes;

class THelpAndManualAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "HelpmanApp, ProjectName: String; HelpType: THelpType")
    Q_PROPERTY(QString HelpmanApp READ HelpmanApp WRITE SetHelpmanApp)
    Q_PROPERTY(QString ProjectName READ ProjectName WRITE SetProjectName)
    Q_PROPERTY(HelpAndManualTypes::THelpType HelpType READ HelpType WRITE SetHelpType)
public:
    Q_INVOKABLE explicit THelpAndManualAction(QObject* owner = nullptr);

    QString HelpmanApp() const { return m_helpmanApp; }
    void SetHelpmanApp(const QString& value) { m_helpmanApp = value; }
    QString ProjectName() const { return m_projectName; }
    void SetProjectName(const QString& value) { m_projectName = value; }
    HelpAndManualTypes::THelpType HelpType() const { return m_helpType; }
    void SetHelpType(HelpAndManualTypes::THelpType value) { m_helpType = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 59; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_helpmanApp;
    QString m_projectName;
    // The first format, which is also the one used for values outside the table.
    THelpType m_helpType = htHlp;
};
