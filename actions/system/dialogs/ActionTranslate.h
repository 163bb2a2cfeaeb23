/*
 * Declares a flow action that keeps a text, a pair of language codes and the name of the variable
 * for the result. Only the text is expanded at run time; the codes go to the service as they are
 * stored here.
 */
#pragma once

// The Translate action: translates a text through the web translation service into a
// variable.

#include "flow/FlowAction.h"

class TTranslateAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "Text, ToLang: String")
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QString FromLang READ FromLang WRITE SetFromLang)
    Q_PROPERTY(QString ToLang READ ToLang WRITE SetToLang)
    Q_PROPERTY(QString AssignToVar READ AssignToVar WRITE SetAssignToVar)
public:
    // Without arguments the action starts with no owner and with all four strings empty.
    Q_INVOKABLE explicit TTranslateAction(QObject* owner = nullptr);

    QString Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }
    QString FromLang() const { return m_fromLang; }
    void SetFromLang(const QString& code) { m_fromLang = code; }
    QString ToLang() const { return m_toLang; }
    void SetToLang(const QString& code) { m_toLang = code; }
    QString AssignToVar() const { return m_assignToVar; }
    void SetAssignToVar(const QString& name) { m_assignToVar = name; }

    void Execute() override;
    QString GetCaption() const override;
    int GetImageIndex() const override { return 98; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_text;
    // A bare code such as "de", not a whole "de=German" entry; the same holds for m_toLang.
    QString m_fromLang;
    QString m_toLang;
    // The variable's name, not its value; Execute resolves it at the start of each run.
    QString m_assignToVar;
};

// The language entries the editor offers, "code=name", in their fixed order.
const QStringList& TranslateLanguages();
