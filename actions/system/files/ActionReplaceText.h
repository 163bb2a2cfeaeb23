#pragma once

// Finds a text (plain, line by line, or a regular expression over the whole file) in a text
// file and replaces it, inserts before or after it, replaces what lies between it and an end
// text, or deletes it.

#include "flow/FlowAction.h"

namespace ReplaceTextTypes {
Q_NAMESPACE
enum TReplaceMode { rmReplace, rmInsertBefore, rmInsertAfter, rmBetween, rmDelete };
Q_ENUM_NS(TReplaceMode)
} // namespace ReplaceTextTypes
using namespace ReplaceTextTypes;

class TReplaceTextAction : public TFlowAction {
    Q_OBJECT
    Q_CLASSINFO("ScriptProperties", "FileName, FindText, ReplaceText: String; ReplaceMode: "
                                    "TReplaceMode; CaseInsensitive: Boolean; EndText: String")
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString FindText READ FindText WRITE SetFindText)
    Q_PROPERTY(bool FindWithRegExpr READ FindWithRegExpr WRITE SetFindWithRegExpr)
    Q_PROPERTY(QString ReplaceText READ ReplaceText WRITE SetReplaceText)
    Q_PROPERTY(ReplaceTextTypes::TReplaceMode ReplaceMode READ ReplaceMode WRITE SetReplaceMode)
    Q_PROPERTY(bool CaseInsensitive READ CaseInsensitive WRITE SetCaseInsensitive)
    Q_PROPERTY(QString EndText READ EndText WRITE SetEndText)
    Q_PROPERTY(
        bool BreakOnNothingReplaced READ BreakOnNothingReplaced WRITE SetBreakOnNothingReplaced)
    Q_CLASSINFO("default:BreakOnNothingReplaced", "false")
public:
    Q_INVOKABLE explicit TReplaceTextAction(QObject* owner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    QString FindText() const { return m_findText; }
    void SetFindText(const QString& text) { m_findText = text; }
    bool FindWithRegExpr() const { return m_findWithRegExpr; }
    void SetFindWithRegExpr(bool value) { m_findWithRegExpr = value; }
    QString ReplaceText() const { return m_replaceText; }
    void SetReplaceText(const QString& text) { m_replaceText = text; }
    TReplaceMode ReplaceMode() const { return m_replaceMode; }
    void SetReplaceMode(TReplaceMode mode) { m_replaceMode = mode; }
    bool CaseInsensitive() const { return m_caseInsensitive; }
    void SetCaseInsensitive(bool value) { m_caseInsensitive = value; }
    QString EndText() const { return m_endText; }
    void SetEndText(const QString& text) { m_endText = text; }
    bool BreakOnNothingReplaced() const { return m_breakOnNothingReplaced; }
    void SetBreakOnNothingReplaced(bool value) { m_breakOnNothingReplaced = value; }

    void Execute() override;
    QString GetCaption() const override;
    QString GetCategory() const override;
    int GetImageIndex() const override { return 64; }
    QString GetHint() const override;
    QString GetDescription() const override;

private:
    QString m_fileName;
    QString m_findText;
    bool m_findWithRegExpr = false;
    QString m_replaceText;
    TReplaceMode m_replaceMode = rmReplace;
    bool m_caseInsensitive = false;
    QString m_endText;
    bool m_breakOnNothingReplaced = false;
};

// The replacement rules on lines already read: plain mode line by line, regular-expression
// mode over the whole text. Changes lines in place and answers the number of occurrences;
// status receives the word of the last change. Raises the engine's message for an
// expression that does not compile.
int ReplaceInLines(QStringList& lines, const QString& find, const QString& replace,
                   const QString& endText, TReplaceMode mode, bool caseInsensitive, bool regExpr,
                   QString& status);
